#include "app/tray.h"

namespace terva::app {

void TrayBehaviour::goToTray() {
  inTray_ = true;
  restoring_ = false;
  host_.hideWindow();
  host_.setWindowMinimised();
  host_.showTrayIcon();
}

void TrayBehaviour::windowMinimised() {
  // Our own "set minimised" while going to the tray lands here too.
  if (inTray_ || restoring_) return;
  if (host_.trayAvailable()) goToTray();
}

void TrayBehaviour::windowShown() { restoring_ = false; }

void TrayBehaviour::minimise() {
  if (inTray_) return;
  if (host_.trayAvailable()) {
    goToTray();
  } else {
    host_.minimiseWindow();
  }
}

void TrayBehaviour::iconActivated(IconActivation how) {
  if (how == IconActivation::DoubleClick || (how == IconActivation::Click && host_.clickActivates())) restore();
}

void TrayBehaviour::restore() {
  if (inTray_) {
    inTray_ = false;
    host_.hideTrayIcon();
  }
  restoring_ = !host_.windowOnScreen();
  // Out of the minimised state before it is shown: a window shown while
  // still minimised is announced to the window manager as hidden, and some
  // (mutter) put it back minimised at once.
  host_.setWindowNormal();
  host_.showWindow();
  host_.bringToFront();
}

void TrayBehaviour::close() { host_.closeWindow(); }

}  // namespace terva::app
