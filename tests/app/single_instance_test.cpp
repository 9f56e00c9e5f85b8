// One running copy per settings file: a second start hands over and exits.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "app/ui/single_instance.h"
#include "support/fakes.h"
#include "support/wait.h"

using terva::app::SingleInstance;
using terva::testing::waitUntil;

// The first claim succeeds and listens. Each later claim on the same name returns false and makes
// the first emit activationRequested once. waitUntil runs the event loop so the first copy can
// accept the connection.
TEST(SingleInstance, SecondClaimAsksTheFirstToComeForward) {
  QTemporaryDir dir;
  const QString name = dir.filePath("instance.sock");
  SingleInstance first(name);
  int asked = 0;
  QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++asked; });
  ASSERT_TRUE(first.claim());

  SingleInstance second(name);
  EXPECT_FALSE(second.claim());
  EXPECT_TRUE(waitUntil([&] { return asked == 1; }));
  SingleInstance third(name);
  EXPECT_FALSE(third.claim());
  EXPECT_TRUE(waitUntil([&] { return asked == 2; }));
}

// A plain file left at the name does not block the claim. The claim replaces it, and the next copy
// then finds a live owner.
TEST(SingleInstance, LeftOverSocketOfACrashedCopyIsTakenOver) {
  QTemporaryDir dir;
  const QString name = dir.filePath("instance.sock");
  {
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  SingleInstance copy(name);
  EXPECT_TRUE(copy.claim());
  SingleInstance later(name);
  EXPECT_FALSE(later.claim());
}

// Raw Unix sockets stand in for callers that stay silent or send an unexpected line. Neither
// raises the signal, and a real second copy is still heard exactly once.
TEST(SingleInstance, OnlyTheActivationRequestBringsTheWindowForward) {
  QTemporaryDir dir;
  const std::string name = dir.filePath("instance.sock").toStdString();
  SingleInstance copy(QString::fromStdString(name));
  int asked = 0;
  QObject::connect(&copy, &SingleInstance::activationRequested, [&] { ++asked; });
  ASSERT_TRUE(copy.claim());

  // A caller that stays silent and one that says something else change nothing,
  // and do not keep a later copy from being heard.
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // No terminator is copied. The zero-initialised address{} supplies it, as long as the path is
  // shorter than sun_path.
  std::memcpy(address.sun_path, name.c_str(), name.size());
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int other = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::write(other, "hello\n", 6), 6);
  ::close(other);
  SingleInstance later(QString::fromStdString(name));
  EXPECT_FALSE(later.claim());
  EXPECT_TRUE(waitUntil([&] { return asked == 1; }));
  ::close(silent);
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, 1);
}

TEST(SingleInstance, NameThatCannotBeUsedStillLetsTheProgramRun) {
  // 200 characters is longer than the sun_path field of a Unix socket address, so no socket can be
  // made. claim still returns true and the program runs as the only copy.
  SingleInstance copy(QString(200, QLatin1Char('x')));
  EXPECT_TRUE(copy.claim());
}

TEST(SingleInstance, SocketIsRemovedWhenTheCopyEnds) {
  QTemporaryDir dir;
  const QString name = dir.filePath("instance.sock");
  {
    SingleInstance copy(name);
    ASSERT_TRUE(copy.claim());
    EXPECT_TRUE(QFile::exists(name));
  }
  // The destructor of the copy removes the socket file.
  EXPECT_FALSE(QFile::exists(name));
}

TEST(SingleInstance, NameDependsOnTheSettingsFile) {
  // The same settings path always gives the same name, and different paths give different names.
  EXPECT_EQ(SingleInstance::socketNameFor("/tmp/a/settings.ini"), SingleInstance::socketNameFor("/tmp/a/settings.ini"));
  EXPECT_NE(SingleInstance::socketNameFor("/tmp/a/settings.ini"), SingleInstance::socketNameFor("/tmp/b/settings.ini"));
}

TEST(SingleInstance, SecondProgramExitsAndTheFirstRunsOn) {
  QTemporaryDir dir;
  const QString settings = dir.filePath("settings.ini");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess first;
  first.setProcessEnvironment(env);
  first.start(TERVA_BIN_DIR "/terva-rfid", {"--settings", settings});
  ASSERT_TRUE(first.waitForStarted(5000));
  // Up once its socket answers.
  const QString name = SingleInstance::socketNameFor(settings.toStdString());
  // A started process is not yet listening, so the test waits up to 10 s for the socket file
  // before starting the second copy.
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(name); }, std::chrono::milliseconds(10000)));

  QProcess second;
  second.setProcessEnvironment(env);
  second.start(TERVA_BIN_DIR "/terva-rfid", {"--settings", settings});
  ASSERT_TRUE(second.waitForFinished(10000));
  // The second copy must exit normally with code 0 while the first keeps running.
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  first.waitForFinished(5000);
}
