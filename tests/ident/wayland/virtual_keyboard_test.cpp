// The virtual keyboard typing into a recording client under sway: the text
// arrives exactly whatever layout the operator's own keyboard has, and the
// operator's keys before and after mean what they meant.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "headless_session.h"
#include "ident/keyboard.h"
#include "ident/wayland/keymap.h"
#include "ident/wayland/outputs.h"
#include "support/session_required.h"
#include "support/sway_session.h"
#include "support/wait.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace terva::ident {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using terva::testing::waitUntil;

// Tests of what arrives type at this pace; the test of stopping mid-text at
// the real one.
constexpr std::chrono::milliseconds kShortPace{1};

// The operator's own keyboard: a second virtual keyboard with an ordinary
// XKB layout, as a physical keyboard would have it.
class OperatorKeyboard {
 public:
  explicit OperatorKeyboard(const std::string& layouts) {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) return;
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
          auto* self = static_cast<OperatorKeyboard*>(data);
          if (std::string(interface) == wl_seat_interface.name && self->seat_ == nullptr) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
          } else if (std::string(interface) == zwp_virtual_keyboard_manager_v1_interface.name) {
            self->manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
          }
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry_, &listener, this);
    wl_display_roundtrip(display_);
    if (seat_ == nullptr || manager_ == nullptr) return;
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", layouts.c_str(), "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (text != nullptr) {
      const std::size_t size = std::strlen(text) + 1;
      const int fd = memfd_create("operator-keymap", MFD_CLOEXEC);
      if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
        ready_ = true;
      }
      if (fd >= 0) close(fd);
      std::free(text);
    }
    if (keymap != nullptr) xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_roundtrip(display_);
  }
  ~OperatorKeyboard() {
    if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (manager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(manager_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) wl_display_disconnect(display_);
  }
  bool ready() const { return ready_; }

  // Presses and releases one key (a Linux input code) in the first layout.
  void press(std::uint32_t key) {
    zwp_virtual_keyboard_v1_key(keyboard_, 0, key, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard_, 1, key, WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_roundtrip(display_);
  }

 private:
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  bool ready_ = false;
};

class VirtualKeyboardUnderSway : public ::testing::Test {
 protected:
  void SetUp() override {
    TERVA_REQUIRE_SESSION(testing::swaySession());
    output_ = wayland::makeVirtualKeyboardOutput(kShortPace);
    ASSERT_TRUE(output_->available()) << output_->unavailableReason();
  }

  // Types and waits until the output reports the request done: the
  // compositor has handled every key by then.
  void typeAndWait(const std::u32string& text, bool enter) {
    bool done = false;
    output_->type(text, enter, [&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }, 10s)) << "typing did not end";
  }

  // Reads what the recorder is typed until its text ends with `tail`.
  static bool waitForTail(testkit::RecordingClient& recorder, const std::string& tail) {
    const auto endsWithTail = [&] {
      const std::string& text = recorder.text();
      return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    while (!endsWithTail()) {
      if (!recorder.waitForText(recorder.text().size() + 1, 5s)) return false;
    }
    return true;
  }

  // A recording client with the keyboard focus.
  std::unique_ptr<testkit::RecordingClient> startRecorder() {
    auto recorder = std::make_unique<testkit::RecordingClient>(testing::recorderPath(), *testing::sway());
    EXPECT_TRUE(recorder->waitFor("ready", 5s)) << "the recording client did not map its window";
    EXPECT_TRUE(recorder->focused() || recorder->waitFor("focus", 5s)) << "the recording client has no focus";
    return recorder;
  }

  std::unique_ptr<KeystrokeOutput> output_;
};

struct TypingCase {
  std::string name;
  const char* layouts;  // the operator's keyboard
  std::u32string text;
  bool enter;
  std::string expected;  // UTF-8, as the client's keymap translates it
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class TypesExactly : public VirtualKeyboardUnderSway, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypesExactly, AnyTextInAnyLayout) {
  const TypingCase& c = GetParam();
  ASSERT_TRUE(testing::sway()->swaymsg(std::string("input type:keyboard xkb_layout \"") + c.layouts + "\""));
  OperatorKeyboard operatorKeyboard(c.layouts);
  ASSERT_TRUE(operatorKeyboard.ready());
  auto recorder = startRecorder();
  // The key left of "g": "f" in a Latin layout, "а" in the Russian one.
  const std::string operatorKey = std::string(c.layouts).rfind("ru", 0) == 0 ? "а" : "f";

  operatorKeyboard.press(KEY_F);
  ASSERT_TRUE(recorder->waitForText(operatorKey.size(), 5s)) << recorder->text();
  typeAndWait(c.text, c.enter);
  // The operator's next key comes after every key typed.
  const std::string expected = operatorKey + c.expected;
  operatorKeyboard.press(KEY_F);
  recorder->waitForText(expected.size() + operatorKey.size(), 5s);
  recorder->drain(0ms);
  EXPECT_EQ(recorder->text(), expected + operatorKey);
}

std::vector<TypingCase> typingCases() {
  const TypingCase texts[] = {
      {"Dec", "", U"1715004", false, "1715004"},
      {"HexWithLetters", "", U"001A2B3C", false, "001A2B3C"},
      {"MixedCaseAndSigns", "", U"1a2B3c-=@#[]{}", false, "1a2B3c-=@#[]{}"},
      {"TemplateWithCyrillicAndNumeroSign", "", U"Карта № 15: UID = 026-11068 = 001A2B3C", false,
       "Карта № 15: UID = 026-11068 = 001A2B3C"},
      {"DecWithEnter", "", U"1715004", true, "1715004\r"},
      {"ControlCharactersLeftOut", "", U"12\t3\n4\x7f\x85" U"5", true, "12345\r"},
  };
  std::vector<TypingCase> out;
  for (const char* layouts : {"us", "ru,us"}) {
    for (TypingCase c : texts) {
      c.name += std::string(layouts) == "us" ? "InUs" : "InRuUs";
      c.layouts = layouts;
      out.push_back(c);
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, TypesExactly, ::testing::ValuesIn(typingCases()),
                         [](const ::testing::TestParamInfo<TypingCase>& p) { return p.param.name; });

TEST_F(VirtualKeyboardUnderSway, MoreDistinctCharactersThanKeycodesArriveInOrder) {
  auto recorder = startRecorder();
  std::u32string text;
  for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) text += c;  // 300 CJK ideographs
  std::string expected;
  for (char32_t c : text) {
    expected += static_cast<char>(0xE0 | (c >> 12));
    expected += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    expected += static_cast<char>(0x80 | (c & 0x3F));
  }
  typeAndWait(text, true);
  typeAndWait(U"!", false);  // after every key of the text
  ASSERT_TRUE(waitForTail(*recorder, "!")) << recorder->text();
  EXPECT_EQ(recorder->text(), expected + "\r!");
}

TEST_F(VirtualKeyboardUnderSway, StopEndsTypingAtOnceAndLaterRequestsAreTyped) {
  output_ = wayland::makeVirtualKeyboardOutput(kTypingPace);
  auto recorder = startRecorder();
  bool completed = false;
  output_->type(std::u32string(200, U'7'), true, [&] { completed = true; });
  output_->type(U"later", true, [&] { completed = true; });
  ASSERT_TRUE(recorder->waitForText(4, 5s));
  const auto start = Clock::now();
  output_->stop();
  EXPECT_LT(Clock::now() - start, 150ms);

  // A request after stop() is typed as usual, after whatever the stopped one
  // typed, and ends after any completion the dropped ones could have had.
  typeAndWait(U"ok", false);
  ASSERT_TRUE(waitForTail(*recorder, "ok")) << recorder->text();
  const std::string stopped = recorder->text().substr(0, recorder->text().size() - 2);
  EXPECT_LT(stopped.size(), 100u);
  EXPECT_EQ(stopped, std::string(stopped.size(), '7'));
  EXPECT_FALSE(completed);
}

// The keymap the virtual keyboard uploads compiles for Wayland clients
// (xkbcommon) and for X11 clients (XWayland compiles keymaps with xkbcomp),
// each key giving its own character alone.
TEST(VirtualKeymap, CompilesForWaylandAndX11Clients) {
  wayland::VirtualKeymap keymap;
  const std::vector<Keysym> keysyms = {kReturnKeysym, 0x31, 0x41, 0x61, 0x6d6, 0x6b0, 0x20ac, 0x01004E00, 0x20};
  ASSERT_EQ(keymap.cover(keysyms, 0), keysyms.size());
  const std::string text = keymap.text();

  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* compiled = xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
  ASSERT_NE(compiled, nullptr) << text;
  xkb_state* state = xkb_state_new(compiled);
  for (Keysym k : keysyms) {
    const auto key = keymap.key(k);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(xkb_state_key_get_one_sym(state, *key + 8), k);
  }
  // Caps Lock or Shift from the operator's keyboard change nothing: no key has a second level.
  for (Keysym k : keysyms) EXPECT_EQ(xkb_keymap_num_levels_for_key(compiled, *keymap.key(k) + 8, 0), 1u);
  xkb_state_unref(state);
  xkb_keymap_unref(compiled);
  xkb_context_unref(context);

  const std::string source = "keymap.xkb";
  std::ofstream(source) << text;
  const auto result = testkit::runProgram({"/usr/bin/xkbcomp", "-w", "0", source, "keymap.xkm"},
                                          {{"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(result.status, 0) << "xkbcomp refused the keymap:\n" << text;
}

TEST(VirtualKeymap, StartsAfreshWhenTheCharactersDoNotFit) {
  wayland::VirtualKeymap keymap;
  std::vector<Keysym> many;
  for (Keysym k = 0x01004E00; k < 0x01004E00 + 300; ++k) many.push_back(k);
  EXPECT_EQ(keymap.cover({0x31, 0x32}, 0), 2u);
  const unsigned first = keymap.revision();
  EXPECT_EQ(keymap.cover({0x32, 0x31}, 0), 2u);
  EXPECT_EQ(keymap.revision(), first) << "nothing new: the keymap is not sent again";
  EXPECT_EQ(keymap.cover(many, 0), wayland::VirtualKeymap::kCapacity);
  EXPECT_FALSE(keymap.key(0x31).has_value());
  EXPECT_EQ(keymap.cover(many, wayland::VirtualKeymap::kCapacity), many.size());
  EXPECT_TRUE(keymap.key(many.back()).has_value());
}

}  // namespace
}  // namespace terva::ident
