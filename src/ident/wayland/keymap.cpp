/*
 * Builds a minimal XKB keymap for a virtual keyboard, one single-level key per keysym in keysyms_.
 * The caller runs cover on the keysyms still to type to choose which of them the keymap holds, and
 * cover bumps revision_ whenever that set changes. key then turns a held keysym into the Linux
 * input code to press. text renders the held set in the xkb_v1 text format. Whenever revision has
 * moved since the last upload, the caller has to send text again before pressing keys.
 */
#include "ident/wayland/keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <set>

namespace terva::ident::wayland {

namespace {
constexpr std::uint32_t kFirstKeycode = 9;
constexpr std::uint32_t kEvdevOffset = 8;  // XKB keycode = Linux input code + 8

std::string keysymName(Keysym keysym) {
  char name[64];
  // xkb_keysym_get_name returns -1 for an invalid keysym, and "NoSymbol" is written in its place.
  if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0) return "NoSymbol";
  return name;
}
}  // namespace

bool VirtualKeymap::holds(Keysym keysym) const {
  return std::find(keysyms_.begin(), keysyms_.end(), keysym) != keysyms_.end();
}

std::size_t VirtualKeymap::cover(const std::vector<Keysym>& keysyms, std::size_t from) {
  std::set<Keysym> missing;
  for (std::size_t i = from; i < keysyms.size(); ++i) {
    if (!holds(keysyms[i])) missing.insert(keysyms[i]);
  }
  // No revision bump here, so the caller does not upload the same keymap again.
  if (missing.empty()) return keysyms.size();
  ++revision_;
  // Example: 240 keysyms held and 5 missing gives 245, which is within 247, so they are appended.
  // With 10 missing the total is 250, and the keymap starts afresh.
  if (keysyms_.size() + missing.size() <= kCapacity) {
    for (std::size_t i = from; i < keysyms.size(); ++i) {
      if (!holds(keysyms[i])) keysyms_.push_back(keysyms[i]);
    }
    return keysyms.size();
  }
  // After clearing, the keymap holds only keysyms from `from` on. Keys before `from` no longer
  // need to be typed with it.
  keysyms_.clear();
  std::size_t end = from;
  for (; end < keysyms.size(); ++end) {
    // This skips a keysym added earlier in this loop, so a character that repeats in the run takes
    // a single key.
    if (holds(keysyms[end])) continue;
    if (keysyms_.size() == kCapacity) break;
    keysyms_.push_back(keysyms[end]);
  }
  return end;
}

std::optional<std::uint32_t> VirtualKeymap::key(Keysym keysym) const {
  const auto it = std::find(keysyms_.begin(), keysyms_.end(), keysym);
  if (it == keysyms_.end()) return std::nullopt;
  // Example: index 0 gives keycode 9, which is Linux input code 1.
  return static_cast<std::uint32_t>(it - keysyms_.begin()) + kFirstKeycode - kEvdevOffset;
}

std::string VirtualKeymap::text() const {
  // The declared maximum is always 255, however few keys are held.
  const std::uint32_t last = kFirstKeycode + static_cast<std::uint32_t>(kCapacity) - 1;
  std::string keycodes, symbols;
  for (std::size_t i = 0; i < keysyms_.size(); ++i) {
    const std::string code = std::to_string(kFirstKeycode + i);
    keycodes += "    <K" + code + "> = " + code + ";\n";
    symbols += "    key <K" + code + "> { [ " + keysymName(keysyms_[i]) + " ] };\n";
  }
  return "xkb_keymap {\n"
         "  xkb_keycodes \"terva\" {\n"
         "    minimum = 8;\n"
         "    maximum = " + std::to_string(last) + ";\n" + keycodes +
         "  };\n"
         "  xkb_types \"terva\" {\n"
         "    type \"ONE_LEVEL\" {\n"
         "      modifiers = none;\n"
         "      level_name[Level1] = \"Any\";\n"
         "    };\n"
         "  };\n"
         "  xkb_compatibility \"terva\" {\n"
         "  };\n"
         "  xkb_symbols \"terva\" {\n" + symbols +
         "  };\n"
         "};\n";
}

}  // namespace terva::ident::wayland
