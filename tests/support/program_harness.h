#pragma once
// The whole program for window tests: every desktop service scripted, the
// settings file in a temporary folder, and one call to build and show it.
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/program.h"
#include "app/ui/tform1.h"
#include "support/fakes.h"
#include "support/script.h"

namespace terva::sim {
class PtyReader;
}

namespace terva::testing {

// Closes every dialog that is showing (a broken script must not hang the test).
void closeOpenDialogs();

// A script for window tests: when a step never comes due, the open dialogs
// are closed, so that the modal loop the test waits in ends.
class DialogScript : public Script {
 public:
  DialogScript() { onOverdue = closeOpenDialogs; }
};

class ProgramHarness {
 public:
  explicit ProgramHarness(Clock& clock);
  ~ProgramHarness();

  QTemporaryDir dir;
  std::filesystem::path settings;  // settings.ini in `dir`
  FakePrompts prompts;
  FakeFileDialogs files;
  FakeColourDialog colours;
  FakeClipboard clipboard;
  FakeKeyboard keyboard;
  FakeTemplateChooser templates;
  // The outputs the program gets: the fakes above unless a test gives real ones.
  ident::KeystrokeOutput* keyboardOutput = &keyboard;
  ident::ClipboardOutput* clipboardOutput = &clipboard;
  std::vector<std::string> machinePorts;  // what the port list finds
  std::string commandLinePort;
  bool connectAtStart = false;
  bool trayAvailable = false;
  bool trayClickActivates = false;  // a StatusNotifier tray
  bool showWindow = true;  // false: start() leaves the window hidden (never the active one)
  std::function<void()> beforeFirstLayout;
  // The wall clock of the journal: the time of every card until a test moves it.
  ident::WallTime wallTime = ident::WallTime(std::chrono::hours(24 * 19800));
  DeviceWatch* deviceWatch = nullptr;  // the program's, the machine's own (inotify)
  std::unique_ptr<app::Program> program;

  void writeSettings(const std::string& text);
  // The value of a key in section kelvor, "<absent>" without it.
  std::string setting(const char* key) const;
  // Builds the program (replacing one built before) and shows its window.
  app::Program& start();
  // Connects with "Подключится" to the simulated reader given as the
  // command-line port, and waits until its "0501" has been answered.
  void connect(sim::PtyReader& reader);
  // Closes the window (the close step runs) and frees the program.
  void stop();

  template <class T>
  T* find(const char* name) const {
    T* w = program->window().template findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void click(const char* button) const;
  // The pages "Конфигурация" and "Защищенные карты" are built when first shown.
  void openPage(int index) const;

 private:
  Clock& clock_;
};

// A test fixture around the harness: the program on a clock of the test's
// choice (QtClock, or ManualClock where time must pass without waiting).
template <class ClockT>
class ProgramTest : public ::testing::Test {
 protected:
  ClockT clock;
  ProgramHarness harness{clock};
  FakePrompts& prompts = harness.prompts;
  FakeFileDialogs& files = harness.files;
  std::filesystem::path& settings = harness.settings;
  std::unique_ptr<app::Program>& program = harness.program;
};

}  // namespace terva::testing
