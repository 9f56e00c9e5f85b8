/*
 * Test helpers that start programs as child processes and bring up a headless sway or weston
 * Wayland compositor. ChildProcess forks and execs with pipes on the child's standard input and
 * output, readLine() buffers that output, and endProcess() ends a process with SIGTERM, then
 * SIGKILL after 5 s. HeadlessCompositor makes a private runtime folder, starts the compositor
 * through ChildProcess and waits until its Wayland socket answers a round trip;
 * clientEnvironment() gives clients what they need to reach it. startTestSession() first drops
 * root to an unprivileged test user, copying the carried files to a folder that user owns, then
 * starts the compositor and exports its environment into this process.
 */
#include "headless_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wayland-client.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

// POSIX leaves the declaration of environ to the program; inheritedEnvironment() walks it.
extern char** environ;

namespace terva::testkit {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Created as a system user with no home and no login shell when missing; see
// becomeUnprivilegedUser().
constexpr const char* kTestUser = "terva-test";

// The pointers point into `strings`, which must outlive the result and must not be resized; the
// trailing null ends the array as execve expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Each key/value pair becomes "KEY=value" for execve's envp.
std::vector<std::string> environmentStrings(const Environment& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// The compositor answers a client: its main loop runs. Until then it may
// drop a SIGTERM (a request to end that comes before its loop starts is
// forgotten), and ending it would take endProcess's 5 s.
bool answers(const std::string& socketPath) {
  sockaddr_un address{};
  // sun_path must hold the path plus a terminating zero, which the zero-initialised address
  // supplies, so a path filling the whole field is refused.
  if (socketPath.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, socketPath.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return false;
  }
  wl_display* display = wl_display_connect_to_fd(fd);  // takes the descriptor, closes it on failure
  if (display == nullptr) return false;
  // A round trip completes only once the compositor's loop handles the request, so success proves
  // the loop runs.
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_display_disconnect(display);
  return answered;
}

}  // namespace

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, /usr/bin and /bin are searched.
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The sbin folders are added when /usr/sbin is absent, so tools such as useradd are found from a
  // PATH without them.
  if (dirs.find("/usr/sbin") == std::string::npos) dirs += ":/usr/sbin:/sbin";
  std::size_t start = 0;
  // The loop runs while start <= size so an entry after the last colon is still tried; start then
  // becomes size+1 and the loop ends.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // end > start skips empty entries such as "::" instead of treating them as the current folder.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

namespace {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    // done() is checked at least once even with a zero timeout, then every 10 ms until the
    // deadline passes.
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The Wayland socket a compositor made in its runtime folder ("wayland-1").
std::string socketIn(const std::string& dir, const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // Names containing ".lock" are skipped so a lock file is not taken for the socket; the first
    // match in directory order wins, and an unreadable folder gives an empty name.
    if (name.rfind(prefix, 0) == 0 && name.find(".lock") == std::string::npos && entry.is_socket(ec)) return name;
  }
  return {};
}

}  // namespace

std::string executableFolder() {
  char path[PATH_MAX];
  // One byte is kept back for the terminating zero readlink does not write; on failure "." is
  // returned.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  return std::filesystem::path(path).parent_path().string();
}

std::string becomeUnprivilegedUser(std::vector<std::string>& carried, std::string* carriedFolder) {
  // Without root nothing changes, and the empty string means success.
  if (geteuid() != 0) return {};
  passwd* user = getpwnam(kTestUser);
  if (user == nullptr) {
    const std::string useradd = findOnPath("useradd");
    if (useradd.empty()) return "useradd is not installed (package passwd)";
    // Tests running side by side may create it at the same moment, and
    // useradd refuses while another holds the user files: only the user's
    // absence after a few tries counts.
    for (int attempt = 0; attempt < 20 && user == nullptr; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(100ms);
      // The result of runProgram is not checked; only getpwnam afterwards decides. A fixed PATH is
      // passed so the child does not depend on the caller's.
      runProgram({useradd, "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                  "/usr/sbin/nologin", kTestUser},
                 {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}});
      user = getpwnam(kTestUser);
    }
    if (user == nullptr) return std::string("could not create the user ") + kTestUser;
  }
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;

  char folderTemplate[] = "/tmp/terva-carried.XXXXXX";
  // mkdtemp makes the folder with mode 0700, and the chown below hands it to the test user.
  if (mkdtemp(folderTemplate) == nullptr) return "mkdtemp failed";
  const std::filesystem::path folder(folderTemplate);
  // Each carried path is rewritten in place to its copy, so the caller's vector then names files
  // the test user owns; two files with the same name overwrite each other.
  for (std::string& path : carried) {
    const std::filesystem::path target = folder / std::filesystem::path(path).filename();
    std::error_code ec;
    std::filesystem::copy_file(path, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return "cannot copy " + path + ": " + ec.message();
    if (chown(target.c_str(), uid, gid) != 0) return "chown failed";
    path = target.string();
  }
  if (chown(folder.c_str(), uid, gid) != 0) return "chown failed";
  if (carriedFolder != nullptr) *carriedFolder = folder.string();

  // Groups go first and setuid last, because after setuid the process can no longer change its
  // groups or gid.
  if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
    return std::string("cannot become ") + kTestUser + ": " + std::strerror(errno);
  }
  setenv("HOME", folder.c_str(), 1);
  setenv("USER", kTestUser, 1);
  // The build folder may be closed to that user.
  if (chdir(folder.c_str()) != 0) return "chdir failed";
  return {};
}

Environment inheritedEnvironment(const Environment& overrides) {
  Environment env;
  // Entries without '=' are skipped; overrides replace inherited values with the same key.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : overrides) env[k] = v;
  return env;
}

ChildProcess::ChildProcess(const std::vector<std::string>& args, const Environment& env, bool quietErrors,
                           const std::string& logFile) {
  int out[2], in[2];
  // Returns before forking when a pipe cannot be made, leaving no descriptors open.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  std::vector<std::string> argStrings(args);
  std::vector<std::string> envStrings = environmentStrings(env);
  // argv and envp are built before fork, so the child only calls dup2, open, setpgid and execve.
  auto argv = pointers(argStrings);
  auto envp = pointers(envStrings);
  pid_ = fork();
  if (pid_ == 0) {
    // The pipes are O_CLOEXEC, so only the dup2 copies on descriptors 0 to 2 survive exec.
    dup2(in[0], STDIN_FILENO);
    // With a log file both stdout and stderr go to it, and readLine() then sees only end of file.
    const int log = logFile.empty() ? -1 : open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    } else {
      dup2(out[1], STDOUT_FILENO);
    }
    // quietErrors matters only without a log; otherwise stderr would go to the log anyway.
    if (quietErrors && log < 0) {
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDERR_FILENO);
    }
    setpgid(0, 0);
    // execve does not search PATH, so args[0] must be a full path such as findOnPath gives; exit
    // code 127 if it fails.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  out_ = out[0];
  in_ = in[1];
  // After a failed fork the parent closes both pipe ends it kept and marks them -1.
  if (pid_ < 0) {
    close(out_);
    close(in_);
    out_ = in_ = -1;
  }
}

void endProcess(pid_t pid) {
  if (pid <= 0) return;
  // Sends SIGTERM, polls every 5 ms for up to 5 s, then sends SIGKILL and waits blocking so the
  // child is reaped either way.
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + 5s;
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
}

ChildProcess::~ChildProcess() {
  // stdin is closed first, so a child reading it sees end of file before the SIGTERM.
  if (in_ >= 0) close(in_);
  if (!exited_) endProcess(pid_);
  if (out_ >= 0) close(out_);
}

bool ChildProcess::running() {
  if (pid_ <= 0 || exited_) return false;
  int status = 0;
  // Reaps the child once and caches its exit code, a death by signal becoming -1; later calls go
  // by exited_ without calling waitpid again.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return !exited_;
}

std::optional<int> ChildProcess::exitStatus() {
  // nullopt both for a child never started and for one still running.
  if (pid_ <= 0 || running()) return std::nullopt;
  return status_;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (running()) {
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
  return exitStatus();
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Complete lines already in buffer_ are returned without polling.
    const std::size_t newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    if (out_ < 0) {
      // A last line without its newline.
      if (buffer_.empty()) return std::nullopt;
      std::string line;
      line.swap(buffer_);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    // On timeout or poll error buffer_ is kept, so a later call resumes where this one stopped.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    // End of file or a read error closes the pipe; the loop then hands out the remaining lines and
    // a final unterminated one.
    if (n <= 0) {
      close(out_);
      out_ = -1;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void ChildProcess::writeLine(const std::string& line) {
  const std::string data = line + "\n";
  // A partial or failed write is ignored.
  if (in_ >= 0) [[maybe_unused]] const ssize_t n = write(in_, data.data(), data.size());
}

RunResult runProgram(const std::vector<std::string>& args, const Environment& env,
                     std::chrono::milliseconds timeout) {
  RunResult result;
  ChildProcess child(args, env);
  if (!child.started()) return result;
  const auto deadline = Clock::now() + timeout;
  // Output is read in slices of at most 50 ms so an exit is noticed between lines; after exit,
  // lines are read until 100 ms pass without one, and on the overall timeout status is left as
  // RunResult initialises it.
  while (Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const auto line = child.readLine(std::min(left, std::chrono::milliseconds(50)));
    if (line) {
      result.output += *line + "\n";
      continue;
    }
    if (const auto status = child.exitStatus()) {
      while (const auto rest = child.readLine(100ms)) result.output += *rest + "\n";
      result.status = *status;
      return result;
    }
  }
  return result;
}

// Xvfb writes the display number it took to standard output.
VirtualXServer::VirtualXServer(const std::string& binary, const std::vector<std::string>& extraArgs,
                               const std::string& screen)
    : process_(
          [&] {
            // -displayfd 1 makes Xvfb write the display number to standard output, which reaches
            // readLine() here through the pipe.
            std::vector<std::string> args = {binary,     "-displayfd", "1",      "-noreset", "-nolisten",
                                             "tcp",      "-screen",    "0",      screen};
            args.insert(args.end(), extraArgs.begin(), extraArgs.end());
            return args;
          }(),
          inheritedEnvironment({})) {
  if (!process_.started()) return;
  const auto number = process_.readLine(10s);
  // display_ stays empty if no number arrived within 10 s.
  if (number && !number->empty()) display_ = ":" + *number;
}

HeadlessCompositor::HeadlessCompositor(Kind kind, const Options& options) : kind_(kind) {
  char dirTemplate[] = "/tmp/terva-wayland.XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    error_ = "mkdtemp failed";
    return;
  }
  runtimeDir_ = dirTemplate;
  // Owner-only permissions on the runtime folder that will hold the compositor's sockets.
  chmod(runtimeDir_.c_str(), 0700);

  const std::string binary = findOnPath(kind == Kind::Sway ? "sway" : "weston");
  if (binary.empty()) {
    error_ = kind == Kind::Sway ? "sway is not installed (package sway)" : "weston is not installed (package weston)";
    return;
  }
  // HOME and XDG_RUNTIME_DIR both point at the private folder, so the compositor's sockets appear
  // there for socketIn() to find.
  Environment env = {{"PATH", "/usr/bin:/bin"}, {"HOME", runtimeDir_}, {"XDG_RUNTIME_DIR", runtimeDir_}};
  std::vector<std::string> args = {binary};
  if (kind == Kind::Sway) {
    const std::string config = runtimeDir_ + "/sway.config";
    std::ofstream out(config);
    out << "xwayland disable\n"
           "output HEADLESS-1 resolution 800x600\n"
           "default_border none\n"
           "focus_follows_mouse no\n";
    if (!options.keyboardLayouts.empty()) out << "input type:keyboard xkb_layout " << options.keyboardLayouts << "\n";
    out.close();
    // These wlroots variables select the headless backend and the pixman software renderer and let
    // it start without input devices.
    env["WLR_BACKENDS"] = "headless";
    env["WLR_RENDERER"] = "pixman";
    env["WLR_LIBINPUT_NO_DEVICES"] = "1";
    args.insert(args.end(), {"-c", config});
  } else {
    // weston's socket name begins with "wayland-", so socketIn() finds it like sway's.
    args.insert(args.end(), {"--backend=headless-backend.so", "--socket=wayland-weston", "--idle-time=0"});
  }
  process_ = std::make_unique<ChildProcess>(args, env);
  if (!process_->started()) {
    error_ = "could not start " + binary;
    return;
  }
  const bool up = waitUntil(
      [&] {
        display_ = socketIn(runtimeDir_, "wayland-");
        if (kind == Kind::Sway) swaySocket_ = socketIn(runtimeDir_, "sway-ipc.");
        // Stops early when the process has exited, so a failing compositor does not cost the full
        // 10 s; the check below then reports it.
        return (!display_.empty() && (kind == Kind::Weston || !swaySocket_.empty())) || !process_->running();
      },
      10s);
  // The socket file can exist before the main loop runs, so answers() must succeed too before the
  // compositor counts as up.
  if (!up || display_.empty() || !answers(runtimeDir_ + "/" + display_)) {
    error_ = binary + " did not come up";
    return;
  }
  // swaySocket_ holds a bare name while polling and becomes a full path only here.
  if (!swaySocket_.empty()) swaySocket_ = runtimeDir_ + "/" + swaySocket_;
}

HeadlessCompositor::~HeadlessCompositor() {
  // The process is ended before the folder holding its sockets is removed.
  process_.reset();
  std::error_code ec;
  if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, ec);
}

Environment HeadlessCompositor::clientEnvironment() const {
  Environment env = {{"PATH", "/usr/bin:/bin"},
                     {"HOME", runtimeDir_},
                     {"XDG_RUNTIME_DIR", runtimeDir_},
                     {"WAYLAND_DISPLAY", display_}};
  if (!swaySocket_.empty()) env["SWAYSOCK"] = swaySocket_;
  return env;
}

void HeadlessCompositor::exportEnvironment() const {
  for (const auto& [k, v] : clientEnvironment()) {
    // PATH and HOME of this process are kept; DISPLAY is removed so clients started from here do
    // not reach an X server.
    if (k != "PATH" && k != "HOME") setenv(k.c_str(), v.c_str(), 1);
  }
  unsetenv("DISPLAY");
}

bool HeadlessCompositor::swaymsg(const std::string& command) const {
  if (kind_ != Kind::Sway) return false;
  const std::string binary = findOnPath("swaymsg");
  // False when the compositor is not sway, swaymsg is missing, or the command exits non-zero or
  // times out.
  return !binary.empty() && runProgram({binary, "-s", swaySocket_, command}, clientEnvironment()).status == 0;
}

TestSession::TestSession(TestSession&& other) noexcept { *this = std::move(other); }

// end() first releases this session's compositor and carried folder; the source's carriedFolder is
// emptied so its destructor does not remove the folder now owned here.
TestSession& TestSession::operator=(TestSession&& other) noexcept {
  if (this == &other) return *this;
  end();
  compositor = std::move(other.compositor);
  error = std::move(other.error);
  carried = std::move(other.carried);
  carriedFolder = std::exchange(other.carriedFolder, std::string());
  return *this;
}

TestSession::~TestSession() { end(); }

void TestSession::end() {
  compositor.reset();
  if (!carriedFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(carriedFolder, ec);
    carriedFolder.clear();
  }
}

TestSession startTestSession(HeadlessCompositor::Kind kind, std::vector<std::string> carried) {
  TestSession session;
  // The test user is taken on before the compositor starts, so the compositor runs as that user;
  // on error the session holds the message and no compositor.
  session.error = becomeUnprivilegedUser(carried, &session.carriedFolder);
  session.carried = std::move(carried);
  if (!session.error.empty()) return session;
  session.compositor = std::make_unique<HeadlessCompositor>(kind, HeadlessCompositor::Options{});
  session.error = session.compositor->error();
  if (!session.error.empty()) {
    session.compositor.reset();
    return session;
  }
  // Writes into this process's environment, so clients started from here afterwards find the
  // compositor.
  session.compositor->exportEnvironment();
  return session;
}

RecordingClient::RecordingClient(const std::string& recorderPath, const HeadlessCompositor& compositor,
                                 const std::string& title)
    : process_({recorderPath, title}, compositor.clientEnvironment(), false) {}

// Reads "focus", "unfocus" and "key <time> <hex>" lines: the time goes to lastKeyAt_ and each pair
// of hex digits is appended to text_ as one byte, a lone last digit being ignored.
void RecordingClient::handle(const std::string& line) {
  if (line == "focus") {
    focused_ = true;
  } else if (line == "unfocus") {
    focused_ = false;
  } else if (line.rfind("key ", 0) == 0) {
    const std::size_t space = line.find(' ', 4);
    if (space == std::string::npos) return;
    // std::stoll throws if the time field is not a number.
    lastKeyAt_ = std::stoll(line.substr(4, space - 4));
    const std::string hex = line.substr(space + 1);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      text_ += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
  }
}

bool RecordingClient::waitFor(const std::string& wanted, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) return false;
    const auto line = process_.readLine(left);
    if (!line) return false;
    handle(*line);
    // Lines before the wanted one are still handled, so focus and text stay current.
    if (*line == wanted) return true;
  }
}

bool RecordingClient::waitForText(std::size_t bytes, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (text_.size() < bytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) return false;
    const auto line = process_.readLine(left);
    if (!line) return false;
    handle(*line);
  }
  return true;
}

// Returns once no line arrives for `quiet`, or when the output has ended.
void RecordingClient::drain(std::chrono::milliseconds quiet) {
  while (const auto line = process_.readLine(quiet)) handle(*line);
}

}  // namespace terva::testkit
