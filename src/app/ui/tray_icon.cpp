/*
 * Connects a system tray icon, its menu and the main window to a TrayBehaviour, acting as that
 * behaviour's TrayHost. The binding passes window minimises, window exposes, icon activations and
 * menu choices to the behaviour, and carries out the window and icon operations the behaviour asks
 * for. The event filter watches the widget first, then also the window-system window once it
 * exists, because exposes arrive there. Hiding and minimising are queued and check inTray() again
 * when they run, so a restore that happens meanwhile wins.
 */
#include "app/ui/tray_icon.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

#include "app/shell_settings.h"
#include "app/ui/app_icon.h"

namespace terva::app {

TrayIconBinding::TrayIconBinding(QMainWindow& window, std::function<bool()> available,
                                 std::function<bool()> clickActivates, QObject* parent)
    : QObject(parent),
      window_(window),
      available_(std::move(available)),
      clickActivates_(std::move(clickActivates)),
      PopupMenu1(std::make_unique<QMenu>()) {
  PopupMenu1->setObjectName("PopupMenu1");
  N1 = PopupMenu1->addAction(QString::fromUtf8("Развернуть"));
  N1->setObjectName("N1");
  N2 = PopupMenu1->addAction(QString::fromUtf8("Закрыть"));
  N2->setObjectName("N2");
  // The window's icon, loaded once for both.
  TrayIcon1 = new QSystemTrayIcon(window.windowIcon().isNull() ? programIcon() : window.windowIcon(), this);
  TrayIcon1->setObjectName("TrayIcon1");
  TrayIcon1->setToolTip(QString::fromUtf8(kApplicationTitle));
  // The menu is owned by PopupMenu1's unique_ptr; the tray icon only uses it.
  TrayIcon1->setContextMenu(PopupMenu1.get());
  // The filter is installed before any show, so every state change and the creation of the native
  // handle reach eventFilter.
  window_.installEventFilter(this);

  connect(N1, &QAction::triggered, this, [this] { behaviour_.restore(); });
  // Queued: the menu finishes closing before the window (and the program) goes.
  connect(N2, &QAction::triggered, this, [this] { behaviour_.close(); }, Qt::QueuedConnection);
  // The context menu comes with the right button; what a click does is the behaviour's.
  connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::Trigger: behaviour_.iconActivated(IconActivation::Click); break;
      case QSystemTrayIcon::DoubleClick: behaviour_.iconActivated(IconActivation::DoubleClick); break;
      case QSystemTrayIcon::MiddleClick: behaviour_.iconActivated(IconActivation::MiddleClick); break;
      // Every other reason, including the context menu request and unknown reasons, is reported as
      // ContextMenu.
      default: behaviour_.iconActivated(IconActivation::ContextMenu); break;
    }
  });
}

TrayIconBinding::~TrayIconBinding() = default;

bool TrayIconBinding::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    // Only a state change that leaves the window minimised counts; un-minimising is not reported
    // here.
    if (event->type() == QEvent::WindowStateChange && window_.isMinimized()) behaviour_.windowMinimised();
    // The window system's own window exists from the first show on.
    if (window_.windowHandle() != nullptr && window_.windowHandle() != watchedHandle_) {
      watchedHandle_ = window_.windowHandle();
      watchedHandle_->installEventFilter(this);
    }
  } else if (watched == watchedHandle_ && event->type() == QEvent::Expose && window_.windowHandle()->isExposed()) {
    behaviour_.windowShown();
  }
  // Events are always passed on and never consumed.
  return QObject::eventFilter(watched, event);
}

bool TrayIconBinding::trayAvailable() const { return available_(); }
bool TrayIconBinding::clickActivates() const { return clickActivates_(); }

bool TrayIconBinding::windowOnScreen() const {
  const QWindow* handle = window_.windowHandle();
  // All four must hold: visible, not minimised, with a native window that is exposed.
  return window_.isVisible() && !window_.isMinimized() && handle != nullptr && handle->isExposed();
}

// Hiding waits for the event loop: the window manager finishes its own
// minimise first. A restore meanwhile cancels it.
void TrayIconBinding::hideWindow() {
  QMetaObject::invokeMethod(this, [this] { if (behaviour_.inTray()) window_.hide(); }, Qt::QueuedConnection);
}
void TrayIconBinding::setWindowMinimised() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Adds the minimised flag while keeping the others, such as maximised, for when the window
        // comes back.
        if (behaviour_.inTray()) window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
      },
      Qt::QueuedConnection);
}
void TrayIconBinding::minimiseWindow() { window_.showMinimized(); }
void TrayIconBinding::showWindow() { window_.show(); }
void TrayIconBinding::setWindowNormal() {
  // Clears only the minimised flag, so a maximised window comes back maximised, and asks for
  // activation.
  window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}
void TrayIconBinding::bringToFront() {
  window_.raise();
  window_.activateWindow();
}
void TrayIconBinding::showTrayIcon() { TrayIcon1->show(); }
void TrayIconBinding::hideTrayIcon() { TrayIcon1->hide(); }
void TrayIconBinding::closeWindow() { window_.close(); }

}  // namespace terva::app
