#include "protocol/dispatch.h"

#include <algorithm>
#include <cstring>

#include "protocol/hextext.h"

namespace terva {

namespace {

constexpr char kStartByte = 0x23;
constexpr unsigned char kEndByte = 0x24;
constexpr std::size_t kShortestFrame = 5;  // start, length, cmd, ver, end
constexpr std::size_t kResultReplyBytes = 8;

unsigned char byteAt(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

// 23 08 00 01 0D 01 rr and any end byte.
bool isResultReply(std::string_view b, std::size_t at) {
  return byteAt(b, at + 1) == 0x08 && byteAt(b, at + 2) == 0x00 && byteAt(b, at + 3) == 0x01 &&
         byteAt(b, at + 4) == 0x0D && byteAt(b, at + 5) == 0x01;
}

// Where the identifier message whose identifier starts at `body` ends: after
// the first CR LF, else at `next` (the next prefix or the end of the bytes).
std::size_t messageEnd(std::string_view b, std::size_t body, std::size_t next) {
  std::size_t from = body;
  while (from < next) {
    const void* cr = std::memchr(b.data() + from, '\r', next - from);
    if (cr == nullptr) break;
    const auto i = static_cast<std::size_t>(static_cast<const char*>(cr) - b.data());
    if (i + 1 < next && b[i + 1] == '\n') return i + 2;
    from = i + 1;
  }
  return next;
}

}  // namespace

RxScan scanReceived(std::string_view b) {
  RxScan out;
  const std::size_t n = b.size();
  std::size_t p = 0;
  // The next start byte and the next prefix at or after p, each found again
  // only once p has passed it.
  std::size_t start = 0;
  bool startFound = false;
  IdPrefix prefix;
  bool prefixFound = false;
  while (p < n) {
    if (!startFound || start < p) {
      const void* s = std::memchr(b.data() + p, kStartByte, n - p);
      start = s != nullptr ? static_cast<std::size_t>(static_cast<const char*>(s) - b.data()) : n;
      startFound = true;
    }
    if (!prefixFound || prefix.pos < p) {
      prefix = findIdPrefix(b, p);
      prefixFound = true;
    }
    if (prefix.kind != nullptr && prefix.pos < start) {
      const std::size_t body = prefix.pos + prefix.kind->prefix.size();
      const IdPrefix next = findIdPrefix(b, body);
      const std::size_t end = messageEnd(b, body, next.pos);
      RxUnit unit;
      unit.kind = RxOutcome::Identifier;
      if (end - body > 2) unit.identifier = IdMessage{prefix.kind->kind, std::string(b.substr(body, end - body - 2))};
      out.units.push_back(std::move(unit));
      p = end;
      prefix = next;
      continue;
    }
    if (start == n) break;  // nothing more can become a unit

    const std::size_t avail = n - start;
    if (avail < 2) {
      out.kept = avail;
      break;
    }
    const std::size_t len = byteAt(b, start + 1);
    if (len < kShortestFrame) {
      p = start + 1;
      continue;
    }
    if (len == kResultReplyBytes && avail >= len && isResultReply(b, start)) {
      RxUnit unit;
      unit.kind = RxOutcome::ResultReply;
      unit.frame = {0, 1, bytesToHex(b.substr(start + 4, 3))};
      out.units.push_back(std::move(unit));
      p = start + len;
      continue;
    }
    // An identifier message is tested before a frame: a prefix among the
    // frame's bytes makes them none.
    if (prefix.kind != nullptr && prefix.pos < start + std::min(len, avail)) {
      p = start + 1;
      continue;
    }
    if (avail < len) {
      out.kept = avail;
      break;
    }
    if (byteAt(b, start + len - 1) != kEndByte) {
      p = start + 1;
      continue;
    }
    RxUnit unit;
    unit.kind = RxOutcome::Frame;
    unit.frame.cmd = byteAt(b, start + 2);
    unit.frame.ver = byteAt(b, start + 3);
    unit.frame.body = bytesToHex(b.substr(start + 4, len - kShortestFrame));
    out.units.push_back(std::move(unit));
    p = start + len;
  }
  return out;
}

std::vector<RxUnit> ReceiveAssembler::feed(std::string_view bytes) {
  if (kept_.empty()) {
    RxScan scan = scanReceived(bytes);
    kept_.assign(bytes.substr(bytes.size() - scan.kept));
    return std::move(scan.units);
  }
  kept_.append(bytes);
  return scanKept();
}

std::vector<RxUnit> ReceiveAssembler::expire() {
  if (kept_.empty()) return {};
  kept_.erase(0, 1);
  return scanKept();
}

std::vector<RxUnit> ReceiveAssembler::scanKept() {
  RxScan scan = scanReceived(kept_);
  kept_.erase(0, kept_.size() - scan.kept);
  return std::move(scan.units);
}

}  // namespace terva
