/*
 * Runs a simulated reader on a pseudo-terminal with one worker thread. start() opens and
 * configures the master/slave pair and an eventfd, and run() then polls the master and the
 * eventfd. Bytes from the host go to ReaderSim::feed; the writes it returns, like those from
 * execute() and writeRaw(), become Jobs in jobs_ that run() sends one piece at a time once due.
 * All shared state sits under mutex_, and changed_ is signalled on each change so the wait methods
 * can return, while callbacks run with the lock released. queue() needs mutex_ held and wakes the
 * worker so it recomputes its poll timeout, and shutdown() joins the worker before closing
 * descriptors.
 */
#include "sim/pty_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>
#include <system_error>

#include "protocol/hextext.h"

namespace terva::sim {

namespace {

// A partial frame with no further byte for this long is given up, so that one
// garbled frame cannot swallow the commands after it.
constexpr auto kPartialTimeout = std::chrono::milliseconds(500);
// How long to leave the master alone after it reported a hang-up. poll reports
// POLLHUP whether asked for or not, so polling it again at once would spin.
constexpr auto kHangupPause = std::chrono::milliseconds(50);

// Reads errno at the throw, so it must be called straight after the failing call, before anything
// else can change errno.
[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Takes the descriptor by reference and resets it to -1, so closeFds() may run more than once (a
// failed start, then stop) without closing a number twice.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// posix_openpt takes no close-on-exec flag, so it is set here; programs this process execs then do
// not inherit the master.
void setCloexec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// ASCII-only upper-casing, so a caller's hex frame compares equal to the upper-case hex in
// framesReceived(); e.g. "0a1b" becomes "0A1B".
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

PtyReader::~PtyReader() { stop(); }

void PtyReader::start() {
  std::lock_guard lk(mutex_);
  // unplugged_ also blocks start(), so a pulled reader comes back only through replug(), which
  // clears the flags first.
  if (started_ || unplugged_) throw std::logic_error("PtyReader already started");
  // On any failure the catch closes whatever was opened and rethrows, leaving started_ false so
  // start() can be tried again.
  try {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) throwErrno("posix_openpt");
    setCloexec(master_);
    if (::grantpt(master_) != 0) throwErrno("grantpt");
    if (::unlockpt(master_) != 0) throwErrno("unlockpt");
    char name[PATH_MAX];
    if (::ptsname_r(master_, name, sizeof name) != 0) throwErrno("ptsname_r");
    slavePath_ = name;
    // Holding our own slave descriptor keeps the master from reporting a hang-up while the host
    // has the port closed.
    slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeep_ < 0) throwErrno("open pty slave");
    // Raw line on both sides: no echo of our replies back to us, no line
    // buffering or CR/LF translation for a host that opens the port without
    // configuring it.
    for (int fd : {slaveKeep_, master_}) {
      termios tio{};
      if (::tcgetattr(fd, &tio) != 0) throwErrno("tcgetattr");
      ::cfmakeraw(&tio);
      ::cfsetispeed(&tio, B9600);
      ::cfsetospeed(&tio, B9600);
      if (::tcsetattr(fd, TCSANOW, &tio) != 0) throwErrno("tcsetattr");
    }
    // Non-blocking, so a write the tty buffer cannot take returns EAGAIN instead of stalling the
    // worker while it holds mutex_; run() keeps the rest in outBuf_.
    if (::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) throwErrno("fcntl");
    // The eventfd lets other threads interrupt the worker's poll when jobs are queued or a stop is
    // requested.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throwErrno("eventfd");
  } catch (...) {
    closeFds();
    slavePath_.clear();
    throw;
  }
  started_ = true;
  // The thread starts while mutex_ is still held, and run() locks mutex_ first, so it sees every
  // descriptor and started_ already set.
  worker_ = std::thread([this] { run(); });
}

std::string PtyReader::slavePath() const {
  std::lock_guard lk(mutex_);
  return slavePath_;
}

void PtyReader::closeFds() {
  closeFd(slaveKeep_);
  closeFd(master_);
  closeFd(wakeFd_);
}

void PtyReader::wake() {
  // Does nothing before start() or after closeFds(), so queue() and shutdown() may call it at any
  // time.
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  // The result is ignored: the counter only has to be non-zero to make poll return, and run()
  // drains it with one read.
  [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
}

void PtyReader::queue(std::vector<Write> writes) {
  // Writes are dropped silently when the line cannot carry them; execute() has already refused
  // such commands with a message.
  if (writes.empty() || !started_ || unplugged_ || stopRequested_) return;
  const auto now = Clock::now();
  // The two pieces of a split reply form one job; any other write is a job of its own.
  for (std::size_t i = 0; i < writes.size();) {
    Job job;
    job.pieces.push_back(std::move(writes[i]));
    ++i;
    // Only a splitPiece followed by another splitPiece pairs up; e.g. writes {A split, B split, C}
    // give jobs [A,B] and [C], while {A split, C} give [A] and [C].
    if (job.pieces.front().splitPiece && i < writes.size() && writes[i].splitPiece) {
      job.pieces.push_back(std::move(writes[i]));
      ++i;
    }
    // The job's due time uses the first piece's delay from now; the second piece's delay is
    // counted later, from when the first is fully written.
    job.due = now + std::chrono::milliseconds(job.pieces.front().delayMs);
    // seq_ breaks ties between jobs with the same due time, keeping queue order, and lets run()
    // find the active job again after jobs are added.
    job.seq = seq_++;
    jobs_.push_back(std::move(job));
  }
  wake();
}

CommandResult PtyReader::execute(const std::string& line) {
  CommandResult r;
  {
    std::lock_guard lk(mutex_);
    const bool canSend = started_ && !stopRequested_ && !unplugged_;
    if (canSend) {
      r = sim_.command(line);
    } else {
      // A card or raw bytes cannot reach the host: say so, and leave the
      // reader as it was (a presented card would otherwise change). Settings,
      // status, help and quit still work.
      ReaderSim before = sim_;
      // The command runs on sim_ itself so ReaderSim decides what needs the line; if it does, sim_
      // is restored from the copy taken before.
      r = sim_.command(line);
      if (r.needsLine) {
        sim_ = std::move(before);
        r = CommandResult{};
        r.ok = false;
        r.answer = unplugged_ ? "error: the reader is unplugged" : "error: the reader is not running";
      }
    }
    // queue() ignores the writes when canSend is false, so a command refused above sends nothing.
    queue(r.writes);
  }
  // Called after the lock is released because shutdown() locks mutex_ and joins the worker, which
  // also needs mutex_.
  if (r.action == Action::Unplug) unplug();
  return r;
}

std::string PtyReader::command(const std::string& line) { return execute(line).answer; }

std::string PtyReader::receivedFromHost() const {
  std::lock_guard lk(mutex_);
  return received_;
}

std::vector<std::string> PtyReader::framesFromHost() const {
  std::lock_guard lk(mutex_);
  return sim_.framesReceived();
}

bool PtyReader::waitForReceived(const std::function<bool(const std::string&)>& pred,
                                std::chrono::milliseconds timeout) {
  std::unique_lock lk(mutex_);
  // The predicate runs under mutex_, so received_ cannot change while it is checked; it is
  // re-checked on every notify_all of changed_.
  return changed_.wait_for(lk, timeout, [&] { return pred(received_); });
}

bool PtyReader::waitForFrame(const std::string& hexFrame, std::chrono::milliseconds timeout, std::size_t times) {
  const std::string want = upper(hexFrame);
  std::unique_lock lk(mutex_);
  return changed_.wait_for(lk, timeout, [&] {
    const auto& f = sim_.framesReceived();
    // Counts matches among all frames so far, so earlier identical frames count toward times; e.g.
    // times=2 returns once the frame has arrived twice in total.
    return static_cast<std::size_t>(std::count(f.begin(), f.end(), want)) >= times;
  });
}

std::string PtyReader::sentToHost() const {
  std::lock_guard lk(mutex_);
  return sent_;
}

bool PtyReader::waitForSent(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds timeout) {
  std::unique_lock lk(mutex_);
  return changed_.wait_for(lk, timeout, [&] { return pred(sent_); });
}

ReaderSim PtyReader::snapshot() const {
  std::lock_guard lk(mutex_);
  return sim_;
}

std::vector<Card> PtyReader::cards() const {
  std::lock_guard lk(mutex_);
  return sim_.cards();
}

CardMode PtyReader::cardMode() const {
  std::lock_guard lk(mutex_);
  return sim_.cardMode();
}

std::string PtyReader::configHex() const {
  std::lock_guard lk(mutex_);
  return sim_.configHex();
}

bool PtyReader::waitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lk(mutex_);
  // Idle means no queued job, no piece half-written, and callbacks done for all traffic so far;
  // run() clears callbacksPending_ only after they return.
  return changed_.wait_for(lk, timeout, [&] { return jobs_.empty() && !writing_ && !callbacksPending_; });
}

void PtyReader::writeRaw(const std::string& bytes) {
  std::lock_guard lk(mutex_);
  // Delay 0 and not split, so it becomes a single job due at once; it still waits behind an
  // earlier-due job or a piece being written.
  queue({Write{bytes, 0, false}});
}

void PtyReader::setFirmwareVersion(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  std::lock_guard lk(mutex_);
  sim_.setFirmwareVersion(a, b, c);
}

void PtyReader::setConfigHex(const std::string& hex) {
  std::lock_guard lk(mutex_);
  sim_.setConfigHex(hex);
}

void PtyReader::unplug() { shutdown(true); }

bool PtyReader::unplugged() const {
  std::lock_guard lk(mutex_);
  return unplugged_;
}

void PtyReader::replug() {
  {
    // Resetting started_ and stopRequested_ lets start() pass its check and the new worker loop
    // run, while sim_, received_ and sent_ keep cards, configuration and traffic.
    std::lock_guard lk(mutex_);
    if (!unplugged_) throw std::logic_error("PtyReader is not unplugged");
    unplugged_ = false;
    started_ = false;
    stopRequested_ = false;
    slavePath_.clear();
  }
  start();
}

void PtyReader::stop() { shutdown(false); }

void PtyReader::shutdown(bool unplugging) {
  {
    std::lock_guard lk(mutex_);
    // stopRequested_ is set before waking, so the worker leaves its loop at the check right after
    // poll returns.
    stopRequested_ = true;
    wake();
  }
  // Joined without the lock, since the worker needs mutex_ to finish its iteration.
  if (worker_.joinable()) worker_.join();
  std::lock_guard lk(mutex_);
  closeFds();
  jobs_.clear();
  outBuf_.clear();
  writing_ = false;
  callbacksPending_ = false;
  // Only a started reader becomes unplugged, so unplug() before start() leaves start() usable;
  // stop() after unplug() leaves unplugged_ true.
  if (unplugging && started_) unplugged_ = true;
  changed_.notify_all();
}

void PtyReader::run() {
  std::vector<std::string> framesSeen;   // for the frame callback, outside the lock
  std::vector<std::string> writtenSeen;  // for the written callback, outside the lock
  Clock::time_point lastRx = Clock::now();
  // A zero time point, so the master is not paused at first.
  Clock::time_point masterPausedUntil{};
  // Job iterators cannot be kept across the unlocked poll, because queue() pushes onto the deque,
  // so the active job is found again by its seq.
  std::uint64_t activeSeq = 0;
  char buf[4096];

  std::unique_lock lk(mutex_);
  while (!stopRequested_) {
    // Pick the next piece to write once the previous one is fully out.
    auto now = Clock::now();
    int timeoutMs = -1;
    // Lowers timeoutMs to the time left until `when`, rounded up and clamped to 0..INT_MAX; e.g. a
    // job due in 1.2 ms gives 2, one already due gives 0, and -1 means no deadline.
    auto consider = [&](Clock::time_point when) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
      const int t = static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
      if (timeoutMs < 0 || t < timeoutMs) timeoutMs = t;
    };
    if (!writing_ && !jobs_.empty()) {
      // Earliest due time wins, then the lowest seq; a second piece rescheduled after its first
      // competes with other jobs by its new due time.
      auto it = std::min_element(jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
      });
      if (it->due <= now) {
        // Only the bytes are copied; the piece stays in its job, and next advances only once it is
        // fully written.
        outBuf_ = it->pieces[it->next].bytes;
        activeSeq = it->seq;
        writing_ = true;
      } else {
        consider(it->due);
      }
    }
    // A partial frame sets a deadline 500 ms after the last byte received, so poll wakes in time
    // to expire it.
    if (sim_.hasPartial()) consider(lastRx + kPartialTimeout);
    const bool masterPaused = now < masterPausedUntil;
    if (masterPaused) consider(masterPausedUntil);

    // A descriptor of -1 makes poll skip that entry, so a paused master cannot report POLLHUP
    // again.
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {masterPaused ? -1 : master_, POLLIN, 0}};
    if (writing_) fds[1].events |= POLLOUT;

    // Computed before unlocking, because the vectors are cleared afterwards.
    const bool delivering = !framesSeen.empty() || !writtenSeen.empty();
    // Callbacks run unlocked so they may call back into this object; they get the frames and
    // writes gathered in the previous pass.
    lk.unlock();
    for (const auto& f : framesSeen) {
      if (onFrame_) onFrame_(f);
    }
    for (const auto& w : writtenSeen) {
      if (onWritten_) onWritten_(w);
    }
    framesSeen.clear();
    writtenSeen.clear();
    if (delivering) {
      // Only now is the traffic fully reported: let waitIdle() return.
      lk.lock();
      callbacksPending_ = false;
      changed_.notify_all();
      lk.unlock();
    }
    const int rc = ::poll(fds, 2, timeoutMs);
    lk.lock();
    if (stopRequested_) break;
    // After a failed poll the loop starts over and recomputes its timeouts without looking at
    // revents.
    if (rc < 0) continue;  // EINTR
    now = Clock::now();

    if (fds[0].revents & POLLIN) {
      std::uint64_t v;
      // Reading resets the eventfd counter so it stops reporting POLLIN.
      [[maybe_unused]] const auto n = ::read(wakeFd_, &v, sizeof v);
    }

    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const auto n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        const std::string bytes(buf, static_cast<std::size_t>(n));
        received_ += bytes;
        // Frames that feed() completes are found by the growth of framesReceived(); each is turned
        // back into raw bytes for the frame callback.
        const std::size_t before = sim_.framesReceived().size();
        // Replies are queued in the same locked step as the bytes are fed, so they keep the order
        // of the frames that caused them.
        queue(sim_.feed(bytes));
        for (std::size_t i = before; i < sim_.framesReceived().size(); ++i) {
          framesSeen.push_back(hexToBytes(sim_.framesReceived()[i]));
          callbacksPending_ = true;
        }
        // Any byte received restarts the partial-frame timeout.
        lastRx = now;
        changed_.notify_all();
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // No slave open (cannot happen while we hold ours): wait, don't spin.
        masterPausedUntil = now + kHangupPause;
      }
    }

    if (writing_ && (fds[1].revents & POLLOUT)) {
      // May write only part; the rest stays in outBuf_ for the next POLLOUT.
      const auto n = ::write(master_, outBuf_.data(), outBuf_.size());
      if (n > 0) {
        outBuf_.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        outBuf_.clear();  // the line is gone; drop the piece
      }
      if (outBuf_.empty()) {
        writing_ = false;
        // Looked up by seq because jobs_ may have changed while the lock was released for poll.
        auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.seq == activeSeq; });
        if (it != jobs_.end()) {
          // sent_ and the written callback get the piece as queued once outBuf_ is empty.
          sent_ += it->pieces[it->next].bytes;
          writtenSeen.push_back(it->pieces[it->next].bytes);
          callbacksPending_ = true;
          if (++it->next < it->pieces.size()) {
            // The next piece's delay counts from now, when the previous piece finished, not from
            // when the job was queued.
            it->due = now + std::chrono::milliseconds(it->pieces[it->next].delayMs);
          } else {
            jobs_.erase(it);
          }
        }
        changed_.notify_all();
      }
    }

    // expirePartial() may still complete frames and return replies; they are collected like those
    // from feed().
    if (sim_.hasPartial() && now - lastRx >= kPartialTimeout) {
      const std::size_t before = sim_.framesReceived().size();
      queue(sim_.expirePartial());
      for (std::size_t i = before; i < sim_.framesReceived().size(); ++i) {
        framesSeen.push_back(hexToBytes(sim_.framesReceived()[i]));
        callbacksPending_ = true;
      }
      // Resetting lastRx keeps the expiry from firing again at once should a partial remain.
      lastRx = now;
      changed_.notify_all();
    }
  }
}

}  // namespace terva::sim
