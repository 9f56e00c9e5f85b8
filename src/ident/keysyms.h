#pragma once
// Characters and the X keysyms that stand for them, as keymaps, the X server,
// Wayland compositors and the desktop portal use them.
#include <cstdint>

namespace terva::ident {

using Keysym = std::uint32_t;

inline constexpr Keysym kNoKeysym = 0;
inline constexpr Keysym kReturnKeysym = 0xff0d;

// Not a control character (below 0x20, 0x7F-0x9F) and a Unicode scalar value:
// a character that can be typed.
bool isTypable(char32_t c);

// The keysym to type a character with: the legacy keysym where the character
// has one (Cyrillic_a rather than U+0430: keymaps and older clients know
// those best), its Unicode keysym otherwise.
Keysym keysymForCharacter(char32_t c);

// The character a keysym stands for; 0 when it stands for none.
char32_t characterForKeysym(Keysym keysym);

}  // namespace terva::ident
