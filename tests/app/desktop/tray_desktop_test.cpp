// The program's window and tray on a real desktop: a window manager on a
// virtual X server, and a StatusNotifier tray (as on KDE, or GNOME with
// AppIndicator) on a private session bus. The test starts the tools and the
// program once and drives them as an operator does: minimise from the title
// bar, a click on the tray icon, "Развернуть" in its menu, a second start.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "headless_session.h"
#include "status_notifier_host.h"
#include "x11_windows.h"

namespace terva::testing {
namespace {

using namespace std::chrono_literals;
using testkit::ChildProcess;
using testkit::findOnPath;
using testkit::inheritedEnvironment;
using testkit::VirtualXServer;

constexpr char kTitle[] = "ТЕРВА Контроль доступа - RFID";

// Everything the tests share, started once for the process.
struct Desktop {
  std::unique_ptr<QCoreApplication> app;
  QTemporaryDir dir;
  std::unique_ptr<ChildProcess> bus;
  std::string busAddress;
  std::unique_ptr<VirtualXServer> x;
  std::unique_ptr<ChildProcess> windowManager;
  std::unique_ptr<X11Windows> windows;
  std::unique_ptr<StatusNotifierHost> tray;
  std::unique_ptr<ChildProcess> program;
  unsigned long window = 0;
  std::string failure;  // what could not be set up, for every test to report

  testkit::Environment programEnvironment() const {
    const QString runtime = dir.filePath("runtime");
    return inheritedEnvironment({{"DISPLAY", x->display()},
                                 {"DBUS_SESSION_BUS_ADDRESS", busAddress},
                                 {"QT_QPA_PLATFORM", "xcb"},
                                 {"XDG_CURRENT_DESKTOP", ""},
                                 {"XDG_RUNTIME_DIR", runtime.toStdString()},
                                 {"XDG_CONFIG_HOME", dir.path().toStdString()}});
  }
  // The program started with these arguments, its output in the file `log`.
  std::unique_ptr<ChildProcess> startProgram(const std::vector<std::string>& args, const QString& log) const {
    return std::make_unique<ChildProcess>(args, programEnvironment(), false, dir.filePath(log).toStdString());
  }
  std::vector<std::string> programArguments(const QString& settings = QStringLiteral("settings.ini")) const {
    return {TERVA_BIN_DIR "/terva-rfid", "--settings", dir.filePath(settings).toStdString()};
  }
  std::string programLog(const QString& name = QStringLiteral("program.log")) const {
    QFile log(dir.filePath(name));
    return log.open(QIODevice::ReadOnly) ? log.readAll().right(2000).toStdString() : std::string();
  }
};

// Handles the bus (the program calls the tray) while waiting; false when
// `done` did not come true in time.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The window manager to run: mutter, GNOME's (installed by
// scripts/bootstrap.sh), which puts a window mapped as hidden back into its
// minimised state; or the one TERVA_TEST_WM names (mutter or openbox).
std::vector<std::string> windowManagerCommand(std::string* missing) {
  const char* chosen = std::getenv("TERVA_TEST_WM");
  const std::string name = chosen != nullptr && *chosen != '\0' ? chosen : "mutter";
  const std::string path = findOnPath(name);
  if (path.empty()) {
    *missing = name + " is not installed: the window manager of this test (package " + name +
               ", installed by scripts/bootstrap.sh)";
    return {};
  }
  if (name == "mutter") return {path, "--x11", "--replace", "--sm-disable"};
  return {path, "--sm-disable"};
}

void startDesktop(Desktop& d) {
  static int argc = 1;
  static char name[] = "terva_app_desktop_tests";
  static char* argv[] = {name, nullptr};
  d.app = std::make_unique<QCoreApplication>(argc, argv);

  const std::string xvfb = findOnPath("Xvfb");
  const std::string dbusDaemon = findOnPath("dbus-daemon");
  if (xvfb.empty()) {
    d.failure = "Xvfb is not installed (package xvfb, installed by scripts/bootstrap.sh)";
    return;
  }
  if (dbusDaemon.empty()) {
    d.failure = "dbus-daemon is not installed (package dbus-daemon, installed by scripts/bootstrap.sh)";
    return;
  }
  const auto wm = windowManagerCommand(&d.failure);
  if (wm.empty()) return;
  if (!d.dir.isValid() || !QDir(d.dir.path()).mkdir("runtime") ||
      !QFile::setPermissions(d.dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    d.failure = "no temporary folder";
    return;
  }

  // A session bus of the test's own: nothing of the machine's desktop is used.
  d.bus = std::make_unique<ChildProcess>(
      std::vector<std::string>{dbusDaemon, "--session", "--nofork", "--nopidfile", "--print-address=1"},
      inheritedEnvironment({}));
  d.busAddress = d.bus->readLine(10s).value_or(std::string());
  if (d.busAddress.empty()) {
    d.failure = "dbus-daemon did not start";
    return;
  }
  d.tray = std::make_unique<StatusNotifierHost>(
      QDBusConnection::connectToBus(QString::fromStdString(d.busAddress), QStringLiteral("tray")));
  if (!d.tray->start()) {
    d.failure = "the StatusNotifier watcher could not take its name on the test's bus";
    return;
  }

  d.x = std::make_unique<VirtualXServer>(xvfb, std::vector<std::string>{}, "1280x1024x24");
  if (d.x->display().empty()) {
    d.failure = "Xvfb did not start";
    return;
  }
  d.windows = std::make_unique<X11Windows>(d.x->display());
  if (!d.windows->connected()) {
    d.failure = "cannot open the display " + d.x->display();
    return;
  }
  d.windowManager = std::make_unique<ChildProcess>(
      wm, inheritedEnvironment({{"DISPLAY", d.x->display()}, {"DBUS_SESSION_BUS_ADDRESS", d.busAddress}}), false,
      d.dir.filePath("wm.log").toStdString());
  if (!waitFor([&] { return d.windows->windowManagerRunning(); }, 15s)) {
    d.failure = wm.front() + " did not start on " + d.x->display();
    return;
  }

  d.program = d.startProgram(d.programArguments(), QStringLiteral("program.log"));
  const bool shown = waitFor(
      [&] {
        for (unsigned long w : d.windows->clientsOf(d.program->pid())) {
          if (d.windows->viewable(w)) d.window = w;
        }
        return d.window != 0 || !d.program->running();
      },
      30s);
  if (!shown || d.window == 0) d.failure = "the program's window did not come up:\n" + d.programLog();
}

class TrayOnDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new Desktop;
    startDesktop(*desktop_);
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(d.failure.empty()) << d.failure;
    ASSERT_TRUE(d.program->running()) << "the program ended:\n" << d.programLog();
    // A test before that failed may have left the window in the tray.
    for (int attempt = 0; attempt < 3 && !waitFor([&] { return onScreen(); }, 2s); ++attempt) {
      QString error;
      d.tray->activate(&error);
    }
    ASSERT_TRUE(onScreen()) << "the window is not on the screen at the start";
  }

  void TearDown() override {
    if ((HasFailure() || std::getenv("TERVA_TRAY_DEBUG")) && d.failure.empty()) std::cerr << "The program's output:\n" << d.programLog() << "\n";
  }

  // On the screen with its task-bar entry, the tray icon gone.
  bool onScreen() {
    return d.windows->viewable(d.window) && d.windows->wmState(d.window) == 1 && isListed() && !d.tray->hasItem();
  }
  // Only the icon in the tray: no window, no task-bar entry.
  bool inTray() { return !d.windows->viewable(d.window) && !isListed() && d.tray->hasItem(); }
  bool isListed() {
    const auto clients = d.windows->clientsOf(d.program->pid());
    return std::find(clients.begin(), clients.end(), d.window) != clients.end();
  }

  void minimiseToTray() {
    d.windows->iconify(d.window);
    ASSERT_TRUE(waitFor([&] { return inTray(); }, 10s))
        << "minimised: viewable " << d.windows->viewable(d.window) << ", listed " << isListed() << ", icon "
        << d.tray->hasItem();
  }

  // Back on the screen, and still there a while later: nothing sends it
  // to the tray again, the icon does not come back.
  void expectRestoredForGood() {
    const int registrations = d.tray->registrations();
    ASSERT_TRUE(waitFor([&] { return onScreen(); }, 10s))
        << "not restored: viewable " << d.windows->viewable(d.window) << ", state " << d.windows->wmState(d.window)
        << ", icon " << d.tray->hasItem();
    const bool left = waitFor([&] { return !onScreen(); }, 600ms);
    EXPECT_FALSE(left) << "the window went away again: viewable " << d.windows->viewable(d.window) << ", icon "
                       << d.tray->hasItem();
    EXPECT_EQ(d.tray->registrations(), registrations) << "the tray icon registered again";
  }

  static inline Desktop* desktop_ = nullptr;
  Desktop& d = *desktop_;
};

TEST_F(TrayOnDesktop, TitleBarShowsTheTitleAndVersionOnce) {
  EXPECT_EQ(d.windows->title(d.window), std::string(kTitle) + " " TERVA_VERSION_TEXT);
  EXPECT_FALSE(d.tray->hasItem()) << "no tray icon while the window is on the screen";
}

TEST_F(TrayOnDesktop, ClickOnTheIconRestoresAtTheFirstTry) {
  ASSERT_NO_FATAL_FAILURE(minimiseToTray());
  QString error;
  ASSERT_TRUE(d.tray->activate(&error)) << error.toStdString();
  expectRestoredForGood();
}

TEST_F(TrayOnDesktop, MenuRestoreWorksAtTheFirstTry) {
  ASSERT_NO_FATAL_FAILURE(minimiseToTray());
  QString error;
  ASSERT_TRUE(d.tray->clickMenuEntry(QString::fromUtf8("Развернуть"), &error)) << error.toStdString();
  expectRestoredForGood();
}

TEST_F(TrayOnDesktop, MaximisedWindowComesBackMaximisedAtTheFirstTry) {
  d.windows->setMaximised(d.window, true);
  ASSERT_TRUE(waitFor([&] { return d.windows->maximised(d.window); }, 5s));
  ASSERT_NO_FATAL_FAILURE(minimiseToTray());
  QString error;
  ASSERT_TRUE(d.tray->activate(&error)) << error.toStdString();
  expectRestoredForGood();
  EXPECT_TRUE(d.windows->maximised(d.window));
  d.windows->setMaximised(d.window, false);
  EXPECT_TRUE(waitFor([&] { return !d.windows->maximised(d.window); }, 5s));
}

TEST_F(TrayOnDesktop, SecondStartBringsTheWindowBackFromTheTray) {
  ASSERT_NO_FATAL_FAILURE(minimiseToTray());
  const auto second = d.startProgram(d.programArguments(), QStringLiteral("second.log"));
  EXPECT_EQ(second->waitForExit(20s), 0) << "the second start did not hand over and end";
  expectRestoredForGood();
}

// A copy of its own (another settings file) that starts in the tray: its
// window shows for a moment, goes to the tray, and comes back from there.
TEST_F(TrayOnDesktop, StartedInTheTrayComesBackAtTheFirstTry) {
  QFile settings(d.dir.filePath("tray.ini"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write("[kelvor]\ntotray=1\n");
  settings.close();
  const auto copy = d.startProgram(d.programArguments(QStringLiteral("tray.ini")), QStringLiteral("tray.log"));
  unsigned long window = 0;
  const auto inTray = [&] {
    if (window == 0) window = d.windows->findWindow(copy->pid(), kTitle);
    return window != 0 && d.tray->hasItem() && !d.windows->viewable(window);
  };
  ASSERT_TRUE(waitFor(inTray, 30s)) << d.programLog("tray.log");
  const int registrations = d.tray->registrations();
  QString error;
  ASSERT_TRUE(d.tray->activate(&error)) << error.toStdString();
  const auto shown = [&] { return d.windows->viewable(window) && d.windows->wmState(window) == 1; };
  ASSERT_TRUE(waitFor(shown, 10s)) << d.programLog("tray.log");
  EXPECT_FALSE(waitFor([&] { return !shown(); }, 600ms)) << "the window went away again";
  EXPECT_EQ(d.tray->registrations(), registrations) << "the tray icon registered again";
}

}  // namespace
}  // namespace terva::testing
