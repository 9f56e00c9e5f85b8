// Saving onto a real file system that is full, or read-only: every save of
// the program reports the system's reason in Russian, none says "Выполнено",
// and the file saved over keeps its old bytes. Each case mounts a small tmpfs
// of its own (the process runs in a mount namespace of its own, see
// support/mountns_test_main.cpp).
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell_settings.h"
#include "app/ui/terminal_panel.h"
#include "cli/cli.h"
#include "config/card_wait.h"
#include "config/config_editor.h"
#include "config/config_record.h"
#include "config/config_workflows.h"
#include "config/zones.h"
#include "protocol/qt_clock.h"
#include "protocol/results.h"
#include "protocol/session.h"
#include "sim/pty_reader.h"
#include "support/fakes.h"

using namespace terva;
using terva::testing::FakeFileDialogs;
using terva::testing::FakePrompts;

namespace {

// A tmpfs of 256 KiB mounted on a temporary folder for the test's life.
class SmallFileSystem {
 public:
  // The mount needs mount privileges. On failure the errno text is kept for the assertion message.
  // If the temporary folder itself is invalid, nothing is mounted.
  SmallFileSystem() {
    mounted_ = dir_.isValid() && ::mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  // This runs before the QTemporaryDir member is destroyed, so the tmpfs is detached before the
  // folder is removed. MNT_DETACH lets the unmount go ahead even if something still has the mount
  // open.
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  std::string path() const { return dir_.path().toStdString(); }
  std::string file(const char* name) const { return path() + "/" + name; }

  // Writes until no byte more fits.
  bool fill() {
    // The filler file stays on the file system, so it takes all free space for the rest of the
    // test.
    const int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string chunk(4096, 'f');
    int err = 0;
    for (;;) {
      // Writes 4096-byte chunks until one fails. A short write that still stores bytes does not
      // stop the loop.
      if (::write(fd, chunk.data(), chunk.size()) < 0) {
        err = errno;
        break;
      }
    }
    // The last partial page too.
    while (::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
    // Succeeds only when the write stopped because the device was full. Any other error counts as
    // failure.
    return err == ENOSPC;
  }
  // The remount keeps the same size option and the filler, so the read-only case is also full.
  bool makeReadOnly() { return ::mount(nullptr, path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k") == 0; }
  // Hidden names are included and the list is sorted, so a leftover temporary file shows up in the
  // comparison at the end of the test.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const QString& name : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name))
      out.push_back(name.toStdString());
    return out;
  }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  std::string error_;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Answers every wait for the object code card with Closed.
class NoCard : public config::ObjectCodeCardWait {
 public:
  config::CardWaitResult waitForObjectCodeCard() override { return config::CardWaitResult::Closed; }
};

// What a save told the operator.
struct Told {
  std::vector<std::string> errors;  // error boxes, or standard error of terva-cli
  std::vector<std::string> messages;  // plain messages, or standard output of terva-cli
  bool failed = false;  // the save says it did not succeed (outcome, status)
};

// The name also serves as the file name each saver writes to on the small file system.
struct Saver {
  const char* name;
  std::function<Told(const std::string& path)> save;
};

}  // namespace

TEST(FullDisk, EverySaveReportsTheReasonAndKeepsTheOldFile) {
  QtClock clock;
  sim::PtyReader reader;
  reader.start();
  // Gives the simulated reader a configuration to answer with, so the CLI save has data before it
  // writes.
  reader.setConfigHex(config::BuildConfigRecord(config::ReaderConfig{}));
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());

  const std::vector<Saver> savers = {
      {"configuration file",
       [](const std::string& path) {
         config::ConfigEditor editor;
         FakePrompts prompts;
         FakeFileDialogs files;
         terva::testing::ScriptedReader link;
         NoCard card;
         // The fake save dialog answers with the target path.
         files.saveAnswers.push_back(path);
         config::ConfigWorkflows flows(link, editor, prompts, files, card);
         const config::Outcome o = flows.writeToFile();
         return Told{prompts.texts("error"), prompts.texts("message"), o.ended == config::Ended::FileFailed};
       }},
      {"names file",
       [&elsewhere](const std::string& path) {
         // The model's settings folder lies elsewhere, so this saves into another folder, and save
         // itself does not ask.
         config::ZoneNamesModel names(elsewhere.path());
         const auto error = names.save(QString::fromStdString(path));
         return Told{error ? std::vector<std::string>{*error} : std::vector<std::string>{}, {}, error.has_value()};
       }},
      {"terminal log",
       [&clock](const std::string& path) {
         ReaderSession session(clock);
         FakePrompts prompts;
         FakeFileDialogs files;
         files.saveAnswers.push_back(path);
         app::TerminalPanel terminal(session, prompts, &files);
         terminal.present();
         emit session.bytesReceived("230800010D010024");  // a line in the log
         terminal.saveLog();
         // Here failure means that an error box was shown.
         return Told{prompts.texts("error"), prompts.texts("message"), !prompts.texts("error").empty()};
       }},
      {"settings file",
       [](const std::string& path) {
         app::ShellSettings s;
         s.tobuffer = true;
         // Settings writing reports only success or failure, with no text, so the reason check is
         // skipped for it.
         return Told{{}, {}, !app::writeShellSettings(path, s)};
       }},
      {"terva-cli config save",
       [&reader, &elsewhere](const std::string& path) {
         cli::Environment env;
         // The CLI's own settings file is kept off the small file system, so only the
         // configuration file meets the full disk.
         env.settingsFile = (elsewhere.path() + "/settings.ini").toStdString();
         env.listPorts = [] { return std::vector<PortEntry>{}; };
         std::ostringstream out, err;
         const int status = cli::run({"config", "save", path, "--port", reader.slavePath()}, out, err, env);
         return Told{{err.str()}, {out.str()}, status == cli::kExitFile};
       }},
  };

  const struct {
    const char* name;
    bool readOnly;
    const char* reason;
  } conditions[] = {
      {"full", false, "Нет свободного места на устройстве"},
      {"read-only", true, "Файловая система доступна только для чтения"},
  };
  // Each condition gets a fresh tmpfs.
  for (const auto& condition : conditions) {
    SCOPED_TRACE(condition.name);
    SmallFileSystem fs;
    ASSERT_TRUE(fs.mounted()) << fs.error();
    const std::string old = "the old file's bytes\r\n";
    // The old files are written before filling, so they exist and hold their bytes when space runs
    // out.
    for (const Saver& s : savers) std::ofstream(fs.file(s.name), std::ios::binary) << old;
    ASSERT_TRUE(fs.fill());
    if (condition.readOnly) {
      ASSERT_TRUE(fs.makeReadOnly());
    }
    // The file list is taken after filling and any remount, so the filler is part of what must
    // stay unchanged.
    const auto before = fs.files();

    for (const Saver& s : savers) {
      SCOPED_TRACE(s.name);
      const Told told = s.save(fs.file(s.name));
      EXPECT_TRUE(told.failed);
      bool reasonShown = false;
      for (const auto& e : told.errors) reasonShown = reasonShown || e.find(condition.reason) != std::string::npos;
      // The settings saver produces no text, so only its failure flag is checked.
      if (std::string(s.name) != "settings file") {
        EXPECT_TRUE(reasonShown) << ::testing::PrintToString(told.errors);
      }
      // No plain message may contain the success text.
      for (const auto& m : told.messages) EXPECT_EQ(m.find(kDoneText), std::string::npos) << m;
      EXPECT_EQ(readAll(fs.file(s.name)), old);
    }
    EXPECT_EQ(fs.files(), before);  // no temporary file left behind
  }
}
