/*
 * Tests how a rendered identifier reaches the keyboard and the clipboard. planDelivery is checked
 * as a pure function: from the text, the options (clipboard, keyboard, enter) and whether the main
 * window is active, it gives the keystrokes, the Enter press and the clipboard text. Delivery is
 * driven against the Outputs double, which logs both outputs in one list and holds each typing
 * request until finishTyping calls its Done. The tests show that a clipboard text waits for the
 * typing queued before it, that identifiers keep their order, that the clipboard is set at once
 * when nothing is typed, and that a gone or abandoned delivery ends cleanly.
 */
#include "ident/delivery.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ident/keyboard.h"

namespace terva::ident {
namespace {

// "enter needs typing" shows that Enter is planned only with keystrokes, and "main window active"
// shows that typing is dropped while the clipboard still gets the text.
TEST(IdentDelivery, Plan) {
  struct Case {
    const char* name;
    std::u32string rendered;
    DeliveryOptions opts;  // clipboard, keyboard, enter
    bool mainWindowActive;
    std::optional<std::u32string> keystrokes;
    bool pressEnter;
    std::optional<std::u32string> clipboard;
  };
  // In the controls case, tab, CR, LF, DEL and the C1 controls 0x85 and 0x9F are left out of the
  // keystrokes, but the no-break space 0xA0 is typed. The clipboard keeps the whole text.
  const Case cases[] = {
      {"all off", U"1A2B3C", {false, false, true}, false, std::nullopt, false, std::nullopt},
      {"clipboard only", U"1A2B3C", {true, false, false}, false, std::nullopt, false, U"1A2B3C"},
      {"typing", U"1715004", {false, true, false}, false, U"1715004", false, std::nullopt},
      {"typing and enter", U"1715004", {false, true, true}, false, U"1715004", true, std::nullopt},
      {"enter needs typing", U"1715004", {true, false, true}, false, std::nullopt, false, U"1715004"},
      {"main window active", U"1A2B3C", {true, true, true}, true, std::nullopt, false, U"1A2B3C"},
      {"error delivered as text", U"error", {true, true, false}, false, U"error", false, U"error"},
      {"controls not typed, kept on clipboard",
       U"a\tb\r\n\x7F\x85\x9F\xA0" U"c",
       {true, true, false},
       false,
       U"ab\xA0" U"c",
       false,
       U"a\tb\r\n\x7F\x85\x9F\xA0" U"c"},
      {"non-latin typed as is", U"ID карты", {false, true, false}, false, U"ID карты", false, std::nullopt},
      {"empty text still presses enter", U"", {true, true, true}, false, U"", true, U""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case shows that an empty text still plans its Enter, with empty keystrokes rather
    // than none.
    const DeliveryPlan plan = planDelivery(c.rendered, c.opts, c.mainWindowActive);
    EXPECT_EQ(plan.keystrokes, c.keystrokes);
    EXPECT_EQ(plan.pressEnter, c.pressEnter);
    EXPECT_EQ(plan.clipboard, c.clipboard);
  }
}

// Keystrokes and clipboard in one log, to see their order. Typing finishes
// only when the test says so, as with a backend typing in the background.
struct Outputs : KeystrokeOutput, ClipboardOutput {
  std::vector<std::u32string> log;  // "type:…", "enter", "done:…", "clip:…"
  // Each request waits here with its Done until finishTyping takes the oldest one. stop() empties
  // the queue without calling any Done, as a backend that drops its requests would.
  std::deque<std::pair<std::u32string, Done>> typing;
  bool isAvailable = true;

  bool available() const override { return isAvailable; }
  std::string unavailableReason() const override { return ""; }
  std::string description() const override { return ""; }
  void type(const std::u32string& text, bool enter, Done done) override {
    log.push_back(U"type:" + text);
    if (enter) log.push_back(U"enter");
    typing.emplace_back(text, std::move(done));
  }
  void stop() override { typing.clear(); }
  void setText(const std::u32string& text) override { log.push_back(U"clip:" + text); }
  // Logs "done:" before calling Done, so any clipboard entry that Done triggers follows it in the
  // log.
  void finishTyping() {
    auto [text, done] = std::move(typing.front());
    typing.pop_front();
    log.push_back(U"done:" + text);
    if (done) done();
  }
};

const DeliveryOptions kBoth{true, true, false};

TEST(IdentDelivery, ClipboardWaitsForTheTypingToFinish) {
  Outputs out;
  Delivery delivery(&out, &out);
  // Enter is logged together with the typing, while the clipboard entry appears only after
  // "done:".
  EXPECT_FALSE(delivery.deliver(U"1A2B3C", {true, true, true}, false).keyboardUnavailable);
  EXPECT_EQ(out.log, (std::vector<std::u32string>{U"type:1A2B3C", U"enter"}));
  EXPECT_FALSE(delivery.idle());
  out.finishTyping();
  EXPECT_EQ(out.log, (std::vector<std::u32string>{U"type:1A2B3C", U"enter", U"done:1A2B3C", U"clip:1A2B3C"}));
  EXPECT_TRUE(delivery.idle());
}

// 111 is typed; 222 is not typed because the main window is active, yet its clipboard waits behind
// 111. 333 is handed to the output at once, so keystrokes do not wait, only clipboard texts do.
TEST(IdentDelivery, IdentifiersInARowKeepTheirOrder) {
  Outputs out;
  Delivery delivery(&out, &out);
  delivery.deliver(U"111", kBoth, false);
  delivery.deliver(U"222", kBoth, true);  // main window active: not typed, yet its clipboard waits
  delivery.deliver(U"333", kBoth, false);
  delivery.deliver(U"444", {true, false, false}, false);
  EXPECT_EQ(out.log, (std::vector<std::u32string>{U"type:111", U"type:333"}));
  out.finishTyping();
  // One completion releases clip:111 and clip:222. It stops there because 333 is still typing, and
  // 444 (clipboard only) waits behind 333.
  EXPECT_EQ(out.log, (std::vector<std::u32string>{U"type:111", U"type:333", U"done:111", U"clip:111", U"clip:222"}));
  out.finishTyping();
  EXPECT_EQ(out.log.back(), U"clip:444");
  EXPECT_EQ(out.log, (std::vector<std::u32string>{U"type:111", U"type:333", U"done:111", U"clip:111", U"clip:222",
                                                  U"done:333", U"clip:333", U"clip:444"}));
  EXPECT_TRUE(delivery.idle());
}

// These cases involve no typing. keyboardUnavailable is reported whenever typing was asked for but
// the output is missing or unavailable, even with the clipboard off. "nothing on" logs nothing.
TEST(IdentDelivery, WithoutTypingTheClipboardIsSetAtOnce) {
  struct Case {
    const char* name;
    bool hasKeyboard;
    bool available;
    DeliveryOptions opts;
    bool mainWindowActive;
    bool unavailableReported;
    std::vector<std::u32string> log;
  };
  const Case cases[] = {
      {"typing off", true, true, {true, false, true}, false, false, {U"clip:77"}},
      {"main window active", true, true, {true, true, true}, true, false, {U"clip:77"}},
      {"keyboard unavailable", true, false, kBoth, false, true, {U"clip:77"}},
      {"no keyboard at all", false, true, kBoth, false, true, {U"clip:77"}},
      {"nothing on", true, true, {false, false, false}, false, false, {}},
      {"unavailable, clipboard off", true, false, {false, true, false}, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outputs out;
    out.isAvailable = c.available;
    // A null keystroke output stands for a session with no keyboard at all.
    Delivery delivery(c.hasKeyboard ? &out : nullptr, &out);
    EXPECT_EQ(delivery.deliver(U"77", c.opts, c.mainWindowActive).keyboardUnavailable, c.unavailableReported);
    EXPECT_EQ(out.log, c.log);
    EXPECT_TRUE(delivery.idle());
  }
}

// An output may finish at once, inside type(); one may drop its requests.
TEST(IdentDelivery, CompletionAtOnceAndAbandonedTyping) {
  // Done runs inside type(), while deliver() is still on the stack. The log shows that the
  // clipboard still follows "done:".
  struct AtOnce : Outputs {
    void type(const std::u32string& text, bool enter, Done done) override {
      Outputs::type(text, enter, std::move(done));
      finishTyping();
    }
  } out;
  Delivery delivery(&out, &out);
  delivery.deliver(U"5", kBoth, false);
  EXPECT_EQ(out.log, (std::vector<std::u32string>{U"type:5", U"done:5", U"clip:5"}));

  Outputs held;
  Delivery later(&held, &held);
  later.deliver(U"6", kBoth, false);
  // stop() drops the request with its Done uncalled. typingAbandoned() then lets the waiting
  // clipboard through, with no "done:" line.
  held.stop();
  later.typingAbandoned();
  EXPECT_EQ(held.log, (std::vector<std::u32string>{U"type:6", U"clip:6"}));
  EXPECT_TRUE(later.idle());
}

TEST(IdentDelivery, NoCompletionReachesADeliveryThatIsGone) {
  Outputs out;
  {
    Delivery delivery(&out, &out);
    delivery.deliver(U"8", kBoth, false);
  }
  // Done outlives the delivery inside out.typing. Calling it adds only "done:8" and no clipboard
  // entry.
  out.finishTyping();
  EXPECT_EQ(out.log, (std::vector<std::u32string>{U"type:8", U"done:8"}));
}

}  // namespace
}  // namespace terva::ident
