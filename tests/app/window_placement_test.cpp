// The main window's size and position: kept in the settings file at close,
// given back at the next start, a position off every screen ignored.
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include "app/ui/tform1.h"
#include "app/window_placement.h"
#include "support/manual_clock.h"
#include "support/program_harness.h"

using namespace terva;
using namespace terva::app;

namespace {

TEST(WindowPlacementTest, SavedPositionOnlyWhereItsTopEdgeIsOnAScreen) {
  const std::vector<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(-1280, 0, 1280, 984)};
  const QSize design(926, 647), minimum(900, 610);
  struct Case {
    const char* name;
    WindowPlacement saved;
    StartPlacement expected;
  } cases[] = {
      {"nothing saved", {}, {design, std::nullopt, false}},
      {"on the first screen", {100, 50, 1000, 700, false}, {QSize(1000, 700), QPoint(100, 50), false}},
      {"on the second screen, maximised", {-1200, 10, 1000, 700, true}, {QSize(1000, 700), QPoint(-1200, 10), true}},
      {"a screen that went", {2500, 100, 1000, 700, false}, {QSize(1000, 700), std::nullopt, false}},
      {"only a sliver of the top on screen", {1850, 100, 1000, 700, false}, {QSize(1000, 700), std::nullopt, false}},
      {"the top edge above the screen", {100, -690, 1000, 700, false}, {QSize(1000, 700), std::nullopt, false}},
      {"larger than its screen", {-1280, 0, 1600, 1200, false}, {QSize(1280, 984), QPoint(-1280, 0), false}},
      {"smaller than the smallest window", {0, 0, 300, 200, false}, {minimum, QPoint(0, 0), false}},
      {"a position without a size", {100, 50, {}, {}, false}, {design, QPoint(100, 50), false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StartPlacement p = placeWindow(c.saved, design, minimum, screens);
    EXPECT_EQ(p.size, c.expected.size);
    EXPECT_EQ(p.position, c.expected.position);
    EXPECT_EQ(p.maximized, c.expected.maximized);
  }
}

// What is kept: the normal size, and the frame's corner; a maximised or
// minimised window keeps the size it goes back to, placed by its frame.
TEST(KeptPlacement, TheNormalSizeWithItsFrameCorner) {
  struct Case {
    const char* name;
    bool maximized, minimized;
    QRect geometry, normal;
    QPoint frame;
    WindowPlacement expected;
  };
  const Case cases[] = {
      {"normal", false, false, {45, 60, 950, 650}, {0, 0, 1, 1}, {40, 30}, {40, 30, 950, 650, false}},
      {"maximised", true, false, {5, 30, 1910, 1040}, {105, 130, 950, 650}, {0, 0}, {100, 100, 950, 650, true}},
      {"minimised", false, true, {45, 60, 950, 650}, {45, 60, 950, 650}, {40, 30}, {40, 30, 950, 650, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keptPlacement(c.maximized, c.minimized, c.geometry, c.normal, c.frame), c.expected);
  }
}

using PlacementTest = terva::testing::ProgramTest<terva::testing::ManualClock>;

// On the offscreen platform's one screen.
TEST_F(PlacementTest, SizeAndPositionComeBackAtTheNextStart) {
  TForm1* w = &harness.start().window();
  w->resize(950, 650);
  w->move(40, 30);
  harness.stop();
  EXPECT_EQ(harness.setting("windowleft"), "40");
  EXPECT_EQ(harness.setting("windowtop"), "30");
  EXPECT_EQ(harness.setting("windowwidth"), "950");
  EXPECT_EQ(harness.setting("windowheight"), "650");
  EXPECT_EQ(harness.setting("windowmaximized"), "0");

  w = &harness.start().window();
  EXPECT_EQ(w->size(), QSize(950, 650));
  EXPECT_EQ(w->pos(), QPoint(40, 30));
  harness.stop();

  // Saved where no screen is now: centred as at a first start.
  app::IniFile(settings).write("kelvor", "windowleft", "5000");
  w = &harness.start().window();
  EXPECT_EQ(w->size(), QSize(950, 650));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(w->pos(), screen.center() - w->rect().center());
}

}  // namespace
