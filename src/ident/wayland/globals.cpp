/*
 * Opens a client connection to the session's compositor only when the environment names one, reads
 * the registry once, and keeps each interface name with the numeric name and version of its
 * global. The listener is added before the single roundtrip, so every global advertised at connect
 * time is in globals_ when open returns. compositorGlobals opens such a connection just to list
 * the names and drops it at once. Callers that bind objects keep the Connection instead and call
 * bind on it.
 */
#include "ident/wayland/globals.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>

namespace terva::ident::wayland {

namespace {
// A variable that is set but empty counts as unset, so the result is false only when both
// variables are missing or empty.
bool sessionNamesACompositor() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  return (display != nullptr && *display != '\0') || (socket != nullptr && *socket != '\0');
}
}  // namespace

std::optional<std::set<std::string>> compositorGlobals() {
  auto connection = Connection::open();
  if (!connection) return std::nullopt;
  return connection->names();
}

std::unique_ptr<Connection> Connection::open() {
  // Without these variables libwayland would try "wayland-0", which on an X11
  // desktop may belong to some nested compositor rather than the session.
  if (!sessionNamesACompositor()) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return nullptr;
  wl_registry* registry = wl_display_get_registry(display);
  std::unique_ptr<Connection> connection(new Connection(display, registry));
  static const wl_registry_listener listener = {&Connection::onGlobal, &Connection::onGlobalRemove};
  wl_registry_add_listener(registry, &listener, connection.get());
  // Returning null here destroys the unique_ptr, so the destructor releases the registry and the
  // display.
  if (wl_display_roundtrip(display) < 0) return nullptr;
  return connection;
}

Connection::~Connection() {
  // The registry proxy is destroyed before the display it was created on is disconnected.
  wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

std::set<std::string> Connection::names() const {
  std::set<std::string> out;
  for (const auto& entry : globals_) out.insert(entry.first);
  return out;
}

void* Connection::bind(const wl_interface* interface, std::uint32_t maxVersion) {
  const auto it = globals_.find(interface->name);
  if (it == globals_.end()) return nullptr;
  // Example: the compositor advertises version 7 and the caller knows up to 1, so version 1 is
  // bound.
  const std::uint32_t version = std::min(it->second.version, maxVersion);
  return wl_registry_bind(registry_, it->second.name, interface, version);
}

void Connection::onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
                          std::uint32_t version) {
  // emplace leaves an existing key alone, so a later global with the same interface name is
  // ignored.
  static_cast<Connection*>(data)->globals_.emplace(interface, Global{name, version});
}

}  // namespace terva::ident::wayland
