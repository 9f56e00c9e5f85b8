#pragma once
// Which way of typing and of setting the clipboard to use, from what the
// session offers. The probing itself is the platform code's.
#include <string>

namespace terva::ident {

struct SessionOffers {
  bool wayland = false;          // a Wayland compositor answered
  bool virtualKeyboard = false;  // it offers zwp_virtual_keyboard_manager_v1 and a seat
  bool dataControl = false;      // it offers ext_ or zwlr_data_control_manager_v1 and a seat
  bool x11 = false;              // an X display (XWayland in a Wayland session) with XTest and XKB
  bool portalKeyboard = false;   // the RemoteDesktop portal offers a keyboard
  bool portalClipboard = false;  // the portal has its Clipboard interface for those sessions
};

enum class KeystrokeWay { X11, XWayland, VirtualKeyboard, Portal, None };

// On X11: XTest, else the portal. On Wayland: the virtual keyboard, else the
// portal, else XTest through XWayland (X11 windows only).
KeystrokeWay chooseKeystrokeWay(const SessionOffers& offers);

enum class ClipboardWay {
  Toolkit,            // X11: the toolkit's clipboard works in the background
  DataControl,        // Wayland: data control
  Portal,             // Wayland: the portal's clipboard in the remote desktop session
  ToolkitWhileActive  // Wayland without either: only while the program's window is active
};
ClipboardWay chooseClipboardWay(const SessionOffers& offers);

// Why no way of typing is left, naming the desktops where typing works.
std::string noKeystrokeWayReason(const SessionOffers& offers);

// What the operator is told once when the clipboard is used where only the
// toolkit's clipboard is left on Wayland.
extern const char* const kClipboardWhileActiveNotice;

}  // namespace terva::ident
