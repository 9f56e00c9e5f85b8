#pragma once
// The outputs of a Wayland compositor of the wlroots family (and KWin, for
// the clipboard), each on a connection of its own.
#include <chrono>
#include <memory>

#include "ident/delivery.h"
#include "ident/keyboard.h"

namespace terva::ident::wayland {

// Keystrokes through the compositor's virtual keyboard protocol
// (zwp_virtual_keyboard_v1), one character per `pace`: the keymap holds
// exactly the characters typed, so text arrives exactly whatever layout the
// operator has. Unavailable, with the reason, when the compositor does not
// offer it after all.
std::unique_ptr<KeystrokeOutput> makeVirtualKeyboardOutput(std::chrono::milliseconds pace = kTypingPace);

// The clipboard through the data control protocol (ext_data_control_v1 or
// zwlr_data_control_v1), set without the keyboard focus. Null when the
// compositor offers neither. `fallback` takes the text should the connection
// to the compositor break.
std::unique_ptr<ClipboardOutput> makeDataControlClipboard(ClipboardOutput* fallback);

}  // namespace terva::ident::wayland
