// Linux backend of the serial port component: termios, exclusive open,
// and an event-loop socket notifier on the descriptor.

#include "serial/comport_posix.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>
#include <vector>

namespace terva::serial {

namespace {

// Closes the descriptor unless ownership is released.
class UniqueFd {
 public:
  // Takes ownership of a descriptor; a negative value means there is nothing to close.
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over and leaves -1, so the destructor no longer closes it; Open calls
  // this only after every setup step has succeeded.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// An error of a call on the open descriptor.
EComPort DeviceError(int code, int err) {
  // Classified as a call on an open descriptor, so ENXIO and ENODEV give DeviceGone rather than
  // NotFound. The port is only marked gone when the error goes through RaiseDeviceError.
  return EComPort(code, err, PortErrorKindFromSystem(err, FailedCall::OnOpenDevice));
}

// Matches exact rates only and returns B0 for anything else. For example, br14400 gives 14400,
// which is not in the table, so ApplyLineSettings raises code 7 with EINVAL before it changes the
// device.
speed_t SpeedFor(int rate) {
  struct Entry {
    int rate;
    speed_t speed;
  };
  static constexpr Entry kSpeeds[] = {
      {50, B50},           {75, B75},           {110, B110},         {134, B134},
      {150, B150},         {200, B200},         {300, B300},         {600, B600},
      {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
      {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
      {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
      {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
      {3500000, B3500000}, {4000000, B4000000},
  };
  for (const Entry& e : kSpeeds) {
    if (e.rate == rate) return e.speed;
  }
  return B0;
}

// Reads the kernel's line error totals; returns 0 or the errno.
int ReadLineCounters(int fd, TLineErrorCounters& out) {
  serial_icounter_struct icount{};
  // Drivers without counters refuse this ioctl. Open treats any nonzero result as "unsupported"
  // for the rest of the session.
  if (::ioctl(fd, TIOCGICOUNT, &icount) != 0) {
    return errno;
  }
  out.Frame = static_cast<std::uint32_t>(icount.frame);
  out.Overrun = static_cast<std::uint32_t>(icount.overrun);
  out.Parity = static_cast<std::uint32_t>(icount.parity);
  out.Break = static_cast<std::uint32_t>(icount.brk);
  out.BufferOverrun = static_cast<std::uint32_t>(icount.buf_overrun);
  return 0;
}

// Sets DTR and RTS as the flow control settings ask (both low by default).
// Drivers without modem lines (pseudo-terminals) refuse; that is fine.
void SetModemLines(int fd, const TComFlowControl& flow) {
  // Each line goes into exactly one mask. DTR is raised only for dtrEnable, so dtrHandshake lowers
  // it. RTS is raised only for rtsEnable and lowered for rtsDisable and rtsToggle. Under
  // rtsHandshake RTS is left to the kernel, because ApplyLineSettings sets CRTSCTS.
  int raise = 0;
  int lower = 0;
  (flow.ControlDTR == dtrEnable ? raise : lower) |= TIOCM_DTR;
  if (flow.ControlRTS != rtsHandshake) {
    (flow.ControlRTS == rtsEnable ? raise : lower) |= TIOCM_RTS;
  }
  if (lower != 0) (void)::ioctl(fd, TIOCMBIC, &lower);
  if (raise != 0) (void)::ioctl(fd, TIOCMBIS, &raise);
}

std::string GroupOwning(const std::string& devicePath) {
  struct stat st {};
  // A failed stat, or a root-owned node (gid 0), falls back to "dialout". The stat follows links,
  // so a by-id link reports the group of the device node.
  if (::stat(devicePath.c_str(), &st) != 0 || st.st_gid == 0) {
    return "dialout";
  }
  group grp{};
  group* found = nullptr;
  // A fixed 16 KiB buffer. If the group entry needs more, getgrgid_r fails and the fallback name
  // is returned.
  std::vector<char> buf(16384);
  if (::getgrgid_r(st.st_gid, &grp, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
      found->gr_name == nullptr || *found->gr_name == '\0') {
    return "dialout";
  }
  return found->gr_name;
}

// Applies the port's line settings to the open descriptor (raises code 7).
void ApplyLineSettings(int fd, const TCustomComPort& port) {
  termios tio{};
  // Starts from the device's current attributes, so fields not touched below keep their values.
  if (::tcgetattr(fd, &tio) != 0) {
    const int err = errno;
    throw DeviceError(CE_SetStateFailed, err);
  }
  const speed_t speed = SpeedFor(BaudRateValue(port.BaudRate(), port.CustomBaudRate()));
  // An unknown rate is refused before anything is written to the device, which leaves it exactly
  // as it was.
  if (speed == B0) {
    throw DeviceError(CE_SetStateFailed, EINVAL);
  }
  ::cfmakeraw(&tio);
  // Clears every flow and parity bit this function manages, so only the settings below decide
  // which of them end up set.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  // CLOCAL ignores the modem status lines, so there is no carrier wait and no hang-up on a carrier
  // drop. CREAD turns the receiver on.
  tio.c_cflag |= CLOCAL | CREAD;
  switch (port.DataBits()) {
    case dbFive: tio.c_cflag |= CS5; break;
    case dbSix: tio.c_cflag |= CS6; break;
    case dbSeven: tio.c_cflag |= CS7; break;
    case dbEight: tio.c_cflag |= CS8; break;
  }
  if (port.StopBits() != sbOneStopBit) {
    tio.c_cflag |= CSTOPB;  // 1.5 stop bits with 5 data bits, otherwise 2
  }
  const TComParity& parity = port.Parity();
  const TComFlowControl& flow = port.FlowControl();
  switch (parity.Bits) {
    case prNone: break;
    case prOdd: tio.c_cflag |= PARENB | PARODD; break;
    case prEven: tio.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed: PARODD makes it 1 (mark), and without PARODD it is 0
    // (space).
    case prMark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case prSpace: tio.c_cflag |= PARENB | CMSPAR; break;
  }
  if (parity.Check) tio.c_iflag |= INPCK;
  // Linux's CRTSCTS covers both directions at once, so either setting switches on the whole
  // RTS/CTS handshake.
  if (flow.OutCTSFlow || flow.ControlRTS == rtsHandshake) tio.c_cflag |= CRTSCTS;
  if (flow.XonXoffOut) tio.c_iflag |= IXON;
  if (flow.XonXoffIn) tio.c_iflag |= IXOFF;
  tio.c_cc[VSTART] = static_cast<cc_t>(flow.XonChar);
  tio.c_cc[VSTOP] = static_cast<cc_t>(flow.XoffChar);
  // VMIN 0 and VTIME 0 make read return at once with whatever is queued, which matches the rule
  // that reads never wait.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    const int err = errno;
    throw DeviceError(CE_SetStateFailed, err);
  }
  // tcsetattr succeeds when any part was applied; check the rate took.
  termios applied{};
  if (::tcgetattr(fd, &applied) == 0 && ::cfgetospeed(&applied) != speed) {
    throw DeviceError(CE_SetStateFailed, EINVAL);
  }
}

}  // namespace

struct TCustomComPort::Device {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;  // child of the port; watches fd for input
  bool lineCountersSupported = false;   // pseudo-terminals keep none
  TLineErrorCounters lineCounters;      // as last read
  int goneErrno = 0;                    // the error that showed the device gone
};

// The notifier gets no descriptor here; Open attaches one with setSocket. Both the notifier and
// the timer are children, so Qt deletes them with the port.
TCustomComPort::TCustomComPort(QObject* owner) : QObject(owner), device_(std::make_unique<Device>()) {
  device_->notifier = new QSocketNotifier(QSocketNotifier::Read, this);
  connect(device_->notifier, &QSocketNotifier::activated, this, [this] { DeliverEvents(); });
  parkTimer_ = new QTimer(this);
  connect(parkTimer_, &QTimer::timeout, this, [this] { CheckParked(); });
}

// Close runs before the child objects are destroyed, so the lock and the descriptor are released
// first.
TCustomComPort::~TCustomComPort() { Close(); }

bool TCustomComPort::Connected() const { return device_->fd >= 0; }

void TCustomComPort::Open() {
  // An open port keeps its current settings; reopening does not reapply them.
  if (Connected()) {
    return;
  }
  // Every step works on a local descriptor; the port takes it only when
  // all of them succeeded.
  UniqueFd fd(::open(port_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  // errno is saved at once, before any other call can overwrite it.
  if (fd.get() < 0) {
    const int err = errno;
    throw EComPort(CE_OpenFailed, err, PortErrorKindFromSystem(err, FailedCall::OpeningDevice));
  }
  // The lock keeps out every other opener, root included (root ignores
  // TIOCEXCL); TIOCEXCL keeps out programs that do not lock.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    // With LOCK_NB, a lock held by another opener fails with EWOULDBLOCK. It is reported as EBUSY,
    // so WinCode and the message show EBUSY. UniqueFd closes the descriptor on the way out.
    throw DeviceError(CE_OpenFailed, err == EWOULDBLOCK ? EBUSY : err);
  }
  // This may throw code 7; the local descriptor is then closed, and closing it also drops the
  // lock.
  ApplyLineSettings(fd.get(), *this);
  SetModemLines(fd.get(), flowControl_);
  if (::ioctl(fd.get(), TIOCEXCL) != 0) {
    const int err = errno;
    throw DeviceError(CE_OpenFailed, err);
  }
  TLineErrorCounters counters;
  // The counters read here become the baseline, so errors from before this Open never show up in
  // LastErrors.
  const bool countersSupported = ReadLineCounters(fd.get(), counters) == 0;

  Device& d = *device_;
  d.fd = fd.release();
  d.lineCountersSupported = countersSupported;
  d.lineCounters = counters;
  d.goneErrno = 0;
  // Cleared so that bytes from an earlier session are never handed to a reader.
  rxTaken_.clear();
  ++session_;
  // Reset so a port that stalled or went away in its previous session listens again.
  stalled_ = false;
  gone_ = false;
  d.notifier->setSocket(d.fd);
  // Enables the notifier only when the conditions in ResumeListening hold.
  ResumeListening();

  if (OnAfterOpen) {
    // Calls a copy, which keeps the callable alive even if the handler replaces OnAfterOpen.
    const auto handler = OnAfterOpen;
    handler(this);
  }
}

void TCustomComPort::Close() {
  Device& d = *device_;
  if (d.fd < 0) {
    return;
  }
  // The notifier is disabled before the close, so it never watches a closed descriptor number.
  d.notifier->setEnabled(false);
  parkTimer_->stop();
  // Discard both queues so the close never waits for unsent output; a
  // hung-up device refuses, which does not matter here.
  (void)::tcflush(d.fd, TCIOFLUSH);
  (void)::ioctl(d.fd, TIOCNXCL);
  ::close(d.fd);
  // -1 is what Connected tests. gone_ and stalled_ are left as they are until the next Open resets
  // them.
  d.fd = -1;
  rxTaken_.clear();
  ++session_;
}

void TCustomComPort::ReapplyLineSettings() { ApplyLineSettings(device_->fd, *this); }

void TCustomComPort::ResumeListening() {
  // Listening is withheld while handlers run, after a handler has failed, after the device is
  // gone, and while the park timer runs.
  if (Connected() && !delivering_ && !stalled_ && !gone_ && !parkTimer_->isActive()) {
    device_->notifier->setEnabled(true);
  }
}

void TCustomComPort::SuspendListening() { device_->notifier->setEnabled(false); }

bool TCustomComPort::NoticeHangUp() {
  if (!Connected()) {
    return false;
  }
  // With events set to 0, poll still reports hang-up, error and invalid-descriptor states. A
  // timeout of 0 means it never blocks.
  pollfd p{device_->fd, 0, 0};  // hang-up and error are reported without asking
  const int r = ::poll(&p, 1, 0);
  if (r <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) {
    return false;
  }
  MarkGone(EIO);  // what a hung-up tty answers to every call
  return true;
}

void TCustomComPort::MarkGone(int osError) {
  gone_ = true;
  // A non-positive error is stored as EIO, so Probe always reports a positive errno.
  device_->goneErrno = osError > 0 ? osError : EIO;
  parkTimer_->stop();
  SuspendListening();
}

void TCustomComPort::RaiseDeviceError(int code, int osError) {
  EComPort error = DeviceError(code, osError);
  // Only DeviceGone kinds (EIO, EPIPE, ENXIO, ENODEV) mark the port gone; any other error is
  // raised and the port keeps listening.
  if (error.Kind == PortErrorKind::DeviceGone) {
    MarkGone(osError);
  }
  throw error;
}

int TCustomComPort::ReadDevice(char* buffer, int count) {
  for (;;) {
    const ssize_t n = ::read(device_->fd, buffer, static_cast<std::size_t>(count));
    if (n >= 0) return static_cast<int>(n);
    const int err = errno;
    // An interrupted read is retried; an empty nonblocking queue (EAGAIN) counts as 0 bytes read.
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK) return 0;
    RaiseDeviceError(CE_ReadFailed, err);
  }
}

int TCustomComPort::Write(const char* buffer, int count) {
  if (!Connected()) {
    throw EComPort(CEPortNotOpen);
  }
  const int fd = device_->fd;
  if (buffer == nullptr || count <= 0) {
    return 0;
  }
  using Clock = std::chrono::steady_clock;
  // The sum is computed in long long, so a large count cannot overflow. With the defaults, 10
  // bytes give 100 * 10 + 1000 = 2000 ms.
  const long long limitMs = static_cast<long long>(timeouts_.WriteTotalMultiplier) * count +
                            timeouts_.WriteTotalConstant;
  const bool unlimited = timeouts_.WriteTotalMultiplier == 0 && timeouts_.WriteTotalConstant == 0;
  // A negative limit is clamped to 0, so the first time the queue is full the loop stops and
  // returns what was written so far.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0LL, limitMs));

  int written = 0;
  while (written < count) {
    const ssize_t n = ::write(fd, buffer + written, static_cast<std::size_t>(count - written));
    if (n > 0) {
      written += static_cast<int>(n);
      continue;
    }
    // A write of 0 bytes, or EAGAIN, falls through to wait for room, just like a full queue.
    if (n < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      if (err != EAGAIN && err != EWOULDBLOCK) RaiseDeviceError(CE_WriteFailed, err);
    }
    // The output queue is full: wait for room until the limit runs out.
    int waitMs = -1;
    if (!unlimited) {
      // Rounding up keeps 0.3 ms left as a 1 ms wait, so the loop does not spin on zero-length
      // polls.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      waitMs = static_cast<int>(std::min<long long>(left, INT_MAX));
    }
    pollfd p{fd, POLLOUT, 0};
    // With no limit, waitMs of -1 makes poll wait until there is room.
    const int r = ::poll(&p, 1, waitMs);
    if (r < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      RaiseDeviceError(CE_WriteFailed, err);
    }
    if (r == 0) break;  // time limit reached: report what went out
    // A hang-up without room to write raises EIO, which marks the port gone. When POLLOUT is set,
    // the loop simply writes again.
    if ((p.revents & POLLOUT) == 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      RaiseDeviceError(CE_WriteFailed, EIO);
    }
  }
  return written;
}

void TCustomComPort::FlushDevice(bool input, bool output) {
  // Both flags together discard both queues, and input alone discards only the receive queue.
  const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
  if (::tcflush(device_->fd, queue) != 0) {
    const int err = errno;
    RaiseDeviceError(CE_PurgeFailed, err);
  }
}

int TCustomComPort::DeviceInputCount() {
  int count = 0;
  // A failure here raises code 10 (CE_ClearComFailed).
  if (::ioctl(device_->fd, FIONREAD, &count) != 0) {
    const int err = errno;
    RaiseDeviceError(CE_ClearComFailed, err);
  }
  return count;
}

TComErrors TCustomComPort::LastErrors() {
  if (!Connected()) {
    throw EComPort(CEPortNotOpen);
  }
  Device& d = *device_;
  // Unsupported counters give 0 on every call, so such devices never report line errors.
  if (!d.lineCountersSupported) {
    return 0;  // e.g. pseudo-terminals keep no line error counters
  }
  TLineErrorCounters now;
  if (const int err = ReadLineCounters(d.fd, now); err != 0) {
    RaiseDeviceError(CE_ClearComFailed, err);
  }
  // Compares against the last reading and then stores the new one, so each change is reported
  // once. For example, Frame going from 3 to 5 sets ceFrame; a parity change is ignored while
  // Parity().Check is false.
  const TComErrors errors = LineErrorsFromCounters(d.lineCounters, now, parity_.Check);
  d.lineCounters = now;
  return errors;
}

void TCustomComPort::Probe() {
  if (!Connected()) {
    throw EComPort(CEPortNotOpen);
  }
  // Once the port is gone, no further checks run. A hang-up seen by poll is enough on its own.
  if (!gone_ && !NoticeHangUp()) {
    // A hung-up tty refuses every ioctl with EIO; a removed device may say
    // ENXIO or ENODEV. Other refusals say nothing about presence.
    const auto markIfGone = [this](int err) {
      if (PortErrorKindFromSystem(err, FailedCall::OnOpenDevice) == PortErrorKind::DeviceGone) MarkGone(err);
    };
    const int fd = device_->fd;
    termios tio{};
    // The attributes and the queue size are asked only as probes; their values are thrown away.
    if (::tcgetattr(fd, &tio) != 0) {
      const int err = errno;
      markIfGone(err);
    }
    int waiting = 0;
    // Skipped when the first probe already showed the device gone.
    if (!gone_ && ::ioctl(fd, FIONREAD, &waiting) != 0) {
      const int err = errno;
      markIfGone(err);
    }
  }
  if (gone_) {
    // Every later call raises code 3 with the errno that first showed the device gone.
    throw EComPort(CE_ReadFailed, device_->goneErrno, PortErrorKind::DeviceGone);
  }
}

TComErrors LineErrorsFromCounters(const TLineErrorCounters& before, const TLineErrorCounters& after,
                                  bool parityCheck) {
  TComErrors errors = 0;
  // Only inequality is tested, so a counter that wrapped around still counts as moved.
  if (after.Frame != before.Frame) errors |= ceFrame;
  if (parityCheck && after.Parity != before.Parity) errors |= ceRxParity;
  if (after.Overrun != before.Overrun) errors |= ceOverrun;
  if (after.Break != before.Break) errors |= ceBreak;
  if (after.BufferOverrun != before.BufferOverrun) errors |= ceRxOver;
  return errors;
}

PortErrorKind PortErrorKindFromSystem(int osError, FailedCall where) {
  switch (osError) {
    case 0:
      return PortErrorKind::None;
    case ENOENT:
      return PortErrorKind::NotFound;
    case ENODEV:
    case ENXIO:
      // The same numbers mean "no such device" at open but "unplugged" on an open descriptor.
      return where == FailedCall::OpeningDevice ? PortErrorKind::NotFound : PortErrorKind::DeviceGone;
    case EBUSY:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
      return PortErrorKind::Busy;
    case EACCES:
    case EPERM:
      return PortErrorKind::PermissionDenied;
    case EIO:
    // A hung-up tty answers EIO, and a broken pipe shows that the other end is gone.
    case EPIPE:
      return PortErrorKind::DeviceGone;
    default:
      return PortErrorKind::Other;
  }
}

std::string DeviceAccessGroup(const std::string& devicePath) { return GroupOwning(devicePath); }

}  // namespace terva::serial
