// Receive dispatch and exchange: arbitrary bytes cut into arbitrary receive
// events, some of them arriving while a command waits for its reply, with
// time passing between some of them.
//
// Input: byte 0 gives the number of cut marks N (byte 0 % 17), the next N
// bytes are the marks, the rest is the byte stream. Mark bits 0-5: length of
// the event; bit 7: a command is sent just before this event (the wait then
// takes this and the following events); bit 6: 100 ms pass before this
// event, so that the start of a frame kept from earlier events is given up;
// inside a wait, except before its first event, the wait then also times
// out. Bytes after the last cut form one final event.
//
// What the exchange does is compared with a reference written here from the
// rules: the bytes form one stream; at each place the earlier of a start
// byte 0x23 and an identifier prefix decides; an identifier message runs to
// its first CR LF, the next prefix or the end of the bytes; a start byte
// with a length byte L of 5 or more gives a result reply (23 08 00 01 0D 01
// rr, any end byte), nothing when a prefix stands among its bytes, a frame
// when its L-th byte is 0x24, and is kept while fewer than L bytes have come;
// a kept start given up loses its first byte and the rest is read again;
// anything else is dropped. The exchange must report the same identifiers
// and frames in the same order, keep bytes exactly when the reference does,
// and return the reply the rules give: the result of the first cmd 0/1
// frame of the wait with that frame, else no reply with the last frame
// received meanwhile.
#include "fuzz_check.h"
#include "protocol/dispatch.h"
#include "protocol/exchange.h"
#include "protocol/hextext.h"
#include "protocol/results.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace terva;
using terva::fuzz::shown;

namespace {

std::string refHex(std::string_view bytes) {
  static constexpr char d[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

bool readableHex(const std::string& s) {
  if (s.size() % 2 != 0) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

constexpr std::string_view kPrefixes[] = {"PhoneID: ", "Random UID: ", "Nonunic UID: ", "MIR: ", "UID: "};
constexpr IdKind kKindOf[] = {IdKind::PhoneId, IdKind::RandomUid, IdKind::NonuniqueUid, IdKind::Mir, IdKind::Uid};

// The earliest prefix at or after `from` (a prefix inside a longer one found
// at the same place cannot start there).
std::optional<std::pair<std::size_t, int>> refNextPrefix(std::string_view e, std::size_t from) {
  std::optional<std::pair<std::size_t, int>> best;
  for (int k = 0; k < 5; ++k) {
    const std::size_t p = e.find(kPrefixes[k], from);
    if (p != std::string_view::npos && (!best || p < best->first)) best = {p, k};
  }
  return best;
}

struct RefScan {
  std::vector<RxUnit> units;
  std::size_t kept = 0;
};

RefScan refScan(std::string_view e) {
  RefScan r;
  const auto* u = reinterpret_cast<const unsigned char*>(e.data());
  const std::size_t size = e.size();
  std::size_t p = 0;
  while (p < size) {
    const std::size_t h = e.find('\x23', p);
    const auto q = refNextPrefix(e, p);
    if (q && (h == std::string_view::npos || q->first < h)) {
      const std::size_t body = q->first + kPrefixes[q->second].size();
      const auto next = refNextPrefix(e, body);
      const std::size_t limit = next ? next->first : size;
      const std::size_t crlf = e.find("\r\n", body);
      const std::size_t end = crlf != std::string_view::npos && crlf + 2 <= limit ? crlf + 2 : limit;
      RxUnit unit;
      unit.kind = RxOutcome::Identifier;
      if (end - body > 2) unit.identifier = IdMessage{kKindOf[q->second], std::string(e.substr(body, end - body - 2))};
      r.units.push_back(unit);
      p = end;
      continue;
    }
    if (h == std::string_view::npos) break;
    const std::size_t have = size - h;
    if (have < 2) {
      r.kept = have;
      break;
    }
    const std::size_t len = u[h + 1];
    if (len < 5) {
      p = h + 1;
      continue;
    }
    if (len == 8 && have >= 8 && u[h + 2] == 0x00 && u[h + 3] == 0x01 && u[h + 4] == 0x0D && u[h + 5] == 0x01) {
      r.units.push_back({RxOutcome::ResultReply, Answer{0, 1, refHex(e.substr(h + 4, 3))}, std::nullopt});
      p = h + 8;
      continue;
    }
    if (q && q->first < h + std::min(len, have)) {
      p = h + 1;
      continue;
    }
    if (have < len) {
      r.kept = have;
      break;
    }
    if (u[h + len - 1] != 0x24) {
      p = h + 1;
      continue;
    }
    r.units.push_back({RxOutcome::Frame, Answer{u[h + 2], u[h + 3], refHex(e.substr(h + 4, len - 5))}, std::nullopt});
    p = h + len;
  }
  return r;
}

std::uint8_t refResult(const Answer& a) {
  if (a.cmd != 0) return kResultNoReply;
  if (a.body.size() == 6 && a.body.substr(0, 4) == "0D01") return static_cast<std::uint8_t>(std::stoul(a.body.substr(4), nullptr, 16));
  return kResultMalformed;
}

// A clock that moves only when the driver lets time pass.
class FuzzClock : public Clock {
 public:
  Millis now() const override { return now_; }
  std::unique_ptr<Timer> createTimer() override { return std::make_unique<FuzzTimer>(*this); }
  bool waitFor(const std::function<bool()>& done, Millis) override { return done(); }
  void advance(Millis d) {
    const Millis end = now_ + d;
    for (;;) {
      FuzzTimer* next = nullptr;
      for (FuzzTimer* t : timers_) {
        if (t->active && t->due <= end && (!next || t->due < next->due)) next = t;
      }
      if (!next) break;
      now_ = next->due;
      next->due += next->interval;
      if (next->onTimeout) next->onTimeout();
    }
    now_ = end;
  }

 private:
  struct FuzzTimer : Timer {
    explicit FuzzTimer(FuzzClock& c) : clock(c) { clock.timers_.push_back(this); }
    ~FuzzTimer() override { std::erase(clock.timers_, this); }
    void start(Millis i) override {
      interval = std::max(i, Millis(1));
      due = clock.now_ + interval;
      active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    FuzzClock& clock;
    Millis interval{1};
    Millis due{0};
    bool active = false;
  };
  Millis now_{0};
  std::vector<FuzzTimer*> timers_;
};

struct Event {
  std::string bytes;
  bool send = false;
  bool timeBefore = false;  // 100 ms pass before it
};

class RecordingHost : public ExchangeHost {
 public:
  Exchange* exchange = nullptr;
  FuzzClock* clock = nullptr;
  const std::vector<Event>* events = nullptr;
  std::size_t next = 0;       // the next event to deliver
  std::vector<bool> timeDone;  // the time before an event has already passed

  // What the exchange reported, in order.
  std::vector<IdMessage> identifiers;
  std::vector<Answer> stored;
  std::vector<std::string> configurationBodies;
  std::vector<std::string> received;
  std::vector<std::string> sentFrames;  // logSent
  std::vector<std::string> written;     // writeBytes

  // The model: what the reference says must have happened.
  std::string pending;  // bytes of an incomplete frame
  std::vector<IdMessage> expectIds;
  std::vector<Answer> expectStored;
  std::vector<std::string> expectConfig;
  std::optional<Answer> modelReply;  // first cmd 0/1 frame of the current wait
  std::optional<Answer> modelLast;   // last frame of the current wait

  bool connected() const override { return true; }
  std::optional<std::string> writeBytes(const std::string& bytes) override {
    written.push_back(bytes);
    return std::nullopt;
  }
  void waitForReply(const std::function<bool()>& done, std::chrono::milliseconds) override {
    FUZZ_CHECK(!done(), std::string("the wait is done before any event"));
    bool first = true;
    while (next < events->size()) {
      const Event& ev = (*events)[next];
      if (ev.timeBefore && !timeDone[next]) {
        passTime(true);
        timeDone[next] = true;
        if (done()) break;
        if (!first) return endedWithoutReply();  // the wait timed out meanwhile
      }
      deliver(next++, true, !first && ev.send);
      first = false;
      if (done()) break;
    }
    if (done()) {
      FUZZ_CHECK(modelReply.has_value(), std::string("the wait ended without a reply frame"));
      return;
    }
    endedWithoutReply();
  }
  void endedWithoutReply() { FUZZ_CHECK(!modelReply, std::string("a reply frame did not end the wait")); }
  void replyStored(const Answer& frame) override { stored.push_back(frame); }
  void identifier(const IdMessage& msg) override { identifiers.push_back(msg); }
  void configurationFrame(const std::string& body) override { configurationBodies.push_back(body); }
  void logSent(const std::string& frameHex) override { sentFrames.push_back(frameHex); }
  void logReceived(const std::string& hex) override { received.push_back(hex); }

  // What the model expects of the units found, in order.
  void expect(const std::vector<RxUnit>& units, bool inWait) {
    for (const RxUnit& unit : units) {
      switch (unit.kind) {
        case RxOutcome::ResultReply:
        case RxOutcome::Frame:
          expectStored.push_back(unit.frame);
          if (unit.frame.cmd == 1 && unit.frame.ver == 3 && unit.kind == RxOutcome::Frame)
            expectConfig.push_back(unit.frame.body);
          if (inWait && !modelReply) modelLast = unit.frame;
          if (inWait && !modelReply && (unit.frame.cmd == 0 || unit.frame.cmd == 1)) modelReply = unit.frame;
          FUZZ_CHECK(readableHex(unit.frame.body), "frame body is not hex text: " + shown(unit.frame.body));
          FUZZ_CHECK(resultFromAnswer(unit.frame) == refResult(unit.frame),
                     "resultFromAnswer disagrees on " + shown(unit.frame.body));
          break;
        case RxOutcome::Identifier:
          if (unit.identifier) expectIds.push_back(*unit.identifier);
          break;
        case RxOutcome::Ignored:
          FUZZ_CHECK(false, std::string("the reference found an ignored unit"));
      }
    }
  }

  void compare(const std::string& after, bool inWait) {
    FUZZ_CHECK(identifiers == expectIds, "identifier messages reported differ after " + after);
    FUZZ_CHECK(stored == expectStored, "frames stored differ after " + after);
    FUZZ_CHECK(configurationBodies == expectConfig, "configuration frames differ after " + after);
    FUZZ_CHECK(exchange->holdingPartialFrame() == !pending.empty(),
               "the exchange keeps bytes where the reference does not, or the other way, after " + after);
    FUZZ_CHECK(exchange->waiting() == inWait, std::string("waiting() does not match the wait"));
  }

  // 100 ms pass: a kept frame start is given up.
  void passTime(bool inWait) {
    std::vector<RxUnit> units;
    if (!pending.empty()) {
      const std::string rest = pending.substr(1);
      const RefScan ref = refScan(rest);
      units = ref.units;
      pending = rest.substr(rest.size() - ref.kept);
    }
    clock->advance(Millis(kFrameRestMs));
    expect(units, inWait);
    compare("100 ms passed with " + shown(pending) + " kept", inWait);
  }

  void deliver(std::size_t index, bool inWait, bool nestedSend = false) {
    const Event& ev = (*events)[index];
    if (!inWait && ev.timeBefore && !timeDone[index]) {
      passTime(false);
      timeDone[index] = true;
    }
    // The event's bytes read alone, as the scan of the dispatch reads them.
    const RefScan alone = refScan(ev.bytes);
    const RxScan direct = scanReceived(ev.bytes);
    FUZZ_CHECK(direct.units == alone.units, "scanReceived units differ for " + shown(ev.bytes));
    FUZZ_CHECK(direct.kept == alone.kept, "scanReceived keeps another count of bytes of " + shown(ev.bytes));

    // A second command while one waits is refused and sends nothing.
    if (nestedSend) {
      const std::size_t before = written.size();
      FUZZ_CHECK(exchange->SendToComPort("0501").code == kResultNotSent, std::string("a second command was not refused"));
      FUZZ_CHECK(written.size() == before, std::string("a refused command wrote bytes"));
    }

    const std::string stream = pending + ev.bytes;
    const RefScan ref = refScan(stream);
    pending = stream.substr(stream.size() - ref.kept);

    const std::size_t receivedBefore = received.size();
    exchange->ComPort1RxChar(ev.bytes);
    FUZZ_CHECK(received.size() == receivedBefore + 1 && received.back() == refHex(ev.bytes),
               "received traffic not logged as its hex for " + shown(ev.bytes));
    expect(ref.units, inWait);
    compare(shown(ev.bytes), inWait);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t marks = std::min<std::size_t>(static_cast<std::uint8_t>(in[0]) % 17, size - 1);
  std::vector<Event> events;
  std::size_t pos = 1 + marks;
  for (std::size_t i = 0; i < marks; ++i) {
    const auto m = static_cast<std::uint8_t>(in[1 + i]);
    const std::size_t len = std::min<std::size_t>(m & 0x3F, size - pos);
    events.push_back({std::string(in.substr(pos, len)), (m & 0x80) != 0, (m & 0x40) != 0});
    pos += len;
  }
  if (pos < size || events.empty()) events.push_back({std::string(in.substr(pos)), false, false});

  FuzzClock clock;
  RecordingHost host;
  Exchange exchange(host, clock);
  host.exchange = &exchange;
  host.clock = &clock;
  host.events = &events;
  host.timeDone.assign(events.size(), false);

  while (host.next < events.size()) {
    const Event& ev = events[host.next];
    if (!ev.send) {
      host.deliver(host.next++, false);
      continue;
    }
    host.modelReply.reset();
    host.modelLast.reset();
    const std::size_t writes = host.written.size();
    const Reply reply = exchange.SendToComPort("0501");
    FUZZ_CHECK(host.written.size() == writes + 1 && host.written.back() == std::string("\x23\x05\x05\x01\x24", 5),
               std::string("the command's frame was not written once"));
    FUZZ_CHECK(host.sentFrames.back() == "2305050124", std::string("the frame sent was not logged"));
    const std::uint8_t expected = host.modelReply ? refResult(*host.modelReply) : kResultNoReply;
    FUZZ_CHECK(reply.code == expected, "SendToComPort returned " + std::to_string(reply.code) + ", expected " +
                                           std::to_string(expected));
    FUZZ_CHECK(reply.frame == (host.modelReply ? host.modelReply : host.modelLast),
               std::string("the reply carries another frame than the rules give"));
    FUZZ_CHECK(!exchange.waiting(), std::string("still waiting after the exchange returned"));
  }
  // The end of the input: time passes until nothing is kept.
  while (!host.pending.empty()) host.passTime(false);
  FUZZ_CHECK(!exchange.holdingPartialFrame(), std::string("bytes kept after the reference gave them all up"));
  return 0;
}
