#pragma once
// The keymap a virtual keyboard types with: one key per keysym to be typed,
// each carrying that keysym alone on a single level. Whatever the operator's
// layout, group, Caps Lock or Shift, each key then gives exactly its
// character.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ident/keysyms.h"

namespace terva::ident::wayland {

class VirtualKeymap {
 public:
  // Keycodes 9 to 255: X11 clients (through XWayland) take none higher.
  static constexpr std::size_t kCapacity = 247;

  // Makes the keymap hold the keysyms from `from` on: added to those it
  // holds when they fit; otherwise the keymap starts afresh with as many of
  // them as fit. Returns the end of the run it now covers (keysyms.size()
  // when all fit).
  std::size_t cover(const std::vector<Keysym>& keysyms, std::size_t from);

  // The Linux input code of the key that types `keysym`.
  std::optional<std::uint32_t> key(Keysym keysym) const;
  // Counts the changes, to know when the keymap has to be sent again.
  unsigned revision() const { return revision_; }
  bool empty() const { return keysyms_.empty(); }

  // The keymap in the XKB text format (xkb_v1), without the final NUL.
  std::string text() const;

 private:
  bool holds(Keysym keysym) const;

  std::vector<Keysym> keysyms_;  // index i: Linux input code i + 1, keycode i + 9
  unsigned revision_ = 0;
};

}  // namespace terva::ident::wayland
