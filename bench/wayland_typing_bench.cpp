// Typing under sway: from the card message written to the reader's port until
// the recording client has the last key, for identifiers of each view, through
// the whole program (serial code, rendering, delivery, the virtual keyboard).
// The target is the typing pace itself: 10 ms per key plus 20 ms. Prints a
// table and then one "name = value" line per figure.
#include <QApplication>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/program.h"
#include "app/ui/services.h"
#include "headless_session.h"
#include "ident/outputs.h"
#include "ident/render.h"
#include "ident/ui/reading_page.h"
#include "protocol/qt_clock.h"
#include "protocol/utf8.h"
#include "sim/pty_reader.h"
#include "support/watched_keyboard.h"

namespace {

// Errors and messages go to stderr so that a failing run leaves a trace; every question, ask and
// warning question is answered yes and inputBox does nothing, so no call ever waits for an
// operator.
class NullPrompts : public terva::Prompts {
 public:
  void error(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
  void message(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
  bool question(const std::string&) override { return true; }
  bool ask(const std::string&, const std::string&) override { return true; }
  bool warningQuestion(const std::string&, const std::string&) override { return true; }
  void inputBox(const std::string&, const std::string&, const std::string&) override {}
};

// The latency below is the recording client's last-key time minus this value, divided by 1e6 to
// give milliseconds.
std::int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sorts a copy and takes the nearest rank, rounding half up: with 30 values, p = 0.5 gives index
// 0.5 * 29 + 0.5 = 15 and p = 1.0 gives index 29, the largest.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  // The call below takes this list by reference and returns an error text, empty when it succeeds;
  // the recording client is later started from whatever path the list then holds first.
  std::vector<std::string> carried = {terva::testkit::executableFolder() + "/terva-wayland-recorder"};
  if (const std::string error = terva::testkit::becomeUnprivilegedUser(carried); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  terva::testkit::HeadlessCompositor sway(terva::testkit::HeadlessCompositor::Kind::Sway, {});
  if (!sway.error().empty()) {
    std::fprintf(stderr, "%s\n", sway.error().c_str());
    return 1;
  }
  // Exported before the application and the desktop services exist; the program's own window is
  // still drawn on the offscreen platform.
  sway.exportEnvironment();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  QTemporaryDir dir;
  terva::sim::PtyReader reader;
  reader.start();
  terva::app::DesktopServices desktop(dir.filePath("settings.ini").toStdString());
  terva::ident::SystemOutputs& outputs = desktop.outputs;
  // Without a keystroke output nothing could be measured, so the run stops and prints the reason.
  if (!outputs.keyboard->available()) {
    std::fprintf(stderr, "no keystroke output: %s\n", outputs.keyboard->unavailableReason().c_str());
    return 1;
  }
  NullPrompts prompts;
  terva::QtClock clock;
  terva::app::ProgramServices s = desktop.forProgram(clock);
  // Each card's typing is over before the next card comes.
  terva::testing::WatchedKeyboard keyboard(*outputs.keyboard);
  // The program types through the watched wrapper, so that keyboard.idle() below tells when every
  // key of a card has been sent.
  s.keyboard = &keyboard;
  s.prompts = &prompts;
  s.listPorts = [] { return std::vector<terva::PortEntry>{}; };
  // No ports are listed; the port comes only from the command-line setting, the simulated reader's
  // slave path.
  s.commandLinePort = reader.slavePath();
  s.trayAvailable = [] { return false; };
  terva::app::Program program(std::move(s));
  program.connection().FillDeviceList();
  program.connection().Connect();
  if (!program.session().connected()) {
    std::fprintf(stderr, "could not connect to the simulated reader\n");
    return 1;
  }
  program.readingPage().setDelivery({false, true, true});

  // Started inside the compositor from the carried path; it must report "ready" within 5 s.
  terva::testkit::RecordingClient recorder(carried.front(), sway);
  if (!recorder.waitFor("ready", 5s)) {
    std::fprintf(stderr, "the recording client did not start\n");
    return 1;
  }

  struct View {
    const char* name;
    terva::ident::ViewMode mode;
    std::string tmpl;
  };
  const View views[] = {
      {"dec", terva::ident::kViewDec, ""},
      {"hex", terva::ident::kViewHex, ""},
      {"template", terva::ident::kViewCst, "Карта № dec3(b3)-dec5(b2b1) UID = b4b3b2b1"},
  };
  const int kCards = 30;
  std::printf("%-10s %6s %14s %14s %14s\n", "view", "keys", "median ms", "max ms", "target ms");
  std::vector<std::string> figures;
  bool allWithin = true;
  for (const View& view : views) {
    program.readingPage().restoreViewMode(view.mode, view.tmpl);
    std::vector<double> latencies;
    std::size_t keys = 0;
    // Three warm-up cards, i = -3 to -1, run the whole path but add no latency.
    for (int i = -3; i < kCards; ++i) {
      char id[16];
      // Each card differs: i = -3 gives 1A2B3C and i = 0 gives 1A2B3F.
      std::snprintf(id, sizeof id, "%06X", 0x1A2B3C + i + 3);
      const std::string rendered = terva::ident::renderIdentifier(view.mode, id, view.tmpl);
      // Keys count code points, so the Cyrillic letters of the template view give fewer keys than
      // bytes, while the recorder's text is compared by bytes; Enter arrives as "\r".
      keys = terva::decodeUtf8(rendered).value_or(std::u32string()).size() + 1;  // and Enter
      const std::size_t expectedBytes = rendered.size() + 1;
      // Leftover text and pending events are cleared before t0, so they neither start the clock
      // early nor count as this card's keys.
      recorder.clearText();
      QCoreApplication::processEvents();
      const std::int64_t t0 = nowNs();
      reader.command(std::string("card uid ") + id);
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      // Qt events and the recorder are served in turn, each for at most about 1 ms, until all
      // expected bytes are in or 5 s pass.
      while (recorder.text().size() < expectedBytes && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        recorder.drain(1ms);
      }
      if (recorder.text() != rendered + "\r") {
        std::fprintf(stderr, "%s: typed \"%s\" for \"%s\"\n", view.name, recorder.text().c_str(), rendered.c_str());
        return 1;
      }
      if (i >= 0) latencies.push_back(static_cast<double>(*recorder.lastKeyAt() - t0) / 1e6);
      // Reuses the same deadline; the next card starts only once typing has ended, so keys of two
      // cards never mix.
      while (!keyboard.idle() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        recorder.drain(1ms);
      }
      if (!keyboard.idle()) {
        std::fprintf(stderr, "%s: typing did not end\n", view.name);
        return 1;
      }
    }
    const double pace = static_cast<double>(terva::ident::kTypingPace.count());
    // With a pace count of 10 and 7 keys, the target is 10 * 7 + 20 = 90.
    const double target = pace * static_cast<double>(keys) + 20.0;
    const double median = percentile(latencies, 0.5), worst = percentile(latencies, 1.0);
    // Only the median is held to the target; the maximum is reported but never fails it.
    allWithin = allWithin && median <= target;
    std::printf("%-10s %6zu %14.1f %14.1f %14.1f\n", view.name, keys, median, worst, target);
    // Figures are kept until every view is done, so the whole table prints before any "name =
    // value" line.
    figures.push_back(std::string("wayland_typing_") + view.name + "_keys = " + std::to_string(keys));
    char line[128];
    std::snprintf(line, sizeof line, "wayland_typing_%s_median_ms = %.1f", view.name, median);
    figures.emplace_back(line);
    std::snprintf(line, sizeof line, "wayland_typing_%s_max_ms = %.1f", view.name, worst);
    figures.emplace_back(line);
    std::snprintf(line, sizeof line, "wayland_typing_%s_target_ms = %.1f", view.name, target);
    figures.emplace_back(line);
  }
  std::printf("(from the card message written to the reader's port to the last key at the recording client)\n\n");
  for (const std::string& f : figures) std::printf("%s\n", f.c_str());
  // 1 only when the median of every view stayed within its target.
  std::printf("wayland_typing_within_target = %d\n", allWithin ? 1 : 0);
  return 0;
}
