// The serial port component against pseudo-terminals: the test holds the
// master side and plays the reader.

#include "serial/comport.h"
#include "serial/comport_posix.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace terva::serial {
namespace {

// One QCoreApplication for the whole test program (created only if no
// other test file made one).
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Only one QCoreApplication may exist. If another test file already made one, it is left alone
    // and app_ stays null.
    if (QCoreApplication::instance() == nullptr) {
      // Static, because QCoreApplication needs argc and argv to stay valid for its whole life.
      static int argc = 1;
      static char arg0[] = "terva_serial_tests";
      static char* argv[] = {arg0, nullptr};
      app_ = new QCoreApplication(argc, argv);
    }
  }
  void TearDown() override {
    // Deletes only an application this environment created; with app_ null the delete does
    // nothing.
    delete app_;
    app_ = nullptr;
  }

 private:
  QCoreApplication* app_ = nullptr;
};
// Registered during static initialization, before any test runs; Google Test owns the environment
// from then on.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until cond holds or the timeout passes.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 3000) {
  // Answers at once, without running a loop, when the condition already holds.
  if (cond()) return true;
  QEventLoop loop;
  QTimer check;
  // Polls every 5 ms inside a nested event loop, so port notifications are delivered while
  // waiting; the single-shot timer ends the loop at the timeout.
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (cond()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  check.start(5);
  loop.exec();
  // Checked once more after the loop, so a timeout gives false and a success at the last moment
  // gives true.
  return cond();
}

double ThreadCpuMs() {
  timespec ts{};
  // CPU time of this thread only, in milliseconds, so work on other threads does not count.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs the event loop for ms milliseconds with nothing to do and returns
// the CPU time this thread used meanwhile (near zero unless something spins).
double CpuMsWhileIdle(int ms) {
  const double start = ThreadCpuMs();
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return ThreadCpuMs() - start;
}

std::string AllByteValues() {
  std::string s;
  // Index equals byte value, so got[i] can be checked against i.
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// A pseudo-terminal; the port opens the slave, the test drives the master.
class Pty {
 public:
  Pty() {
    // Opened without becoming the test's controlling terminal; grantpt and unlockpt must succeed
    // before the slave can be opened.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("cannot create a pseudo-terminal");
    }
    // ptsname returns a static buffer, so the name is copied at once.
    slave_ = ptsname(master_);
    // A non-blocking master: a full buffer makes write return an error rather than hang the test.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() { CloseMaster(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& SlavePath() const { return slave_; }
  int Master() const { return master_; }

  void CloseMaster() {
    // Closing the master hangs up the slave. The guard makes repeat calls harmless, which matters
    // because the destructor calls this too.
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  void Send(const std::string& bytes) {
    std::size_t done = 0;
    // Writes may be partial, so this loops until every byte is out. The fatal assertion returns
    // from Send on a failed write.
    while (done < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0) << "write to master failed: errno " << errno;
      done += static_cast<std::size_t>(n);
    }
  }

  // What the port sent: reads until want bytes arrived or the timeout passed.
  std::string Receive(std::size_t want, int timeoutMs = 2000) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls in 20 ms slices until enough bytes have come or the deadline passes, then returns what
    // came, which may be fewer bytes than asked.
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        char buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      }
    }
    return got;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

// Runs f and returns the EComPort it raised; fails the test if none.
EComPort Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const EComPort& e) {
    // Returns a copy of the raised exception so the test can inspect it after the catch.
    return e;
  }
  ADD_FAILURE() << "no EComPort raised";
  // Gives callers a value even after the failure has been recorded.
  return EComPort(0);
}

TEST(EComPortTest, MessageIsCodeTextWithErrnoWhenThereIsOne) {
  const struct {
    int code;
    int err;
    PortErrorKind kind;
    const char* message;
    int winCode;
  } cases[] = {
      {CE_OpenFailed, ENOENT, PortErrorKind::NotFound, "Unable to open com port (Error: 2)", ENOENT},
      {CE_SetStateFailed, EINVAL, PortErrorKind::Other, "SetCommState function failed (Error: 22)", EINVAL},
      {CEPortNotOpen, -1, PortErrorKind::None, "Port Not Open", -1},
      {CE_ReadFailed, 0, PortErrorKind::None, "ReadFile function failed", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A zero or negative system error counts as none: the message has no error suffix and WinCode
    // is -1.
    const EComPort e(c.code, c.err, c.kind);
    EXPECT_EQ(e.Code, c.code);
    EXPECT_EQ(e.WinCode, c.winCode);
    EXPECT_EQ(e.Kind, c.kind);
    EXPECT_STREQ(e.what(), c.message);
  }
  // The single-argument form matches the case with no system error.
  const EComPort notOpen(CEPortNotOpen);
  EXPECT_STREQ(notOpen.what(), "Port Not Open");
  EXPECT_EQ(notOpen.WinCode, -1);
  EXPECT_EQ(notOpen.Kind, PortErrorKind::None);
}

TEST(LineErrorsTest, EveryMovedCounterSetsItsBit) {
  const TLineErrorCounters base{5, 5, 5, 5, 5};
  // Copies base and sets one counter through a pointer to member, so each case moves exactly one
  // counter unless it is written out whole.
  const auto with = [&](auto field, std::uint32_t value) {
    TLineErrorCounters c = base;
    c.*field = value;
    return c;
  };
  const struct {
    const char* name;
    TLineErrorCounters after;
    bool parityCheck;
    TComErrors expected;
  } cases[] = {
      {"nothing moved", base, true, 0},
      {"frame", with(&TLineErrorCounters::Frame, 6), false, ceFrame},
      {"overrun", with(&TLineErrorCounters::Overrun, 9), false, ceOverrun},
      {"break", with(&TLineErrorCounters::Break, 6), false, ceBreak},
      {"buffer overrun", with(&TLineErrorCounters::BufferOverrun, 6), false, ceRxOver},
      {"parity, checked", with(&TLineErrorCounters::Parity, 6), true, ceRxParity},
      {"parity, not checked", with(&TLineErrorCounters::Parity, 6), false, 0},
      {"several at once", {6, 6, 5, 6, 5}, false, ceFrame | ceOverrun | ceBreak},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A parity move counts only when parity checking is on.
    EXPECT_EQ(LineErrorsFromCounters(base, c.after, c.parityCheck), c.expected);
  }
  // The kernel's counters wrap around.
  TLineErrorCounters nearWrap{};
  nearWrap.Frame = 0xFFFFFFFFu;
  // Going from 0xFFFFFFFF to 0 is an unsigned difference of 1, so it counts as a move, not as a
  // counter going back.
  EXPECT_EQ(LineErrorsFromCounters(nearWrap, TLineErrorCounters{}, false), ceFrame);
}

// Opening a node with no device behind it says ENXIO or ENODEV; the same
// numbers from the open device mean it went away.
TEST(PortErrorKinds, SystemErrorsMapToWhatTheyMeanWhereTheCallFailed) {
  using enum PortErrorKind;
  const struct {
    int err;
    PortErrorKind opening;
    PortErrorKind onOpenDevice;
  } cases[] = {
      {ENOENT, NotFound, NotFound},
      {ENXIO, NotFound, DeviceGone},
      {ENODEV, NotFound, DeviceGone},
      {EIO, DeviceGone, DeviceGone},
      {EPIPE, DeviceGone, DeviceGone},
      {EBUSY, Busy, Busy},
      {EWOULDBLOCK, Busy, Busy},
      {EACCES, PermissionDenied, PermissionDenied},
      {EPERM, PermissionDenied, PermissionDenied},
      {EINVAL, Other, Other},
      {0, None, None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    // The same number can mean different things depending on whether open itself failed or a call
    // on the already open device did.
    EXPECT_EQ(PortErrorKindFromSystem(c.err, FailedCall::OpeningDevice), c.opening);
    EXPECT_EQ(PortErrorKindFromSystem(c.err, FailedCall::OnOpenDevice), c.onOpenDevice);
  }
}

TEST(PortErrorKinds, AccessGroupIsTheGroupThatOwnsTheDevice) {
  char dir[] = "/tmp/terva_serial_XXXXXX";
  // mkdtemp replaces the X characters with a unique directory name.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string device = std::string(dir) + "/ttyACM0";
  // A plain file is enough, because only its group is read.
  close(open(device.c_str(), O_CREAT | O_WRONLY, 0660));
  const group* tty = getgrnam("tty");
  // A uid of -1 leaves the owner unchanged and sets only the group. Without a tty group, or
  // without the right to chown, the last check is skipped.
  const bool owned = tty != nullptr && chown(device.c_str(), static_cast<uid_t>(-1), tty->gr_gid) == 0;
  const std::string found = DeviceAccessGroup(device);
  // Cleanup comes before any check or skip, so nothing stays in /tmp.
  unlink(device.c_str());
  rmdir(dir);
  // A path that does not exist falls back to dialout.
  EXPECT_EQ(DeviceAccessGroup("/nonexistent/ttyUSB9"), "dialout");
  if (!owned) GTEST_SKIP() << "cannot give the file to group tty";
  EXPECT_EQ(found, "tty");
}

class ComPortTest : public ::testing::Test {
 protected:
  // The port points at the slave but stays closed; each test opens it itself.
  void SetUp() override { port.SetPort(pty.SlavePath()); }

  Pty pty;
  TComPort port;
};

TEST_F(ComPortTest, OpeningAMissingDeviceFailsAndLeavesThePortClosed) {
  bool afterOpenCalled = false;
  port.OnAfterOpen = [&](TCustomComPort*) { afterOpenCalled = true; };
  // Overrides the slave path set by the fixture.
  port.SetPort("/dev/terva-no-such-device");
  const EComPort e = Raised([&] { port.Open(); });
  EXPECT_EQ(e.Code, CE_OpenFailed);
  EXPECT_EQ(e.WinCode, ENOENT);
  EXPECT_EQ(e.Kind, PortErrorKind::NotFound);
  EXPECT_STREQ(e.what(), "Unable to open com port (Error: 2)");
  EXPECT_FALSE(port.Connected());
  // OnAfterOpen runs only after a successful open.
  EXPECT_FALSE(afterOpenCalled);
}

// A character device number that no driver has taken (from the range kept
// for local use), or 0 when all of them are taken.
dev_t UnclaimedCharDevice() {
  std::set<unsigned> taken;
  std::ifstream devices("/proc/devices");
  std::string line;
  // Reads only the character device section, which ends at the block devices heading; each entry
  // starts with its major number.
  while (std::getline(devices, line) && line != "Block devices:") {
    try {
      // stoul throws on lines that do not start with a number, such as the section heading.
      taken.insert(static_cast<unsigned>(std::stoul(line)));
    } catch (const std::exception&) {
      // a heading
    }
  }
  // Majors 240 to 254; the first one not listed gives device number major:0.
  for (unsigned major = 240; major <= 254; ++major) {
    if (!taken.contains(major)) return makedev(major, 0);
  }
  return 0;
}

TEST(ComPortOpenTest, ANodeWithNoDeviceBehindItIsNotFound) {
  TComPort port;
  char dir[] = "/tmp/terva_serial_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string node = std::string(dir) + "/ttyUSB0";
  const dev_t device = UnclaimedCharDevice();
  // mknod usually needs privileges; when it fails, the test is skipped.
  const bool made = device != 0 && mknod(node.c_str(), S_IFCHR | 0660, device) == 0;
  std::optional<EComPort> e;
  if (made) {
    port.SetPort(node);
    e = Raised([&] { port.Open(); });
    // The node is removed before any check or skip, so nothing stays behind.
    unlink(node.c_str());
  }
  rmdir(dir);
  if (!made) GTEST_SKIP() << "cannot make a device node here";
  // Only ENXIO or ENODEV show the case under test; any other errno means the system would not open
  // such a node at all.
  if (e->WinCode != ENXIO && e->WinCode != ENODEV) {
    GTEST_SKIP() << "the system refuses device nodes here: errno " << e->WinCode;
  }
  EXPECT_EQ(e->Code, CE_OpenFailed);
  EXPECT_EQ(e->Kind, PortErrorKind::NotFound);
  EXPECT_FALSE(port.Connected());
}

TEST_F(ComPortTest, CallsOnAClosedPortRaisePortNotOpen) {
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"Read", [&] { char b[4]; port.Read(b, 4); }},
      {"ReadStr", [&] { std::string s; port.ReadStr(s, 4); }},
      {"WriteStr", [&] { port.WriteStr("x"); }},
      {"InputCount", [&] { port.InputCount(); }},
      {"ClearBuffer", [&] { port.ClearBuffer(true, true); }},
      {"LastErrors", [&] { port.LastErrors(); }},
      {"Probe", [&] { port.Probe(); }},
  };
  for (int round = 0; round < 2; ++round) {  // before any Open, and after Open + Close
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (round == 0 ? " never opened" : " after close"));
      const EComPort e = Raised(c.call);
      EXPECT_EQ(e.Code, CEPortNotOpen);
      EXPECT_EQ(e.WinCode, -1);
      EXPECT_STREQ(e.what(), "Port Not Open");
    }
    // Open and then Close twice set up the second round, where every call must again raise the
    // same error.
    port.Open();
    port.Close();
    port.Close();  // closing twice is harmless
  }
}

TEST_F(ComPortTest, ASecondOpenerIsRefusedUntilTheFirstLetsGo) {
  port.Open();
  {
    TComPort second;
    second.SetPort(pty.SlavePath());
    const EComPort e = Raised([&] { second.Open(); });
    EXPECT_EQ(e.Code, CE_OpenFailed);
    // The first opener holds the device exclusively, so the second gets EBUSY.
    EXPECT_EQ(e.WinCode, EBUSY);
    EXPECT_EQ(e.Kind, PortErrorKind::Busy);
    EXPECT_FALSE(second.Connected());

    port.Close();
    // Once the first port closes, the device is free.
    second.Open();
    EXPECT_TRUE(second.Connected());
  }  // destroying the open port closes it
  // second was destroyed at the end of the block, which released the device.
  port.Open();
  EXPECT_TRUE(port.Connected());
}

TEST_F(ComPortTest, OpenMakesTheLineRaw8N1AtTheChosenRate) {
  port.Open();
  termios tio{};
  // On Linux the master reports the terminal settings the slave was given, so the port's setup can
  // be read from the test side.
  ASSERT_EQ(tcgetattr(pty.Master(), &tio), 0);
  // 9600 is the rate when none was set.
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  // VMIN and VTIME of 0: a read returns at once with whatever is waiting.
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);

  port.SetBaudRate(br115200);  // applied at once on an open port
  ASSERT_EQ(tcgetattr(pty.Master(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
}

TEST_F(ComPortTest, RatesTheLineCannotTakeAreRefused) {
  port.Open();
  // On an open port the rejected rate raises at once and the port stays open, hence the explicit
  // Close.
  EComPort e = Raised([&] { port.SetBaudRate(br14400); });
  EXPECT_EQ(e.Code, CE_SetStateFailed);
  EXPECT_EQ(e.WinCode, EINVAL);
  port.Close();

  // Set on a closed port, the rate is only applied by Open, which then fails and leaves the port
  // closed.
  port.SetBaudRate(br56000);
  e = Raised([&] { port.Open(); });
  EXPECT_EQ(e.Code, CE_SetStateFailed);
  EXPECT_EQ(e.WinCode, EINVAL);
  EXPECT_FALSE(port.Connected());
  port.SetBaudRate(br9600);
  port.Open();  // the failed attempt left no lock behind
  EXPECT_TRUE(port.Connected());
}

TEST_F(ComPortTest, OnAfterOpenRunsInsideOpenOnTheOpenPort) {
  int calls = 0;
  port.OnAfterOpen = [&](TCustomComPort* sender) {
    // The sender is the port itself, and it is already connected when the handler runs.
    EXPECT_EQ(sender, &port);
    EXPECT_TRUE(sender->Connected());
    ++calls;
  };
  port.Open();
  EXPECT_EQ(calls, 1);
  port.Open();  // already open: nothing happens
  EXPECT_EQ(calls, 1);
}

TEST_F(ComPortTest, ReadReturnsAtOnceWithWhatIsWaiting) {
  port.Open();
  char buf[16];
  const auto start = std::chrono::steady_clock::now();
  // With nothing waiting, Read returns 0 without blocking, well within 100 ms.
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

  pty.Send("abcde");
  // Bytes reach the port asynchronously; InputCount shows them once they have arrived.
  ASSERT_TRUE(WaitUntil([&] { return port.InputCount() == 5; }));
  EXPECT_EQ(port.Read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "ab");
  std::string rest;
  // ReadStr takes at most the given count and returns how many bytes it got: 3 of a possible 100
  // here.
  EXPECT_EQ(port.ReadStr(rest, 100), 3);
  EXPECT_EQ(rest, "cde");
  // A count of 0 reads nothing and leaves the string empty.
  EXPECT_EQ(port.ReadStr(rest, 0), 0);
  EXPECT_EQ(rest, "");
}

TEST_F(ComPortTest, EveryByteValuePassesUnchangedBothWays) {
  port.Open();
  const std::string all = AllByteValues();

  pty.Send(all);
  ASSERT_TRUE(WaitUntil([&] { return port.InputCount() == 256; }));
  std::string got;
  ASSERT_EQ(port.ReadStr(got, 256), 256);
  EXPECT_EQ(got, all);
  // Spot checks of the lowest byte, the highest byte and one in between, on top of the full
  // comparison.
  EXPECT_EQ(static_cast<unsigned char>(got[0x23]), 35);
  EXPECT_EQ(static_cast<unsigned char>(got[0x00]), 0);
  EXPECT_EQ(static_cast<unsigned char>(got[0xFF]), 255);

  EXPECT_EQ(port.WriteStr(all), 256);
  // Output reaches the master unchanged too, with no translation of line ends or control bytes.
  EXPECT_EQ(pty.Receive(256), all);

  EXPECT_EQ(port.WriteStr(""), 0);
  // An empty write sends nothing: no byte shows up on the master within 100 ms.
  EXPECT_EQ(pty.Receive(1, 100), "");
}

TEST_F(ComPortTest, OnRxCharGetsTheWaitingCountAndIsNeverReEntered) {
  std::string received;
  std::vector<int> counts;
  int depth = 0;
  int maxDepth = 0;
  port.OnRxChar = [&](TCustomComPort* sender, int count) {
    // depth counts nested calls; a maximum of 1 means the handler was never called while still
    // running.
    maxDepth = std::max(maxDepth, ++depth);
    counts.push_back(count);
    std::string chunk;
    // count is what was waiting when the notification fired, so reading exactly that much must
    // succeed.
    EXPECT_EQ(sender->ReadStr(chunk, count), count);
    received += chunk;
    if (counts.size() == 1) {
      // More bytes arrive while this handler waits in a nested loop.
      pty.Send("world");
      // A nested event loop inside the handler: the port must not deliver the new bytes until the
      // handler returns.
      WaitUntil([] { return false; }, 100);
    }
    --depth;
  };
  port.Open();
  pty.Send("hello");
  ASSERT_TRUE(WaitUntil([&] { return received == "helloworld"; })) << received;
  EXPECT_EQ(maxDepth, 1);
  // world may come in one or more later notifications, so only the count of the first is fixed.
  ASSERT_GE(counts.size(), 2u);
  EXPECT_EQ(counts[0], 5);
}

TEST_F(ComPortTest, BytesLeftUnreadAreReportedAgainOnlyWhenMoreArrive) {
  std::vector<int> counts;
  // The handler reads nothing, so the bytes stay waiting in the port.
  port.OnRxChar = [&](TCustomComPort*, int count) { counts.push_back(count); };
  port.Open();
  pty.Send("ab");
  ASSERT_TRUE(WaitUntil([&] { return !counts.empty(); }));

  // 400 ms idle with unread input: under 80 ms of CPU and no second notification show that the
  // port neither spins nor repeats itself.
  EXPECT_LT(CpuMsWhileIdle(400), 80.0);
  EXPECT_EQ(counts, std::vector<int>{2});

  pty.Send("c");
  ASSERT_TRUE(WaitUntil([&] { return counts.size() == 2; }));
  // The count covers everything waiting: the two unread bytes plus the new one.
  EXPECT_EQ(counts[1], 3);

  // Read later, the bytes come in the order they arrived, a piece at a time;
  // an input flush drops what is left.
  EXPECT_EQ(port.InputCount(), 3);
  std::string got;
  ASSERT_EQ(port.ReadStr(got, 2), 2);
  EXPECT_EQ(got, "ab");
  pty.Send("d");
  ASSERT_TRUE(WaitUntil([&] { return counts.size() == 3; }));
  // After two bytes are read, c is left, plus the new d: a count of 2.
  EXPECT_EQ(counts[2], 2);
  ASSERT_EQ(port.ReadStr(got, 1), 1);
  EXPECT_EQ(got, "c");
  // Flushing input drops d, which is still unread.
  port.ClearBuffer(true, false);
  EXPECT_EQ(port.InputCount(), 0);
  EXPECT_EQ(port.ReadStr(got, 10), 0);
}

TEST_F(ComPortTest, HangUpIsReportedByProbeAndDoesNotSpin) {
  int notifications = 0;
  port.OnRxChar = [&](TCustomComPort*, int) { ++notifications; };
  port.OnError = [&](TCustomComPort*, TComErrors) { ++notifications; };
  port.Open();
  // On a working line, Probe raises nothing.
  EXPECT_NO_THROW(port.Probe());
  EXPECT_EQ(port.LastErrors(), 0);  // pseudo-terminals keep no line error counters

  pty.CloseMaster();
  // After the hang-up, the port must not busy-loop on the dead line or fire any handler.
  EXPECT_LT(CpuMsWhileIdle(400), 80.0);
  EXPECT_EQ(notifications, 0);

  // Probe turns the hang-up into a read failure with EIO, classed as the device gone; a write
  // fails the same way.
  EComPort e = Raised([&] { port.Probe(); });
  EXPECT_EQ(e.Code, CE_ReadFailed);
  EXPECT_EQ(e.WinCode, EIO);
  EXPECT_EQ(e.Kind, PortErrorKind::DeviceGone);
  e = Raised([&] { port.WriteStr("x"); });
  EXPECT_EQ(e.Code, CE_WriteFailed);
  EXPECT_EQ(e.WinCode, EIO);
  EXPECT_EQ(e.Kind, PortErrorKind::DeviceGone);

  // A hang-up does not close the port; only Close does.
  EXPECT_TRUE(port.Connected());
  port.Close();
  EXPECT_FALSE(port.Connected());
}

TEST_F(ComPortTest, AHandlerThatRaisesStopsNotificationsUntilReopened) {
  int calls = 0;
  // The handler throws: the exception does not escape the event loop, and the port stops
  // notifying.
  port.OnRxChar = [&](TCustomComPort*, int) {
    ++calls;
    throw std::runtime_error("handler failed");
  };
  port.Open();
  pty.Send("a");
  ASSERT_TRUE(WaitUntil([&] { return calls == 1; }));
  pty.Send("b");
  // Waits 200 ms for a second call that must not come.
  WaitUntil([&] { return calls > 1; }, 200);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(port.Connected());

  port.Close();
  // Reopening restores notifications.
  port.Open();
  pty.Send("c");
  EXPECT_TRUE(WaitUntil([&] { return calls == 2; }));
}

TEST_F(ComPortTest, WriteStopsAtTheTimeLimitAndReportsWhatWentOut) {
  // Multiplier 0 and constant 100 give a total write limit of 100 ms, whatever the length.
  port.Timeouts().WriteTotalMultiplier = 0;
  port.Timeouts().WriteTotalConstant = 100;
  port.Open();
  const std::string big(1 << 20, 'x');  // far more than the pseudo-terminal buffers
  const auto start = std::chrono::steady_clock::now();
  // The test never reads the master, so the write fills the buffer and stops at the limit with a
  // partial count.
  const int written = port.WriteStr(big);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int>(big.size()));
  // The bounds leave slack for scheduling; the lower one shows that the write really waited.
  EXPECT_GE(elapsed, std::chrono::milliseconds(90));
  EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
}

TEST_F(ComPortTest, ClearBufferDiscardsWaitingInput) {
  port.Open();
  pty.Send("abc");
  ASSERT_TRUE(WaitUntil([&] { return port.InputCount() == 3; }));
  port.ClearBuffer(true, false);
  EXPECT_EQ(port.InputCount(), 0);
}

TEST_F(ComPortTest, ChangingThePortWhileOpenMovesToTheNewDevice) {
  Pty other;
  std::string received;
  port.OnRxChar = [&](TCustomComPort* sender, int count) {
    std::string chunk;
    sender->ReadStr(chunk, count);
    received += chunk;
  };
  port.Open();
  // Changing the path of an open port closes the old device and opens the new one, keeping the
  // same handler.
  port.SetPort(other.SlavePath());
  EXPECT_TRUE(port.Connected());
  EXPECT_EQ(port.Port(), other.SlavePath());

  TComPort first;  // the old device is free again
  first.SetPort(pty.SlavePath());
  EXPECT_NO_THROW(first.Open());

  other.Send("new");
  EXPECT_TRUE(WaitUntil([&] { return received == "new"; }));
}

// A port whose line error check can be fed by the test.
class LineErrorPort : public TComPort {
 public:
  // Errors to report at the next check. The check takes them and resets this to 0, so they are
  // reported once.
  TComErrors inject = 0;

 protected:
  TComErrors PendingLineErrors() override { return std::exchange(inject, TComErrors{0}); }
};

TEST(ComPortNotificationTest, LineErrorsAreReportedBeforeReceivedBytes) {
  Pty pty;
  LineErrorPort port;
  port.SetPort(pty.SlavePath());
  std::vector<std::string> events;
  port.OnError = [&](TCustomComPort*, TComErrors errors) { events.push_back("error " + std::to_string(errors)); };
  port.OnRxChar = [&](TCustomComPort* sender, int count) {
    std::string s;
    sender->ReadStr(s, count);
    events.push_back("rx " + s);
  };
  port.Open();
  port.inject = ceFrame | ceBreak;
  pty.Send("xyz");
  ASSERT_TRUE(WaitUntil([&] { return events.size() >= 2; }));
  // 9 is the value of ceFrame | ceBreak; the error is reported before the bytes of the same
  // arrival.
  EXPECT_EQ(events, (std::vector<std::string>{"error 9", "rx xyz"}));
}

// A port whose line error check fails once with the given error.
class FailingCheckPort : public TComPort {
 public:
  // Error to throw at the next line error check; it is cleared once thrown, so the check fails
  // only once.
  std::optional<EComPort> failure;
  // Set by every check, so the test can wait until the notification has run.
  bool checked = false;

 protected:
  TComErrors PendingLineErrors() override {
    checked = true;
    if (failure) {
      const EComPort e = *failure;
      failure.reset();
      throw e;
    }
    return 0;
  }
};

// A failure in a notification marks the port gone by what the error means,
// whatever its number: Probe then reports the device gone with that error.
TEST(ComPortNotificationTest, AnErrorThatMeansGoneMarksThePortGone) {
  const struct {
    int err;
    FailedCall where;
    bool gone;
  } cases[] = {
      {ENXIO, FailedCall::OnOpenDevice, true},
      {ENODEV, FailedCall::OnOpenDevice, true},
      {ENXIO, FailedCall::OpeningDevice, false},
      {ENODEV, FailedCall::OpeningDevice, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.err) + (c.where == FailedCall::OpeningDevice ? " opening" : " on the open device"));
    Pty pty;
    FailingCheckPort port;
    port.SetPort(pty.SlavePath());
    int received = 0;
    port.OnRxChar = [&](TCustomComPort*, int) { ++received; };
    port.Open();
    // Set after Open so that the notification for the byte below is the one that meets it. Its
    // kind comes from the same mapping as real errors, so ENXIO and ENODEV mean gone only on an
    // open device.
    port.failure.emplace(CE_ClearComFailed, c.err, PortErrorKindFromSystem(c.err, c.where));
    pty.Send("a");
    ASSERT_TRUE(WaitUntil([&] { return port.checked; }));
    // The failed check stops the notification before OnRxChar runs.
    EXPECT_EQ(received, 0);
    if (c.gone) {
      const EComPort e = Raised([&] { port.Probe(); });
      EXPECT_EQ(e.Code, CE_ReadFailed);
      EXPECT_EQ(e.WinCode, c.err);
      EXPECT_EQ(e.Kind, PortErrorKind::DeviceGone);
    } else {
      EXPECT_NO_THROW(port.Probe());  // notifications stop, the device is still there
    }
    EXPECT_TRUE(port.Connected());
  }
}

// What a receive handler does to its own port.
enum class Teardown { Close, CloseThenWait, DeleteLaterThenWait, DeleteNow };

class HandlerTeardownTest : public ::testing::TestWithParam<Teardown> {};

TEST_P(HandlerTeardownTest, TheHandlerMayEndThePortItIsCalledFor) {
  Pty pty;
  // On the heap so that the handler can delete it; the QPointer becomes null once the object is
  // destroyed.
  auto* port = new TComPort;
  QPointer<TComPort> alive(port);
  port->SetPort(pty.SlavePath());
  int calls = 0;
  // sender is the port itself; the handler ends it in the way the parameter names.
  port->OnRxChar = [&](TCustomComPort* sender, int) {
    ++calls;
    switch (GetParam()) {
      case Teardown::Close: sender->Close(); break;
      case Teardown::CloseThenWait:
        sender->Close();
        WaitUntil([] { return false; }, 50);
        break;
      case Teardown::DeleteLaterThenWait:
        sender->deleteLater();
        WaitUntil([] { return false; }, 50);
        break;
      case Teardown::DeleteNow: delete sender; break;
    }
  };
  port->Open();
  pty.Send("a");
  ASSERT_TRUE(WaitUntil([&] { return calls == 1; }));
  // The deleting variants are checked through the QPointer, the closing ones through the port
  // being closed.
  const bool deleted = GetParam() == Teardown::DeleteLaterThenWait || GetParam() == Teardown::DeleteNow;
  if (deleted) {
    EXPECT_TRUE(WaitUntil([&] { return alive.isNull(); }));
  } else {
    EXPECT_FALSE(port->Connected());
  }
  pty.Send("b");
  // A second byte must not reach the handler of a closed or deleted port.
  WaitUntil([&] { return calls > 1; }, 150);
  EXPECT_EQ(calls, 1);
  // Deletes the port if it still exists; after the deleting variants the pointer is null and
  // delete does nothing.
  delete alive.data();
}

INSTANTIATE_TEST_SUITE_P(Ways, HandlerTeardownTest,
                         ::testing::Values(Teardown::Close, Teardown::CloseThenWait,
                                           Teardown::DeleteLaterThenWait, Teardown::DeleteNow),
                         [](const auto& p) {
                           // Names each instantiation after the teardown it uses; the fallback
                           // keeps the lambda returning a name on every path.
                           switch (p.param) {
                             case Teardown::Close: return std::string("Close");
                             case Teardown::CloseThenWait: return std::string("CloseThenWait");
                             case Teardown::DeleteLaterThenWait: return std::string("DeleteLaterThenWait");
                             case Teardown::DeleteNow: return std::string("DeleteNow");
                           }
                           return std::string("Unknown");
                         });

}  // namespace
}  // namespace terva::serial
