// Chooses the keystroke output and the clipboard from what this session
// offers: the Wayland compositor's globals, the portal's interfaces on the
// session bus, the X server's extensions. Asked in that order, and the portal
// only when the compositor leaves something to it, so that an X11 desktop
// starts as quickly as before.
#include <QDBusConnection>

#include <cstdlib>
#include <memory>
#include <utility>

#include "ident/output_choice.h"
#include "ident/outputs.h"
#include "ident/portal/outputs.h"
#include "ident/portal/session.h"
#include "ident/wayland/globals.h"
#include "ident/wayland/outputs.h"

namespace terva::ident {

namespace {

// A keystroke output that never types: it reports its reason as the description too, and type()
// drops the request without calling its Done.
class UnavailableKeystrokeOutput final : public KeystrokeOutput {
 public:
  explicit UnavailableKeystrokeOutput(std::string reason) : reason_(std::move(reason)) {}
  bool available() const override { return false; }
  std::string unavailableReason() const override { return reason_; }
  std::string description() const override { return reason_; }
  void type(const std::u32string&, bool, Done) override {}
  void stop() override {}

 private:
  std::string reason_;
};

// The toolkit's clipboard, passed through; on Wayland without a better way it
// tells the operator once that it works only while the window is active.
class ToolkitClipboard final : public ClipboardOutput {
 public:
  // `whileActiveOnly` is true for every clipboard way except plain Toolkit that ends up here, as
  // makeSystemOutputs passes it.
  ToolkitClipboard(ClipboardOutput* toolkit, bool whileActiveOnly)
      : toolkit_(toolkit), limited_(whileActiveOnly) {}
  // The text always goes through first; the flag is cleared before the notice, so only the first
  // setText gives it.
  void setText(const std::u32string& text) override {
    toolkit_->setText(text);
    if (limited_) {
      limited_ = false;
      notice(kClipboardWhileActiveNotice);
    }
  }

 private:
  ClipboardOutput* toolkit_;
  bool limited_;
};

// Tells whether a session bus can be reached without connecting: a non-empty
// DBUS_SESSION_BUS_ADDRESS, or a "bus" socket in XDG_RUNTIME_DIR. The error_code overload keeps a
// failing check from throwing and counts it as absent.
bool sessionBusNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime != nullptr && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

}  // namespace

std::unique_ptr<KeystrokeOutput> makeUnavailableKeystrokeOutput(std::string reason) {
  return std::make_unique<UnavailableKeystrokeOutput>(std::move(reason));
}

SystemOutputs makeSystemOutputs(const SystemOutputOptions& options) {
  SessionOffers offers;
  // Present only when a compositor answered; each protocol counts only alongside a wl_seat, and
  // data control accepts either manager.
  if (const auto globals = wayland::compositorGlobals()) {
    offers.wayland = true;
    const bool seat = globals->count("wl_seat") != 0;
    offers.virtualKeyboard = seat && globals->count("zwp_virtual_keyboard_manager_v1") != 0;
    offers.dataControl = seat && (globals->count("ext_data_control_manager_v1") != 0 ||
                                  globals->count("zwlr_data_control_manager_v1") != 0);
  }
  std::unique_ptr<KeystrokeOutput> x11;
  if (!offers.wayland) {
    // On X11 the XTest output built here is the one handed out later, so it is kept rather than
    // only probed.
    x11 = makeX11KeystrokeOutput(false, options.typingPace);
    offers.x11 = x11->available();
  }
  // The portal is asked only where the native ways leave a gap. Example: wl_seat and the virtual
  // keyboard but no data control manager gives true, so the portal may still supply the clipboard.
  const bool portalMatters = offers.wayland ? !(offers.virtualKeyboard && offers.dataControl) : !offers.x11;
  std::optional<portal::PortalOffers> portalOffers;
  if (portalMatters && sessionBusNamed()) {
    portalOffers = portal::probePortal(QDBusConnection::sessionBus());
    offers.portalKeyboard = portalOffers && portalOffers->keyboard;
    // The portal clipboard counts only with the portal keyboard, as both ride on the one remote
    // desktop session.
    offers.portalClipboard = offers.portalKeyboard && portalOffers->clipboard;
  }
  // XWayland is the last resort on Wayland, tried only when neither native nor portal typing is
  // offered.
  if (offers.wayland && !offers.virtualKeyboard && !offers.portalKeyboard) {
    x11 = makeX11KeystrokeOutput(true, options.typingPace);
    offers.x11 = x11->available();
  }

  const KeystrokeWay keystrokes = chooseKeystrokeWay(offers);
  const ClipboardWay clipboard = chooseClipboardWay(offers);
  std::shared_ptr<portal::PortalSession> session;
  // One session shared by keyboard and clipboard, created only when either chose the portal.
  if (keystrokes == KeystrokeWay::Portal || clipboard == ClipboardWay::Portal) {
    session = std::make_shared<portal::PortalSession>(QDBusConnection::sessionBus(), *portalOffers,
                                                      options.portalTokenFile);
  }

  SystemOutputs out;
  switch (keystrokes) {
    case KeystrokeWay::X11:
    case KeystrokeWay::XWayland:
      out.keyboard = std::move(x11);
      break;
    case KeystrokeWay::VirtualKeyboard:
      out.keyboard = wayland::makeVirtualKeyboardOutput(options.typingPace);
      break;
    case KeystrokeWay::Portal:
      out.keyboard = portal::makePortalKeystrokeOutput(session, options.typingPace);
      break;
    case KeystrokeWay::None:
      // An X server that lacks an extension says so itself.
      out.keyboard = x11 && !offers.wayland && std::getenv("DISPLAY") != nullptr
                         ? std::move(x11)
                         : makeUnavailableKeystrokeOutput(noKeystrokeWayReason(offers));
      break;
  }

  // Without a toolkit clipboard, out.clipboard stays null whatever way was chosen.
  if (options.toolkitClipboard != nullptr) {
    switch (clipboard) {
      case ClipboardWay::DataControl:
        out.clipboard = wayland::makeDataControlClipboard(options.toolkitClipboard);
        break;
      case ClipboardWay::Portal:
        out.clipboard = portal::makePortalClipboard(session, options.toolkitClipboard);
        break;
      case ClipboardWay::Toolkit:
      case ClipboardWay::ToolkitWhileActive:
        break;
    }
    if (!out.clipboard) {
      // Only the plain Toolkit way wraps without the while-active notice.
      out.clipboard = std::make_unique<ToolkitClipboard>(options.toolkitClipboard,
                                                         clipboard != ClipboardWay::Toolkit);
    }
  }
  return out;
}

}  // namespace terva::ident
