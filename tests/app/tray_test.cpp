// The tray behaviour over a recording host whose tray comes and goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tray.h"

using terva::app::IconActivation;
using terva::app::TrayBehaviour;
using terva::app::TrayHost;

namespace {

class FakeTray : public TrayHost {
 public:
  bool available = true;
  bool clicks = false;    // clicks come as activations
  bool onScreen = false;  // the window system shows the window
  std::vector<std::string> calls;

  bool trayAvailable() const override { return available; }
  bool clickActivates() const override { return clicks; }
  bool windowOnScreen() const override { return onScreen; }
  void hideWindow() override { calls.push_back("hide"); }
  void setWindowMinimised() override { calls.push_back("set minimised"); }
  void minimiseWindow() override { calls.push_back("minimise"); }
  void showWindow() override { calls.push_back("show"); }
  void setWindowNormal() override { calls.push_back("normal"); }
  void bringToFront() override { calls.push_back("front"); }
  void showTrayIcon() override { calls.push_back("icon on"); }
  void hideTrayIcon() override { calls.push_back("icon off"); }
  void closeWindow() override { calls.push_back("close"); }

  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;
const Calls kToTray{"hide", "set minimised", "icon on"};

}  // namespace

TEST(TrayBehaviour, MinimiseGoesToTrayAndRestoreComesBack) {
  FakeTray host;
  TrayBehaviour tray(host);
  tray.windowMinimised();
  EXPECT_EQ(host.take(), kToTray);
  EXPECT_TRUE(tray.inTray());
  // The "set minimised" above comes back as a minimise notice: nothing more.
  tray.windowMinimised();
  tray.minimise();
  EXPECT_TRUE(host.take().empty());

  // Out of the minimised state before it is shown, so the window manager is
  // never told to map a minimised window.
  tray.restore();
  EXPECT_EQ(host.take(), (Calls{"icon off", "normal", "show", "front"}));
  EXPECT_FALSE(tray.inTray());
}

TEST(TrayBehaviour, MinimisedStatesOfTheRestoreItselfDoNotSendTheWindowBack) {
  FakeTray host;
  TrayBehaviour tray(host);
  tray.windowMinimised();
  tray.restore();
  host.take();
  // The window manager maps the window minimised for a moment, or repeats
  // the old state, before it shows the window: not the operator's minimise.
  tray.windowMinimised();
  EXPECT_TRUE(host.take().empty());
  EXPECT_FALSE(tray.inTray());
  // Once shown, a minimise is the operator's again.
  tray.windowShown();
  tray.windowMinimised();
  EXPECT_EQ(host.take(), kToTray);

}

TEST(TrayBehaviour, RestoringAWindowOnTheScreenLeavesTheNextMinimiseToTheOperator) {
  FakeTray host;
  host.onScreen = true;
  TrayBehaviour tray(host);
  tray.restore();  // a second start while the window is on the screen: it passes through no states
  host.take();
  tray.windowMinimised();
  EXPECT_EQ(host.take(), kToTray);
}

TEST(TrayBehaviour, IconActivations) {
  struct Case {
    const char* name;
    bool clickActivates;
    IconActivation how;
    bool restores;
  };
  const Case cases[] = {
      {"click on a tray with single and double clicks", false, IconActivation::Click, false},
      {"double-click there", false, IconActivation::DoubleClick, true},
      {"activation on a StatusNotifier tray", true, IconActivation::Click, true},
      {"double-click on a tray that sends one", true, IconActivation::DoubleClick, true},
      {"middle click", true, IconActivation::MiddleClick, false},
      {"context menu", true, IconActivation::ContextMenu, false},
  };
  for (const auto& c : cases) {
    FakeTray host;
    host.clicks = c.clickActivates;
    TrayBehaviour tray(host);
    tray.windowMinimised();
    host.take();
    tray.iconActivated(c.how);
    EXPECT_EQ(!tray.inTray(), c.restores) << c.name;
    EXPECT_EQ(host.take().empty(), !c.restores) << c.name;
  }
}

TEST(TrayBehaviour, WithoutTrayTheOrdinaryMinimiseStays) {
  FakeTray host;
  host.available = false;
  TrayBehaviour tray(host);
  tray.windowMinimised();  // the desktop already minimised it, task-bar button and all
  EXPECT_TRUE(host.take().empty());
  tray.minimise();  // start in the tray: minimised the ordinary way
  EXPECT_EQ(host.take(), (Calls{"minimise"}));
  EXPECT_FALSE(tray.inTray());
  // A second start brings the minimised window forward; there is no icon to hide.
  tray.restore();
  EXPECT_EQ(host.take(), (Calls{"normal", "show", "front"}));
}

TEST(TrayBehaviour, TrayThatAppearsLaterIsUsedAtTheNextMinimise) {
  FakeTray host;
  host.available = false;
  TrayBehaviour tray(host);
  tray.windowMinimised();
  EXPECT_FALSE(tray.inTray());
  host.available = true;
  tray.windowMinimised();
  EXPECT_TRUE(tray.inTray());
  EXPECT_EQ(host.take(), kToTray);
  // The tray goes away while the window sits in it: restore still works.
  host.available = false;
  tray.restore();
  EXPECT_EQ(host.take(), (Calls{"icon off", "normal", "show", "front"}));
}

TEST(TrayBehaviour, StartTimerMinimiseAndCloseFromTray) {
  FakeTray host;
  TrayBehaviour tray(host);
  tray.minimise();
  EXPECT_EQ(host.take(), kToTray);
  tray.close();
  EXPECT_EQ(host.take(), (Calls{"close"}));
}
