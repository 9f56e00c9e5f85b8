#include "protocol/exchange.h"
#include "protocol/hextext.h"
#include "protocol/results.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace terva;

namespace {

// Plays the reader: each write is answered by the scripted receive events.
class ScriptedHost : public ExchangeHost {
 public:
  Exchange* exchange = nullptr;
  bool isConnected = true;
  std::vector<std::string> written;           // frames written, as hex text
  std::vector<std::string> replyEvents;       // receive events for the next wait, as hex text
  std::vector<IdMessage> identifiers;
  std::vector<Answer> stored;
  std::function<void()> duringWait;
  bool oneBatch = false;  // deliver every event, as one pass of the event loop may
  int waitsEndedEarly = 0;
  std::optional<std::string> writeRefusal;  // the port's message for the next write

  bool connected() const override { return isConnected; }
  std::optional<std::string> writeBytes(const std::string& bytes) override {
    if (writeRefusal) return std::exchange(writeRefusal, std::nullopt);
    written.push_back(bytesToHex(bytes));
    return std::nullopt;
  }
  void waitForReply(const std::function<bool()>& done, std::chrono::milliseconds) override {
    if (duringWait) duringWait();
    for (const auto& ev : replyEvents) {
      exchange->ComPort1RxChar(hexToBytes(ev));
      if (done() && !oneBatch) {
        ++waitsEndedEarly;
        break;
      }
    }
    replyEvents.clear();
  }
  void replyStored(const Answer& frame) override { stored.push_back(frame); }
  void identifier(const IdMessage& msg) override { identifiers.push_back(msg); }
  void logReceived(const std::string& hex) override { logged.push_back(hex); }
  std::vector<std::string> logged;
};

struct ExchangeFixture : ::testing::Test {
  terva::testing::ManualClock clock;
  ScriptedHost host;
  Exchange exchange{host, clock};
  ExchangeFixture() { host.exchange = &exchange; }
};

}  // namespace

TEST(HexText, HextointReadsAtMostSixteenCharactersAndNeverFails) {
  EXPECT_EQ(hextoint(""), 0u);
  EXPECT_EQ(hextoint("FF"), 255u);
  EXPECT_EQ(hextoint("ff"), 255u);
  EXPECT_EQ(hextoint("0123456789ABCDEF0123"), 0x0123456789ABCDEFull);
  EXPECT_EQ(hextoint("0G"), ~0ull);  // a foreign character counts as -1
  EXPECT_EQ(hextoint("0G") & 0xFF, 0xFFu);
}

TEST(HexText, BytesRoundTripEveryValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string hex = bytesToHex(all);
  EXPECT_EQ(hex.substr(0, 6), "000102");
  EXPECT_EQ(hex.substr(hex.size() - 4), "FEFF");
  EXPECT_EQ(hexToBytes(hex), all);
  EXPECT_EQ(toHexString(0), "0");
  EXPECT_EQ(toHexString(0xA1), "A1");
}

TEST(Frames, PayloadIsFramedWithLengthAndEndBytes) {
  EXPECT_EQ(buildFrame("0501"), "2305050124");
  EXPECT_EQ(buildFrame("0a01"), "23050a0124");  // characters kept as typed
  EXPECT_EQ(hexToBytes(*buildFrame("0a01")), hexToBytes(*buildFrame("0A01")));
  EXPECT_FALSE(buildFrame(""));
  EXPECT_FALSE(buildFrame("050"));
  EXPECT_TRUE(buildFrame(std::string(252 * 2, '0')));
  EXPECT_FALSE(buildFrame(std::string(253 * 2, '0')));  // the length byte cannot express it
  EXPECT_EQ(buildFrame(std::string(252 * 2, '0'))->substr(0, 4), "23FF");
}

TEST_F(ExchangeFixture, RefusedPayloadsAndRefusedWritesComeBackInTheReply) {
  for (const char* payload : {"", "050", "05 01", "0501 "}) {
    SCOPED_TRACE(payload);
    const Reply r = exchange.SendToComPort(payload);
    EXPECT_EQ(r.code, kResultNotSent);
    EXPECT_FALSE(r.frame);
    EXPECT_TRUE(r.writeError.empty());
  }
  host.isConnected = false;
  EXPECT_EQ(exchange.SendToComPort("0501").code, kResultNotSent);
  EXPECT_TRUE(host.written.empty());

  // The port refuses the bytes: nothing is waited for, and its message is the text shown.
  host.isConnected = true;
  host.writeRefusal = "WriteFile function failed (Error: 5)";
  host.replyEvents = {"230800010D010024"};
  const Reply r = exchange.SendToComPort("0501");
  EXPECT_EQ(r.code, kResultNotSent);
  EXPECT_EQ(r.writeError, "WriteFile function failed (Error: 5)");
  EXPECT_EQ(failureText(r), "WriteFile function failed (Error: 5)");
  EXPECT_FALSE(exchange.waiting());
  EXPECT_EQ(failureText(Reply{14, std::nullopt, {}}), errtotext(14));
}

struct ReplyCase {
  const char* name;
  std::vector<std::string> events;
  std::uint8_t result;
  std::optional<Answer> frame;  // what the reply carries
};

class ExchangeReplies : public ExchangeFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ExchangeReplies, ResultCodeFollowsWhatTheReaderSent) {
  const ReplyCase& c = GetParam();
  host.replyEvents = c.events;
  const Reply r = exchange.SendToComPort("0501");
  EXPECT_EQ(r.code, c.result);
  EXPECT_EQ(r.frame, c.frame);
  ASSERT_EQ(host.written.size(), 1u);
  EXPECT_EQ(host.written[0], "2305050124");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ExchangeReplies,
    ::testing::Values(
        ReplyCase{"Success", {"230800010D010024"}, 0, Answer{0, 1, "0D0100"}},
        ReplyCase{"ReaderError14", {"230800010D010E24"}, 14, Answer{0, 1, "0D010E"}},
        ReplyCase{"ShortcutIgnoresEndByte", {"230800010D010E00"}, 14, Answer{0, 1, "0D010E"}},
        ReplyCase{"ResultRecordWithoutCode", {"230700010D0124"}, 253, Answer{0, 1, "0D01"}},
        ReplyCase{"Cmd1EndsWaitBodyKept", {"2308010310030124"}, 254, Answer{1, 3, "100301"}},
        // A frame that does not end the wait is still the reply's data once the time is up.
        ReplyCase{"Cmd2IsKeptButNoResult", {"230702010A0B24"}, 254, Answer{2, 1, "0A0B"}},
        // A reply in pieces is joined; of two in one event the first is the reply.
        ReplyCase{"SplitReplyIsJoined", {"23080001", "0D010024"}, 0, Answer{0, 1, "0D0100"}},
        ReplyCase{"ReplyInThreeEvents", {"23", "0800010D", "010E24"}, 14, Answer{0, 1, "0D010E"}},
        ReplyCase{"TwoFramesInOneEventFirstIsTheReply", {"230800010D010E24230800010D010024"}, 14,
                  Answer{0, 1, "0D010E"}},
        ReplyCase{"ReplyAfterACardInOneEvent", {"5549443A2031410D0A230800010D010024"}, 0, Answer{0, 1, "0D0100"}},
        ReplyCase{"ReplyAfterGarbageInOneEvent", {"FF00230800010D010024"}, 0, Answer{0, 1, "0D0100"}},
        ReplyCase{"VersionInTwoEvents", {"230A010110", "0301000824"}, 254, Answer{1, 1, "1003010008"}},
        ReplyCase{"LengthByteMismatchIgnored", {"230A00010D01000024"}, 254, std::nullopt},
        ReplyCase{"WrongEndByteIgnored", {"2307020100AB25"}, 254, std::nullopt},
        ReplyCase{"NoReply", {}, 254, std::nullopt},
        ReplyCase{"EmptyBodyFrame", {"2305000124"}, 253, Answer{0, 1, ""}},
        ReplyCase{"IdentifierMessageIsNotAReply", {"5549443A203141320D0A"}, 254, std::nullopt},
        ReplyCase{"LaterReplyAfterGarbage", {"FFFF", "230800010D010024"}, 0, Answer{0, 1, "0D0100"}}),
    [](const auto& p) { return p.param.name; });

TEST_F(ExchangeFixture, WaitEndsOnTheFirstResultReply) {
  host.replyEvents = {"230800010D010024", "230800010D010E24"};
  EXPECT_EQ(exchange.SendToComPort("0301").code, 0);
  EXPECT_EQ(host.waitsEndedEarly, 1);
}

TEST_F(ExchangeFixture, CardReadRightAfterTheReplyDoesNotChangeTheResult) {
  host.oneBatch = true;
  host.replyEvents = {"230800010D010E24", "5549443A203141320D0A", "230800010D010024"};
  const Reply r = exchange.SendToComPort("0301");
  EXPECT_EQ(r.code, 14);
  EXPECT_EQ(r.frame, (Answer{0, 1, "0D010E"}));  // the frame the result came from
  host.replyEvents = {"230800010D010024", "5549443A203141320D0A"};
  EXPECT_EQ(exchange.SendToComPort("0501").code, 0);
}

TEST_F(ExchangeFixture, NoSecondExchangeStartsWhileOneWaits) {
  std::uint8_t nested = 0;
  host.duringWait = [&] { nested = exchange.SendToComPort("0301").code; };
  host.replyEvents = {"230800010D010024"};
  EXPECT_EQ(exchange.SendToComPort("0501").code, 0);
  EXPECT_EQ(nested, kResultNotSent);
  EXPECT_EQ(host.written, std::vector<std::string>{"2305050124"});
  host.duringWait = nullptr;
  host.replyEvents = {"230800010D010024"};
  EXPECT_EQ(exchange.SendToComPort("0301").code, 0);  // the next one after the wait goes out
}

TEST_F(ExchangeFixture, EveryStoredFrameAndIdentifierIsReportedInOrder) {
  exchange.ComPort1RxChar(hexToBytes("230800010D010E24"));
  exchange.ComPort1RxChar("UID: 11\r\nMIR: 22\r\n");
  exchange.ComPort1RxChar(hexToBytes("230702010A0B24") + "UID: 33\r\n" + hexToBytes("230800010D01"));
  exchange.ComPort1RxChar(hexToBytes("0024"));
  EXPECT_EQ(host.stored, (std::vector<Answer>{{0, 1, "0D010E"}, {2, 1, "0A0B"}, {0, 1, "0D0100"}}));
  EXPECT_EQ(host.identifiers,
            (std::vector<IdMessage>{{IdKind::Uid, "11"}, {IdKind::Mir, "22"}, {IdKind::Uid, "33"}}));
}

TEST_F(ExchangeFixture, ConfigurationFrameIsStoredWithItsKind) {
  struct Host : ScriptedHost {
    std::string config;
    void configurationFrame(const std::string& body) override { config = body; }
  } h;
  Exchange ex(h, clock);
  h.exchange = &ex;
  ex.ComPort1RxChar(hexToBytes("23070103"));
  ex.ComPort1RxChar(hexToBytes("01AA24"));
  EXPECT_EQ(h.config, "01AA");
  EXPECT_EQ(h.stored, (std::vector<Answer>{{1, 3, "01AA"}}));
}

// The start of a frame waits for its rest until 100 ms pass without a byte;
// then it is dropped and what came after it is read again.
TEST_F(ExchangeFixture, AFrameStartWaitsAHundredMillisecondsForItsRest) {
  exchange.ComPort1RxChar(hexToBytes("23FF230800010D01"));  // a start byte promising 255 bytes, then a reply's start
  clock.advance(Millis(60));
  exchange.ComPort1RxChar(hexToBytes("0024"));
  clock.advance(Millis(99));  // each byte that comes starts the wait again
  EXPECT_TRUE(host.stored.empty());
  EXPECT_TRUE(exchange.holdingPartialFrame());
  clock.advance(Millis(1));
  EXPECT_EQ(host.stored, (std::vector<Answer>{{0, 1, "0D0100"}}));
  EXPECT_FALSE(exchange.holdingPartialFrame());
  EXPECT_EQ(clock.activeTimers(), 0u);

  // What a closed port left is not joined to what the next one sends.
  exchange.ComPort1RxChar(hexToBytes("23080001"));
  exchange.reset();
  exchange.ComPort1RxChar(hexToBytes("0D010024"));
  EXPECT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.logged.size(), 4u);  // every receive event is logged whole as it comes
}

TEST(ResultTexts, KnownUnknownAndSharedTexts) {
  EXPECT_EQ(errtotext(11), errtotext(20));
  EXPECT_EQ(errtotext(15), "Ошибочная команда.");
  for (int code : {0, 6, 28, 253, 254, 255}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(errtotext(static_cast<std::uint8_t>(code)), "Неизвестная ошибка №" + std::to_string(code));
  }
  const std::string t27 = errtotext(27);
  EXPECT_EQ(t27[0], 'C');  // Latin C
  EXPECT_NE(t27.find("\r\n"), std::string::npos);
  EXPECT_NE(t27.find("\"Считать конфигурацию с мастер-карты и записать в USB-считыватель\""), std::string::npos);
}
