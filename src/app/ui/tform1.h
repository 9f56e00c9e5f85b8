#pragma once
// The main window: the connection bar above the page control that hosts the
// pages. It binds the bar to the connection controller and tells the program
// when it is first shown and when it closes; everything else lives in the pages.
#include <QMainWindow>

#include "app/window_placement.h"
#include "protocol/connection.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace terva::app {

// The colour of the connection bar's status on a palette: red for a reader
// that does not answer, green for one that answered, the window's text colour
// while waiting; each dark or light enough to read on the window's colour.
QColor statusColour(LinkStatus status, const QPalette& palette);
// WCAG contrast ratio of two colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(ConnectionController& connection, QWidget* parent = nullptr);
  ~TForm1() override;

  void addPage(QWidget* page, const QString& title);
  QTabWidget* pages() const { return PageControl1; }
  // The size and position to keep, and those kept last time, applied at the first show.
  WindowPlacement placement() const;
  void restorePlacement(const WindowPlacement& saved);

 signals:
  // The first show of the window (a later show from the tray does not repeat it).
  void firstShown();
  void closing();
  // The window system reports the window minimised (the tray binding
  // decides what follows).
  void minimised();
  // The window system shows the window on the screen (it is exposed).
  void shownOnScreen();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refillPortList();
  void updateBar();
  void showStatus();

  ConnectionController& connection_;
  bool firstshow_ = true;

  QWidget* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* ComComboBox1 = nullptr;
  QToolButton* Button8 = nullptr;
  QPushButton* Button6 = nullptr;
  QPushButton* Button7 = nullptr;
  QLabel* statusLabel_ = nullptr;
  QTabWidget* PageControl1 = nullptr;
};

}  // namespace terva::app
