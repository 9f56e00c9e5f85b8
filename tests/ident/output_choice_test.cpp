/*
 * Checks the pure choice of a keystroke way and a clipboard way from what a desktop session
 * offers, case by case, and the text given when no way of typing exists. Without Wayland, XTest
 * gives X11 typing and the toolkit's clipboard. On Wayland the virtual keyboard comes before the
 * portal, which comes before XWayland, while data control comes before the portal clipboard, which
 * comes before the toolkit's clipboard limited to while the window is active.
 */
#include "ident/output_choice.h"

#include <gtest/gtest.h>

namespace terva::ident {
namespace {

TEST(OutputChoice, WaysFromWhatTheSessionOffers) {
  struct Case {
    const char* name;
    // These are six booleans in this order, so {} sets them all false.
    SessionOffers offers;  // wayland, virtual keyboard, data control, x11, portal keyboard, portal clipboard
    KeystrokeWay keys;
    ClipboardWay clipboard;
  };
  // The portal clipboard is chosen only together with portal typing: the last case offers it alone
  // and still falls back to ToolkitWhileActive.
  const Case cases[] = {
      {"X11 desktop", {false, false, false, true, false, false}, KeystrokeWay::X11, ClipboardWay::Toolkit},
      {"X11 desktop with a portal too", {false, false, false, true, true, true}, KeystrokeWay::X11,
       ClipboardWay::Toolkit},
      {"X server without XTest, portal", {false, false, false, false, true, false}, KeystrokeWay::Portal,
       ClipboardWay::Toolkit},
      {"no display at all", {}, KeystrokeWay::None, ClipboardWay::Toolkit},
      {"sway", {true, true, true, true, false, false}, KeystrokeWay::VirtualKeyboard, ClipboardWay::DataControl},
      {"wlroots desktop with a portal", {true, true, true, true, true, true}, KeystrokeWay::VirtualKeyboard,
       ClipboardWay::DataControl},
      {"GNOME, portal 1.16", {true, false, false, true, true, false}, KeystrokeWay::Portal,
       ClipboardWay::ToolkitWhileActive},
      {"GNOME, portal with its clipboard", {true, false, false, true, true, true}, KeystrokeWay::Portal,
       ClipboardWay::Portal},
      {"KDE Plasma: data control beats the portal", {true, false, true, true, true, true}, KeystrokeWay::Portal,
       ClipboardWay::DataControl},
      {"weston with XWayland, no portal", {true, false, false, true, false, false}, KeystrokeWay::XWayland,
       ClipboardWay::ToolkitWhileActive},
      {"weston alone", {true, false, false, false, false, false}, KeystrokeWay::None,
       ClipboardWay::ToolkitWhileActive},
      {"a portal clipboard without its keyboard is no way", {true, false, false, false, false, true},
       KeystrokeWay::None, ClipboardWay::ToolkitWhileActive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseKeystrokeWay(c.offers), c.keys);
    EXPECT_EQ(chooseClipboardWay(c.offers), c.clipboard);
  }
}

TEST(OutputChoice, NoWayOfTypingNamesWhereTypingWorks) {
  for (const bool wayland : {false, true}) {
    SessionOffers offers;
    offers.wayland = wayland;
    // The reason must name what is missing (DISPLAY, or Wayland), list the desktops where typing
    // works, and point to the clipboard ("буфер обмена").
    const std::string reason = noKeystrokeWayReason(offers);
    EXPECT_NE(reason.find(wayland ? "Wayland" : "DISPLAY"), std::string::npos) << reason;
    for (const char* desktop : {"X11", "sway", "GNOME", "KDE Plasma"}) {
      EXPECT_NE(reason.find(desktop), std::string::npos) << desktop << ": " << reason;
    }
    EXPECT_NE(reason.find("буфер обмена"), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace terva::ident
