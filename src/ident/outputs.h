#pragma once
// The ways this desktop offers to hand identifiers to other programs: a
// keystroke output and a clipboard, chosen when the program starts from what
// the session really offers (the compositor's globals, the portal's
// interfaces on the session bus, the X server's extensions).
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "ident/delivery.h"
#include "ident/keyboard.h"

namespace terva::ident {

struct SystemOutputOptions {
  // The toolkit's clipboard: used where the session offers nothing better.
  ClipboardOutput* toolkitClipboard = nullptr;
  // Where the remote desktop portal's permission is kept from run to run
  // (portals that can keep it).
  std::filesystem::path portalTokenFile;
  // One character per this long, whichever way keys are typed.
  std::chrono::milliseconds typingPace = kTypingPace;
};

struct SystemOutputs {
  std::unique_ptr<KeystrokeOutput> keyboard;  // never null: an unavailable one says why
  // The clipboard to use: one of the session's own, or a wrapper of the
  // toolkit's; never null when a toolkit clipboard was given.
  std::unique_ptr<ClipboardOutput> clipboard;
};

SystemOutputs makeSystemOutputs(const SystemOutputOptions& options);

// Keystrokes through the X server's XTest extension, one character per
// `pace`. Through XWayland they reach only X11 windows: the description says
// so and the first typing gives the operator a notice.
std::unique_ptr<KeystrokeOutput> makeX11KeystrokeOutput(bool throughXWayland = false,
                                                        std::chrono::milliseconds pace = kTypingPace);

// No way to type here: never available, for the reason given.
std::unique_ptr<KeystrokeOutput> makeUnavailableKeystrokeOutput(std::string reason);

}  // namespace terva::ident
