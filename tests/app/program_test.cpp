// The program itself, started as operators start it, against the simulated reader.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include "sim/pty_reader.h"
#include "support/fakes.h"

using namespace std::chrono_literals;

// `name` becomes the suffix of the test name through the lambda in the instantiation. `settings`
// is written to the settings file as it is, and `extraArgs` is appended after --port and
// --settings.
struct StartCase {
  const char* name;
  const char* settings;
  QStringList extraArgs;
};

class ProgramStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ProgramStart, ConnectsAtStartAndSendsCardReadingMode) {
  terva::sim::PtyReader reader;
  reader.start();
  QTemporaryDir dir;
  const QString settings = dir.filePath("settings.ini");
  // The temporary ofstream is flushed and closed at the end of this statement, before the program
  // starts and reads the file.
  std::ofstream(settings.toStdString()) << GetParam().settings;

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(env);
  program.start(TERVA_BIN_DIR "/terva-rfid",
                QStringList{"--port", QString::fromStdString(reader.slavePath()), "--settings", settings} +
                    GetParam().extraArgs);
  ASSERT_TRUE(program.waitForStarted(5000));
  // That it is sent once only is checked on the program's own clock (tform1_test).
  EXPECT_TRUE(reader.waitForFrame("2305050124", 5000ms));
  // terminate is followed by a bounded wait, so the process is not left running when `program`
  // goes out of scope.
  program.terminate();
  program.waitForFinished(5000);
}

// Two ways to connect at start: autoconnect=1 in the settings with no extra arguments, or empty
// settings plus --connect.
INSTANTIATE_TEST_SUITE_P(Ways, ProgramStart,
                         ::testing::Values(StartCase{"AutoConnectSetting", "[kelvor]\nautoconnect=1\n", {}},
                                           StartCase{"ConnectOption", "", {"--connect"}}),
                         [](const auto& p) { return p.param.name; });
