// Keystroke output typed into a real X window on a virtual X server (Xvfb):
// the window records the text its KeyPress events translate to, the way an
// ordinary application would.
// GoogleTest comes first: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>
// clang-format off
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "headless_session.h"
#include "ident/keyboard.h"
#include "ident/outputs.h"

namespace terva::ident {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testkit::findOnPath;
using testkit::VirtualXServer;

// Tests of what arrives type at this pace; those of stopping mid-text at the
// real one.
constexpr std::chrono::milliseconds kShortPace{1};

// Completions run through the event loop of the requesting thread.
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "keyboard_x11_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The keyboard state that typing must leave as it found it.
struct KeyboardSnapshot {
  int group = 0;
  bool capsLock = false;
  std::vector<KeySym> mapping;  // the core keymap of every keycode

  bool operator==(const KeyboardSnapshot&) const = default;
};

class KeystrokeOutputX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = findOnPath("Xvfb");
    if (!xvfb_.empty()) server_ = std::make_unique<VirtualXServer>(xvfb_, std::vector<std::string>{});
  }
  static void TearDownTestSuite() {
    server_.reset();
    layouts_.clear();
  }

  void SetUp() override {
    if (xvfb_.empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb): no X server to type into";
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    const std::string display = server_->display();
    setenv("DISPLAY", display.c_str(), 1);

    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    ASSERT_TRUE(XSupportsLocale());
    XSetLocaleModifiers("@im=none");

    dpy_ = XOpenDisplay(display.c_str());
    ASSERT_NE(dpy_, nullptr);
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(dpy_, &opcode, &xkbEventBase_, &error, &major, &minor));
    XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);

    ASSERT_NO_FATAL_FAILURE(useLayouts("us"));
    setKeyboardState(0, false);

    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(dpy_, window_, KeyPressMask | StructureNotifyMask);
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    ASSERT_NE(im_, nullptr);
    ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                    window_, XNFocusWindow, window_, nullptr);
    ASSERT_NE(ic_, nullptr);
    XMapWindow(dpy_, window_);
    ASSERT_TRUE(pumpUntil([this] { return mapped_; }, 5s)) << "the window was not mapped";
    XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
    XSetICFocus(ic_);
    drain();
    received_.clear();
    mappingChanges_ = 0;

    application();
    output_ = makeX11KeystrokeOutput(false, kShortPace);
    ASSERT_TRUE(output_->available()) << output_->unavailableReason();
  }

  void TearDown() override {
    output_.reset();
    if (ic_ != nullptr) XDestroyIC(ic_);
    if (im_ != nullptr) XCloseIM(im_);
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }

  // The keymap of these layouts. setxkbmap compiles a keymap each time:
  // it runs only when the server has other layouts or another keymap than it
  // left last time.
  void useLayouts(const std::string& layouts) {
    if (layouts == layouts_ && snapshot().mapping == layoutsMapping_) return;
    static const std::string setxkbmap = findOnPath("setxkbmap");
    ASSERT_FALSE(setxkbmap.empty()) << "setxkbmap is not installed (package x11-xkb-utils)";
    layouts_.clear();
    ASSERT_EQ(testkit::runProgram({setxkbmap, "-display", server_->display(), "-layout", layouts},
                                  {{"PATH", "/usr/bin:/bin"}})
                  .status,
              0);
    XSync(dpy_, False);
    layouts_ = layouts;
    layoutsMapping_ = snapshot().mapping;
  }

  void setKeyboardState(int group, bool capsLock) {
    XkbLockGroup(dpy_, XkbUseCoreKbd, group);
    XkbLockModifiers(dpy_, XkbUseCoreKbd, LockMask, capsLock ? LockMask : 0);
    XSync(dpy_, False);
  }

  KeyboardSnapshot snapshot() {
    KeyboardSnapshot s;
    XkbStateRec state{};
    XkbGetState(dpy_, XkbUseCoreKbd, &state);
    s.group = state.locked_group;
    s.capsLock = (state.locked_mods & LockMask) != 0;
    int minKey = 0, maxKey = 0, perKey = 0;
    XDisplayKeycodes(dpy_, &minKey, &maxKey);
    KeySym* syms = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(minKey), maxKey - minKey + 1, &perKey);
    s.mapping.assign(syms, syms + (maxKey - minKey + 1) * perKey);
    XFree(syms);
    return s;
  }

  void handle(XEvent& ev) {
    if (XFilterEvent(&ev, None)) return;
    if (ev.type == MapNotify) {
      mapped_ = true;
    } else if (ev.type == KeyPress) {
      char buf[64];
      KeySym sym = NoSymbol;
      Status status = 0;
      const int n = Xutf8LookupString(ic_, &ev.xkey, buf, sizeof buf, &sym, &status);
      if (status == XLookupChars || status == XLookupBoth) received_.append(buf, n);
    } else if (ev.type == MappingNotify) {
      XRefreshKeyboardMapping(&ev.xmapping);
      ++mappingChanges_;
    } else if (ev.type == xkbEventBase_ &&
               reinterpret_cast<XkbEvent&>(ev).any.xkb_type == XkbMapNotify) {
      ++mappingChanges_;
    }
  }

  // Handles the window's events and the output's completions as they come
  // until `done` or the timeout; false on timeout.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      QCoreApplication::processEvents();
      while (!done() && XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        handle(ev);
      }
      if (done()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms) return false;
      // Short: a completion does not wake this poll.
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 2)));
    }
  }

  // Handles every event the server has sent up to now.
  void drain() {
    XSync(dpy_, False);
    pumpUntil([] { return false; }, 0ms);
  }

  // Types, collecting the text in the window while it is typed (a spare
  // keycode is only mapped for a moment), until the output reports the
  // request done: its keys have all reached the server by then.
  std::string typeAndReceive(const std::u32string& text, bool enter) {
    bool done = false;
    output_->type(text, enter, [&] { done = true; });
    EXPECT_TRUE(pumpUntil([&] { return done; }, 10s)) << "typing did not end";
    drain();
    return received_;
  }

  static inline std::string xvfb_;
  static inline std::unique_ptr<VirtualXServer> server_;
  static inline std::string layouts_;  // what useLayouts() set last
  static inline std::vector<KeySym> layoutsMapping_;

  Display* dpy_ = nullptr;
  int xkbEventBase_ = 0;
  Window window_ = 0;
  XIM im_ = nullptr;
  XIC ic_ = nullptr;
  bool mapped_ = false;
  std::string received_;
  int mappingChanges_ = 0;
  std::unique_ptr<KeystrokeOutput> output_;
};

struct TypingCase {
  const char* name;
  const char* layouts;  // setxkbmap -layout
  int group;            // the operator's active group
  bool capsLock;
  std::u32string text;
  bool enter;
  std::string expected;  // UTF-8, as the window translates it
  bool viaSpareKeycode;  // the keymap lacks a character: the mapping changes for a moment
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class TypesExactly : public KeystrokeOutputX11, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypesExactly, TextArrivesAndKeyboardIsLeftAsFound) {
  const TypingCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(useLayouts(c.layouts));
  setKeyboardState(c.group, c.capsLock);
  drain();
  mappingChanges_ = 0;
  const KeyboardSnapshot before = snapshot();
  ASSERT_EQ(before.group, c.group);
  ASSERT_EQ(before.capsLock, c.capsLock);

  EXPECT_EQ(typeAndReceive(c.text, c.enter), c.expected);

  EXPECT_TRUE(snapshot() == before) << "group, Caps Lock or keymap not restored";
  if (c.viaSpareKeycode) {
    EXPECT_GT(mappingChanges_, 0);
  } else {
    EXPECT_EQ(mappingChanges_, 0) << "typed through a spare keycode although the keymap has the text";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypesExactly,
    ::testing::Values(
        TypingCase{"IdentifierTemplate", "us", 0, false,
                   U"UID = 026-11068 = 001A2B3C = 000000000001715004", false,
                   "UID = 026-11068 = 001A2B3C = 000000000001715004", false},
        TypingCase{"MixedCaseAndPunctuation", "us", 0, false, U"1a2b3c-=", false, "1a2b3c-=", false},
        TypingCase{"CapsLockOn", "us", 0, true, U"UID = 1a2B3c-=", false, "UID = 1a2B3c-=", false},
        TypingCase{"RussianGroupActive", "us,ru", 1, false, U"UID = 026-11068 = 001A2B3C", false,
                   "UID = 026-11068 = 001A2B3C", false},
        TypingCase{"RussianGroupAndCapsLock", "us,ru", 1, true, U"1a2b3c-=AbC", false,
                   "1a2b3c-=AbC", false},
        TypingCase{"CyrillicFromUsGroup", "us,ru", 0, false, U"Карта Ёж 15", false, "Карта Ёж 15",
                   false},
        TypingCase{"AltGrAndShiftLevelsOnGermanLayout", "de", 0, false, U"@€{_!Zy", false,
                   "@€{_!Zy", false},
        TypingCase{"EuroMissingFromKeymap", "us", 0, false, U"€5", false, "€5", true},
        TypingCase{"CyrillicMissingFromKeymap", "us", 0, true, U"жЖ1a", false, "жЖ1a", true},
        TypingCase{"ControlCharactersDroppedThenEnter", "us", 0, false,
                   U"12\t3\n4\r\x7f\x85\x9f" U"5\x1b", true, "12345\r", false},
        TypingCase{"EnterAlone", "us", 0, false, U"", true, "\r", false}),
    [](const ::testing::TestParamInfo<TypingCase>& p) { return std::string(p.param.name); });

TEST_F(KeystrokeOutputX11, RequestsAreTypedAndEndedInOrder) {
  std::vector<int> ended;
  output_->type(U"abc", false, [&] { ended.push_back(1); });
  output_->type(U"DEF", false, [&] { ended.push_back(2); });
  output_->type(U"", true, [&] { ended.push_back(3); });
  ASSERT_TRUE(pumpUntil([&] { return ended.size() == 3; }, 10s));
  drain();  // no waiting: the last completion came once all keys were processed
  EXPECT_EQ(received_, "abcDEF\r");
  EXPECT_EQ(ended, (std::vector<int>{1, 2, 3}));
}

TEST_F(KeystrokeOutputX11, DestroyingWhileTypingStopsAndRestoresKeyboard) {
  output_ = makeX11KeystrokeOutput(false, kTypingPace);
  ASSERT_NO_FATAL_FAILURE(useLayouts("us,ru"));
  setKeyboardState(1, true);
  drain();
  const KeyboardSnapshot before = snapshot();

  // Latin letters in the Russian group, Caps Lock and a spare keycode in use.
  std::u32string text = U"ab€";
  for (int i = 0; i < 200; ++i) text += U"Zz";
  output_->type(text, true);
  ASSERT_TRUE(pumpUntil([this] { return received_.size() >= 8; }, 5s));

  const auto start = Clock::now();
  output_.reset();
  EXPECT_LT(Clock::now() - start, 1s);

  drain();
  EXPECT_LT(received_.size(), 100u);
  EXPECT_EQ(received_.substr(0, 5), "ab€");
  EXPECT_TRUE(snapshot() == before) << "group, Caps Lock or keymap not restored";
}

TEST_F(KeystrokeOutputX11, CompletionComesBackOnTheRequestingThreadAfterTheKeys) {
  std::vector<std::string> seen;  // what the window had received at each completion
  QThread* ranOn = nullptr;
  output_->type(U"abc", false, [&] {
    drain();
    seen.push_back(received_);
    ranOn = QThread::currentThread();
  });
  output_->type(U"D", true, [&] {
    drain();
    seen.push_back(received_);
  });
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }, 10s));
  EXPECT_EQ(seen[0].substr(0, 3), "abc");  // the next request may be typed by then too
  EXPECT_EQ(seen[1], "abcD\r");
  EXPECT_EQ(ranOn, QThread::currentThread());
}

TEST_F(KeystrokeOutputX11, StopEndsTypingAtOnceAndDropsTheRest) {
  output_ = makeX11KeystrokeOutput(false, kTypingPace);
  ASSERT_NO_FATAL_FAILURE(useLayouts("us,ru"));
  setKeyboardState(1, true);
  drain();
  const KeyboardSnapshot before = snapshot();
  bool completed = false;
  std::u32string text = U"ab€";  // a spare keycode is held while typing it
  for (int i = 0; i < 200; ++i) text += U"Zz";
  output_->type(text, true, [&] { completed = true; });
  output_->type(U"later", true, [&] { completed = true; });
  ASSERT_TRUE(pumpUntil([this] { return received_.size() >= 4; }, 5s));

  const auto start = Clock::now();
  output_->stop();
  EXPECT_LT(Clock::now() - start, 150ms);

  drain();
  EXPECT_LT(received_.size(), 100u);
  EXPECT_EQ(received_.find("later"), std::string::npos);
  EXPECT_TRUE(snapshot() == before) << "group, Caps Lock or keymap not restored";

  // Requests after stop() are typed as usual, and end after any completion
  // the dropped ones could have had.
  received_.clear();
  EXPECT_EQ(typeAndReceive(U"ok", false), "ok");
  EXPECT_FALSE(completed);
}

// In a Wayland session without a way of its own, XTest reaches only X11
// windows: the tooltip says so, and the operator is told once, after the
// first identifier is out.
TEST_F(KeystrokeOutputX11, ThroughXWaylandItSaysOnceWhereTheKeysGo) {
  EXPECT_EQ(output_->description().find("XWayland"), std::string::npos);
  output_ = makeX11KeystrokeOutput(true, kShortPace);
  EXPECT_NE(output_->description().find("XWayland"), std::string::npos);
  std::vector<std::string> events;
  output_->setNoticeHandler([&](const std::string& text) { events.push_back("notice:" + text.substr(0, 10)); });
  output_->type(U"1", false, [&] { events.push_back("done"); });
  output_->type(U"2", false, [&] { events.push_back("done"); });
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 3; }, 10s));
  EXPECT_EQ(events[0], "done");
  EXPECT_EQ(events[1].rfind("notice:", 0), 0u);
  EXPECT_EQ(events[2], "done");
  EXPECT_EQ(typeAndReceive(U"", false), "12");
}

TEST_F(KeystrokeOutputX11, ClosingWhileIdleIsPrompt) {
  EXPECT_EQ(typeAndReceive(U"1", false), "1");
  const auto start = Clock::now();
  output_->stop();
  output_.reset();
  EXPECT_LT(Clock::now() - start, 50ms);
}

// Puts DISPLAY back as it was when the test is over.
class DisplayVariableGuard {
 public:
  DisplayVariableGuard() {
    if (const char* value = std::getenv("DISPLAY")) saved_ = value;
  }
  ~DisplayVariableGuard() {
    if (saved_) {
      setenv("DISPLAY", saved_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// An unavailable output takes a request without typing it or ever ending it:
// it has nothing that could post a completion later.
void expectNothingTypedNorEnded(KeystrokeOutput& output) {
  application();
  bool ended = false;
  output.type(U"1A2B3C", true, [&] { ended = true; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(ended);
}

TEST(KeystrokeOutputX11Unavailable, WithoutDisplayNothingIsTyped) {
  DisplayVariableGuard guard;
  unsetenv("DISPLAY");

  auto output = makeX11KeystrokeOutput();
  EXPECT_FALSE(output->available());
  EXPECT_NE(output->unavailableReason().find("DISPLAY"), std::string::npos)
      << output->unavailableReason();
  expectNothingTypedNorEnded(*output);
}

TEST(KeystrokeOutputX11Unavailable, WithoutXTestNothingIsTyped) {
  const std::string xvfb = findOnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  VirtualXServer server(xvfb, {"-extension", "XTEST"});
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  DisplayVariableGuard guard;
  setenv("DISPLAY", server.display().c_str(), 1);

  auto output = makeX11KeystrokeOutput();
  EXPECT_FALSE(output->available());
  EXPECT_NE(output->unavailableReason().find("XTest"), std::string::npos)
      << output->unavailableReason();
  expectNothingTypedNorEnded(*output);
}

}  // namespace
}  // namespace terva::ident
