#pragma once
// The tray icon and its menu bound to the tray behaviour: the window's
// minimise sends the window to the tray, the icon ("Развернуть", a
// double-click, or a click where the tray reports clicks as activations)
// brings it back, "Закрыть" closes the main window.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "app/tray.h"

class QAction;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;
class QWindow;

namespace terva::app {

class TrayIconBinding : public QObject, private TrayHost {
  Q_OBJECT
 public:
  // available: whether the desktop has a tray now; clickActivates: whether
  // its clicks come as activations (a StatusNotifier tray).
  TrayIconBinding(QMainWindow& window, std::function<bool()> available, std::function<bool()> clickActivates,
                  QObject* parent = nullptr);
  ~TrayIconBinding() override;

  TrayBehaviour& behaviour() { return behaviour_; }
  QSystemTrayIcon* trayIcon() const { return TrayIcon1; }
  QMenu* menu() const { return PopupMenu1.get(); }

 protected:
  // The window system's reports on the window (minimised, exposed), taken as
  // they come so that they keep their order.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool trayAvailable() const override;
  bool clickActivates() const override;
  bool windowOnScreen() const override;
  void hideWindow() override;
  void setWindowMinimised() override;
  void minimiseWindow() override;
  void showWindow() override;
  void setWindowNormal() override;
  void bringToFront() override;
  void showTrayIcon() override;
  void hideTrayIcon() override;
  void closeWindow() override;

  QMainWindow& window_;
  QPointer<QWindow> watchedHandle_;  // the window system's window, once it exists
  std::function<bool()> available_;
  std::function<bool()> clickActivates_;
  TrayBehaviour behaviour_{*this};
  std::unique_ptr<QMenu> PopupMenu1;  // a menu has no parent widget here
  QAction* N1 = nullptr;
  QAction* N2 = nullptr;
  QSystemTrayIcon* TrayIcon1 = nullptr;
};

}  // namespace terva::app
