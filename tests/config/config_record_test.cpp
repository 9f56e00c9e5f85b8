/*
 * Exercises the hex config record a reader exchanges. BuildConfigRecord turns a ReaderConfig into
 * a run of items, and ParseConfigItems splits such text into values indexed by tag.
 * decodeConfigRecord or ConfigEditor::ApplyConfigRecord then turn those items back into a config.
 * Each item is a tag byte, a length byte and that many value bytes, all as hex pairs, so "060103"
 * is tag 0x06, one byte, value 03. The reading mode in item 0x06 decides which other items a
 * record carries and what some tags mean. Later cases cover colour items, the checksum prompt
 * chosen from a parsed record, and the reply parsers of the reader exchange.
 */
#include "config/config_editor.h"
#include "config/config_record.h"
#include "config/reader_exchange.h"

#include <gtest/gtest.h>

using namespace terva::config;

namespace {

// Concatenates expected items in order, so each item of an expected record stays readable on its
// own line.
std::string join(std::initializer_list<std::string> parts) {
  std::string s;
  for (const auto& p : parts) s += p;
  return s;
}

// Item 0x0C of eight bytes holding the four LED colours of a start config as 16-bit values, in the
// order idle, green, red, red-green, as the decoding cases further down show.
const std::string kColours = "0C081F04E00700F800FC";
// Shared end of many records: Wiegand type item 0x04 and width item 0x05, both zero, then the
// colours; a width of zero decodes as a width not chosen by the user.
const std::string kTail = "040100" "050100" + kColours;

// Sizes count hex characters, so 56 characters are 28 bytes. The record holds formats 0x0067 = 103
// (low byte first), the three-byte item 0x03 with 0x40 = 64 significant bits, mode 0 and the tail.
TEST(BuildConfigRecord, DefaultRecordIs28Bytes) {
  const std::string r = BuildConfigRecord(ReaderConfig{});
  EXPECT_EQ(r, join({"02026700", "0303000040", "060100", kTail}));
  EXPECT_EQ(r.size(), 56u);
}

// Mode 3 adds pulse item 0x08 and a 16-byte zone item 0x0B, making 8 + 10 + 6 + 8 + 4 + 32 + 32 =
// 100 characters.
TEST(BuildConfigRecord, ModeThreeWithZonesOneAndSixtyFour) {
  ReaderConfig c;
  ASSERT_TRUE(ComboBox4Change(c, 3));
  // Zones count from 1, so zone 1 is bit 0 and zone 64 bit 63; the mask is written high byte first
  // as 8000000000000001, followed by eight zero bytes.
  setZoneTicked(c.zoneMask, 1, true);
  setZoneTicked(c.zoneMask, 64, true);
  const std::string r = BuildConfigRecord(c);
  EXPECT_EQ(r, join({"02021000", "0303000040", "060103", "08020300", "0B10", "8000000000000001", std::string(16, '0'),
                     kTail}));
  EXPECT_EQ(r.size(), 100u);
  // 300 tenths is 0x012C, written low byte first as 2C01 in item 0x08.
  c.pulseTenths = 300;
  EXPECT_NE(BuildConfigRecord(c).find("08022C01"), std::string::npos);
}

// Mode 2 reuses tag 0x08 for the block number and adds offset 0x09, count 0x0A and the access code
// in 0x0B, left-filled with zeros to 32 digits; the user width 26 appears as 0x1A in item 0x05.
TEST(BuildConfigRecord, ModeTwoIs56BytesAndFillsTheAccessCode) {
  ReaderConfig c;
  ASSERT_TRUE(ComboBox4Change(c, 2));
  c.blockNumber = 4;
  c.blockOffset = 2;
  c.blockByteCount = 5;
  c.blockAccessCode = "A1";
  c.reverseByteOrder = true;
  c.wiegandType = 1;
  c.wiegandWidthUser = true;
  c.wiegandWidth = 26;
  const std::string r = BuildConfigRecord(c);
  EXPECT_EQ(r, join({"02021000", "0303010040", "060102", "08020400", "090102", "0A0105", "0B10",
                     std::string(30, '0') + "A1", "040101", "05011A", kColours}));
  EXPECT_EQ(r.size(), 112u);
  // The payload for writing is the same record after a "0101" prefix.
  EXPECT_EQ(writeConfigPayload(c), "0101" + r);
}

// Colours pack into 16 bits as 5 bits red, 6 green and 5 blue, low byte first: {0,128,255} gives
// 0x041F, written "1F04". Decoding cannot restore the dropped low bits, so 255 comes back as 248
// for red and blue and as 252 for green.
TEST(ColourItem, EncodingsAndDecoding) {
  struct Case {
    Colour c;
    const char* hex;
    Colour decoded;
  };
  const Case cases[] = {
      {{0, 128, 255}, "1F04", {0, 128, 248}},  {{0, 255, 0}, "E007", {0, 252, 0}},
      {{255, 0, 0}, "00F8", {248, 0, 0}},      {{255, 128, 0}, "00FC", {248, 128, 0}},
      {{255, 255, 255}, "FFFF", {248, 252, 248}}, {{0, 0, 0}, "0000", {0, 0, 0}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(getmycolor(k.c), k.hex);
    EXPECT_EQ(colourFromItem(k.hex), k.decoded) << k.hex;
  }
}

// A repeated tag keeps its last value, and a value shorter than its length byte claims is kept as
// far as it goes. Letter case is left as written. Absent tags, and a tag with no length byte, read
// as empty strings.
TEST(ParseConfigItems, ItemsLaterWinsCutShortAndCase) {
  auto items = ParseConfigItems("060101" "0202ab00" "060103" "0C04FFFF");
  EXPECT_EQ(items[0x06], "03");
  EXPECT_EQ(items[0x02], "ab00");
  EXPECT_EQ(items[0x0C], "FFFF");  // cut short: what is there
  EXPECT_TRUE(items[0x03].empty());
  items = ParseConfigItems("0E");
  EXPECT_TRUE(items[0x0E].empty());
  items = ParseConfigItems("");
  for (const auto& v : items) EXPECT_TRUE(v.empty());
}

// For each mode, a config built into a record and decoded onto a default config must come back
// equal, so every field a mode carries must survive the round trip. Fields a mode does not carry
// stay at their defaults on both sides.
TEST(DecodeConfigRecord, RoundTripsEveryMode) {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    ReaderConfig c;
    ASSERT_TRUE(ComboBox4Change(c, mode));
    c.reverseByteOrder = true;
    c.bitShift = 3;
    c.significantBits = 40;
    c.wiegandType = 1;
    c.wiegandWidthUser = true;
    c.wiegandWidth = 34;
    // These values already lie on the 5-6-5 grid: red and blue are multiples of 8, green a
    // multiple of 4.
    c.ledIdle = {8, 12, 16};
    c.ledRed = {248, 4, 8};
    // The start colours are off the reader's grid; only grid colours survive.
    c.ledGreen = reduceColour(c.ledGreen);
    c.ledRedGreen = reduceColour(c.ledRedGreen);
    if (mode == 2) {
      c.blockNumber = 200;
      c.blockOffset = 7;
      c.blockByteCount = 6;
      // A full 32-digit code is needed here, because a shorter one would be left-filled with zeros
      // on building and would differ after decoding.
      c.blockAccessCode = "0123456789ABCDEF0123456789ABCDEF";
    }
    if (mode == 3) {
      // Sets bits 0, 2, 9, 11 and 63, that is zones 1, 3, 10, 12 and 64.
      c.zoneMask = 0x8000'0000'0000'0A05ULL;
      c.pulseTenths = 125;
    }
    // Decoding onto ReaderConfig{} gives every item the record leaves out its default, which
    // matches the fields c never set.
    const auto back = decodeConfigRecord(ReaderConfig{}, ParseConfigItems(BuildConfigRecord(c)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
  }
}

// Decodes `record` onto start values.
ReaderConfig decoded(const std::string& record, const ReaderConfig& base = {}) {
  // On a failed decode the check records the failure and the base is returned, so the caller's
  // later checks still run.
  auto r = decodeConfigRecord(base, ParseConfigItems(record));
  EXPECT_TRUE(r.has_value()) << record;
  return r.value_or(base);
}

// Tag 0x08 means pulse tenths in mode 3 and block number in mode 2, and the other field keeps its
// base value. In mode 2, 0x012C = 300 is above the block number range and is held at 255.
TEST(DecodeConfigRecord, ItemMeaningsFollowTheModeAndRanges) {
  ReaderConfig base;
  base.blockNumber = 7;
  base.pulseTenths = 50;

  ReaderConfig c = decoded("060103" "08022C01" + kTail, base);
  EXPECT_EQ(c.pulseTenths, 300);
  EXPECT_EQ(c.blockNumber, 7);

  c = decoded("060102" "08022C01" + kTail, base);
  EXPECT_EQ(c.blockNumber, 255);
  EXPECT_EQ(c.pulseTenths, 50);

  // Zones are read high byte first, so a final 1 digit is zone 1 and a leading 8 is zone 64.
  c = decoded("060103" "0B100000000000000001" + std::string(16, '0') + kTail);
  EXPECT_EQ(c.zoneMask, 1u);
  c = decoded("060103" "0B108000000000000000" + std::string(16, '0') + kTail);
  EXPECT_EQ(c.zoneMask, 1ULL << 63);
  c = decoded("060103" "0B0101" + kTail);  // short: filled on the left
  EXPECT_EQ(c.zoneMask, 1u);
  base.zoneMask = 6;
  c = decoded("060103" "0B08XX00000000000001" + kTail, base);  // not digits: zones unchanged
  EXPECT_EQ(c.zoneMask, 6u);
}

// Formats 0x0067 = 103 load as given in mode 0. Mode 1 offers only bits 8 and 16, so a value
// matching neither falls back to its first item, 8.
TEST(DecodeConfigRecord, FormatsWiegandColoursAndAbsentItems) {
  ReaderConfig c = decoded("02026700" "060100" + kTail);
  EXPECT_EQ(c.cardFormats, 103);
  c = decoded("02020100" "060101" + kTail);  // matches nothing in mode 1: first item
  EXPECT_EQ(c.cardFormats, 8);

  ReaderConfig base;
  base.wiegandWidth = 40;
  // Width 0 marks the width as not chosen by the user and keeps the base width 40; 0x1A sets a
  // user width of 26.
  c = decoded("060100" "050100", base);
  EXPECT_FALSE(c.wiegandWidthUser);
  EXPECT_EQ(c.wiegandWidth, 40);
  c = decoded("060100" "05011A", base);
  EXPECT_TRUE(c.wiegandWidthUser);
  EXPECT_EQ(c.wiegandWidth, 26);

  base.ledIdle = {8, 8, 8};
  c = decoded("060100" "0C07FFFFFFFFFFFFFF", base);  // 14 digits: ignored
  EXPECT_EQ(c.ledIdle, (Colour{8, 8, 8}));
  // 0018 is 0x1800, whose top five bits give red 3, shown as 24 after the shift back to 8 bits.
  c = decoded("060100" "0C08FFFF0000E0070018", base);
  EXPECT_EQ(c.ledIdle, (Colour{248, 252, 248}));
  EXPECT_EQ(c.ledGreen, (Colour{0, 0, 0}));
  EXPECT_EQ(c.ledRed, (Colour{0, 252, 0}));
  EXPECT_EQ(c.ledRedGreen, (Colour{24, 0, 0}));

  // Absent items: mode 0, first format only, shift 0 bits 1 reversed, user width 8.
  c = decoded("");
  EXPECT_EQ(c.readingMode, 0);
  EXPECT_EQ(c.cardFormats, 1);
  EXPECT_EQ(c.bitShift, 0);
  EXPECT_EQ(c.significantBits, 1);
  EXPECT_TRUE(c.reverseByteOrder);
  EXPECT_TRUE(c.wiegandWidthUser);
  EXPECT_EQ(c.wiegandWidth, 8);
  EXPECT_EQ(c.wiegandType, 0);
}

// After items load, maxIdBits is recomputed from the formats, and the shift/bits pair and block
// offset/count are brought within their limits.
TEST(DecodeConfigRecord, LimitsAreRepairedAfterLoading) {
  // Shift 63 with bits 64 fit the spinners one by one but not together.
  ReaderConfig c = decoded("02026700" "0303003F40" "060100" + kTail);
  EXPECT_LE(c.bitShift + c.significantBits, c.maxIdBits);
  // A 4-byte format alone: limit 32.
  c = decoded("02020100" "0303000540" "060100" + kTail);
  EXPECT_EQ(c.maxIdBits, 32);
  EXPECT_LE(c.bitShift + c.significantBits, 32);
  // Mode 2: offset 15 with count 8 comes back as offset 8.
  c = decoded("060102" "09010F" "0A0108" + kTail);
  EXPECT_EQ(c.blockOffset, 8);
  EXPECT_EQ(c.blockByteCount, 8);
  // Offset 255 is held at 15 and count 0 at 1, the ends of their ranges; 15 + 1 fits the 16-byte
  // block.
  c = decoded("060102" "0901FF" "0A0100" + kTail);
  EXPECT_EQ(c.blockOffset, 15);
  EXPECT_EQ(c.blockByteCount, 1);
}

// Offset and count of a record in another mode are not held to the block
// while it loads; the block rule takes them when the mode becomes 2.
TEST(ApplyConfigRecord, OffsetAndCountOfAnotherModeMeetTheBlockRuleInModeTwo) {
  ConfigEditor e;
  ASSERT_TRUE(e.ApplyConfigRecord(ParseConfigItems("060100" "02026700" "09010F" "0A0108" + kTail)));
  EXPECT_EQ(e.config().blockOffset, 15);
  EXPECT_EQ(e.config().blockByteCount, 8);
  // Switching to mode 2 applies the block rule, moving the offset down to 8 so that 8 + 8 = 16
  // fits; the repaired values are what the built record then carries.
  e.ComboBox4Change(2);
  EXPECT_EQ(e.config().blockOffset, 8);
  EXPECT_EQ(e.config().blockByteCount, 8);
  const std::string r = BuildConfigRecord(e.config());
  EXPECT_NE(r.find("090108" "0A0108"), std::string::npos) << r;

  // A mode-2 record loads as its items say and is repaired once, as before.
  ASSERT_TRUE(e.ApplyConfigRecord(ParseConfigItems("060102" "02021000" "0A0102" + kTail)));
  // Offset 8 is kept from the editor's state, because this record has no item 0x09.
  EXPECT_EQ(e.config().blockOffset, 8);
  EXPECT_EQ(e.config().blockByteCount, 2);
}

// Each refused record must leave the config as it was and the loading flag cleared. Item 0x0B of
// 0x14 = 20 bytes is longer than the 16 an access code holds.
TEST(ApplyConfigRecord, FailureLeavesTheEditorExactlyAsItWas) {
  ConfigEditor e;
  e.ComboBox4Change(2);
  e.SpinEdit2Change(33);
  e.ComboBox2Change(true);
  const ReaderConfig before = e.config();
  const char* bad[] = {
      "060104" "02021000" "08020500" "040100",       // mode outside 0..3
      "060100" "02020100" "08020500" "040102",       // Wiegand type 2
      "060102" "0B14" "0123456789ABCDEF0123456789ABCDEF01234567",  // access code of 20 bytes
      "060102" "0B02ZZ00",                            // access code not hex
  };
  for (const char* rec : bad) {
    EXPECT_FALSE(e.ApplyConfigRecord(ParseConfigItems(rec))) << rec;
    EXPECT_EQ(e.config(), before) << rec;
    EXPECT_FALSE(e.configLoading());
  }
  // A default mode-0 record has no block items, so the block number 33 set earlier stays.
  EXPECT_TRUE(e.ApplyConfigRecord(ParseConfigItems(BuildConfigRecord(ReaderConfig{}))));
  EXPECT_EQ(e.config().readingMode, 0);
  EXPECT_EQ(e.config().blockNumber, 33);  // not carried in mode 0
  EXPECT_FALSE(e.configLoading());
}

// Loading is a scope guard: while it lives, configLoading() is true and the mode-1 pair rule is
// not applied, so ticking format 8 leaves 16 ticked too. Leaving the scope clears the flag.
TEST(ApplyConfigRecord, LoadingGuardSuspendsThePairRule) {
  ConfigEditor e;
  e.ComboBox4Change(1);
  {
    ConfigEditor::Loading guard(e);
    EXPECT_TRUE(e.configLoading());
    e.toggleCardFormat(0);  // both ticked: no pair rule while loading
    EXPECT_EQ(e.config().cardFormats, 8 | 16);
  }
  EXPECT_FALSE(e.configLoading());
}

// Item 0x0E asks for the object checksum in modes 1 and 3. Item 0x0F asks for the access checksum,
// and in mode 2 that prompt shows the 0x0E value when both items are present. 0x0E alone in mode 0
// shows nothing, and a record with neither item gives a message. The caption passes through.
TEST(ChecksumDisplay, ChoosesPromptByItemAndMode) {
  struct Case {
    const char* record;
    int mode;
    ChecksumDisplay::Kind kind;
    std::string_view prompt;
    const char* value;
  };
  const Case cases[] = {
      {"0E02ABCD", 1, ChecksumDisplay::Kind::InputBox, kObjectChecksumPrompt, "ABCD"},
      {"0E02ABCD", 3, ChecksumDisplay::Kind::InputBox, kObjectChecksumPrompt, "ABCD"},
      {"0E02ABCD0F0112", 2, ChecksumDisplay::Kind::InputBox, kAccessChecksumPrompt, "ABCD"},
      {"0E02ABCD", 0, ChecksumDisplay::Kind::None, "", ""},
      {"0F0112", 0, ChecksumDisplay::Kind::InputBox, kAccessChecksumPrompt, "12"},
      {"060100", 1, ChecksumDisplay::Kind::Message, "", ""},
  };
  for (const auto& k : cases) {
    const auto d = checksumDisplay(ParseConfigItems(k.record), k.mode, "Заголовок");
    EXPECT_EQ(d.kind, k.kind) << k.record << " mode " << k.mode;
    EXPECT_EQ(d.prompt, k.prompt) << k.record;
    EXPECT_EQ(d.value, k.value) << k.record;
    EXPECT_EQ(d.caption, "Заголовок");
  }
}

// A reply of 40 zeros is refused. A built record followed by an 0x0E item parses with every item,
// formats 6700 included.
TEST(ReaderExchange, ConfigReplyAndVersionReply) {
  EXPECT_FALSE(parseConfigReply(std::string(40, '0')));
  const std::string body = BuildConfigRecord(ReaderConfig{}) + "0E021234";
  const auto items = parseConfigReply(body);
  ASSERT_TRUE(items);
  EXPECT_EQ((*items)[0x0E], "1234");
  EXPECT_EQ((*items)[0x02], "6700");

  struct Case {
    const char* body;
    const char* text;
  };
  // Version item 0x10 must hold exactly three bytes, shown as decimal numbers joined by dots, so
  // 0A reads as 10. An extra byte, a length byte that overstates the data, or an empty body gives
  // no version.
  const Case cases[] = {{"1003010205", "Версия микропрограммы: 1.2.5"},
                        {"1003010A00", "Версия микропрограммы: 1.10.0"},
                        {"100301020500", nullptr},
                        {"1004010205", nullptr},
                        {"", nullptr}};
  for (const auto& k : cases) {
    const auto v = parseVersionReply(k.body);
    if (k.text) {
      ASSERT_TRUE(v) << k.body;
      EXPECT_EQ(versionText(*v), k.text);
    } else {
      EXPECT_FALSE(v) << k.body;
    }
  }
  // Among modes 0 to 3, only 1 and 3 need the object-code master card.
  EXPECT_TRUE(needsObjectCodeMasterCard(1));
  EXPECT_TRUE(needsObjectCodeMasterCard(3));
  EXPECT_FALSE(needsObjectCodeMasterCard(0));
  EXPECT_FALSE(needsObjectCodeMasterCard(2));
}

}  // namespace
