// Ending the program while an operation has the reader in a card mode, and
// ending it by a signal: the operation is wound up with its "0501" first,
// then the settings are written and the port released.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "app/inifile.h"
#include "app/signal_watch.h"
#include "app/ui/program.h"
#include "app/ui/tform1.h"
#include "app/ui/tray_icon.h"
#include "cards/card_workflows.h"
#include "cards/ui/card_dialogs.h"
#include "cards/ui/tform3.h"
#include "cards/ui/tform5.h"
#include "ident/ui/reading_page.h"
#include "protocol/commands.h"
#include "protocol/qt_clock.h"
#include "sim/pty_reader.h"
#include "support/program_harness.h"
#include "support/wait.h"

using namespace terva;
using namespace std::chrono_literals;
using terva::testing::waitUntil;

namespace {

class CloseDuringOperationTest : public terva::testing::ProgramTest<QtClock> {
 protected:
  sim::PtyReader reader;
  std::size_t mark = 0;
  // The payloads the reader had when the port was released.
  std::vector<std::string> payloadsAtRelease;
  bool closed = false;
  QObject context;  // the fixture's connections end with the fixture, before the program goes

  void SetUp() override {
    reader.start();
    harness.commandLinePort = reader.slavePath();
    harness.trayAvailable = true;
    harness.start();
    harness.connect(reader);
    mark = reader.framesFromHost().size();
    QObject::connect(&program->session(), &ReaderSession::connectionChanged, &context, [this](bool connected) {
      if (connected) return;
      const auto frames = reader.framesFromHost();
      for (std::size_t i = mark; i < frames.size(); ++i) {
        payloadsAtRelease.push_back(frames[i].substr(4, frames[i].size() - 6));
      }
    });
    QObject::connect(&program->window(), &app::TForm1::closing, &context, [this] { closed = true; });
    // An option changed in this run: the close step must save it.
    program->readingPage().startInTrayOption()->setChecked(true);
  }
  cards::CardDialogs& dialogs() { return program->cardDialogs(); }
};

}  // namespace

// "Закрыть" in the tray menu while the protected-card dialog waits for the
// master card: the dialog closes, "0501" ends the card mode, and only then
// are the settings written and the port released.
TEST_F(CloseDuringOperationTest, TrayCloseDuringTheProtectedCardDialogEndsTheCardModeFirst) {
  terva::testing::DialogScript s;
  s.when([&] { return dialogs().builtForm5() && dialogs().builtForm5()->isVisible(); },
         [&] { program->tray().menu()->findChild<QAction*>("N2")->trigger(); });
  program->protectedCards().createProtectedCards();
  EXPECT_TRUE(s.finished());
  ASSERT_TRUE(waitUntil([&] { return closed; }));

  EXPECT_EQ(dialogs().form5().logic().result(), cards::ModalResult::Cancel);
  EXPECT_EQ(payloadsAtRelease,
            (std::vector<std::string>{commands::createProtectedCards(), commands::cardReadingMode()}));
  EXPECT_FALSE(program->session().connected());
  EXPECT_EQ(harness.setting("totray"), "1");
  EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(cards::texts::kCreateQuestion.data())});
}

// The same for a signal (requestClose) while the configuration write waits
// for the master card with the object code: what the operation would have
// told the operator ("Код объекта не записан ...") is not shown.
TEST_F(CloseDuringOperationTest, SignalDuringTheObjectCodeWaitEndsTheCardModeQuietly) {
  program->configEditor().ComboBox4Change(1);
  harness.openPage(1);
  terva::testing::DialogScript s;
  s.when([&] { return dialogs().builtForm3() && dialogs().builtForm3()->isVisible(); },
         [&] { program->requestClose(); });
  harness.click("Button2");
  EXPECT_TRUE(s.finished());
  ASSERT_TRUE(waitUntil([&] { return closed; }));

  ASSERT_EQ(payloadsAtRelease.size(), 2u);
  EXPECT_EQ(payloadsAtRelease[0].substr(0, 4), "0101");
  EXPECT_EQ(payloadsAtRelease[1], commands::cardReadingMode());
  EXPECT_TRUE(prompts.texts("error").empty());
  EXPECT_EQ(harness.setting("totray"), "1");
  EXPECT_TRUE(program->closing());
}

// A close while a command waits for its reply ("Режим считывания карт")
// comes once the reply is in, not in the middle of the wait.
TEST_F(CloseDuringOperationTest, CloseWhileACommandWaitsComesAfterItsReply) {
  bool busyAtClose = true;
  QObject watch;  // ends before busyAtClose does
  QObject::connect(&program->window(), &app::TForm1::closing, &watch,
                   [&] { busyAtClose = program->session().busy(); });
  reader.command("delay 50");
  terva::testing::DialogScript s;
  s.when([&] { return program->session().busy(); }, [&] { program->requestClose(); });
  harness.click("Button10");
  EXPECT_TRUE(s.finished());
  ASSERT_TRUE(waitUntil([&] { return closed; }));
  EXPECT_FALSE(busyAtClose);
  EXPECT_EQ(payloadsAtRelease, std::vector<std::string>{commands::cardReadingMode()});
  EXPECT_TRUE(prompts.shown.empty());  // "Выполнено" is not shown while the program closes
}

// The end of the desktop session: the settings are written when the session
// manager asks, the program keeps running; when the event loop then ends
// without a close, the close step runs, once.
TEST_F(CloseDuringOperationTest, SessionEndSavesTheSettingsAndTheLoopsEndClosesOnce) {
  program->commitSettings();
  EXPECT_EQ(harness.setting("totray"), "1");
  EXPECT_TRUE(program->session().connected());
  program->readingPage().startInTrayOption()->setChecked(false);
  program->finalClose();
  EXPECT_EQ(harness.setting("totray"), "0");
  EXPECT_FALSE(program->session().connected());
  program->readingPage().startInTrayOption()->setChecked(true);
  program->finalClose();
  EXPECT_EQ(harness.setting("totray"), "0");
}

// The shared signal watch: each signal reaches the event loop, in order,
// outside the signal handler; the default actions come back with the watch.
TEST(SignalWatch, SignalsArriveOnTheEventLoop) {
  std::vector<int> got;
  {
    const app::SignalWatch watch({SIGTERM, SIGINT, SIGHUP}, [&](int sig) { got.push_back(sig); });
    ASSERT_TRUE(watch.watching());
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) ::raise(sig);
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (std::vector<int>{SIGHUP, SIGINT, SIGTERM}));
  }
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// The real program, connected to the simulated reader, ended by SIGTERM (a
// logout, "systemctl --user stop"): it closes as its window would, saving
// the settings, and exits normally.
TEST(ProgramProcess, SigtermClosesLikeTheWindowAndSavesTheSettings) {
  sim::PtyReader reader;
  reader.start();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string settings = dir.filePath("settings.ini").toStdString();
  std::ofstream(settings) << "[kelvor]\ntobuffer=1\n";

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QString(TERVA_BIN_DIR) + "/terva-rfid", {"--settings", QString::fromStdString(settings), "--port",
                                                    QString::fromStdString(reader.slavePath()), "--connect"});
  ASSERT_TRUE(p.waitForStarted(5000));
  ASSERT_TRUE(reader.waitForFrame("2305050124", 10000ms)) << p.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  const app::IniFile saved(settings);
  EXPECT_EQ(saved.read("kelvor", "port", "<absent>"), reader.slavePath());
  EXPECT_EQ(saved.read("kelvor", "tobuffer", "<absent>"), "1");
  EXPECT_EQ(saved.read("kelvor", "viewmode", "<absent>"), "1");
  EXPECT_EQ(saved.read("kelvor", "autoconnect", "<absent>"), "0");
}
