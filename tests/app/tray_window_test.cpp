// The tray icon and menu bound to the main window, and the start in the tray.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/inifile.h"
#include "app/ui/program.h"
#include "app/ui/tform1.h"
#include "app/ui/tray_icon.h"
#include "support/manual_clock.h"
#include "sim/pty_reader.h"
#include "support/program_harness.h"
#include "support/wait.h"

using namespace terva;
using namespace std::chrono_literals;
using terva::testing::waitUntil;

namespace {

// Runs the whole program through the harness on a clock the test advances by hand. The constructor
// makes the tray available, so a test that wants no tray must clear trayAvailable before open().
class TrayWindowTest : public terva::testing::ProgramTest<terva::testing::ManualClock> {
 protected:
  // These are references into the harness, so a change after start still reaches the program. The
  // no-tray test relies on this: it turns the tray on mid-run, and the next minimise uses it.
  bool& trayAvailable = harness.trayAvailable;
  std::string& port = harness.commandLinePort;

  TrayWindowTest() { trayAvailable = true; }
  // The settings are written before start() so that the start reads them. For example, "totray=1"
  // is what sends the window to the tray at start.
  app::TForm1& open(const char* settingsText = "") {
    harness.writeSettings(settingsText);
    return harness.start().window();
  }
  QSystemTrayIcon& icon() { return *program->tray().trayIcon(); }
  QAction* item(const char* name) { return program->tray().menu()->findChild<QAction*>(name); }
  // A window that is minimised but still visible does not count as in the tray. The window must be
  // hidden and the icon shown.
  bool inTray() { return !program->window().isVisible() && icon().isVisible(); }
  // Back and shown by the window system (an operator minimises only what is shown).
  bool onScreen() {
    auto& w = program->window();
    // All four conditions must hold before the restore counts as finished. The icon must be
    // hidden, the window must be out of the minimised state, and the platform window must be
    // exposed.
    return w.isVisible() && !w.isMinimized() && !icon().isVisible() && w.windowHandle()->isExposed();
  }
};

}  // namespace

TEST_F(TrayWindowTest, MinimiseHidesTheWindowAndDoubleClickRestoresIt) {
  auto& w = open();
  EXPECT_FALSE(icon().isVisible());
  EXPECT_FALSE(icon().icon().isNull());
  EXPECT_FALSE(w.windowIcon().isNull());
  EXPECT_TRUE(QFile::exists(":/icons/hicolor/32x32/apps/terva-rfid.png"));  // the compiled-in images
  EXPECT_FALSE(w.windowIcon().pixmap(32, 32).isNull());
  w.showMinimized();
  // The move to the tray follows the window-state notice, not the showMinimized call itself, so
  // the test polls for it.
  ASSERT_TRUE(waitUntil([&] { return inTray(); }));
  // While hidden in the tray, the window is still marked minimised.
  EXPECT_TRUE(w.isMinimized());

  // On a tray with single and double clicks, a single click and a middle
  // click change nothing.
  emit icon().activated(QSystemTrayIcon::Trigger);
  emit icon().activated(QSystemTrayIcon::MiddleClick);
  // Queued events run before the check, so a restore these activations had wrongly caused would
  // already show.
  QApplication::processEvents();
  EXPECT_TRUE(inTray());

  emit icon().activated(QSystemTrayIcon::DoubleClick);
  // The double-click restore happens at once: visibility, state and icon are checked without
  // waiting. Only the exposure is polled.
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
  EXPECT_FALSE(icon().isVisible());
  ASSERT_TRUE(waitUntil([&] { return onScreen(); }));

  // Minimising again goes back to the tray; "Развернуть" restores too.
  w.showMinimized();
  ASSERT_TRUE(waitUntil([&] { return inTray(); }));
  // The menu items are looked up by object name.
  ASSERT_NE(item("N1"), nullptr);
  EXPECT_EQ(item("N1")->text(), QString::fromUtf8("Развернуть"));
  item("N1")->trigger();
  ASSERT_TRUE(waitUntil([&] { return onScreen(); }));
}

TEST_F(TrayWindowTest, OnAStatusNotifierTrayTheIconsActivationRestores) {
  harness.trayClickActivates = true;
  auto& w = open();
  ASSERT_TRUE(waitUntil([&] { return onScreen(); }));
  w.showMinimized();
  ASSERT_TRUE(waitUntil([&] { return inTray(); }));
  emit icon().activated(QSystemTrayIcon::Trigger);  // what a click on such a tray sends
  ASSERT_TRUE(waitUntil([&] { return onScreen(); }));
  // Events are processed once more after the window is on the screen. The window-state notices
  // caused by the restore itself must not send the window back to the tray.
  QApplication::processEvents();
  EXPECT_TRUE(onScreen());
}

TEST_F(TrayWindowTest, WithoutTrayMinimiseStaysOrdinaryUntilTrayAppears) {
  trayAvailable = false;
  auto& w = open();
  w.showMinimized();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isMinimized());
  EXPECT_FALSE(icon().isVisible());

  // Turning the tray on only after showNormal means the following showMinimized is a fresh
  // minimise, made while a tray exists.
  w.showNormal();
  trayAvailable = true;
  w.showMinimized();
  EXPECT_TRUE(waitUntil([&] { return inTray(); }));
}

TEST_F(TrayWindowTest, CloseFromTrayWritesSettingsAsClosingTheWindow) {
  auto& w = open();
  program->readingPage();
  w.findChild<QCheckBox*>("CheckBox4")->setChecked(true);
  w.showMinimized();
  ASSERT_TRUE(waitUntil([&] { return inTray(); }));
  ASSERT_NE(item("N2"), nullptr);
  EXPECT_EQ(item("N2")->text(), QString::fromUtf8("Закрыть"));
  bool closed = false;
  QObject::connect(&w, &app::TForm1::closing, [&] { closed = true; });
  item("N2")->trigger();
  ASSERT_TRUE(waitUntil([&] { return closed; }));
  // The settings file is read back only after closing has been seen, so it holds what the tray's
  // close wrote.
  EXPECT_EQ(app::IniFile(settings).read("kelvor", "totray", "<absent>"), "1");
  EXPECT_EQ(app::IniFile(settings).read("kelvor", "viewmode", "<absent>"), "1");
}

TEST_F(TrayWindowTest, StartsInTrayAndConnectsThere) {
  sim::PtyReader reader;
  reader.start();
  port = reader.slavePath();
  open("[kelvor]\ntotray=1\nautoconnect=1\n");
  // Advancing 10 ms fires the start-in-tray timer. The connection is not made yet.
  clock.advance(10ms);  // the start-in-tray timer
  ASSERT_TRUE(waitUntil([&] { return inTray(); }));
  EXPECT_FALSE(program->session().connected());
  // Another 490 ms, 500 ms from start, brings the automatic connection. The window stays in the
  // tray through it.
  clock.advance(490ms);  // then the automatic connection
  EXPECT_TRUE(program->session().connected()) << prompts.texts().join('|').toStdString();
  EXPECT_EQ(reader.framesFromHost(), std::vector<std::string>{"2305050124"});
  EXPECT_TRUE(inTray());
  // A second start of the program brings the window back from the tray.
  program->bringToFront();
  EXPECT_TRUE(program->window().isVisible());
  EXPECT_FALSE(icon().isVisible());
}

TEST_F(TrayWindowTest, StartInTrayWithoutTrayStartsMinimised) {
  trayAvailable = false;
  auto& w = open("[kelvor]\ntotray=1\n");
  // With no tray, the same start timer leaves the window minimised the ordinary way. It stays
  // visible and shows no icon.
  clock.advance(10ms);
  ASSERT_TRUE(waitUntil([&] { return w.isMinimized(); }));
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(icon().isVisible());
  program->bringToFront();
  EXPECT_FALSE(w.isMinimized());
}
