/*
 * Implements the editing rules declared for ReaderConfig. Each handler takes the value, changes
 * the field its control owns and repairs the fields that depend on it, so the page only passes new
 * control values in and reads the value back. The card-format table is the single source for the
 * offered lists, the tick masks and maxIdBits. Mode changes and list clicks recompute maxIdBits,
 * which in turn bounds the shift and bits spinners. The loading flag lets a record be applied
 * field by field without the user-step repairs, so its values are only held within range.
 */
#include "config/reader_config.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace terva::config {

// Red goes into the low byte, green into the next and blue into the third; for example {255, 128,
// 0} gives 0x0080FF.
std::uint32_t toColorRef(Colour c) {
  return static_cast<std::uint32_t>(c.red) | (static_cast<std::uint32_t>(c.green) << 8) |
         (static_cast<std::uint32_t>(c.blue) << 16);
}

// The inverse of toColorRef; the top byte of the input is ignored.
Colour fromColorRef(std::uint32_t bgr) {
  return Colour{static_cast<std::uint8_t>(bgr & 0xFF), static_cast<std::uint8_t>((bgr >> 8) & 0xFF),
                static_cast<std::uint8_t>((bgr >> 16) & 0xFF)};
}

// Masking with 248 clears the low 3 bits and 252 clears the low 2, so 255 becomes 248 for red and
// blue and 252 for green.
Colour reduceColour(Colour c) {
  return Colour{static_cast<std::uint8_t>(c.red & 248), static_cast<std::uint8_t>(c.green & 252),
                static_cast<std::uint8_t>(c.blue & 248)};
}

// A weighted brightness that counts green three times and red twice. White gives 255 and takes a
// black caption; black gives 0 and takes a white one.
bool captionBlack(Colour c) { return (2 * c.red + 3 * c.green + c.blue) / 6 >= 125; }

const std::array<CardFormat, 7>& allCardFormats() {
  // Each entry holds the bit value in cardFormats, the list text and the identifier width in bits.
  // The bits are distinct powers of two, so masks combine them with |.
  static const std::array<CardFormat, 7> formats{{
      {1, "ISO14443AUID - 4 байта", 32},
      {2, "ISO14443AUID - 7 байт", 56},
      {4, "Телефон (NFC) - 8 байт", 64},
      {8, "MifareClassic - низкий уровень защиты", 64},
      {16, "MifarePLUS - высокий уровень защиты", 64},
      {32, "ISO14443B - 4 байта", 32},
      {64, "ISO15693 (ICODE) - 8 байт", 64},
  }};
  return formats;
}

namespace {
// A linear search of the seven entries by bit value.
const CardFormat& formatByBit(std::uint16_t bit) {
  for (const auto& f : allCardFormats())
    if (f.bit == bit) return f;
  return allCardFormats()[0];  // not reached: callers pass table bits
}

// The OR of the bits offered in a mode. Mode 0 gives 1|2|4|32|64 = 103, which is
// kStartCardFormats.
std::uint16_t offeredMask(int mode) {
  std::uint16_t m = 0;
  for (const auto& f : formatsOffered(mode)) m = static_cast<std::uint16_t>(m | f.bit);
  return m;
}

int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

// Modes 2 and 3 offer only bit 16, so their list has one item. Any other mode gives an empty list,
// which FillCardFormat answers with no ticks and the click rules answer with false.
std::vector<CardFormat> formatsOffered(int mode) {
  std::vector<std::uint16_t> bits;
  switch (mode) {
    case 0: bits = {1, 2, 4, 32, 64}; break;
    case 1: bits = {8, 16}; break;
    case 2:
    case 3: bits = {16}; break;
    default: break;
  }
  std::vector<CardFormat> out;
  for (auto b : bits) out.push_back(formatByBit(b));
  return out;
}

// The result starts at 1, so an empty mask still yields a usable limit. For example, mask 1|32
// gives 32 and mask 8 gives 64.
int widestIdBits(std::uint16_t mask) {
  int widest = 1;
  for (const auto& f : allCardFormats())
    if (mask & f.bit) widest = std::max(widest, f.idBits);
  return widest;
}

// Rows follow formatsOffered order, so a row index is the index the click handlers receive.
std::vector<FormatItem> formatItems(const ReaderConfig& c) {
  std::vector<FormatItem> out;
  for (const auto& f : formatsOffered(c.readingMode)) out.push_back({f.bit, f.text, (c.cardFormats & f.bit) != 0});
  return out;
}

ModeArea modeArea(int mode) {
  if (mode == 2) return ModeArea::Block;
  if (mode == 3) return ModeArea::Zones;
  return ModeArea::Empty;
}

bool shiftBitsEnabled(int mode) { return mode != 3; }

std::string label11Text(const ReaderConfig& c) {
  // With check bits the shown total adds 2 to the width, so width 26 shows "+ CRC = 28 бит".
  if (c.wiegandType == 0) return "+ CRC = " + std::to_string(c.wiegandWidth + 2) + " бит";
  return "бит";
}

void FillCardFormat(ReaderConfig& c) {
  const auto items = formatsOffered(c.readingMode);
  // Every tick is cleared first, so formats from the previous mode never survive a mode change. In
  // mode 1, items[1] is bit 16; in modes 2 and 3 the only item is also bit 16.
  c.cardFormats = 0;
  if (items.empty()) return;
  if (c.readingMode == 0) {
    c.cardFormats = offeredMask(0);
  } else if (c.readingMode == 1) {
    c.cardFormats = items[1].bit;
  } else {
    c.cardFormats = items[0].bit;
  }
}

bool ComboBox4Change(ReaderConfig& c, int mode, bool loading) {
  // A bad index is rejected before any field changes, so it leaves the value untouched.
  if (mode < 0 || mode >= kModeCount) return false;
  c.readingMode = mode;
  FillCardFormat(c);
  // The new ticks decide the identifier limit at once, so the spinners'
  // limits always match the list.
  c.maxIdBits = widestIdBits(c.cardFormats);
  // Offset and count may come from a record of another mode, which does not
  // hold them to the block: the block area shows and sends them from now on.
  if (mode == 2 && !loading) {
    SpinEdit5Change(c, c.blockOffset, false);
    SpinEdit6Change(c, c.blockByteCount, false);
  }
  return true;
}

bool CheckListBox1ClickCheck(ReaderConfig& c, int clicked, bool loading) {
  const auto items = formatsOffered(c.readingMode);
  if (items.empty()) return false;
  // Ticks of formats this mode does not offer are dropped, such as those left from a loaded record
  // of another mode.
  c.cardFormats = static_cast<std::uint16_t>(c.cardFormats & offeredMask(c.readingMode));
  // Mode 1 keeps exactly one of its two items ticked. With 16 ticked, a click on item 0 makes the
  // mask 24, and only 8 is kept. A click on the ticked item 1 clears the mask to 0, and the other
  // item, 8, is ticked. While loading, the stored mask is taken as is apart from the masking
  // above.
  if (c.readingMode == 1 && !loading && clicked >= 0 && clicked < 2) {
    const auto mine = items[static_cast<std::size_t>(clicked)].bit;
    const auto other = items[static_cast<std::size_t>(1 - clicked)].bit;
    if (c.cardFormats & mine)
      c.cardFormats = mine;
    else
      c.cardFormats = other;
  }
  // An empty selection is never kept; the first item is ticked instead.
  if (c.cardFormats == 0) c.cardFormats = items[0].bit;
  c.maxIdBits = widestIdBits(c.cardFormats);
  FillRazr(c);
  return true;
}

bool toggleCardFormat(ReaderConfig& c, int index, bool loading) {
  const auto items = formatsOffered(c.readingMode);
  // The index is checked against the current mode's list before the toggle. The XOR then flips
  // only that item's bit.
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return false;
  c.cardFormats = static_cast<std::uint16_t>(c.cardFormats ^ items[static_cast<std::size_t>(index)].bit);
  return CheckListBox1ClickCheck(c, index, loading);
}

void FillRazr(ReaderConfig& c) {
  // Visibility and the limits themselves are derived (wiegandWidthVisible,
  // shiftMax, bitsMax); what remains is the repair of an oversized sum.
  if (c.bitShift + c.significantBits > c.maxIdBits) {
    c.bitShift = 0;
    c.significantBits = c.maxIdBits;
  }
}

void ComboBox2Change(ReaderConfig& c, bool userWidth) {
  c.wiegandWidthUser = userWidth;
  FillRazr(c);
}

void ComboBox3Change(ReaderConfig& c, int wiegandType) {
  c.wiegandType = clampInt(wiegandType, 0, 1);
  FillRazr(c);
}

// Held within 8..64, so 4 becomes 8 and 70 becomes 64.
void SpinEdit1Change(ReaderConfig& c, int width) { c.wiegandWidth = clampInt(width, kWiegandWidthMin, kWiegandWidthMax); }

void SpinEdit2Change(ReaderConfig& c, int blockNumber) {
  c.blockNumber = clampInt(blockNumber, kBlockNumberMin, kBlockNumberMax);
}

namespace {
enum class Next { None, Shift, Bits };

// Each value one rule sets is a change of that spinner and runs its rule in
// turn, so the two step down alternately until the sum fits.
void repairShiftBits(ReaderConfig& c, Next next) {
  // Each pass runs one spinner's rule, and the loop ends when a rule hands nothing on. Example
  // with maxIdBits 32, shift 5 and bits 27: raising bits to 28 runs Bits, which lowers shift to 4
  // and hands over to Shift, where 4 + 28 = 32 fits.
  while (next != Next::None) {
    if (next == Next::Shift) {
      next = Next::None;
      if (c.bitShift < 0) c.bitShift = 0;
      if (c.bitShift + c.significantBits > c.maxIdBits && c.significantBits > 1) {
        --c.significantBits;
        next = Next::Bits;
      }
    } else {
      next = Next::None;
      if (c.significantBits < 1) c.significantBits = 1;
      if (c.bitShift + c.significantBits > c.maxIdBits) {
        if (c.bitShift > 0) {
          --c.bitShift;
          next = Next::Shift;
        } else {
          // With no shift left to lower, bits is set to 1 and the loop ends.
          c.significantBits = 1;
        }
      }
    }
  }
}

// A change of one spinner to `value`. A change by more than one (a page step,
// Ctrl+wheel) is taken as that many single steps, each repaired as the arrow
// would have had it, so it ends where as many arrow presses would.
void stepShiftBits(ReaderConfig& c, int ReaderConfig::*field, int value, int lowest, int highest, Next rule,
                   bool loading) {
  // std::max keeps the range non-empty even if highest is below lowest.
  const int target = clampInt(value, lowest, std::max(lowest, highest));
  // A loaded value is only clamped; its sum with the other spinner is not repaired.
  if (loading) {
    c.*field = target;
    return;
  }
  const int steps = std::abs(target - c.*field);
  // An unchanged value still runs the rule, which repairs a sum that was already too big.
  if (steps == 0) {
    c.*field = target;
    repairShiftBits(c, rule);  // the value again: the repair of an oversized sum
    return;
  }
  const int direction = target > c.*field ? 1 : -1;
  // Example with maxIdBits 32, shift 0 and bits 32, where shift is page-stepped to 3: each single
  // step lowers bits once, ending at shift 3 and bits 29.
  for (int i = 0; i < steps; ++i) {
    c.*field = clampInt(c.*field + direction, lowest, std::max(lowest, highest));
    repairShiftBits(c, rule);
  }
}
}  // namespace

void SpinEdit3Change(ReaderConfig& c, int bitShift, bool loading) {
  stepShiftBits(c, &ReaderConfig::bitShift, bitShift, 0, shiftMax(c), Next::Shift, loading);
}

void SpinEdit4Change(ReaderConfig& c, int significantBits, bool loading) {
  stepShiftBits(c, &ReaderConfig::significantBits, significantBits, 1, bitsMax(c), Next::Bits, loading);
}

void SpinEdit5Change(ReaderConfig& c, int blockOffset, bool loading) {
  c.blockOffset = clampInt(blockOffset, kBlockOffsetMin, kBlockOffsetMax);
  if (loading) return;
  // The offset gives way to the count: with count 8, a requested offset of 12 ends as offset 8.
  if (c.blockOffset + c.blockByteCount > kBlockSize) c.blockOffset = kBlockSize - c.blockByteCount;
}

void SpinEdit6Change(ReaderConfig& c, int blockByteCount, bool loading) {
  c.blockByteCount = clampInt(blockByteCount, kBlockByteCountMin, kBlockByteCountMax);
  if (loading) return;
  // Here the count gives way: with offset 12, a requested count of 8 ends as count 4.
  if (c.blockOffset + c.blockByteCount > kBlockSize) c.blockByteCount = kBlockSize - c.blockOffset;
}

bool typesCharacter(char32_t first, bool commandModifier) {
  // C0 controls below 0x20, DEL and the C1 range 0x80..0x9F are rejected. Anything else typed
  // without a command modifier counts as a character.
  return !commandModifier && first >= 0x20 && first != 0x7F && !(first >= 0x80 && first < 0xA0);
}

std::optional<char32_t> Edit2KeyPress(char32_t key) {
  if ((key >= U'0' && key <= U'9') || (key >= U'A' && key <= U'F') || key == kBackspace) return key;
  // Lower-case hex letters are shifted to upper case by their distance from 'a'.
  if (key >= U'a' && key <= U'f') return key - U'a' + U'A';
  return std::nullopt;
}

std::string cleanAccessCode(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Text is cut at 32 digits here, unlike accessCodeFromText. Each byte is judged alone, so the
    // bytes of multi-byte characters are dropped.
    if (out.size() == kAccessCodeDigits) break;
    // Backspace passes the key filter but is not a digit, so it is skipped here.
    if (auto k = Edit2KeyPress(static_cast<unsigned char>(ch)); k && *k != kBackspace)
      out.push_back(static_cast<char>(*k));
  }
  return out;
}

std::optional<std::string> accessCodeFromText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (auto k = Edit2KeyPress(static_cast<unsigned char>(ch)); k && *k != kBackspace) {
      // A 33rd digit refuses the whole text instead of cutting it.
      if (out.size() == kAccessCodeDigits) return std::nullopt;
      out.push_back(static_cast<char>(*k));
    }
  }
  return out;
}

std::string filledAccessCode(std::string_view code) {
  std::string out(code);
  // "ABC" gets 29 leading zeros; a code of 32 or more characters is returned unchanged.
  if (out.size() < kAccessCodeDigits) out.insert(0, kAccessCodeDigits - out.size(), '0');
  return out;
}

double pulseSeconds(const ReaderConfig& c) { return c.pulseTenths / 10.0; }

void setPulseSeconds(ReaderConfig& c, double seconds) {
  // NaN or infinity leaves the pulse as it was.
  if (!std::isfinite(seconds)) return;
  // The value is rounded to whole tenths and then clamped to 3..300: 1.25 s becomes 13 tenths, and
  // 0.1 s rises to 3.
  const double tenths = std::round(seconds * 10.0);
  c.pulseTenths = static_cast<int>(std::clamp(tenths, double{kPulseTenthsMin}, double{kPulseTenthsMax}));
}

namespace {
// Led::Green, and any value outside the enum, falls through to ledGreen.
Colour ReaderConfig::*ledMember(Led which) {
  switch (which) {
    case Led::Idle: return &ReaderConfig::ledIdle;
    case Led::RedGreen: return &ReaderConfig::ledRedGreen;
    case Led::Red: return &ReaderConfig::ledRed;
    case Led::Green: break;
  }
  return &ReaderConfig::ledGreen;
}
}  // namespace

Colour& ledColour(ReaderConfig& c, Led which) { return c.*ledMember(which); }
Colour ledColour(const ReaderConfig& c, Led which) { return c.*ledMember(which); }

// The picked colour is stored reduced, so white is kept as (248, 252, 248).
void setPickedColour(ReaderConfig& c, Led which, Colour picked) { ledColour(c, which) = reduceColour(picked); }

bool zoneTicked(std::uint64_t mask, int zone) {
  // Zones outside 1..64 read as unticked, and this check also keeps the shift below 64.
  if (zone < 1 || zone > kZoneCount) return false;
  return (mask >> (zone - 1)) & 1U;
}

void setZoneTicked(std::uint64_t& mask, int zone, bool ticked) {
  // Out-of-range zones are ignored, and the mask stays unchanged.
  if (zone < 1 || zone > kZoneCount) return;
  const std::uint64_t bit = std::uint64_t{1} << (zone - 1);
  if (ticked)
    mask |= bit;
  else
    mask &= ~bit;
}

}  // namespace terva::config
