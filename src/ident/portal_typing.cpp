/*
 * Plans the keystrokes for text typed through the portal. Each typable character becomes a key
 * step. When layouts can be switched, a layout step goes before any character whose script the
 * current layout lacks. Fixed tables of signs and layout base names decide the scripts, and
 * layoutFor picks the target layout. The plan ends with Return when asked, then a switch back to
 * the operator's active layout. dependsOnLayout checks the text without planning it.
 */
#include "ident/portal_typing.h"

#include <algorithm>
#include <string_view>

namespace terva::ident {

namespace {

enum class Script { Any, Latin, Cyrillic };

// Signs of US-ASCII that Cyrillic layouts lack, and those both kinds of
// layout have.
constexpr std::u32string_view kLatinOnlySigns = U"@#$^&[]{}<>'`~|";
constexpr std::u32string_view kCommonSigns = U" !\"%*()-_=+;:?/\\.,";

Script scriptOf(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return Script::Latin;
  if (kLatinOnlySigns.find(c) != std::u32string_view::npos) return Script::Latin;
  if ((c >= 0x0400 && c <= 0x052F) || c == U'№') return Script::Cyrillic;
  return Script::Any;
}

// The layout's base name: "ru" of "ru(phonetic)" or "ru+typo".
std::string_view baseName(std::string_view name) { return name.substr(0, name.find_first_of("(+:")); }

constexpr std::string_view kCyrillicLayouts[] = {"ru", "ua", "by", "bg", "mk", "rs", "kz", "kg", "tj", "mn"};
// Layouts whose letters are neither Latin nor Cyrillic.
constexpr std::string_view kOtherScripts[] = {"gr", "il", "ara", "ir", "af", "iq", "sy", "th", "la", "kh",
                                              "mm", "in", "bd", "np", "lk", "am", "ge", "et", "pk", "mv",
                                              "bt", "cn", "jp", "kr", "tw"};

bool among(std::string_view name, const std::string_view* begin, const std::string_view* end) {
  return std::find(begin, end, baseName(name)) != end;
}

Script scriptOfLayout(std::string_view name) {
  if (among(name, std::begin(kCyrillicLayouts), std::end(kCyrillicLayouts))) return Script::Cyrillic;
  if (among(name, std::begin(kOtherScripts), std::end(kOtherScripts))) return Script::Any;
  // A layout in neither table, such as "de" or "fr(azerty)", counts as Latin.
  return Script::Latin;
}

// The layout to type a script in: the first that has it, preferring "us" for
// Latin and "ru" for Cyrillic.
std::optional<unsigned> layoutFor(Script script, const KeyboardLayouts& layouts) {
  // Callers never pass Script::Any here, so anything not Latin means Cyrillic.
  const std::string_view preferred = script == Script::Latin ? "us" : "ru";
  std::optional<unsigned> found;
  for (unsigned i = 0; i < layouts.names.size(); ++i) {
    if (scriptOfLayout(layouts.names[i]) != script) continue;
    // With {"de", "us"} and Latin, "de" is remembered at 0, but "us" at 1 is returned.
    if (baseName(layouts.names[i]) == preferred) return i;
    if (!found) found = i;
  }
  return found;
}

}  // namespace

std::vector<PortalStep> planPortalTyping(const std::u32string& text, bool enter,
                                         const std::optional<KeyboardLayouts>& layouts) {
  std::vector<PortalStep> steps;
  // An active index past the names turns switching off, just as having no layouts does.
  const bool switchable = layouts && layouts->active < layouts->names.size();
  unsigned current = switchable ? layouts->active : 0;
  for (char32_t c : text) {
    if (!isTypable(c)) continue;
    const Script script = scriptOf(c);
    // Digits and spaces (Any) never switch. When no layout has the script, the key is still sent
    // in the current layout.
    if (switchable && script != Script::Any && scriptOfLayout(layouts->names[current]) != script) {
      if (const auto target = layoutFor(script, *layouts)) {
        steps.push_back({PortalStep::Kind::Layout, kNoKeysym, *target});
        current = *target;
      }
    }
    steps.push_back({PortalStep::Kind::Key, keysymForCharacter(c), 0});
  }
  if (enter) steps.push_back({PortalStep::Kind::Key, kReturnKeysym, 0});
  // This comes after Return, so Return is typed in the switched layout. No step is added when
  // nothing changed.
  if (switchable && current != layouts->active) steps.push_back({PortalStep::Kind::Layout, kNoKeysym, layouts->active});
  return steps;
}

bool dependsOnLayout(const std::u32string& text) {
  return std::any_of(text.begin(), text.end(), [](char32_t c) {
    // "12 + 3" gives false, and "a" gives true. Control characters fail isTypable, so they never
    // count.
    const bool everywhere = (c >= U'0' && c <= U'9') || kCommonSigns.find(c) != std::u32string_view::npos;
    return isTypable(c) && !everywhere;
  });
}

}  // namespace terva::ident
