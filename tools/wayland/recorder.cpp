// A Wayland client that records what it is typed, the way an ordinary
// application reads its keyboard: one small window, every key press turned
// into text through the keymap the compositor gives. It writes one line per
// event to standard output:
//   ready                  the window is mapped
//   focus / unfocus        it got or lost the keyboard focus
//   key NS HEX             a key press that gives text: the monotonic clock
//                          in nanoseconds at its arrival and the text's UTF-8
//                          bytes as hex ("0d" for Enter)
// It ends when standard input closes or the compositor goes away.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "xdg-shell-client-protocol.h"

namespace {

// Every listener gets this one struct as its data pointer, so the callbacks below share it. The
// keymap and state stay null until the compositor sends a keymap, and key presses before that give
// no line.
struct Recorder {
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* shellSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_buffer* buffer = nullptr;
  xkb_context* xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  bool ready = false;
};

// Each line is flushed at once because standard output is usually a pipe here, which stdio buffers
// fully, and a reader waiting for "ready" or a key would otherwise stall.
void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The seconds are widened to 64 bits before multiplying; for example 2 s and 5 ns give
  // 2000000005.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Makes a buffer in shared memory with 4 bytes per pixel; for 64x64 that is a stride of 256 and a
// size of 16384. Every byte is set to 0xff, which is white in XRGB8888.
wl_buffer* whiteBuffer(wl_shm* shm, int width, int height) {
  const int stride = width * 4;
  const int size = stride * height;
  const int fd = memfd_create("terva-recorder", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  void* pixels = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // If mapping fails the buffer is still made, with the zeros that ftruncate leaves.
  if (pixels != MAP_FAILED) {
    std::memset(pixels, 0xff, static_cast<std::size_t>(size));
    munmap(pixels, static_cast<std::size_t>(size));
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  // The pool and the descriptor can go once the buffer exists; the buffer keeps the memory it was
  // made from.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

// Keyboard

void onKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
  auto* r = static_cast<Recorder*>(data);
  // Only the XKB text format is compiled; any other format just has its descriptor closed below.
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      // strnlen measures up to the first NUL within `size`, so a terminating NUL inside the
      // mapping is not passed to the compiler.
      xkb_keymap* keymap = xkb_keymap_new_from_buffer(r->xkb, static_cast<const char*>(text),
                                                      strnlen(static_cast<const char*>(text), size),
                                                      XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
      if (keymap != nullptr) {
        // The old state and keymap are replaced only when the new keymap compiles; a failed
        // compile keeps the previous ones.
        if (r->state != nullptr) xkb_state_unref(r->state);
        if (r->keymap != nullptr) xkb_keymap_unref(r->keymap);
        r->keymap = keymap;
        r->state = xkb_state_new(keymap);
      }
    }
  }
  // The descriptor belongs to this client in every case, so it is closed on every path.
  close(fd);
}

void onEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) { say("focus"); }
void onLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) { say("unfocus"); }

void onKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t pressed) {
  auto* r = static_cast<Recorder*>(data);
  // Releases are dropped, and so are presses before any keymap has arrived.
  if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED || r->state == nullptr) return;
  // The time is taken before translation so that it marks the key's arrival rather than the end of
  // the work.
  const std::int64_t at = nowNs();
  char text[64] = {};
  // Wayland sends evdev key codes, and XKB key codes are those plus 8. Keys that give no text,
  // such as Shift, return 0 and print nothing.
  const int n = xkb_state_key_get_utf8(r->state, key + 8, text, sizeof text);
  if (n <= 0) return;
  std::string hex;
  char byte[3];
  // At most 63 bytes are printed, the buffer less its NUL. For example, Enter gives "\r", which
  // prints as "0d".
  for (int i = 0; i < n && i < static_cast<int>(sizeof text) - 1; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(text[i]));
    hex += byte;
  }
  say("key " + std::to_string(at) + " " + hex);
}

void onModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                 std::uint32_t locked, std::uint32_t group) {
  auto* r = static_cast<Recorder*>(data);
  // The group goes in as the locked layout, so a layout switch such as from "ru" to "us" changes
  // the text of later keys.
  if (r->state != nullptr) xkb_state_update_mask(r->state, depressed, latched, locked, 0, 0, group);
}

// Repeat settings are ignored and no repeats are made, so a held key gives one line.
void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeatInfo};

// Seat: the keyboard comes and goes with the compositor's keyboards (here
// often only virtual ones).

void onCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto* r = static_cast<Recorder*>(data);
  const bool hasKeyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  // A keyboard object is made only when the capability appears and none is held, and it is
  // released when the capability goes, so at most one exists at a time.
  if (hasKeyboard && r->keyboard == nullptr) {
    r->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(r->keyboard, &kKeyboardListener, r);
  } else if (!hasKeyboard && r->keyboard != nullptr) {
    wl_keyboard_release(r->keyboard);
    r->keyboard = nullptr;
  }
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {onCapabilities, onSeatName};

// Window

void onPing(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener kShellListener = {onPing};

// The configure is acknowledged before the commit, as xdg-shell requires. The same buffer is
// attached again on each configure, while "ready" is printed only on the first one.
void onConfigure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
  auto* r = static_cast<Recorder*>(data);
  xdg_surface_ack_configure(shellSurface, serial);
  if (r->buffer == nullptr) r->buffer = whiteBuffer(r->shm, 64, 64);
  wl_surface_attach(r->surface, r->buffer, 0, 0);
  wl_surface_damage(r->surface, 0, 0, 64, 64);
  wl_surface_commit(r->surface);
  if (!r->ready) {
    r->ready = true;
    say("ready");
  }
}
const xdg_surface_listener kShellSurfaceListener = {onConfigure};

// Suggested sizes and close requests are ignored, so the window stays 64x64. The recorder ends
// only through standard input or the compositor.
void onToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void onToplevelClose(void*, xdg_toplevel*) {}
// Events of later versions than the one bound never come.
xdg_toplevel_listener toplevelListener() {
  xdg_toplevel_listener listener{};
  listener.configure = onToplevelConfigure;
  listener.close = onToplevelClose;
  return listener;
}
const xdg_toplevel_listener kToplevelListener = toplevelListener();

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* r = static_cast<Recorder*>(data);
  const std::string which(interface);
  // Fixed versions are bound for these globals; the seat takes the lower of the offered version
  // and 5, and only the first seat is bound.
  if (which == wl_compositor_interface.name) {
    r->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (which == wl_shm_interface.name) {
    r->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (which == xdg_wm_base_interface.name) {
    r->shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    // Pings must be answered, or the compositor may treat the window as unresponsive.
    xdg_wm_base_add_listener(r->shell, &kShellListener, r);
  } else if (which == wl_seat_interface.name && r->seat == nullptr) {
    r->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5));
    wl_seat_add_listener(r->seat, &kSeatListener, r);
  }
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

int main(int argc, char** argv) {
  Recorder r;
  r.display = wl_display_connect(nullptr);
  if (r.display == nullptr) {
    std::fprintf(stderr, "terva-wayland-recorder: no Wayland compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(r.display);
  wl_registry_add_listener(registry, &kRegistryListener, &r);
  // One roundtrip brings in the globals before they are checked. A seat is not required: without
  // one the window still appears but sees no keys.
  wl_display_roundtrip(r.display);
  if (r.compositor == nullptr || r.shm == nullptr || r.shell == nullptr) {
    std::fprintf(stderr, "terva-wayland-recorder: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  r.surface = wl_compositor_create_surface(r.compositor);
  r.shellSurface = xdg_wm_base_get_xdg_surface(r.shell, r.surface);
  xdg_surface_add_listener(r.shellSurface, &kShellSurfaceListener, &r);
  r.toplevel = xdg_surface_get_toplevel(r.shellSurface);
  xdg_toplevel_add_listener(r.toplevel, &kToplevelListener, &r);
  // The first argument, when given, sets the title, so a test can tell its window apart.
  xdg_toplevel_set_title(r.toplevel, argc > 1 ? argv[1] : "terva-wayland-recorder");
  xdg_toplevel_set_app_id(r.toplevel, "terva-wayland-recorder");
  // This first commit has no buffer attached, which asks the compositor for the first configure.
  wl_surface_commit(r.surface);

  for (;;) {
    while (wl_display_prepare_read(r.display) != 0) wl_display_dispatch_pending(r.display);
    wl_display_flush(r.display);
    pollfd fds[2] = {{wl_display_get_fd(r.display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    // If poll fails, for example when a signal interrupts it, the read is cancelled and the loop
    // retries.
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(r.display);
      continue;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      // A failed read means the connection is gone, so the recorder ends.
      if (wl_display_read_events(r.display) < 0) return 0;
    } else {
      wl_display_cancel_read(r.display);
    }
    if (wl_display_dispatch_pending(r.display) < 0) return 0;
    // Whatever arrives on standard input is discarded; only its end or a read error stops the
    // recorder.
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buf[64];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) return 0;
    }
  }
}
