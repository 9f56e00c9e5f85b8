/*
 * Tests the receive scanner that splits serial bytes into reader frames and identifier lines, and
 * the assembler that holds an incomplete frame across receive events. scanReceived returns the
 * units it found in order, plus a count of trailing bytes kept for a frame still arriving.
 * ReceiveAssembler feeds each event through the scanner and gives up a held start on expire, on
 * clear, or once more bytes have come than its length byte promised. The identifier-kind table is
 * checked for its order and for idKindInfo returning entries of that same table.
 */
#include "protocol/dispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace terva {

// Found by argument-dependent lookup, so gtest failure output shows a message as its prefix and
// identifier rather than raw bytes.
void PrintTo(const IdMessage& m, std::ostream* os) {
  *os << idKindInfo(m.kind).prefix << " \"" << testing::PrintToString(m.identifier) << "\"";
}

namespace {

using namespace std::string_literals;
using testing::ElementsAreArray;

// Pins both the table order and the prefix spellings; the address comparison proves that
// idKindInfo hands back the table's own entry, not a copy.
TEST(IdentKinds, TableInTestOrder) {
  struct Row {
    IdKind kind;
    const char* prefix;
  };
  const Row rows[] = {
      {IdKind::PhoneId, "PhoneID: "}, {IdKind::RandomUid, "Random UID: "}, {IdKind::NonuniqueUid, "Nonunic UID: "},
      {IdKind::Mir, "MIR: "},         {IdKind::Uid, "UID: "},
  };
  ASSERT_EQ(idKinds().size(), std::size(rows));
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].prefix);
    const IdKindInfo& info = idKinds()[k];
    EXPECT_EQ(info.kind, rows[k].kind);
    EXPECT_EQ(info.prefix, rows[k].prefix);
    EXPECT_EQ(&idKindInfo(rows[k].kind), &info);
  }
}

// The identifiers of the messages scanReceived finds, and whether it found any message.
struct Messages {
  bool any = false;
  std::vector<IdMessage> ids;
};
// A unit of kind Identifier counts toward any even when it carries no identifier, which is how a
// prefix with nothing after it is told apart from no message at all.
Messages messagesIn(std::string_view bytes) {
  Messages m;
  for (const RxUnit& u : scanReceived(bytes).units) {
    if (u.kind != RxOutcome::Identifier) continue;
    m.any = true;
    if (u.identifier) m.ids.push_back(*u.identifier);
  }
  return m;
}

TEST(ReceiveScan, IdentifierMessages) {
  struct Case {
    const char* name;
    std::string bytes;
    bool isIdentifierMessage;
    std::vector<IdMessage> messages;
  };
  // The last two bytes of a message are taken as its line end without being checked: in "UID:
  // 1234" the "34" is dropped and the identifier is "12". A prefix followed by two bytes or fewer
  // still counts as a message but yields no identifier.
  const Case cases[] = {
      {"uid", "UID: 1A2B3C\r\n", true, {{IdKind::Uid, "1A2B3C"}}},
      {"random uid is not uid", "Random UID: 1A2B3C\r\n", true, {{IdKind::RandomUid, "1A2B3C"}}},
      {"nonunique uid", "Nonunic UID: 04AB\r\n", true, {{IdKind::NonuniqueUid, "04AB"}}},
      {"phone id", "PhoneID: 0123\r\n", true, {{IdKind::PhoneId, "0123"}}},
      {"mir", "MIR: 99\r\n", true, {{IdKind::Mir, "99"}}},
      {"one byte", "UID: X\r\n", true, {{IdKind::Uid, "X"}}},
      {"any byte values", "UID: \x00\xFF\x80\r\n"s, true, {{IdKind::Uid, "\x00\xFF\x80"s}}},
      {"ending bytes not checked", "UID: 1234", true, {{IdKind::Uid, "12"}}},
      // Nothing between prefix and ending bytes: counts, but carries nothing.
      {"prefix and ending only", "UID: \r\n", true, {}},
      {"prefix and one byte", "UID: \r", true, {}},
      {"prefix only", "Random UID: ", true, {}},
      // Bytes before the prefix are not part of the identifier.
      {"garbage before", "\x00\xFFzzUID: 1A\r\n"s, true, {{IdKind::Uid, "1A"}}},
      {"reply frame before", "\x05\x00\x01\x0D\x0AMIR: 7777\r\n"s, true, {{IdKind::Mir, "7777"}}},
      // Several messages in one event.
      {"two messages", "UID: 11\r\nUID: 22\r\n", true, {{IdKind::Uid, "11"}, {IdKind::Uid, "22"}}},
      {"three kinds",
       "MIR: 01\r\nRandom UID: 02\r\nPhoneID: 03\r\n",
       true,
       {{IdKind::Mir, "01"}, {IdKind::RandomUid, "02"}, {IdKind::PhoneId, "03"}}},
      {"uid before random uid",
       "UID: AA\r\nRandom UID: BB\r\nNonunic UID: CC\r\n",
       true,
       {{IdKind::Uid, "AA"}, {IdKind::RandomUid, "BB"}, {IdKind::NonuniqueUid, "CC"}}},
      {"second cut short", "UID: 1A2B3C\r\nUID: 4455", true, {{IdKind::Uid, "1A2B3C"}, {IdKind::Uid, "44"}}},
      {"second without identifier", "UID: 1A2B3C\r\nUID: 44", true, {{IdKind::Uid, "1A2B3C"}}},
      {"empty first message", "MIR: UID: 5\r\n", true, {{IdKind::Uid, "5"}}},
      {"empty middle message", "UID: 1\r\nMIR: \r\nUID: 2\r\n", true, {{IdKind::Uid, "1"}, {IdKind::Uid, "2"}}},
      {"colon without blank before", "X:Y: UID: 12\r\n", true, {{IdKind::Uid, "12"}}},
      // A message ends with its CR LF: what follows is not part of it.
      {"prefix cut after message", "UID: 1\r\nMIR:", true, {{IdKind::Uid, "1"}}},
      {"line ending inside the next message's place", "UID: 1\r\nzz\r\n", true, {{IdKind::Uid, "1"}}},
      // Not identifier messages.
      {"empty event", "", false, {}},
      {"reply frame", "\x05\x00\x01\x00\x0D\x0A"s, false, {}},
      {"lower case", "uid: 1A\r\n", false, {}},
      {"no space", "UID:1A\r\n", false, {}},
      {"phone id with a space", "Phone ID: 1A\r\n", false, {}},
      {"prefix cut", "Random UID:", false, {}},
      {"doubled colon", "UID:: 5\r\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Messages m = messagesIn(c.bytes);
    EXPECT_EQ(m.any, c.isIdentifierMessage);
    EXPECT_THAT(m.ids, ElementsAreArray(c.messages));
  }
}

// Frames with command byte 0 come back as ResultReply, and other commands as plain Frame; the body
// is the hex text of the bytes between the version and the end byte.
RxUnit reply(const char* body) { return {RxOutcome::ResultReply, Answer{0, 1, body}, std::nullopt}; }
RxUnit frame(std::uint8_t cmd, std::uint8_t ver, const char* body) {
  return {RxOutcome::Frame, Answer{cmd, ver, body}, std::nullopt};
}
RxUnit card(const char* id) { return {RxOutcome::Identifier, {}, IdMessage{IdKind::Uid, id}}; }

// Frames and messages among each other: every complete unit in order, the
// start of an incomplete frame kept, what cannot become a unit dropped.
TEST(ReceiveScan, FramesAndMessagesInOneStream) {
  // The length byte counts the whole frame: start, length, command, version, three body bytes and
  // end make 8. A frame with an empty body therefore has length 5, and anything below that makes
  // no frame.
  const std::string ok = "\x23\x08\x00\x01\x0D\x01\x00\x24"s;
  const std::string refused = "\x23\x08\x00\x01\x0D\x01\x0E\x24"s;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<RxUnit> units;
    std::size_t kept;
  };
  // kept is the number of trailing bytes held for a frame still arriving: "frame cut short" keeps
  // its 4 bytes (start, length, command, version). When the end byte is wrong, only the start byte
  // is dropped and scanning resumes right after it, so the reply that follows still counts.
  const Case cases[] = {
      {"two replies", ok + refused, {reply("0D0100"), reply("0D010E")}, 0},
      {"reply then card", ok + "UID: 1A\r\n", {reply("0D0100"), card("1A")}, 0},
      {"card then reply", "UID: 1A\r\n" + ok, {card("1A"), reply("0D0100")}, 0},
      {"garbage around", "\xFF\x00" + ok + "zz", {reply("0D0100")}, 0},
      {"frame of cmd 1", "\x23\x08\x01\x01\x10\x03\x01\x24"s, {frame(1, 1, "100301")}, 0},
      {"reply end byte not examined", "\x23\x08\x00\x01\x0D\x01\x0E\x00"s, {reply("0D010E")}, 0},
      {"empty body", "\x23\x05\x00\x01\x24"s, {frame(0, 1, "")}, 0},
      {"wrong end byte: the start is dropped", "\x23\x07\x02\x01\x00\xAB\x25"s + ok, {reply("0D0100")}, 0},
      {"length below five", "\x23\x03\x24"s + ok, {reply("0D0100")}, 0},
      {"a prefix among the bytes makes no frame", "\x23\x0DUID: 1A2B\r\n"s, {card("1A2B")}, 0},
      {"start byte alone", ok + "\x23", {reply("0D0100")}, 1},
      {"frame cut short", ok + "\x23\x08\x00\x01"s, {reply("0D0100")}, 4},
      {"cut short with a prefix after it", "\x23\x30\x01UID: 7\r\n"s, {card("7")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RxScan scan = scanReceived(c.bytes);
    EXPECT_EQ(scan.units, c.units);
    EXPECT_EQ(scan.kept, c.kept);
  }
}

// The first three feeds together form one 8-byte reply; nothing comes out until its last byte
// arrives, and the identifier line behind it is then returned in the same batch.
TEST(ReceiveScan, AssemblerJoinsPiecesAndGivesUpAStartThatStaysAlone) {
  ReceiveAssembler a;
  EXPECT_TRUE(a.feed("\x23\x08\x00"s).empty());
  EXPECT_TRUE(a.holding());
  EXPECT_TRUE(a.feed("\x01\x0D\x01"s).empty());
  EXPECT_EQ(a.feed("\x0E\x24UID: 5\r\n"s), (std::vector<RxUnit>{reply("0D010E"), card("5")}));
  EXPECT_FALSE(a.holding());

  // A start whose length byte promises more than comes: once given up, the
  // reply behind it counts.
  EXPECT_TRUE(a.feed("\x23\xFF\x23\x08\x00\x01\x0D\x01\x00\x24"s).empty());
  // The start byte promising 0xFF bytes holds all 10 bytes fed, including the complete reply
  // behind it. Expiring drops that start and rescans the rest, and that rescan finds the reply.
  EXPECT_EQ(a.keptBytes(), 10u);
  EXPECT_EQ(a.expire(), std::vector<RxUnit>{reply("0D0100")});
  EXPECT_FALSE(a.holding());

  // Never more than the frame's length is kept.
  a.feed("\x23\x0A"s);
  // The start promised 10 bytes and 22 have come without an end, so it is given up; the 'x' bytes
  // make no unit and nothing stays held.
  EXPECT_TRUE(a.feed(std::string(20, 'x')).empty());
  EXPECT_FALSE(a.holding());
  a.feed("\x23"s);
  // Clearing discards the held start byte, so the following bytes, which lack their own start
  // byte, form no frame.
  a.clear();
  EXPECT_TRUE(a.feed("\x08\x00\x01\x0D\x01\x00\x24"s).empty());
}

}  // namespace
}  // namespace terva
