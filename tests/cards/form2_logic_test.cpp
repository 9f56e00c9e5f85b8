// Writing master cards: the count buttons' commands, one card after another,
// refusals, the per-card time limit and replies that come while a message is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/cards_fakes.h"
#include "cards/form2_logic.h"
#include "protocol/results.h"
#include "support/manual_clock.h"

using namespace std::chrono_literals;
using terva::Answer;
using terva::Reply;
using terva::errtotext;
using terva::cards::Form2Logic;
using terva::cards::ModalResult;
using namespace terva::testing;

namespace {

// Every payload the logic sends is recorded in sent by the scripted reader. Debug mode is read
// through the lambda each time, so a test may switch it between runs. The record "AABB" appears
// inside the first command's payload.
struct Form2Test : CardsFixture {
  ScriptedReader reader;
  Form2Logic logic{reader, clock, prompts, [this] { return debug; }};
  std::vector<std::string>& sent = reader.sent;

  Form2Test() {
    // A command with no scripted result is answered with kResultOk, so only the refusals have to
    // be scripted.
    reader.whenEmpty = Reply{terva::kResultOk, std::nullopt, {}};
    logic.crdtype = "MifarePLUS ";
    logic.record = "AABB";
  }
  // show() must come before chooseCount(). chooseCount() sends the two commands and starts the
  // per-card countdown.
  void startWith(int k) {
    logic.show();
    logic.chooseCount(k);
  }
};

TEST_F(Form2Test, CountButtonSendsConfigurationWithOptionItemThenStartCommand) {
  struct Case {
    int k;
    bool visible;
    bool tick;
    bool answerYes;
    std::vector<std::string> payloads;
  };
  // The first payload ends in "AA" only when the option was ticked and the question answered Yes;
  // otherwise it ends in "00". The second payload ends in the count as two bytes. For example, k=2
  // gives "0002", and k=5 answered No gives "...110100".
  const std::vector<Case> cases = {
      {1, false, false, true, {"0102AABB110100", "020101020001"}},
      {2, true, true, true, {"0102AABB1101AA", "020101020002"}},
      {5, true, true, false, {"0102AABB110100", "020101020005"}},  // the question answered No
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    sent.clear();
    prompts.shown.clear();
    // This queue holds the answer to the option question, which is asked only when the option is
    // ticked.
    prompts.answers = {c.answerYes};
    logic.setOptionVisible(c.visible);
    EXPECT_FALSE(logic.optionTicked());
    logic.show();
    if (c.tick) logic.setOptionTicked(true);
    const auto asked = prompts.texts("warning");
    EXPECT_EQ(asked.size(), c.tick ? 1u : 0u);
    if (c.tick) {
      EXPECT_EQ(asked[0], Form2Logic::kOptionQuestion);
      EXPECT_EQ(prompts.shown[0].caption.toStdString(), "Выбор опции");
    }
    // Ticking the option only asks the question. Nothing reaches the reader until a count is
    // chosen.
    EXPECT_EQ(sent, std::vector<std::string>{});
    logic.chooseCount(c.k);
    EXPECT_EQ(sent, c.payloads);
    EXPECT_TRUE(logic.secondPanelVisible());
    EXPECT_EQ(logic.instruction(), "Поднесите 1 из " + std::to_string(c.k) + " карту MifarePLUS к USB-считывателю");
    // 150 ticks of 100 ms are shown as whole seconds: 150 gives "15", and 149 already gives "14".
    EXPECT_EQ(logic.countdownText(), "15");
    EXPECT_TRUE(logic.timerActive());
    logic.close();
  }
  EXPECT_NE(std::string(Form2Logic::kOptionQuestion).find("\r\nВыбрать данную опцию?"), std::string::npos);
}

TEST_F(Form2Test, RefusedCommandShowsItsCodeAndCloses) {
  struct Case {
    std::vector<std::uint8_t> results;
    std::size_t commandsSent;
    std::string message;
  };
  // Results are taken in order, one per command. A refusal of the first command stops before the
  // second. A refusal of the second comes after both were sent. Each message names its step and
  // gives the code in decimal.
  const std::vector<Case> cases = {
      {{14}, 1, "Ошибка записи конфигурации: 14"},
      {{0, 254}, 2, "Ошибка перевода в режим создания мастер-карт: 254"},
  };
  for (const auto& c : cases) {
    sent.clear();
    prompts.shown.clear();
    reader.replies.clear();
    for (auto r : c.results) reader.results({r});
    startWith(3);
    EXPECT_EQ(sent.size(), c.commandsSent);
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_FALSE(logic.running());
    EXPECT_EQ(logic.result(), ModalResult::Cancel);
    EXPECT_FALSE(logic.secondPanelVisible());
    EXPECT_FALSE(logic.timerActive());
  }
}

TEST_F(Form2Test, RepliesToItsOwnCommandsAreNotTakenForCards) {
  // The OK arrives while the configuration exchange is still waiting. After a tick the card count
  // stays at 0, so such a reply is not queued as a card.
  reader.duringWait = [this](std::string_view) { logic.pushReply(ok()); };  // arrives while the exchange waits
  startWith(1);
  ticks(1);
  EXPECT_TRUE(logic.running());
  EXPECT_EQ(logic.donecnt(), 0);
}

TEST_F(Form2Test, WatchClosingDuringTheExchangeStopsTheButton) {
  // Closing while the exchange waits means the scripted refusal 254 produces no message and no
  // second command.
  reader.duringWait = [this](std::string_view) { logic.close(); };
  reader.results({254});
  startWith(2);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(logic.secondPanelVisible());
  EXPECT_EQ(logic.result(), ModalResult::Cancel);
}

TEST_F(Form2Test, LastSuccessShowsOneOrManyCardsMessage) {
  for (int n : {1, 2, 5}) {
    SCOPED_TRACE(n);
    prompts.shown.clear();
    startWith(n);
    for (int i = 0; i < n; ++i) {
      logic.pushReply(ok());
      ticks(1);
    }
    // One card gives the singular message and any larger count the plural. The result is Yes
    // either way, and the timer is stopped.
    EXPECT_EQ(messages(),
              std::vector<std::string>{n == 1 ? "Мастер-карта успешно создана" : "Мастер-карты успешно созданы"});
    EXPECT_EQ(logic.result(), ModalResult::Yes);
    EXPECT_FALSE(logic.timerActive());
  }
}

TEST_F(Form2Test, RefusedCardKeepsInstructionAndCountdownNextSuccessMovesOn) {
  startWith(3);
  logic.pushReply(ok());
  ticks(1);
  EXPECT_EQ(logic.instruction(), "Поднесите 2 из 3 карту MifarePLUS к USB-считывателю");
  // After the first success the countdown restarts at 150. Forty ticks leave 110.
  ticks(40);
  EXPECT_EQ(logic.ticksLeft(), 110);
  logic.pushReply(refused(0x0E));
  ticks(1);
  EXPECT_EQ(messages(), std::vector<std::string>{"Ошибка: " + errtotext(0x0E)});
  EXPECT_EQ(logic.instruction(), "Поднесите 2 из 3 карту MifarePLUS к USB-считывателю");
  // The refusal's tick still counts: 110 becomes 109, shown as "10". The refusal neither resets
  // the countdown nor moves the instruction on.
  EXPECT_EQ(logic.ticksLeft(), 109);
  EXPECT_EQ(logic.countdownText(), "10");
  EXPECT_TRUE(logic.timerActive());
  logic.pushReply(ok());
  ticks(1);
  EXPECT_EQ(logic.instruction(), "Поднесите 3 из 3 карту MifarePLUS к USB-считывателю");
  // The next success moves to card 3 and resets the countdown to 150.
  EXPECT_EQ(logic.ticksLeft(), 150);
  EXPECT_EQ(logic.countdownText(), "15");
}

TEST_F(Form2Test, RepliesThatAreNoCardResultsAreDropped) {
  // TForm2 does not look at ver: success and refusal count whatever it holds.
  startWith(5);
  // These five differ from a success in cmd, body length, body content or record. All are dropped
  // with no message, and the queue is still emptied.
  for (const Answer& a : {reply(2, 1, "0D0100"), reply(1, 3, "0D0100"), reply(0, 1, "0D01"), reply(0, 1, "0D0100FF"),
                          reply(0, 1, "0E0100")}) {
    logic.pushReply(a);
  }
  ticks(1);
  EXPECT_EQ(logic.donecnt(), 0);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(logic.pendingReplies(), 0u);
  // Here ver 7 still counts as a success, and ver 9 still counts as a refusal.
  logic.pushReply(ok(7));
  logic.pushReply(refused(3, 9));
  ticks(1);
  EXPECT_EQ(logic.donecnt(), 1);
  EXPECT_EQ(messages(), std::vector<std::string>{"Ошибка: " + errtotext(3)});
}

TEST_F(Form2Test, TimeLimitPerCard) {
  for (bool dbg : {false, true}) {
    SCOPED_TRACE(dbg);
    debug = dbg;
    prompts.shown.clear();
    // The limit is 150 ticks, 15 s, normally and 1200 ticks, 120 s, in debug mode.
    const int limit = dbg ? 1200 : 150;
    startWith(2);
    EXPECT_EQ(logic.countdownText(), dbg ? "120" : "15");
    ticks(1);
    EXPECT_EQ(logic.countdownText(), dbg ? "119" : "14");
    // One tick before the limit the countdown shows "0" and the run is still going. The time-out
    // comes on the following tick.
    ticks(limit - 2);
    EXPECT_EQ(logic.countdownText(), "0");
    EXPECT_TRUE(logic.running());
    ticks(1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Ошибка: время истекло"});
    EXPECT_FALSE(logic.running());
    EXPECT_EQ(logic.result(), ModalResult::No);
    EXPECT_EQ(logic.donecnt(), 0);
    // The time-out leaves no timer running on the clock.
    EXPECT_EQ(clock.activeTimers(), 0u);
  }
}

// The tick that runs out goes on with its replies after the time-out
// message: a card the reader wrote just then, or while the message was
// open, is counted, and the last card's success is told.
TEST_F(Form2Test, ReplyInTheLastTickOrDuringTheTimeOutMessageIsStillTaken) {
  const std::string timeOut = "Ошибка: время истекло";
  struct Case {
    const char* name;
    int cards;
    int before;  // cards written before the countdown that runs out
    Answer reply;
    bool duringMessage;
    std::uint8_t done;
    std::vector<std::string> shown;
    ModalResult result;
  };
  const Case cases[] = {
      {"last card in the last tick", 1, 0, ok(), false, 1, {timeOut, "Мастер-карта успешно создана"}, ModalResult::Yes},
      {"last card during the message", 1, 0, ok(), true, 1, {timeOut, "Мастер-карта успешно создана"}, ModalResult::Yes},
      {"last of two during the message", 2, 1, ok(), true, 2, {timeOut, "Мастер-карты успешно созданы"}, ModalResult::Yes},
      {"first of two in the last tick", 2, 0, ok(), false, 1, {timeOut}, ModalResult::No},
      {"refusal in the last tick", 1, 0, refused(0x0E), false, 0, {timeOut, "Ошибка: " + errtotext(0x0E)}, ModalResult::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.shown.clear();
    prompts.onShown = nullptr;
    startWith(c.cards);
    for (int i = 0; i < c.before; ++i) {
      logic.pushReply(ok());
      ticks(1);
    }
    // Each success resets the countdown, so after any earlier cards these 149 ticks always leave
    // exactly one tick.
    ticks(149);
    ASSERT_TRUE(logic.running());
    if (c.duringMessage) {
      // The reply arrives only while the time-out message is open. It must still be handled once
      // that message closes.
      prompts.onShown = [&](const FakePrompts::Shown& box) {
        if (box.text.toStdString() == timeOut) logic.pushReply(c.reply);
      };
    } else {
      logic.pushReply(c.reply);
    }
    // In "first of two in the last tick" the card counts, but the second card is never written, so
    // the result stays No.
    ticks(1);
    EXPECT_EQ(messages(), c.shown);
    EXPECT_EQ(logic.donecnt(), c.done);
    EXPECT_EQ(logic.result(), c.result);
    EXPECT_FALSE(logic.running());
    EXPECT_EQ(clock.activeTimers(), 0u);
  }
  prompts.onShown = nullptr;
}

TEST_F(Form2Test, RepliesDuringAMessageAndTwoInOneTickAreEachHandledInOrder) {
  startWith(4);
  // The initial values are the opposite of what is expected, so a message that never opened would
  // fail the checks.
  bool timerDuringMessage = true;
  std::size_t queuedDuringMessage = 0;
  prompts.onShown = [&](const FakePrompts::Shown& shown) {
    const std::string text = shown.text.toStdString();
    // This fires only for the first error message. The second one, for code 5, adds nothing more.
    if (text.starts_with("Ошибка: ") && messages().size() == 1) {
      logic.pushReply(ok());
      logic.pushReply(refused(5));
      // These five ticks pass while the message is open. The timer is stopped then, so they take
      // nothing off the countdown.
      ticks(5);  // time passes while the operator reads
      timerDuringMessage = logic.timerActive();
      queuedDuringMessage = logic.pendingReplies();
    }
  };
  logic.pushReply(ok());
  logic.pushReply(refused(0x14));
  logic.pushReply(ok());
  ticks(1);
  EXPECT_FALSE(timerDuringMessage);
  // The three pending replies are the tick's last OK plus the two pushed during the message. They
  // are handled in order after it closes: two successes, then refusal 5. That makes three cards
  // done out of four.
  EXPECT_EQ(queuedDuringMessage, 3u);
  EXPECT_EQ(logic.donecnt(), 3);
  EXPECT_EQ(messages(), (std::vector<std::string>{"Ошибка: " + errtotext(0x14), "Ошибка: " + errtotext(5)}));
  EXPECT_EQ(logic.instruction(), "Поднесите 4 из 4 карту MifarePLUS к USB-считывателю");
  EXPECT_TRUE(logic.timerActive());
}

TEST_F(Form2Test, ShowResetsTheRunButKeepsInputs) {
  startWith(2);
  logic.pushReply(ok());
  ticks(1);
  logic.close();
  logic.crdtype.clear();
  // show() clears the count chosen, the cards done and the timer. It keeps record. With crdtype
  // emptied, the instruction drops the card type.
  logic.show();
  EXPECT_FALSE(logic.secondPanelVisible());
  EXPECT_EQ(logic.wantcnt(), 0);
  EXPECT_EQ(logic.donecnt(), 0);
  EXPECT_FALSE(logic.timerActive());
  EXPECT_EQ(logic.heading(), "Подготовьте необходимое количество чистых карт ");
  EXPECT_EQ(logic.record, "AABB");
  logic.chooseCount(1);
  EXPECT_EQ(logic.instruction(), "Поднесите 1 из 1 карту к USB-считывателю");
}

}  // namespace
