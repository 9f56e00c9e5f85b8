#pragma once
// Where the main window lives when the application is minimised: in the
// notification area when the desktop has one, otherwise minimised as usual
// with its task-bar button. Plain logic over a small host interface.

namespace terva::app {

// What the tray behaviour does to the desktop.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // Asked at every minimise, so a tray that appears later is used.
  virtual bool trayAvailable() const = 0;
  // The tray reports a click on the icon as its activation and never as a
  // double-click (StatusNotifier trays: KDE, GNOME with AppIndicator).
  virtual bool clickActivates() const = 0;
  // The window is shown, not minimised, and the window system shows it.
  virtual bool windowOnScreen() const = 0;
  virtual void hideWindow() = 0;
  virtual void setWindowMinimised() = 0;
  // The ordinary minimise (task-bar button kept).
  virtual void minimiseWindow() = 0;
  virtual void showWindow() = 0;
  virtual void setWindowNormal() = 0;
  virtual void bringToFront() = 0;
  virtual void showTrayIcon() = 0;
  virtual void hideTrayIcon() = 0;
  virtual void closeWindow() = 0;
};

// What the tray icon reports.
enum class IconActivation { Click, DoubleClick, MiddleClick, ContextMenu };

class TrayBehaviour {
 public:
  explicit TrayBehaviour(TrayHost& host) : host_(host) {}

  bool inTray() const { return inTray_; }

  // The window system reports the window minimised (title-bar button, task
  // bar, or minimise()), told at once and in the order it reports.
  void windowMinimised();
  // The window system shows the window on the screen (it is exposed).
  void windowShown();
  // Minimise the application, as the start-in-tray timer does.
  void minimise();
  // The icon: a double-click restores; a click restores where the tray
  // reports clicks as activations; single clicks elsewhere do nothing.
  void iconActivated(IconActivation how);
  // "Развернуть", the icon, or a second start of the program: the window
  // comes back out of its minimised state and to the front.
  void restore();
  // "Закрыть": the main window closes from either state.
  void close();

 private:
  void goToTray();

  TrayHost& host_;
  bool inTray_ = false;
  // From a restore until the window system shows the window: the states the
  // window passes through meanwhile (a window manager may map it minimised
  // for a moment, or report the old minimised state once more) are not the
  // operator's minimise.
  bool restoring_ = false;
};

}  // namespace terva::app
