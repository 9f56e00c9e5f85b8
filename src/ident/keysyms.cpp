#include "ident/keysyms.h"

#include <algorithm>
#include <iterator>

#include "ident/keysym_unicode_x11.h"

namespace terva::ident {

namespace {
constexpr Keysym kUnicodeKeysymBase = 0x01000000;
}  // namespace

bool isTypable(char32_t c) {
  const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
  return !control && c <= 0x10ffff && !(c >= 0xd800 && c <= 0xdfff);
}

Keysym keysymForCharacter(char32_t c) {
  if (c <= 0xff) return c;
  for (const auto& e : x11::kLegacyKeysyms) {
    if (e.unicode == c) return e.keysym;
  }
  return kUnicodeKeysymBase | c;
}

char32_t characterForKeysym(Keysym ks) {
  if ((ks >= 0x20 && ks <= 0x7e) || (ks >= 0xa0 && ks <= 0xff)) return static_cast<char32_t>(ks);
  if (ks >= kUnicodeKeysymBase + 0x100 && ks <= kUnicodeKeysymBase + 0x10ffff) {
    return static_cast<char32_t>(ks - kUnicodeKeysymBase);
  }
  const auto* begin = std::begin(x11::kLegacyKeysyms);
  const auto* end = std::end(x11::kLegacyKeysyms);
  const auto* it = std::lower_bound(begin, end, ks, [](const x11::LegacyKeysym& e, Keysym k) { return e.keysym < k; });
  return it != end && it->keysym == ks ? it->unicode : 0;
}

}  // namespace terva::ident
