/*
 * Checks the editing rules of ReaderConfig, both through free functions that take a config and a
 * loading flag, and through ConfigEditor, which holds one config and offers the same changes as
 * members. The reading mode picks the card formats offered and their start ticks. The ticked
 * formats set maxIdBits, which bounds the bit shift and the significant-bit count, while block
 * offset and count must fit a 16-byte block. Later cases cover the Wiegand label, key filters for
 * the access code, LED colour reduction with caption colours, and the pulse length in seconds.
 */
#include "config/config_editor.h"
#include "config/config_record.h"
#include "config/reader_config.h"
#include "protocol/operator.h"

#include <gtest/gtest.h>

using namespace terva;
using namespace terva::config;

namespace {

// Bits of the formats currently ticked, in list order.
std::vector<std::uint16_t> tickedBits(const ReaderConfig& c) {
  std::vector<std::uint16_t> out;
  for (const auto& it : formatItems(c))
    if (it.ticked) out.push_back(it.bit);
  return out;
}

// Bits of every format the current mode offers, ticked or not.
std::vector<std::uint16_t> listBits(const ReaderConfig& c) {
  std::vector<std::uint16_t> out;
  for (const auto& it : formatItems(c)) out.push_back(it.bit);
  return out;
}

// The start config ticks all five mode-0 formats, 1 + 2 + 4 + 32 + 64 = 103. The widest of them
// allows 64 bits, giving a shift of at most 63 and at most 64 significant bits.
TEST(ReaderConfigStart, StartValuesAndDerivedState) {
  ConfigEditor e;
  const ReaderConfig& c = e.config();
  EXPECT_EQ(c, ReaderConfig{});
  EXPECT_EQ(c.cardFormats, 103);
  EXPECT_EQ(listBits(c), (std::vector<std::uint16_t>{1, 2, 4, 32, 64}));
  EXPECT_EQ(tickedBits(c), listBits(c));
  EXPECT_EQ(c.maxIdBits, 64);
  EXPECT_EQ(shiftMax(c), 63);
  EXPECT_EQ(bitsMax(c), 64);
  EXPECT_EQ(c.blockAccessCode, "7E41C9A05D3B8F26E1940CB7A25D6F83");
  EXPECT_EQ(c.pulseTenths, 3);
  EXPECT_EQ(c.ledIdle, (Colour{0, 128, 255}));
  EXPECT_EQ(c.ledRedGreen, (Colour{255, 128, 0}));
  EXPECT_EQ(modeArea(c.readingMode), ModeArea::Empty);
  EXPECT_FALSE(wiegandWidthVisible(c));
  EXPECT_FALSE(e.configLoading());
}

// Each mode offers its own format list with its own start ticks. Mode 2 shows the block area,
// while mode 3 shows the zone area and disables shift and bits. Mode 4 offers nothing and is
// refused without touching the config.
TEST(ReaderConfigMode, ListItemsTicksAreasAndEnabledPerMode) {
  struct Case {
    int mode;
    std::vector<std::uint16_t> list, ticked;
    ModeArea area;
    bool shiftBitsOn;
  };
  const Case cases[] = {
      {0, {1, 2, 4, 32, 64}, {1, 2, 4, 32, 64}, ModeArea::Empty, true},
      {1, {8, 16}, {16}, ModeArea::Empty, true},
      {2, {16}, {16}, ModeArea::Block, true},
      {3, {16}, {16}, ModeArea::Zones, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    ConfigEditor e;
    e.ComboBox4Change(k.mode);
    EXPECT_EQ(listBits(e.config()), k.list);
    EXPECT_EQ(tickedBits(e.config()), k.ticked);
    EXPECT_EQ(modeArea(e.config().readingMode), k.area);
    EXPECT_EQ(shiftBitsEnabled(e.config().readingMode), k.shiftBitsOn);
    EXPECT_EQ(e.config().maxIdBits, 64);
  }
  EXPECT_TRUE(formatsOffered(4).empty());
  ReaderConfig c;
  EXPECT_FALSE(ComboBox4Change(c, 4));
  EXPECT_EQ(c, ReaderConfig{});
}

// Block fields set in mode 2 survive switching away and back, while each mode change ticks that
// mode's start formats again.
TEST(ReaderConfigMode, OtherModesFieldsSurviveAndModeChangeResetsFormats) {
  ConfigEditor e;
  e.toggleCardFormat(0);  // untick the 4-byte UID
  e.ComboBox4Change(2);
  e.SpinEdit2Change(9);
  // Setting count 4 first lets offset 12 fit, as 12 + 4 = 16.
  e.SpinEdit6Change(4);
  e.SpinEdit5Change(12);
  e.setBlockAccessCode("ABC");
  e.ComboBox4Change(1);
  e.ComboBox4Change(0);
  EXPECT_EQ(e.config().cardFormats, 103);  // earlier unticking lost
  e.ComboBox4Change(2);
  EXPECT_EQ(e.config().blockNumber, 9);
  EXPECT_EQ(e.config().blockOffset, 12);
  EXPECT_EQ(e.config().blockByteCount, 4);
  EXPECT_EQ(e.config().blockAccessCode, "ABC");
}

// In mode 1 the two formats act as a pair: clicking either flips both, so exactly one stays
// ticked.
TEST(ReaderConfigFormats, ModeOnePairKeepsExactlyOneTicked) {
  ConfigEditor e;
  e.ComboBox4Change(1);  // 16 ticked
  e.toggleCardFormat(1);  // click the ticked one
  EXPECT_EQ(tickedBits(e.config()), (std::vector<std::uint16_t>{8}));
  e.toggleCardFormat(1);  // click the unticked one
  EXPECT_EQ(tickedBits(e.config()), (std::vector<std::uint16_t>{16}));
  e.toggleCardFormat(0);
  EXPECT_EQ(tickedBits(e.config()), (std::vector<std::uint16_t>{8}));
}

// Unticking the only ticked format ticks the first item again, here bit 1 itself. widestIdBits
// gives 32 for bits 1 and 32, 56 for bit 2, 64 for bit 4, and 1 for an empty mask.
TEST(ReaderConfigFormats, LastUntickTicksFirstAndWidthsFollowTicks) {
  ConfigEditor e;
  for (int i : {1, 2, 3, 4}) e.toggleCardFormat(i);  // leave only bit 1
  EXPECT_EQ(tickedBits(e.config()), (std::vector<std::uint16_t>{1}));
  e.toggleCardFormat(0);
  EXPECT_EQ(tickedBits(e.config()), (std::vector<std::uint16_t>{1}));
  EXPECT_EQ(e.config().maxIdBits, 32);

  struct Case {
    std::uint16_t mask;
    int widest;
  };
  for (const auto& k : {Case{1 | 32, 32}, Case{2, 56}, Case{2 | 1, 56}, Case{4, 64}, Case{0, 1}})
    EXPECT_EQ(widestIdBits(k.mask), k.widest) << k.mask;
}

// With only 32-bit formats ticked, shift 8 plus 64 bits no longer fits. The pair is reset to shift
// 0 with the full 32 bits rather than trimmed.
TEST(ReaderConfigFormats, NarrowFormatsLowerLimitsAndResetOversizedSum) {
  ReaderConfig c;
  c.bitShift = 8;
  c.significantBits = 64;
  // Tick only the 4-byte formats: 1 and 32.
  for (int i : {1, 2, 4}) ASSERT_TRUE(toggleCardFormat(c, i, false));
  EXPECT_EQ(c.cardFormats, 1 | 32);
  EXPECT_EQ(c.maxIdBits, 32);
  EXPECT_EQ(shiftMax(c), 31);
  EXPECT_EQ(bitsMax(c), 32);
  EXPECT_EQ(c.bitShift, 0);
  EXPECT_EQ(c.significantBits, 32);
}

// Raising the shift by one keeps the sum at 64 by lowering bits, and bits raised past the limit
// lower the shift by the excess.
TEST(ReaderConfigShiftBits, StepRulesAndAlternatingRepair) {
  ReaderConfig c;  // max 64, shift 0, bits 64
  SpinEdit3Change(c, 1, false);
  EXPECT_EQ(c.bitShift, 1);
  EXPECT_EQ(c.significantBits, 63);

  // Bits stepped up past the limit take it from the shift.
  c.bitShift = 10;
  c.significantBits = 54;
  SpinEdit4Change(c, 55, false);
  EXPECT_EQ(c.bitShift, 9);
  EXPECT_EQ(c.significantBits, 55);

  // An oversized pair (as after a load) steps down bits, shift, bits, ...
  c.bitShift = 63;
  c.significantBits = 64;
  // From 63 + 64 = 127 the repair lowers bits and shift by one in turn until the sum fits, meeting
  // at 32 and 32.
  SpinEdit3Change(c, 63, false);
  EXPECT_LE(c.bitShift + c.significantBits, 64);
  EXPECT_EQ(c.bitShift, 32);
  EXPECT_EQ(c.significantBits, 32);

  // Loading: held within the spinners' ranges, no repair.
  c.bitShift = 0;
  c.significantBits = 64;
  // 200 is held at the shift's maximum 63, and the sum is left oversized while loading.
  SpinEdit3Change(c, 200, true);
  EXPECT_EQ(c.bitShift, 63);
  EXPECT_EQ(c.significantBits, 64);
  // Bits 0 is raised to the spinner's minimum 1.
  SpinEdit4Change(c, 0, true);
  EXPECT_EQ(c.significantBits, 1);
}

// A page step (PageUp, PageDown, Ctrl+wheel: ten at once) ends where as many
// single steps would, each with its repair.
TEST(ReaderConfigShiftBits, PageStepsAreThatManySingleSteps) {
  struct Case {
    const char* name;
    int shift, bits;
    bool stepShift;
    int to;
    int shiftAfter, bitsAfter;
  };
  // Shift 0 to 10 with bits 63 fits at the first step; each later step takes one from bits, ending
  // at 10 and 54.
  const Case cases[] = {
      {"shift up from 0/63", 0, 63, true, 10, 10, 54},
      {"bits up from 10/54", 10, 54, false, 64, 0, 64},
      {"shift down", 10, 54, true, 0, 0, 54},
      {"bits down", 10, 54, false, 44, 10, 44},
      {"shift up to its end", 60, 4, true, 63, 63, 1},
      {"single step", 0, 64, true, 1, 1, 63},
  };
  for (const auto& k : cases) {
    ReaderConfig c;
    c.bitShift = k.shift;
    c.significantBits = k.bits;
    ReaderConfig stepped = c;
    if (k.stepShift) {
      SpinEdit3Change(c, k.to, false);
      // The reference config walks one value at a time from start to target, calling the same
      // handler at each step.
      for (int v = k.shift; v != k.to; v += k.to > k.shift ? 1 : -1)
        SpinEdit3Change(stepped, stepped.bitShift + (k.to > k.shift ? 1 : -1), false);
    } else {
      SpinEdit4Change(c, k.to, false);
      for (int v = k.bits; v != k.to; v += k.to > k.bits ? 1 : -1)
        SpinEdit4Change(stepped, stepped.significantBits + (k.to > k.bits ? 1 : -1), false);
    }
    EXPECT_EQ(c.bitShift, k.shiftAfter) << k.name;
    EXPECT_EQ(c.significantBits, k.bitsAfter) << k.name;
    EXPECT_EQ(c, stepped) << k.name;
  }
}

// Offset plus count must not pass 16, so a step that would do so is undone: count 5 with offset
// 12, or offset 9 with count 8. Values below their minimums are held there, offset at 0 and count
// at 1.
TEST(ReaderConfigBlock, OffsetAndCountStayWithinTheBlock) {
  struct Case {
    int offset, count;
    bool stepCount;  // else step the offset
    int to, wantOffset, wantCount;
  };
  const Case cases[] = {
      {12, 4, true, 5, 12, 4},   // count back to 4
      {8, 8, false, 9, 8, 8},    // offset back to 8
      {0, 8, false, -1, 0, 8},   // below the minimum
      {3, 1, true, 0, 3, 1},
      {15, 1, true, 8, 15, 1},
  };
  for (const auto& k : cases) {
    ReaderConfig c;
    c.blockOffset = k.offset;
    c.blockByteCount = k.count;
    if (k.stepCount)
      SpinEdit6Change(c, k.to, false);
    else
      SpinEdit5Change(c, k.to, false);
    EXPECT_EQ(c.blockOffset, k.wantOffset) << k.offset << "/" << k.count << " -> " << k.to;
    EXPECT_EQ(c.blockByteCount, k.wantCount) << k.offset << "/" << k.count << " -> " << k.to;
  }
  ReaderConfig c;
  SpinEdit2Change(c, -3);
  EXPECT_EQ(c.blockNumber, 0);
}

// With a user-chosen width and type 0, the label adds two CRC bits, 26 + 2 = 28; type 1 shows only
// the unit. A width of 3 is raised to 8, the lowest allowed.
TEST(ReaderConfigWiegand, LabelAndVisibility) {
  ConfigEditor e;
  e.ComboBox2Change(true);
  e.SpinEdit1Change(26);
  EXPECT_TRUE(wiegandWidthVisible(e.config()));
  EXPECT_EQ(label11Text(e.config()), "+ CRC = 28 бит");
  e.ComboBox3Change(1);
  EXPECT_EQ(label11Text(e.config()), "бит");
  e.ComboBox2Change(false);
  EXPECT_FALSE(wiegandWidthVisible(e.config()));
  e.SpinEdit1Change(3);
  EXPECT_EQ(e.config().wiegandWidth, 8);
}

// Only keys that type a character are the key filters' to judge.
TEST(ReaderConfigKeys, TypedCharacters) {
  struct Case {
    const char* name;
    char32_t first;
    bool command;
    bool types;
  };
  // Control codes, a zero code and any key pressed with a command modifier type nothing.
  const Case cases[] = {
      {"letter", U'a', false, true},      {"digit", U'7', false, true},      {"blank", U' ', false, true},
      {"Cyrillic", U'я', false, true},    {"Delete", 0x7F, false, false},    {"Tab", 0x09, false, false},
      {"Escape", 0x1B, false, false},     {"Enter", 0x0D, false, false},     {"Backspace", 0x08, false, false},
      {"Ctrl+V", 0x16, true, false},      {"Alt+a", U'a', true, false},      {"no text", 0, false, false},
  };
  for (const auto& k : cases) EXPECT_EQ(typesCharacter(k.first, k.command), k.types) << k.name;
}

// Hex digits pass with letters raised to upper case, and Backspace passes for editing. Everything
// else is dropped, including Enter, Ctrl+V, blanks and non-Latin letters.
TEST(ReaderConfigKeys, AccessCodeFilter) {
  struct Case {
    char32_t key;
    std::optional<char32_t> out;
  };
  const Case cases[] = {{U'a', U'A'}, {U'f', U'F'}, {U'1', U'1'}, {U'F', U'F'}, {0x08, 0x08},
                        {U'g', std::nullopt}, {U'G', std::nullopt}, {0x0D, std::nullopt}, {0x16, std::nullopt},
                        {U'я', std::nullopt}, {U' ', std::nullopt}};
  for (const auto& k : cases) EXPECT_EQ(Edit2KeyPress(k.key), k.out) << static_cast<unsigned>(k.key);

  std::string field;
  for (char32_t key : {U'a', U'1', U'g'})
    if (auto k = Edit2KeyPress(key)) field.push_back(static_cast<char>(*k));
  EXPECT_EQ(field, "A1");
  // cleanAccessCode drops non-hex characters, raises case and keeps the first 32 digits: "ABC"
  // plus 29 ones. filledAccessCode pads on the left with zeros to 32.
  EXPECT_EQ(cleanAccessCode("ab-c" + std::string(40, '1')), "ABC" + std::string(29, '1'));
  EXPECT_EQ(filledAccessCode("A1"), std::string(30, '0') + "A1");
}

// Text put into the field whole: what is no hex digit goes first, then the
// code is taken only when it fits; cutting it would make another key.
TEST(ReaderConfigAccessCode, PastedTextLosesItsSeparatorsAndIsNeverCut) {
  const std::string start(kStartAccessCode);
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> code;
  } cases[] = {
      {"blanks between bytes", "7E 41 C9 A0 5D 3B 8F 26 E1 94 0C B7 A2 5D 6F 83", start},
      {"0x prefix", "0x7E41C9A05D3B8F26E1940CB7A25D6F83", std::nullopt},  // the x drops, the 0 is a digit: 33
      {"lower case with dashes", "7e41c9a0-5d3b8f26-e1940cb7-a25d6f83", start},
      {"line ending", "7E41C9A05D3B8F26E1940CB7A25D6F83\r\n", start},
      {"33 digits", start + "0", std::nullopt},
      {"short", "ab", std::string("AB")},
      {"nothing usable", "xyz", std::string()},
  };
  // accessCodeFromText gives nullopt when the cleaned text exceeds 32 digits, and an empty string
  // when nothing in it is a hex digit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(accessCodeFromText(c.text), c.code);
  }

  ConfigEditor e;
  e.ComboBox4Change(2);
  EXPECT_TRUE(e.setBlockAccessCode("7E 41 C9 A0 5D 3B 8F 26 E1 94 0C B7 A2 5D 6F 83"));
  EXPECT_EQ(e.config().blockAccessCode, start);
  EXPECT_TRUE(e.setBlockAccessCode("12"));
  // setBlockAccessCode returns false and keeps the old code when the text is refused.
  EXPECT_FALSE(e.setBlockAccessCode("0x7E41C9A05D3B8F26E1940CB7A25D6F83"));
  EXPECT_EQ(e.config().blockAccessCode, "12");  // refused: unchanged
}

// Reduction keeps only the bits the 5-6-5 record holds, so {7,3,7} falls to black; captionBlack
// then decides the caption on the reduced colour.
TEST(ReaderConfigColours, ReductionCaptionAndDialog) {
  struct Case {
    Colour picked, reduced;
    bool black;
  };
  const Case cases[] = {
      {{255, 255, 255}, {248, 252, 248}, true},
      {{0, 128, 255}, {0, 128, 248}, false},  // (0 + 384 + 248) / 6 = 105
      {{0, 0, 0}, {0, 0, 0}, false},
      {{7, 3, 7}, {0, 0, 0}, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(reduceColour(k.picked), k.reduced);
    EXPECT_EQ(captionBlack(reduceColour(k.picked)), k.black);
  }
  EXPECT_TRUE(captionBlack({0, 200, 150}));  // (600 + 150) / 6 = 125

  // Scripted dialog: it records the initial colour it receives and returns reply. An empty reply
  // makes color1Click return false and leaves the config unchanged.
  struct ScriptedColour : ColourDialog {
    std::optional<std::uint32_t> reply;
    std::uint32_t shown = 0;
    std::optional<std::uint32_t> pickColour(std::uint32_t initial) override {
      shown = initial;
      return reply;
    }
  } dialog;
  ConfigEditor e;
  EXPECT_FALSE(e.color1Click(Led::Red, dialog));
  EXPECT_EQ(dialog.shown, 0x0000FFu);  // red in 0x00BBGGRR
  EXPECT_EQ(e.config(), ReaderConfig{});
  // A picked white is stored reduced, as {248, 252, 248}.
  dialog.reply = 0xFFFFFF;
  EXPECT_TRUE(e.color1Click(Led::Green, dialog));
  EXPECT_EQ(e.config().ledGreen, (Colour{248, 252, 248}));
}

// The captions of the colour panels start black; the caption rule decides
// them after a pick (that panel) and after a load (all four).
TEST(ReaderConfigColours, CaptionsStartBlackAndFollowThePickOrLoad) {
  const Led all[] = {Led::Idle, Led::RedGreen, Led::Red, Led::Green};
  ConfigEditor e;
  for (Led led : all) EXPECT_TRUE(e.captionBlackOn(led)) << static_cast<int>(led);
  // Idle (0, 128, 255) and LEDR (255, 0, 0) would be white by the rule.
  EXPECT_FALSE(captionBlack(e.config().ledIdle));
  EXPECT_FALSE(captionBlack(e.config().ledRed));

  struct Pick : ColourDialog {
    std::optional<std::uint32_t> pickColour(std::uint32_t) override { return 0x000000; }
  } black;
  // Picking black decides that panel's caption by the rule, which gives not-black for black. The
  // other panels keep their start caption.
  EXPECT_TRUE(e.color1Click(Led::RedGreen, black));
  EXPECT_FALSE(e.captionBlackOn(Led::RedGreen));
  EXPECT_TRUE(e.captionBlackOn(Led::Idle));

  ReaderConfig loaded;
  loaded.ledGreen = {248, 252, 248};
  // After a load, all four captions follow the rule on the loaded colours, so the white green
  // panel gets a black caption and idle does not.
  ASSERT_TRUE(e.ApplyConfigRecord(ParseConfigItems(BuildConfigRecord(loaded))));
  for (Led led : all) EXPECT_EQ(e.captionBlackOn(led), captionBlack(ledColour(e.config(), led))) << static_cast<int>(led);
  EXPECT_FALSE(e.captionBlackOn(Led::Idle));
  EXPECT_TRUE(e.captionBlackOn(Led::Green));
}

// Seconds are held within 0.3 to 30 and stored as rounded tenths: 1.26 becomes 13 and 99 becomes
// 300. pulseSeconds reads the last stored 25 tenths back as 2.5.
TEST(ReaderConfigPulse, SecondsHeldWithinRange) {
  ReaderConfig c;
  for (auto [s, t] : {std::pair{0.3, 3}, {30.0, 300}, {0.1, 3}, {99.0, 300}, {1.26, 13}, {2.5, 25}}) {
    setPulseSeconds(c, s);
    EXPECT_EQ(c.pulseTenths, t) << s;
  }
  EXPECT_DOUBLE_EQ(pulseSeconds(c), 2.5);
}

}  // namespace
