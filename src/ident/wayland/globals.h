#pragma once
// A connection of our own to the session's Wayland compositor and the
// globals it advertises.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

struct wl_display;
struct wl_interface;
struct wl_registry;

namespace terva::ident::wayland {

// The interface names the compositor advertises; nothing when this is no
// Wayland session (neither WAYLAND_DISPLAY nor WAYLAND_SOCKET is set) or the
// compositor does not answer.
std::optional<std::set<std::string>> compositorGlobals();

// A connection with the registry read once.
class Connection {
 public:
  // Nothing when there is no compositor to connect to.
  static std::unique_ptr<Connection> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  wl_display* display() const { return display_; }
  bool has(const std::string& interfaceName) const { return globals_.count(interfaceName) != 0; }
  std::set<std::string> names() const;
  // Binds the first global of the interface at the highest version both
  // sides know; null when the compositor does not offer it.
  void* bind(const wl_interface* interface, std::uint32_t maxVersion);

 private:
  struct Global {
    std::uint32_t name;
    std::uint32_t version;
  };
  Connection(wl_display* display, wl_registry* registry) : display_(display), registry_(registry) {}
  static void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version);
  static void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

  wl_display* display_;
  wl_registry* registry_;
  std::map<std::string, Global> globals_;  // the first of each interface
};

}  // namespace terva::ident::wayland
