// Keystroke output through the virtual keyboard protocol of wlroots
// compositors. The keyboard uploads a keymap of its own that holds exactly
// the characters about to be typed, each alone on its key, so the text
// arrives exactly whatever layout, group or Caps Lock the operator has; the
// compositor hands that keymap to the focused client before the keys.
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ident/keystroke_worker.h"
#include "ident/keysyms.h"
#include "ident/wayland/globals.h"
#include "ident/wayland/keymap.h"
#include "ident/wayland/outputs.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace terva::ident::wayland {
namespace {

using Millis = std::chrono::milliseconds;

constexpr std::uint32_t kKeymapFormatXkbV1 = 1;  // wl_keyboard.keymap_format.xkb_v1
constexpr std::uint32_t kPressed = 1;
constexpr std::uint32_t kReleased = 0;

const char* const kDescription =
    "Набор через виртуальную клавиатуру Wayland (zwp_virtual_keyboard_v1): текст приходит точно "
    "при любой раскладке";
const char* const kNoKeyboardReason =
    "Имитация набора на клавиатуре недоступна: композитор Wayland не дал создать виртуальную "
    "клавиатуру. Идентификатор по-прежнему можно помещать в буфер обмена.";
const char* const kLostReason =
    "Имитация набора на клавиатуре больше недоступна: связь с композитором Wayland прервана. "
    "Идентификатор по-прежнему можно помещать в буфер обмена.";

std::uint32_t nowMillis() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<Millis>(now).count());
}

class VirtualKeyboardOutput final : public KeystrokeOutput {
 public:
  explicit VirtualKeyboardOutput(Millis pace) : pace_(pace) {
    connection_ = Connection::open();
    if (!connection_) return;
    auto* seat = static_cast<wl_seat*>(connection_->bind(&wl_seat_interface, 1));
    auto* manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        connection_->bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    if (seat != nullptr && manager != nullptr) {
      keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    }
    if (manager != nullptr) zwp_virtual_keyboard_manager_v1_destroy(manager);
    if (seat != nullptr) wl_seat_destroy(seat);
    // A compositor that does not let this client have a keyboard says so
    // with a protocol error on the connection.
    if (keyboard_ == nullptr || wl_display_roundtrip(connection_->display()) < 0) {
      keyboard_ = nullptr;
      connection_.reset();
      return;
    }
    usable_ = true;
    worker_ = std::make_unique<KeystrokeWorker>([this](const KeystrokeWorker::Request& r) { typeRequest(r); });
  }

  ~VirtualKeyboardOutput() override {
    if (worker_) worker_->shutdown();
    if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (connection_) wl_display_flush(connection_->display());
  }

  bool available() const override { return usable_; }
  std::string unavailableReason() const override {
    if (usable_) return {};
    return worker_ ? kLostReason : kNoKeyboardReason;
  }
  std::string description() const override { return kDescription; }

  void type(const std::u32string& text, bool enter, Done done) override {
    if (usable_) worker_->type(text, enter, std::move(done));
  }
  void stop() override {
    if (worker_) worker_->stop();
  }

 private:
  // Runs on the worker thread, the only one that uses the connection.
  void typeRequest(const KeystrokeWorker::Request& request) {
    std::vector<Keysym> keysyms;
    for (char32_t c : request.text) {
      if (isTypable(c)) keysyms.push_back(keysymForCharacter(c));
    }
    if (request.enter) keysyms.push_back(kReturnKeysym);
    if (keysyms.empty() || !usable_) return;

    // One key per pace from the first on.
    auto due = std::chrono::steady_clock::now();
    std::size_t i = 0;
    while (i < keysyms.size()) {
      const std::size_t end = keymap_.cover(keysyms, i);
      if (keymap_.revision() != sentRevision_ && !sendKeymap()) return;
      for (; i < end; ++i) {
        if (i > 0 && !worker_->pauseUntil(due)) return;
        const std::uint32_t key = *keymap_.key(keysyms[i]);
        zwp_virtual_keyboard_v1_key(keyboard_, nowMillis(), key, kPressed);
        zwp_virtual_keyboard_v1_key(keyboard_, nowMillis(), key, kReleased);
        if (!flushConnection()) return;
        due = std::max(due + pace_, std::chrono::steady_clock::now());
      }
    }
    // The compositor has handled every key once it answers.
    if (wl_display_roundtrip(connection_->display()) < 0) lost();
  }

  bool sendKeymap() {
    const std::string text = keymap_.text();
    const int fd = memfd_create("terva-keymap", MFD_CLOEXEC);
    if (fd < 0) return false;
    // The text goes with its final NUL: compositors read it as a C string.
    const std::size_t size = text.size() + 1;
    bool written = true;
    std::size_t done = 0;
    while (written && done < size) {
      const ssize_t n = ::write(fd, text.c_str() + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      written = n > 0;
      if (written) done += static_cast<std::size_t>(n);
    }
    if (written) {
      zwp_virtual_keyboard_v1_keymap(keyboard_, kKeymapFormatXkbV1, fd, static_cast<std::uint32_t>(size));
      // Our keys alone decide the text: no modifier or group of ours is in effect.
      zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
      sentRevision_ = keymap_.revision();
    }
    ::close(fd);  // the request holds its own copy of the descriptor
    return written && flushConnection();
  }

  bool flushConnection() {
    wl_display* display = connection_->display();
    while (wl_display_flush(display) < 0) {
      if (errno != EAGAIN) {
        lost();
        return false;
      }
      if (!worker_->pause(Millis(1))) return false;
    }
    return true;
  }

  void lost() {
    if (!usable_.exchange(false)) return;
    worker_->post([this] { notice(kLostReason); });
  }

  const Millis pace_;
  std::unique_ptr<Connection> connection_;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::atomic<bool> usable_{false};
  VirtualKeymap keymap_;      // worker thread only
  unsigned sentRevision_ = 0;  // the keymap revision the compositor has
  std::unique_ptr<KeystrokeWorker> worker_;
};

}  // namespace

std::unique_ptr<KeystrokeOutput> makeVirtualKeyboardOutput(std::chrono::milliseconds pace) {
  return std::make_unique<VirtualKeyboardOutput>(pace);
}

}  // namespace terva::ident::wayland
