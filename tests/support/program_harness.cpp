/*
 * Builds the application under test with every desktop service replaced by the harness's fakes,
 * and drives it through its named widgets. start() copies the harness's public fields into a
 * ProgramServices bundle. The port list, tray flags and wall clock are lambdas that read those
 * fields on each call, so a test can change them after start(). connect() presses the connect
 * button and waits on both the simulated reader and the session. stop(), which the destructor also
 * runs, closes the window before the program is freed.
 */
#include "support/program_harness.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>

#include <fstream>

#include "app/inifile.h"
#include "app/ui/tform1.h"
#include "protocol/session.h"
#include "sim/pty_reader.h"
#include "support/wait.h"

namespace terva::testing {

// Calling reject() ends a dialog's exec() loop with a Rejected result, so a test blocked inside a
// modal dialog regains control. Hidden dialogs are skipped.
void closeOpenDialogs() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
  }
}

// settings is built from dir in the initializer list. This works only because dir is declared
// before settings in the class.
ProgramHarness::ProgramHarness(Clock& clock)
    : settings(std::filesystem::path(dir.path().toStdString()) / "settings.ini"), clock_(clock) {}

ProgramHarness::~ProgramHarness() { stop(); }

void ProgramHarness::writeSettings(const std::string& text) { std::ofstream(settings, std::ios::binary) << text; }

std::string ProgramHarness::setting(const char* key) const {
  return app::IniFile(settings).read("kelvor", key, "<absent>");
}

app::Program& ProgramHarness::start() {
  app::ProgramServices s;
  s.clock = &clock_;
  s.prompts = &prompts;
  s.files = &files;
  s.colours = &colours;
  s.clipboard = clipboardOutput;
  s.keyboard = keyboardOutput;
  s.templateEditor = &templates;
  s.settingsFile = settings;
  // Each machine port is listed with an empty description.
  s.listPorts = [this] {
    std::vector<PortEntry> out;
    for (const auto& p : machinePorts) out.push_back({p, {}});
    return out;
  };
  s.commandLinePort = commandLinePort;
  s.connectAtStart = connectAtStart;
  s.trayAvailable = [this] { return trayAvailable; };
  s.trayClickActivates = [this] { return trayClickActivates; };
  s.beforeFirstLayout = beforeFirstLayout;
  // The program owns the watch it gets back; the harness keeps only a plain pointer so tests can
  // reach it.
  s.deviceWatch = [this](Clock& c) {
    auto w = makeDeviceWatch(c);
    deviceWatch = w.get();
    return w;
  };
  s.wallClock = [this] { return wallTime; };
  // The old program is destroyed before the new one is built, so two windows never share the
  // settings file at once.
  program.reset();
  program = std::make_unique<app::Program>(std::move(s));
  if (showWindow) program->window().show();
  return *program;
}

void ProgramHarness::connect(sim::PtyReader& reader) {
  // Counting frames from here means a reading-mode frame left by an earlier connection cannot
  // satisfy the wait.
  const std::size_t before = reader.framesFromHost().size();
  click("Button6");
  ASSERT_TRUE(waitUntil([&] {
    const auto frames = reader.framesFromHost();
    return frames.size() > before && frames.back() == "2305050124";
  }));
  // Seeing the frame is not enough: the session must also have taken the reply and gone idle.
  ASSERT_TRUE(waitUntil([&] { return program->session().connected() && !program->session().busy(); }));
}

void ProgramHarness::stop() {
  if (!program) return;
  program->window().close();
  program.reset();
}

void ProgramHarness::click(const char* button) const {
  // find() already records a failure when the button is missing, so here a missing button just
  // does nothing.
  if (auto* b = find<QPushButton>(button)) b->click();
}

void ProgramHarness::openPage(int index) const {
  if (auto* tabs = find<QTabWidget>("PageControl1")) tabs->setCurrentIndex(index);
}

}  // namespace terva::testing
