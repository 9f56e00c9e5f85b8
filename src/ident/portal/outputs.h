#pragma once
// Typing and the clipboard through the desktop portal's remote desktop
// session (GNOME's mutter, KDE's KWin), which the two share.
#include <chrono>
#include <memory>

#include "ident/delivery.h"
#include "ident/keyboard.h"
#include "ident/portal/session.h"

namespace terva::ident::portal {

// Keys through the session, one character per `pace`.
std::unique_ptr<KeystrokeOutput> makePortalKeystrokeOutput(std::shared_ptr<PortalSession> session,
                                                           std::chrono::milliseconds pace = kTypingPace);

// The clipboard of the session; `fallback` (the toolkit's) takes the text
// while the desktop does not let the session have the clipboard.
std::unique_ptr<ClipboardOutput> makePortalClipboard(std::shared_ptr<PortalSession> session,
                                                     ClipboardOutput* fallback);

}  // namespace terva::ident::portal
