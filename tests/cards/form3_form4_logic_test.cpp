// Waiting for one master card (TForm3) and counting cleared cards (TForm4).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/cards_fakes.h"
#include "cards/form3_logic.h"
#include "cards/form4_logic.h"
#include "protocol/results.h"
#include "support/manual_clock.h"

using terva::Answer;
using terva::errtotext;
using terva::cards::Form3Logic;
using terva::cards::Form4Logic;
using terva::cards::ModalResult;
using namespace terva::testing;

namespace {

// No reader is involved here. The logic only sees the replies the test pushes, and the prompts
// fake records the messages.
struct Form3Test : CardsFixture {
  Form3Logic logic{clock, prompts, [this] { return debug; }};
};

TEST_F(Form3Test, EachReplyKind) {
  struct Case {
    const char* name;
    Answer reply;
    ModalResult result;  // None: still waiting
    std::vector<std::string> messages;
  };
  // A success counts with any ver, but a refusal is reported only with ver 1. Anything else is
  // dropped silently. In every case the queue is empty after the tick.
  const std::vector<Case> cases = {
      {"success", ok(), ModalResult::Yes, {}},
      {"success with another ver", ok(4), ModalResult::Yes, {}},
      {"refusal", refused(0x0E), ModalResult::None, {"Ошибка: " + errtotext(0x0E)}},
      {"refusal needs ver 1", refused(0x0E, 2), ModalResult::None, {}},
      {"success body with cmd 1", reply(1, 1, "0D0100"), ModalResult::None, {}},
      {"short result body", reply(0, 1, "0D01"), ModalResult::None, {}},
      {"configuration frame", reply(1, 3, "0102030405"), ModalResult::None, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.shown.clear();
    logic.show();
    logic.pushReply(c.reply);
    ticks(1);
    EXPECT_EQ(logic.result(), c.result);
    EXPECT_EQ(logic.running(), c.result == ModalResult::None);
    EXPECT_EQ(logic.timerActive(), c.result == ModalResult::None);
    EXPECT_EQ(messages(), c.messages);
    EXPECT_EQ(logic.pendingReplies(), 0u);
    logic.close();
  }
}

TEST_F(Form3Test, CountdownRunsOutWithNo) {
  for (bool dbg : {false, true}) {
    SCOPED_TRACE(dbg);
    debug = dbg;
    const int limit = dbg ? 1200 : 150;
    logic.show();
    EXPECT_EQ(logic.countdownText(), dbg ? "120" : "15");
    ticks(1);
    EXPECT_EQ(logic.countdownText(), dbg ? "119" : "14");
    ticks(limit - 2);
    EXPECT_EQ(logic.countdownText(), "0");
    EXPECT_TRUE(logic.running());
    ticks(1);
    EXPECT_EQ(logic.result(), ModalResult::No);
    EXPECT_EQ(clock.activeTimers(), 0u);
    // A time-out gives No without a message of its own.
    EXPECT_TRUE(messages().empty());  // the caller tells the operator
  }
}

TEST_F(Form3Test, RefusalLeavesTheCountdownWhereItStood) {
  logic.show();
  // Fifty ticks leave 100.
  ticks(50);
  // The timer is stopped while the refusal message is open, so these 30 ticks are lost. Only the
  // refusal's own tick counts, leaving 99.
  prompts.onShown = [&](const FakePrompts::Shown&) { ticks(30); };
  logic.pushReply(refused(7));
  ticks(1);
  EXPECT_EQ(logic.ticksLeft(), 99);
  EXPECT_TRUE(logic.running());
}

TEST_F(Form3Test, RepliesDuringTheMessageWaitAndAreHandledAfterIt) {
  logic.show();
  bool timerDuringMessage = true;
  std::size_t queuedDuringMessage = 0;
  ModalResult resultDuringMessage = ModalResult::Cancel;
  // The success arrives while the message is open. It waits in the queue and ends the run only
  // after the message closes.
  prompts.onShown = [&](const FakePrompts::Shown&) {
    logic.pushReply(ok());
    ticks(3);
    timerDuringMessage = logic.timerActive();
    queuedDuringMessage = logic.pendingReplies();
    resultDuringMessage = logic.result();
  };
  logic.pushReply(refused(2));
  ticks(1);
  EXPECT_FALSE(timerDuringMessage);
  EXPECT_EQ(queuedDuringMessage, 1u);
  EXPECT_EQ(resultDuringMessage, ModalResult::None);
  EXPECT_EQ(logic.result(), ModalResult::Yes);
}

TEST_F(Form3Test, TwoRepliesInOneTickInOrder) {
  logic.show();
  logic.pushReply(ok());
  logic.pushReply(refused(2));
  ticks(1);
  // The first reply ends the run with Yes. The refusal queued behind it is never reported.
  EXPECT_EQ(logic.result(), ModalResult::Yes);
  EXPECT_TRUE(messages().empty());  // the run ended with the first
}

TEST_F(Form3Test, ClosingGivesCancelOnceAndRepliesAfterwardsAreIgnored) {
  logic.show();
  logic.close();
  // Closing a waiting run gives Cancel and stops the timer. A reply after that is not even queued.
  EXPECT_EQ(logic.result(), ModalResult::Cancel);
  EXPECT_EQ(clock.activeTimers(), 0u);
  logic.pushReply(ok());
  EXPECT_EQ(logic.pendingReplies(), 0u);

  logic.show();
  logic.pushReply(ok());
  ticks(1);
  logic.close();
  // A close after the run ended with Yes leaves Yes, so Cancel comes only from closing a run still
  // waiting.
  EXPECT_EQ(logic.result(), ModalResult::Yes);
}

TEST_F(Form3Test, WatchClosingDuringAMessageKeepsTheTimerStopped) {
  logic.show();
  prompts.onShown = [&](const FakePrompts::Shown&) { logic.close(); };
  logic.pushReply(refused(2));
  logic.pushReply(ok());
  // The OK queued behind the refusal is not taken once the message closes the run. The timer is
  // not started again.
  ticks(1);
  EXPECT_EQ(logic.result(), ModalResult::Cancel);
  EXPECT_EQ(clock.activeTimers(), 0u);
}

struct Form4Test : CardsFixture {
  // Unlike the other forms, this logic takes no debug switch and has no time limit.
  Form4Logic logic{clock, prompts};
};

TEST_F(Form4Test, CountsSuccessesReportsRefusalsDropsTheRest) {
  struct Case {
    const char* name;
    Answer reply;
    int counted;
    std::vector<std::string> messages;
  };
  // Only an exact success with ver 1 is counted, unlike Form3Logic, which drops a ver 2 success.
  // Refusals are reported. Everything else is dropped.
  const std::vector<Case> cases = {
      {"success", ok(), 1, {}},
      {"refusal", refused(0x1B), 0, {"Ошибка: " + errtotext(0x1B)}},
      {"success with ver 2", ok(2), 0, {}},
      {"cmd 1", reply(1, 1, "0D0100"), 0, {}},
      {"other record", reply(0, 1, "0E0100"), 0, {}},
      {"long body", reply(0, 1, "0D010000"), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.shown.clear();
    logic.show();
    EXPECT_EQ(logic.counterText(), "0");
    logic.pushReply(c.reply);
    ticks(1);
    EXPECT_EQ(logic.clearcnt(), c.counted);
    // The count changes in the tick that handles the reply. The label catches up one tick later.
    EXPECT_EQ(logic.counterText(), "0");  // shown one tick later
    ticks(1);
    EXPECT_EQ(logic.counterText(), std::to_string(c.counted));
    EXPECT_EQ(messages(), c.messages);
    EXPECT_TRUE(logic.running());
    EXPECT_TRUE(logic.timerActive());
    logic.close();
  }
}

TEST_F(Form4Test, NeverEndsByItselfAndFinishesWithYes) {
  logic.show();
  for (int i = 0; i < 30; ++i) {
    logic.pushReply(ok());
    // Ten of the thirty rounds push a second OK, so the total is 30 + 10 = 40.
    if (i % 3 == 0) logic.pushReply(ok());  // two within one tick
    ticks(10);
  }
  // Even 100000 more ticks do not end the run. Only the finish button does.
  ticks(100000);
  EXPECT_TRUE(logic.running());
  EXPECT_EQ(logic.clearcnt(), 40);
  EXPECT_EQ(logic.counterText(), "40");
  logic.finishButton();
  EXPECT_EQ(logic.result(), ModalResult::Yes);
  EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(Form4Test, CardsPresentedWhileAMessageIsOpenAreCountedAfterIt) {
  logic.show();
  prompts.onShown = [&](const FakePrompts::Shown&) {
    logic.pushReply(ok());
    logic.pushReply(ok());
    // The timer is stopped while the message is open. The two OKs wait and are both counted after
    // it closes, and then the timer runs again.
    EXPECT_FALSE(logic.timerActive());
  };
  logic.pushReply(refused(9));
  ticks(1);
  EXPECT_EQ(logic.clearcnt(), 2);
  EXPECT_TRUE(logic.timerActive());
}

}  // namespace
