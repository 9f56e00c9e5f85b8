// Protected cards (TForm5: master card, then counting) and reading a
// configuration from a master card (TForm8).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/cards_fakes.h"
#include "cards/form5_logic.h"
#include "cards/form8_logic.h"
#include "protocol/results.h"
#include "support/manual_clock.h"

using terva::Answer;
using terva::errtotext;
using terva::cards::Form5Logic;
using terva::cards::Form8Logic;
using terva::cards::ModalResult;
using namespace terva::testing;

namespace {

// Checks the logic behind the protected-card dialog and the master-card configuration reader
// without widgets, driving both through the fixture's manual clock and fake prompts. Form5Logic
// waits on a first panel for a master card under a countdown. It then switches to a second panel
// where each accepted reply raises makecnt with no time limit, and refusals go to the message
// prompts. Form5Logic takes queued replies on a tick, while Form8Logic is checked right after
// pushReply with no time passing. Form8Logic waits up to 30 seconds for one configuration reply
// and stores its payload, or "timeout", in resstr.
struct Form5Test : CardsFixture {
  // The debug flag is read through a callback, so MasterCardTimeLimit can change debug between
  // runs and each show() picks up the current value.
  Form5Logic logic{clock, prompts, [this] { return debug; }};
};

TEST_F(Form5Test, MasterCardSwitchesToCountingFromZero) {
  logic.show();
  EXPECT_FALSE(logic.secondPanelVisible());
  // Before the master card nothing is counted; refusals are reported.
  logic.pushReply(refused(0x0E));
  // A reply with this frame does not count as the master card; after the tick only the refusal has
  // produced a message.
  logic.pushReply(reply(0, 1, "0D01"));
  ticks(1);
  EXPECT_EQ(messages(), std::vector<std::string>{"Ошибка: " + errtotext(0x0E)});
  EXPECT_FALSE(logic.secondPanelVisible());
  // An ok reply with any argument is taken as the master card.
  logic.pushReply(ok(5));  // any ver
  ticks(1);
  EXPECT_TRUE(logic.secondPanelVisible());
  EXPECT_EQ(logic.makecnt(), 0);
  EXPECT_EQ(logic.counterText(), "0");
  // All six are taken in one tick: makecnt rises by the three ok replies only, and only one
  // message is added, so the total goes from 1 to 2 and ends with the text for code 2.
  for (const Answer& a : {ok(), ok(3), refused(2), refused(2, 4), reply(2, 1, "0D0100"), ok()}) logic.pushReply(a);
  ticks(1);
  EXPECT_EQ(logic.makecnt(), 3);
  EXPECT_EQ(logic.counterText(), "3");
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages().back(), "Ошибка: " + errtotext(2));
  // No time limit once counting.
  ticks(20000);
  EXPECT_TRUE(logic.running());
  logic.finishButton();
  EXPECT_EQ(logic.result(), ModalResult::Yes);
  // Finishing stops the timer as well as setting Yes.
  EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(Form5Test, MasterCardTimeLimit) {
  for (bool dbg : {false, true}) {
    SCOPED_TRACE(dbg);
    debug = dbg;
    const int limit = dbg ? 1200 : 150;
    logic.show();
    // The countdown starts at a tenth of the tick limit: 150 ticks show "15" and 1200 show "120".
    EXPECT_EQ(logic.countdownText(), dbg ? "120" : "15");
    ticks(limit - 1);
    // One tick before the limit the text already reads 0 but the run goes on; the next tick ends
    // it with No.
    EXPECT_EQ(logic.countdownText(), "0");
    EXPECT_TRUE(logic.running());
    ticks(1);
    EXPECT_EQ(logic.result(), ModalResult::No);
    EXPECT_EQ(clock.activeTimers(), 0u);
  }
}

TEST_F(Form5Test, MasterCardInTheLastTickStillSwitches) {
  logic.show();
  ticks(149);
  // A master card that arrives on the tick that would end the time still wins: the run stays open
  // and moves to the counting panel.
  logic.pushReply(ok());
  ticks(1);
  EXPECT_TRUE(logic.running());
  EXPECT_TRUE(logic.secondPanelVisible());
}

TEST_F(Form5Test, MasterCardAndCardsInOneTickAndDuringAMessage) {
  logic.show();
  // While a message box is open the timer must be stopped; a card pushed then is still counted
  // after the box closes.
  prompts.onShown = [&](const FakePrompts::Shown&) {
    logic.pushReply(ok());
    EXPECT_FALSE(logic.timerActive());
  };
  logic.pushReply(ok());         // master card
  logic.pushReply(ok());         // first card, same tick
  logic.pushReply(refused(20));  // a refused card: its message brings another card
  ticks(1);
  EXPECT_TRUE(logic.secondPanelVisible());
  // The master card, the first card and the card pushed during the refusal's message make 2, and
  // the timer runs again afterwards.
  EXPECT_EQ(logic.makecnt(), 2);
  EXPECT_EQ(logic.counterText(), "2");
  EXPECT_TRUE(logic.timerActive());
}

TEST_F(Form5Test, ANewRunStartsAtTheFirstPanel) {
  logic.show();
  logic.pushReply(ok());
  logic.pushReply(ok());
  ticks(1);
  logic.close();
  EXPECT_EQ(logic.result(), ModalResult::Cancel);
  // show() resets the panel, the count and the result left by the closed run.
  logic.show();
  EXPECT_FALSE(logic.secondPanelVisible());
  EXPECT_EQ(logic.makecnt(), 0);
  EXPECT_EQ(logic.result(), ModalResult::None);
}

struct Form8Test : CardsFixture {
  Form8Logic logic{clock, prompts};
  // Advances in whole seconds, one step of the 30-second countdown each.
  void seconds(int n) { clock.advance(std::chrono::seconds(n)); }
};

TEST_F(Form8Test, CountdownEndsWithTimeout) {
  logic.show();
  EXPECT_EQ(logic.countdownText(), "30");
  EXPECT_EQ(logic.resstr(), "");
  seconds(1);
  EXPECT_EQ(logic.countdownText(), "29");
  seconds(28);
  EXPECT_EQ(logic.countdownText(), "1");
  EXPECT_TRUE(logic.running());
  seconds(1);
  EXPECT_FALSE(logic.running());
  EXPECT_EQ(logic.resstr(), "timeout");
  EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(Form8Test, OnlyTheConfigurationFrameEndsIt) {
  logic.show();
  // Neither ok, a refusal nor replies with other leading fields end the run, and none of them
  // shows a message.
  for (const Answer& a : {ok(), refused(0x0E), reply(1, 2, "AABB"), reply(3, 3, "AABB")}) logic.pushReply(a);
  seconds(5);
  EXPECT_TRUE(logic.running());
  EXPECT_TRUE(messages().empty());
  // Only reply(1, 3, ...) ends the run, with no time passing, and its payload becomes resstr.
  logic.pushReply(reply(1, 3, "0602010001020304"));
  EXPECT_FALSE(logic.running());
  EXPECT_EQ(logic.resstr(), "0602010001020304");
  EXPECT_EQ(clock.activeTimers(), 0u);
  logic.pushReply(reply(1, 3, "FFFF"));  // after the run: ignored
  EXPECT_EQ(logic.resstr(), "0602010001020304");
}

TEST_F(Form8Test, ClosingLeavesResstrEmptyAndANewRunClearsIt) {
  logic.show();
  seconds(30);
  ASSERT_EQ(logic.resstr(), "timeout");
  // A new show() clears the "timeout" left by the previous run and restarts the countdown at 30.
  logic.show();
  EXPECT_EQ(logic.resstr(), "");
  EXPECT_EQ(logic.countdownText(), "30");
  seconds(3);
  // Closing before the time runs out gives Cancel and stops the timer; resstr stays empty.
  logic.close();
  EXPECT_EQ(logic.resstr(), "");
  EXPECT_EQ(logic.result(), ModalResult::Cancel);
  EXPECT_EQ(clock.activeTimers(), 0u);
}

}  // namespace
