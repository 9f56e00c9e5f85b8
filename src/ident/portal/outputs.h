#pragma once
// Typing and the clipboard through the desktop portal's remote desktop
// session (GNOME's mutter, KDE's KWin), which the two share.
#include <memory>

#include "ident/delivery.h"
#include "ident/keyboard.h"
#include "ident/portal/session.h"

namespace terva::ident::portal {

std::unique_ptr<KeystrokeOutput> makePortalKeystrokeOutput(std::shared_ptr<PortalSession> session);

// The clipboard of the session; `fallback` (the toolkit's) takes the text
// while the desktop does not let the session have the clipboard.
std::unique_ptr<ClipboardOutput> makePortalClipboard(std::shared_ptr<PortalSession> session,
                                                     ClipboardOutput* fallback);

}  // namespace terva::ident::portal
