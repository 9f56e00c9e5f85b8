#pragma once
// Typing through the desktop portal: the portal takes keysyms, and the
// desktop (mutter, KWin) maps each through the operator's active layout,
// dropping characters that layout lacks. Where the desktop lets a program
// switch layouts (KDE), letters are typed in a layout that has them and the
// operator's layout is restored afterwards.
#include <optional>
#include <string>
#include <vector>

#include "ident/keysyms.h"

namespace terva::ident {

// The desktop's keyboard layouts by their short names ("us", "ru"), and the
// index of the active one.
struct KeyboardLayouts {
  std::vector<std::string> names;
  unsigned active = 0;
};

struct PortalStep {
  enum class Kind { Key, Layout };
  Kind kind = Kind::Key;
  Keysym keysym = kNoKeysym;  // Key: pressed and released
  unsigned layout = 0;        // Layout: made the active one
};

// The keys for the text (control characters left out), then Return when
// `enter`. With `layouts`: a switch before each run of characters the current
// layout lacks (Latin letters in a Cyrillic layout, Cyrillic letters in a
// Latin one) when some layout has them, and a switch back to the operator's
// layout as the last step.
std::vector<PortalStep> planPortalTyping(const std::u32string& text, bool enter,
                                         const std::optional<KeyboardLayouts>& layouts);

// The text holds characters that only some layouts have (letters, "№",
// ASCII signs missing from Cyrillic layouts): typed where layouts cannot be
// switched, they arrive only when the operator's layout has them.
bool dependsOnLayout(const std::u32string& text);

}  // namespace terva::ident
