// The window with a reader that is unplugged and plugged in again: the
// simulated reader behind a link, which the test points at a new
// pseudo-terminal; the machine's own device watch (inotify) notices it. And
// what the bar says, in colours that read on light and dark palettes.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/ui/program.h"
#include "app/ui/status_colour.h"
#include "app/ui/tform1.h"
#include "ident/ui/reading_page.h"
#include "protocol/messages.h"
#include "sim/pty_reader.h"
#include "support/held_terminal.h"
#include "support/manual_clock.h"
#include "support/program_harness.h"
#include "support/wait.h"

using namespace terva;
using namespace std::chrono_literals;
using terva::testing::waitUntil;
namespace fs = std::filesystem;

namespace {

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
  p.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
  p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
  p.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
  return p;
}

class ReturningReaderWindow : public terva::testing::ProgramTest<terva::testing::ManualClock> {
 protected:
  sim::PtyReader reader;
  std::string link = harness.dir.filePath("reader").toStdString();
  int shown = 0;
  std::vector<terva::testing::HeldTerminal> heldOpen;

  void SetUp() override {
    plugIn();
    harness.commandLinePort = link;
    harness.start();
    QObject::connect(&program->readingPage(), &ident::ReadingPage::identifierShown, [this] { ++shown; });
    harness.connect(reader);
  }
  // The reader (again) on a new pseudo-terminal, the link moved onto it in one
  // step as udev does.
  void plugIn() {
    if (reader.unplugged()) {
      reader.replug();
    } else {
      reader.start();
    }
    const std::string fresh = link + ".new";
    fs::create_symlink(reader.slavePath(), fresh);
    fs::rename(fresh, link);
  }
  // The old terminal stays held until the test ends (see HeldTerminal).
  void pullOut() {
    heldOpen.emplace_back(reader.slavePath());
    ASSERT_TRUE(heldOpen.back().held());
    reader.unplug();
    clock.advance(200ms);  // the disconnect watch's tick
  }
  std::size_t connects() const {
    const auto f = reader.framesFromHost();
    return static_cast<std::size_t>(std::count(f.begin(), f.end(), "2305050124"));
  }
  bool cardShown(const std::string& command) {
    const int before = shown;
    reader.command(command);
    return waitUntil([&] { return shown > before; });
  }
  QLabel* status() { return harness.find<QLabel>("statusLabel"); }
  bool visible(const char* button) { return harness.find<QPushButton>(button)->isVisible(); }
};

TEST_F(ReturningReaderWindow, ConnectsAgainByItselfAndReadsCardsAgain) {
  EXPECT_EQ(status()->text(), QString::fromUtf8(kAnsweredStatus));
  ASSERT_TRUE(cardShown("card uid 1A2B3C"));

  pullOut();
  EXPECT_EQ(prompts.texts("message"), std::vector<std::string>{kUnpluggedText});
  EXPECT_EQ(status()->text(), QString::fromUtf8(kWaitingStatus));
  EXPECT_TRUE(visible("Button7"));  // "Отключится" ends the wait
  EXPECT_FALSE(visible("Button6"));
  EXPECT_FALSE(harness.find<QTabWidget>("PageControl1")->isEnabled());
  EXPECT_EQ(clock.activeTimers(), 0u);  // the kernel tells: nothing polls

  plugIn();
  ASSERT_TRUE(waitUntil([&] { return status()->text() == QString::fromUtf8(kReturnedStatus); }));
  EXPECT_EQ(connects(), 2u);
  EXPECT_TRUE(harness.find<QTabWidget>("PageControl1")->isEnabled());
  ASSERT_TRUE(cardShown("card uid 0042"));
  EXPECT_EQ(harness.find<QLabel>("Label32")->text(), "66");
  EXPECT_EQ(program->readingPage().journal().size(), 2u);
  EXPECT_TRUE(prompts.texts("error").empty());

  // The bar's colour follows the palette, readable on a dark one too.
  auto& w = program->window();
  EXPECT_EQ(status()->palette().color(QPalette::WindowText), app::statusColour(LinkStatus::Returned, w.palette()));
  w.setPalette(darkPalette());
  EXPECT_GE(app::contrastRatio(status()->palette().color(QPalette::WindowText), darkPalette().color(QPalette::Window)),
            4.5);
}

TEST_F(ReturningReaderWindow, NoReturnAfterTheOperatorsDisconnect) {
  pullOut();
  ASSERT_TRUE(visible("Button7"));
  harness.click("Button7");
  EXPECT_TRUE(visible("Button6"));
  EXPECT_EQ(status()->text(), "");
  EXPECT_FALSE(harness.deviceWatch->watching());

  plugIn();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(program->session().connected());
  EXPECT_EQ(connects(), 1u);
}

TEST(StatusColour, EveryStatusReadsOnLightAndDarkPalettes) {
  const QPalette palettes[] = {QApplication::style()->standardPalette(), darkPalette()};
  for (const QPalette& palette : palettes) {
    const QColor window = palette.color(QPalette::Window);
    SCOPED_TRACE(window.name().toStdString());
    for (const LinkStatus s : {LinkStatus::NoAnswer, LinkStatus::Answered, LinkStatus::Returned, LinkStatus::Waiting}) {
      EXPECT_GE(app::contrastRatio(app::statusColour(s, palette), window), 4.5) << static_cast<int>(s);
    }
    const int red = app::statusColour(LinkStatus::NoAnswer, palette).hslHue();
    EXPECT_TRUE(red < 15 || red > 345) << red;
    EXPECT_NEAR(app::statusColour(LinkStatus::Answered, palette).hslHue(), 120, 15);
  }
}

}  // namespace
