/*
 * Renders a reader configuration for `config show`, either as labelled lines or as an indented
 * JSON object, and builds the JSON strings that `ports` and `read` print. Both configuration forms
 * share the helpers for mode names, colours, pulse length, zones and the LED list, and both add a
 * checksum only when the configuration's items are given and the checksum display is an input box.
 * Strings are escaped by QJsonDocument, so hand-built and Qt-built JSON quote text the same way.
 */
#include "cli/describe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>

#include "config/editor_texts.h"
#include "ident/render.h"
#include "protocol/hextext.h"

namespace terva::cli {

namespace {

namespace texts = config::texts;

// Uses the view's explicit length, so the text need not end in a NUL.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Converts the identifier text to code points with renderedCharacters and builds the QString from
// them.
QString characters(std::string_view text) {
  const std::u32string chars = ident::renderedCharacters(text);
  return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
}

// Example: red 255, green 128, blue 0 gives "#FF8000"; the buffer holds '#', six digits and the
// NUL.
std::string colourText(config::Colour c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.red, c.green, c.blue);
  return buf;
}

// The pulse is stored in tenths of a second: 25 gives "2.5" and 7 gives "0.7".
std::string pulseText(const config::ReaderConfig& c) {
  return std::to_string(c.pulseTenths / 10) + "." + std::to_string(c.pulseTenths % 10);
}

// The ticked zones, numbered from 1, in ascending order.
std::vector<int> zones(const config::ReaderConfig& c) {
  std::vector<int> out;
  for (int z = 1; z <= config::kZoneCount; ++z)
    if (config::zoneTicked(c.zoneMask, z)) out.push_back(z);
  return out;
}

// A mode outside 0..kModeCount-1 shows as "?" instead of indexing past the table.
std::string_view modeText(int mode) {
  return mode >= 0 && mode < config::kModeCount ? texts::kReadingModeItems[static_cast<std::size_t>(mode)]
                                                : std::string_view("?");
}

// Only type 1 uses the second item; any other value shows the first.
std::string_view wiegandTypeText(int type) { return texts::kWiegandTypeItems[type == 1 ? 1 : 0]; }

// key names the LED in the JSON output; label is used in the text output.
struct Led {
  config::Led which;
  std::string_view label;
  const char* key;
};
// In the order of the page.
constexpr Led kLeds[] = {{config::Led::Idle, texts::kLedIdleLabel, "idle"},
                         {config::Led::RedGreen, texts::kLedRedGreenLabel, "redGreen"},
                         {config::Led::Red, texts::kLedRedLabel, "red"},
                         {config::Led::Green, texts::kLedGreenLabel, "green"}};

// No items, as for a configuration file, means no checksum; otherwise the checksum is shown only
// when its display is an input box.
std::optional<config::ChecksumDisplay> checksum(const config::ReaderConfig& c, const config::ConfigItems* items) {
  if (!items) return std::nullopt;
  auto d = config::checksumDisplay(*items, c.readingMode, {});
  if (d.kind != config::ChecksumDisplay::Kind::InputBox) return std::nullopt;
  return d;
}

}  // namespace

// Wraps the text in a one-element array, lets QJsonDocument write ["..."] compactly, then strips
// the brackets, leaving the quoted, escaped string: x becomes "x".
std::string jsonString(const QString& s) {
  const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);  // ["..."]
  return array.mid(1, array.size() - 2).toStdString();
}

// kind is the identifier kind's label, raw is the identifier's bytes as hex, and identifier and
// text are built from code points.
std::string identifierJson(const IdMessage& msg, std::string_view rendered) {
  // Written by hand to keep the keys in this order.
  return "{\"kind\":" + jsonString(q(idKindLabel(msg.kind))) + ",\"identifier\":" + jsonString(characters(msg.identifier)) +
         ",\"raw\":" + jsonString(q(bytesToHex(msg.identifier))) + ",\"text\":" + jsonString(characters(rendered)) + "}";
}

// Each line is the label, a space and the value. The shift lines depend on shiftBitsEnabled, and
// the block or zone lines depend on the mode's area.
std::string describeConfig(const config::ReaderConfig& c, const config::ConfigItems* items) {
  std::string out;
  auto line = [&out](std::string_view label, const std::string& value) {
    out.append(label).append(" ").append(value).append("\n");
  };
  line(texts::kReadingModeLabel, std::to_string(c.readingMode) + " - " + std::string(modeText(c.readingMode)));
  std::string formats;
  // The ticked formats joined by ", "; the line is left empty when none is ticked.
  for (const auto& f : config::formatItems(c)) {
    if (!f.ticked) continue;
    if (!formats.empty()) formats += ", ";
    formats += f.text;
  }
  line(texts::kCardFormatLabel, formats);
  if (config::shiftBitsEnabled(c.readingMode)) {
    line(std::string(texts::kReverseByteOrder) + ":", c.reverseByteOrder ? "да" : "нет");
    line(texts::kBitShiftLabel, std::to_string(c.bitShift));
    line(texts::kSignificantBitsLabel, std::to_string(c.significantBits));
  }
  switch (config::modeArea(c.readingMode)) {
    case config::ModeArea::Block:
      line(texts::kBlockNumberLabel, std::to_string(c.blockNumber));
      line(texts::kBlockOffsetLabel, std::to_string(c.blockOffset) + " " + std::string(texts::kBytesUnit));
      line(texts::kBlockByteCountLabel, std::to_string(c.blockByteCount) + " " + std::string(texts::kBytesUnit));
      line(texts::kAccessCodeLabel, std::string(texts::kAccessCodePrefix) + config::filledAccessCode(c.blockAccessCode));
      break;
    case config::ModeArea::Zones: {
      line(texts::kPulseLabel, pulseText(c));
      std::string list;
      for (int z : zones(c)) list += (list.empty() ? "" : ", ") + std::to_string(z);
      line(std::string(texts::kForm9Title) + ":", list.empty() ? "нет" : list);
      break;
    }
    case config::ModeArea::Empty: break;
  }
  line(texts::kWiegandTypeLabel, std::string(wiegandTypeText(c.wiegandType)));
  // A user-set width shows the second item with its bit count; otherwise the first item alone.
  line(texts::kWiegandWidthLabel, c.wiegandWidthUser ? std::string(texts::kWiegandWidthItems[1]) + ", " +
                                                           std::to_string(c.wiegandWidth) + " бит"
                                                     : std::string(texts::kWiegandWidthItems[0]));
  for (const auto& led : kLeds) line(led.label, colourText(config::ledColour(c, led.which)));
  if (const auto d = checksum(c, items)) line(d->prompt + ":", d->value);
  return out;
}

// Unlike the text form, the shift fields and the raw format mask are always written; block and
// zone data appear only for their mode area. The pulse is in seconds (25 gives 2.5), and an
// automatic Wiegand width is the string "auto".
std::string configJson(const config::ReaderConfig& c, const config::ConfigItems* items) {
  QJsonObject o;
  o["readingMode"] = c.readingMode;
  o["readingModeText"] = q(modeText(c.readingMode));
  QJsonArray formats;
  for (const auto& f : config::formatItems(c)) {
    if (f.ticked) formats.append(QJsonObject{{"bit", f.bit}, {"name", q(f.text)}});
  }
  o["cardFormats"] = formats;
  o["cardFormatMask"] = c.cardFormats;
  o["reverseByteOrder"] = c.reverseByteOrder;
  o["bitShift"] = c.bitShift;
  o["significantBits"] = c.significantBits;
  if (config::modeArea(c.readingMode) == config::ModeArea::Block) {
    o["block"] = QJsonObject{{"number", c.blockNumber},
                             {"offset", c.blockOffset},
                             {"byteCount", c.blockByteCount},
                             {"accessCode", q(config::filledAccessCode(c.blockAccessCode))}};
  }
  if (config::modeArea(c.readingMode) == config::ModeArea::Zones) {
    o["pulseSeconds"] = c.pulseTenths / 10.0;
    QJsonArray z;
    for (int zone : zones(c)) z.append(zone);
    o["zones"] = z;
  }
  o["wiegand"] = QJsonObject{{"type", c.wiegandType},
                             {"typeText", q(wiegandTypeText(c.wiegandType))},
                             {"width", c.wiegandWidthUser ? QJsonValue(c.wiegandWidth) : QJsonValue("auto")}};
  QJsonObject leds;
  for (const auto& led : kLeds) leds[led.key] = q(colourText(config::ledColour(c, led.which)));
  o["leds"] = leds;
  if (const auto d = checksum(c, items)) o["checksum"] = QJsonObject{{"label", q(d->prompt)}, {"value", q(d->value)}};
  // The configuration record from BuildConfigRecord, so scripts get the same record the editor
  // builds.
  o["record"] = q(config::BuildConfigRecord(c));
  return QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace terva::cli
