#pragma once
// Headless Wayland sessions for tests and benchmarks: sway or weston without a
// screen or input devices, a recording client that shows what it is typed,
// and the unprivileged user they run as when the tests run as root (sway
// refuses to run as root).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace terva::testkit {

using Environment = std::map<std::string, std::string>;

// When this process runs as root: copies `carried` (executables and data
// files it will need, which may lie where that user cannot read) to a folder
// of the unprivileged user "terva-test" (created if missing), updates their
// paths, and switches the whole process to that user. Returns an error text,
// empty on success.
std::string becomeUnprivilegedUser(std::vector<std::string>& carried, std::string* carriedFolder = nullptr);

// The folder this executable lies in.
std::string executableFolder();
// The program's path on PATH (and the sbin folders); empty when missing.
std::string findOnPath(const std::string& name);
// Ends a child: SIGTERM, then SIGKILL when it has not gone after 5 s.
void endProcess(pid_t pid);

// This process's environment with `overrides` set over it.
Environment inheritedEnvironment(const Environment& overrides);

// A child process with its standard output read line by line and its
// standard input held open (closing it asks some programs to end). With a
// `logFile`, its standard output and errors are appended to that file
// instead, and readLine has nothing to read.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const Environment& env, bool quietErrors = true,
               const std::string& logFile = {});
  ~ChildProcess();  // SIGTERM, then SIGKILL after 5 s
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool running();
  // Its exit status once it has ended (-1 when killed by a signal); nothing
  // while it runs.
  std::optional<int> exitStatus();
  // Waits for it to end by itself: its exit status, nothing on timeout.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  // The next line of output; nothing on timeout or at its end.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // Writes a line to its standard input.
  void writeLine(const std::string& line);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  std::string buffer_;
  bool exited_ = false;
  int status_ = -1;
};

// Runs a program to its end (at most `timeout`); its exit status (-1 when it
// could not run or was stopped) and standard output.
struct RunResult {
  int status = -1;
  std::string output;
};
RunResult runProgram(const std::vector<std::string>& args, const Environment& env,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// An Xvfb server that picks a free display number itself (-displayfd).
class VirtualXServer {
 public:
  VirtualXServer(const std::string& binary, const std::vector<std::string>& extraArgs,
                 const std::string& screen = "320x240x24");
  // ":N", empty when the server did not come up.
  const std::string& display() const { return display_; }

 private:
  ChildProcess process_;
  std::string display_;
};

class HeadlessCompositor {
 public:
  enum class Kind { Sway, Weston };
  struct Options {
    std::string keyboardLayouts;  // sway: xkb_layout of every keyboard ("ru,us")
  };

  // Starts it with a runtime folder of its own; check error() after.
  HeadlessCompositor(Kind kind, const Options& options);
  ~HeadlessCompositor();
  HeadlessCompositor(const HeadlessCompositor&) = delete;
  HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

  // Why it did not start; empty when it runs.
  const std::string& error() const { return error_; }
  const std::string& runtimeDir() const { return runtimeDir_; }
  const std::string& display() const { return display_; }
  // What a client of it needs: XDG_RUNTIME_DIR, WAYLAND_DISPLAY, PATH, HOME.
  Environment clientEnvironment() const;
  // Sets that environment in this process (for clients made in it).
  void exportEnvironment() const;
  // sway only: runs a sway command through its IPC socket; true on success.
  bool swaymsg(const std::string& command) const;

 private:
  Kind kind_;
  std::string runtimeDir_;
  std::string display_;
  std::string swaySocket_;
  std::string error_;
  std::unique_ptr<ChildProcess> process_;
};

// What a test executable shares: a compositor started as the unprivileged
// user (see becomeUnprivilegedUser), and where the files carried along are.
struct TestSession {
  TestSession() = default;
  TestSession(TestSession&& other) noexcept;
  TestSession& operator=(TestSession&& other) noexcept;
  ~TestSession();  // the compositor ends, the carried files go

  std::unique_ptr<HeadlessCompositor> compositor;  // null: `error` says why
  std::string error;
  std::vector<std::string> carried;
  std::string carriedFolder;  // removed with the session

 private:
  void end();
};
TestSession startTestSession(HeadlessCompositor::Kind kind, std::vector<std::string> carried);

// The project's recording client (terva-wayland-recorder) in a compositor.
class RecordingClient {
 public:
  RecordingClient(const std::string& recorderPath, const HeadlessCompositor& compositor,
                  const std::string& title = "terva-wayland-recorder");
  bool started() const { return process_.started(); }
  pid_t pid() const { return process_.pid(); }

  // Reads its output until `line` comes; false on timeout.
  bool waitFor(const std::string& line, std::chrono::milliseconds timeout);
  // Reads its output until the text typed holds `bytes` bytes, or the timeout.
  bool waitForText(std::size_t bytes, std::chrono::milliseconds timeout);
  // Reads what has come by now, waiting `quiet` for more.
  void drain(std::chrono::milliseconds quiet);

  const std::string& text() const { return text_; }
  void clearText() { text_.clear(); }
  bool focused() const { return focused_; }
  // CLOCK_MONOTONIC at the arrival of the last key, in nanoseconds.
  std::optional<std::int64_t> lastKeyAt() const { return lastKeyAt_; }

 private:
  void handle(const std::string& line);

  ChildProcess process_;
  std::string text_;
  bool focused_ = false;
  std::optional<std::int64_t> lastKeyAt_;
};

}  // namespace terva::testkit
