// The program under sway as a native Wayland client, connected to the
// simulated reader: identifiers are typed into the window that has the focus
// and put on the clipboard, where wl-paste reads them although the program's
// window is not active; while the program's own window is active nothing is
// typed.
#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "app/ui/program.h"
#include "app/ui/services.h"
#include "app/ui/tform1.h"
#include "headless_session.h"
#include "ident/outputs.h"
#include "ident/ui/reading_page.h"
#include "protocol/qt_clock.h"
#include "sim/pty_reader.h"
#include "support/program_harness.h"
#include "support/session_required.h"
#include "support/sway_session.h"
#include "support/wait.h"
#include "support/watched_keyboard.h"

namespace terva {
namespace {

using namespace std::chrono_literals;
using terva::testing::waitUntil;

TEST(ProgramUnderSway, TypesIntoTheFocusedWindowAndNeverIntoItsOwn) {
  TERVA_REQUIRE_SESSION(testing::swaySession());
  QTemporaryDir dir;
  sim::PtyReader reader;
  reader.start();
  app::QtClipboard toolkitClipboard;
  ident::SystemOutputOptions options;
  options.toolkitClipboard = &toolkitClipboard;
  options.portalTokenFile = dir.filePath("token").toStdString();
  options.typingPace = 1ms;  // what arrives is checked, not the pace
  ident::SystemOutputs outputs = ident::makeSystemOutputs(options);
  terva::testing::WatchedKeyboard keyboard(*outputs.keyboard);

  QtClock clock;
  terva::testing::ProgramHarness harness(clock);
  harness.keyboardOutput = &keyboard;
  harness.clipboardOutput = outputs.clipboard.get();
  harness.commandLinePort = reader.slavePath();
  app::Program& program = harness.start();
  app::TForm1& form = program.window();
  EXPECT_NE(program.readingPage().findChild<QCheckBox*>("CheckBox2")->toolTip().indexOf(
                QString::fromUtf8("виртуальную клавиатуру")),
            -1);
  ASSERT_TRUE(waitUntil([&] { return form.isActiveWindow(); }, 5s)) << "sway did not focus the program's window";
  program.connection().Connect();
  ASSERT_TRUE(program.session().connected());
  program.readingPage().setDelivery({true, true, true});
  int shown = 0;
  QObject::connect(&program.readingPage(), &ident::ReadingPage::identifierShown, [&] { ++shown; });

  // The operator works in another program: typed there, and on the clipboard.
  testkit::RecordingClient recorder(testing::recorderPath(), *testing::sway());
  ASSERT_TRUE(recorder.waitFor("ready", 5s));
  ASSERT_TRUE(waitUntil([&] { return !form.isActiveWindow(); }, 5s));
  reader.command("card uid 1A2B3C");
  ASSERT_TRUE(waitUntil([&] { return shown == 1; }, 5s));
  ASSERT_TRUE(waitUntil([&] { return keyboard.idle(); }, 5s)) << "typing did not end";
  recorder.waitForText(8, 5s);
  EXPECT_EQ(recorder.text(), "1715004\r");
  EXPECT_TRUE(recorder.focused());
  EXPECT_EQ(testing::pasted("1715004"), "1715004");

  // Back in the program's own window: nothing typed, the clipboard still set.
  ASSERT_TRUE(testing::sway()->swaymsg("[pid=" + std::to_string(getpid()) + "] focus"));
  ASSERT_TRUE(waitUntil([&] { return form.isActiveWindow(); }, 5s));
  reader.command("card uid 1A2B3D");
  ASSERT_TRUE(waitUntil([&] { return shown == 2; }, 5s));
  EXPECT_EQ(keyboard.requests(), 1) << "typed into its own window";
  recorder.drain(0ms);
  EXPECT_EQ(recorder.text(), "1715004\r");
  EXPECT_EQ(testing::pasted("1715005"), "1715005");
  EXPECT_TRUE(harness.prompts.shown.empty()) << harness.prompts.texts().join("\n").toStdString();
  form.close();
}

}  // namespace
}  // namespace terva
