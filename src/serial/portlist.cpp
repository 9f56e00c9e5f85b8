// Portable part of the port list.

#include "serial/portlist.h"

#include <algorithm>

namespace terva::serial {

namespace {

// Folds only A to Z, so the order does not depend on the locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool PortNameLess(const std::string& a, const std::string& b) {
  const bool less = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Unsigned comparison sorts bytes of 0x80 and above after all ASCII.
        return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
      });
  if (less) return true;
  const bool greater = std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
        return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
      });
  // Falls back to byte order only for names equal but for case: "ttyUSB0" sorts before "ttyusb0"
  // because 'U' is below 'u'.
  return !greater && a < b;
}

std::string PortIdentityText(const PortIdentity& identity) {
  // A link is preferred; with neither a link nor a USB identity the result is "".
  if (!identity.link.empty()) return identity.link;
  return identity.usb.empty() ? std::string() : "usb:" + identity.usb;
}

PortIdentity PortIdentityFromText(std::string_view text) {
  PortIdentity id;
  constexpr std::string_view kUsb = "usb:";
  // A "usb:" prefix yields a USB identity. Anything else becomes the link, so "" gives an identity
  // that knows nothing.
  if (text.substr(0, kUsb.size()) == kUsb) {
    id.usb = std::string(text.substr(kUsb.size()));
  } else {
    id.link = std::string(text);
  }
  return id;
}

}  // namespace terva::serial
