// The session and the connection controller against the simulated reader,
// through the real serial code on a pseudo-terminal.
#include "protocol/connection.h"
#include "protocol/session.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "protocol/hextext.h"
#include "protocol/messages.h"
#include "protocol/qt_clock.h"
#include "protocol/results.h"
#include "sim/pty_reader.h"
#include "support/fakes.h"
#include "support/manual_clock.h"
#include "support/script.h"
#include "support/wait.h"

using namespace terva;
using namespace std::chrono_literals;

namespace {

using terva::testing::FakePrompts;
using terva::testing::passTimeInWait;
using terva::testing::Script;
using terva::testing::waitUntil;

// The reader has had `n` frames.
std::function<bool()> readerGot(sim::PtyReader& reader, std::size_t n) {
  // The predicate holds the reader by reference, so it must not outlive it. It counts every frame
  // the host has sent so far, so callers pass a running total, not a count for one step.
  return [&reader, n] { return reader.framesFromHost().size() >= n; };
}

// The session runs on a manual clock, so its timers and reply waits move only when a test advances
// that clock. Its identifier and frame signals are collected, in arrival order, into ids and
// frames.
struct SessionFixture : ::testing::Test {
  sim::PtyReader reader;
  terva::testing::ManualClock clock;
  // Declared after clock because it is built from it; members are destroyed in reverse, so the
  // session goes before the clock it uses.
  ReaderSession session{clock};
  std::vector<IdMessage> ids;
  std::vector<Answer> frames;

  void SetUp() override {
    reader.start();
    QObject::connect(&session, &ReaderSession::identifierReceived, [this](const IdMessage& m) { ids.push_back(m); });
    QObject::connect(&session, &ReaderSession::frameReceived, [this](const Answer& a) { frames.push_back(a); });
    // A fatal assertion in SetUp ends the test before its body runs, so no test body works on an
    // unopened session.
    ASSERT_EQ(session.open(reader.slavePath()), std::nullopt);
  }
};

}  // namespace

TEST_F(SessionFixture, ReplyIdentifierAndBothInOneEvent) {
  // SendToComPort blocks until the reply is in, so the reply and the host's frame can be checked
  // as soon as it returns.
  const Reply r = session.SendToComPort("0501");
  EXPECT_EQ(r.code, kResultOk);
  EXPECT_EQ(r.frame, (Answer{0, 1, "0D0100"}));
  EXPECT_EQ(reader.framesFromHost(), std::vector<std::string>{"2305050124"});

  // The reader handles its command asynchronously, hence the wait for the signal.
  reader.command("card uid 1A2B3C");
  ASSERT_TRUE(waitUntil([&] { return ids.size() == 1; }));
  EXPECT_EQ(ids[0], (IdMessage{IdKind::Uid, "1A2B3C"}));

  // A reply and an identifier delivered in one receive event: both, in the
  // order they came.
  ids.clear();
  frames.clear();
  // writeRaw puts the bytes on the line as they are, so both messages reach the session in a
  // single read.
  reader.writeRaw(hexToBytes("230800010D0100245549443A2031320D0A"));
  ASSERT_TRUE(waitUntil([&] { return !ids.empty(); }));
  EXPECT_EQ(ids, (std::vector<IdMessage>{{IdKind::Uid, "12"}}));
  EXPECT_EQ(frames, (std::vector<Answer>{{0, 1, "0D0100"}}));

  // A reply written in two parts, the second after the first has been read:
  // kept, then joined.
  frames.clear();
  int events = 0;
  // Connected only now, so it counts just the two writes below.
  QObject::connect(&session, &ReaderSession::bytesReceived, [&] { ++events; });
  reader.writeRaw(hexToBytes("23080001"));
  // Waiting for the first receive event makes the two halves arrive in separate reads; without it
  // both could come in one read and the joining would go untested.
  ASSERT_TRUE(waitUntil([&] { return events == 1; }));
  EXPECT_TRUE(frames.empty());
  reader.writeRaw(hexToBytes("0D010E24"));
  ASSERT_TRUE(waitUntil([&] { return !frames.empty(); }));
  // Two events but one frame show that the first half was held until the second completed it.
  EXPECT_EQ(events, 2);
  EXPECT_EQ(frames, (std::vector<Answer>{{0, 1, "0D010E"}}));
}

TEST_F(SessionFixture, WatchNoticesTheUnpluggedReaderOnItsTick) {
  std::vector<std::string> events;
  QObject::connect(&session, &ReaderSession::unplugging, [&] { events.push_back("unplugging"); });
  QObject::connect(&session, &ReaderSession::unplugged, [&] {
    // Records whether the session was already closed when unplugged fired.
    events.push_back(session.connected() ? "unplugged, still open" : "unplugged");
  });
  reader.unplug();
  // The watch checks every 200 ms of clock time: at 199 ms nothing has fired, and at 200 ms both
  // signals have.
  clock.advance(199ms);
  EXPECT_TRUE(events.empty());
  clock.advance(1ms);
  EXPECT_EQ(events, (std::vector<std::string>{"unplugging", "unplugged"}));
  // No timer left running shows that the watch stopped once the reader was gone.
  EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(SessionFixture, ReplyWaitRunsOnTheSessionClockToItsFullLimit) {
  reader.command("drop");
  // The steps are queued before the send because SendToComPort does not return until its wait
  // ends. They advance the manual clock from inside that wait, the first one once the reader has
  // the request.
  Script script;
  bool endedEarly = false;
  passTimeInWait(script, clock, 1999ms, readerGot(reader, 1));
  // Runs after 1999 ms: had the wait already ended, the clock would no longer be waiting.
  script.then([&] { endedEarly = !clock.waiting(); });
  passTimeInWait(script, clock, 1ms);
  const Reply r = session.SendToComPort("0501");
  EXPECT_EQ(r.code, kResultNoReply);
  EXPECT_FALSE(r.frame);
  EXPECT_FALSE(endedEarly);
  // 1999 + 1 ms: the send gave up exactly at its limit, neither earlier nor later.
  EXPECT_EQ(clock.now(), 2000ms);
}

TEST(QtClockTest, AWaitIsNeverCutShortByAnEarlyTimer) {
  // A real clock: a predicate that never holds must cost the whole 30 ms, and one that already
  // holds gives true.
  QtClock clock;
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(clock.waitFor([] { return false; }, 30ms));
  EXPECT_GE(t.elapsed(), 30);
  EXPECT_TRUE(clock.waitFor([] { return true; }, 30ms));
}

TEST(ConnectionControllerTest, AutoConnectTickWhileConnectedDoesNothingAndTheBarSaysWhetherTheReaderAnswered) {
  sim::PtyReader reader;
  reader.start();
  terva::testing::ManualClock clock;
  ReaderSession session(clock);
  FakePrompts prompts;
  terva::testing::FakeDeviceWatch watch;
  // The empty port-list function leaves only the command-line port, the reader's slave path, in
  // the list.
  ConnectionController c(session, prompts, clock, {}, watch, reader.slavePath());
  c.FillDeviceList();
  ASSERT_EQ(c.selectedName(), reader.slavePath());

  c.connectLater(500ms);
  c.Connect();  // the operator was quicker
  ASSERT_TRUE(session.connected());
  // The scheduled connect falls due at 500 ms. Advancing past it sends nothing more, as the single
  // frame from the host shows.
  clock.advance(1000ms);
  EXPECT_EQ(reader.framesFromHost(), std::vector<std::string>{"2305050124"});
  EXPECT_EQ(c.status(), kAnsweredStatus);
  EXPECT_EQ(c.statusKind(), LinkStatus::Answered);
  EXPECT_TRUE(prompts.shown.empty());
  c.Disconnect();
  EXPECT_EQ(c.status(), "");  // the operator's disconnect: nothing to say

  Script script;
  reader.command("drop");
  // The reader is told to drop, so the probe sent on connect goes unanswered. The second frame is
  // that probe, and the step lets the full reply timeout pass while Connect waits.
  passTimeInWait(script, clock, kReplyTimeout, readerGot(reader, 2));
  c.Connect();
  EXPECT_EQ(c.status(), kNoAnswerStatus);
  reader.command("card uid 01");
  // An identifier arriving on its own also counts as an answer.
  ASSERT_TRUE(waitUntil([&] { return c.status() == kAnsweredStatus; }));

  // Again, and a reply says so as well.
  c.Disconnect();
  reader.command("drop");
  // The third frame the reader has had is this connect's probe.
  passTimeInWait(script, clock, kReplyTimeout, readerGot(reader, 3));
  c.Connect();
  EXPECT_EQ(c.status(), kNoAnswerStatus);
  EXPECT_EQ(session.SendToComPort("0501").code, kResultOk);
  EXPECT_EQ(c.status(), kAnsweredStatus);
}

TEST(ConnectionControllerTest, UnplugTellsTheOperatorAndRefillsTheList) {
  sim::PtyReader reader;
  reader.start();
  terva::testing::ManualClock clock;
  ReaderSession session(clock);
  FakePrompts prompts;
  // The same device listed twice, once with a description and once without.
  std::vector<PortEntry> machine = {{"/dev/ttyACM0", "Reader"}, {"/dev/ttyACM0", ""}, {"/dev/ttyS0", ""}};
  terva::testing::FakeDeviceWatch watch;
  ConnectionController c(session, prompts, clock, [&] { return machine; }, watch, reader.slavePath());
  std::vector<bool> states;
  QObject::connect(&c, &ConnectionController::stateChanged, [&](bool on) { states.push_back(on); });
  c.FillDeviceList();
  EXPECT_EQ(c.ports().size(), 3u);  // the command-line port first, duplicates removed
  c.Connect();
  // Emptied before the unplug, so the refill after it finds only the command-line port.
  machine.clear();
  reader.unplug();
  clock.advance(200ms);
  // One change on connect and one on the unplug.
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
  EXPECT_EQ(prompts.texts("message"), std::vector<std::string>{"USB-считыватель отключен"});
  EXPECT_EQ(c.ports().size(), 1u);
  // A pseudo-terminal has no stable name: nothing to wait for.
  EXPECT_FALSE(c.waiting());
  EXPECT_EQ(c.status(), "");
  // The device watch is stopped, since nothing is awaited.
  EXPECT_FALSE(watch.watching());
}

TEST(ConnectionControllerTest, OpenFailureIsShownWithItsCause) {
  terva::testing::ManualClock clock;
  ReaderSession session(clock);
  FakePrompts prompts;
  terva::testing::FakeDeviceWatch watch;
  ConnectionController c(session, prompts, clock, {}, watch, "/dev/terva-no-such-port");
  c.FillDeviceList();
  c.Connect();
  const auto errors = prompts.texts("error");
  ASSERT_EQ(errors.size(), 1u);
  // rfind at position 0 checks that the text starts with the prefix; the system's cause follows
  // it.
  EXPECT_EQ(errors[0].rfind("Ошибка открытия порта\nУстройство /dev/terva-no-such-port не найдено", 0), 0u)
      << errors[0];
  EXPECT_FALSE(session.connected());
  // No retry timer is left after a failed open.
  EXPECT_EQ(clock.activeTimers(), 0u);
}
