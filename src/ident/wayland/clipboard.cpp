// The clipboard through a data control protocol: a source of ours becomes
// the seat's selection without the keyboard focus that wl_data_device needs,
// so the identifier is on the clipboard while the operator works in another
// program. A thread of its own answers the compositor's requests for the data
// for as long as the selection is ours.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ext-data-control-v1-client-protocol.h"
#include "ident/pipe_writer.h"
#include "ident/wayland/globals.h"
#include "ident/wayland/outputs.h"
#include "protocol/utf8.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace terva::ident::wayland {
namespace {

// The text types clients ask for; the data is UTF-8 for all of them.
constexpr const char* kMimeTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"};

// The two protocols are the same but for their names.
struct ExtDataControl {
  using Manager = ext_data_control_manager_v1;
  using Device = ext_data_control_device_v1;
  using Source = ext_data_control_source_v1;
  using Offer = ext_data_control_offer_v1;
  using DeviceListener = ext_data_control_device_v1_listener;
  using SourceListener = ext_data_control_source_v1_listener;
  // tryProtocol uses this interface's name to check for the global and to bind it.
  static const wl_interface* manager() { return &ext_data_control_manager_v1_interface; }
  static Device* device(Manager* m, wl_seat* seat) { return ext_data_control_manager_v1_get_data_device(m, seat); }
  static Source* source(Manager* m) { return ext_data_control_manager_v1_create_data_source(m); }
  static void offer(Source* s, const char* mime) { ext_data_control_source_v1_offer(s, mime); }
  static void select(Device* d, Source* s) { ext_data_control_device_v1_set_selection(d, s); }
  // Overloads on the object type let the class template register device and source listeners
  // through one name.
  static void listen(Device* d, const DeviceListener* l, void* data) { ext_data_control_device_v1_add_listener(d, l, data); }
  static void listen(Source* s, const SourceListener* l, void* data) { ext_data_control_source_v1_add_listener(s, l, data); }
  static void destroy(Manager* m) { ext_data_control_manager_v1_destroy(m); }
  static void destroy(Device* d) { ext_data_control_device_v1_destroy(d); }
  static void destroy(Source* s) { ext_data_control_source_v1_destroy(s); }
  static void destroy(Offer* o) { ext_data_control_offer_v1_destroy(o); }
};

struct WlrDataControl {
  using Manager = zwlr_data_control_manager_v1;
  using Device = zwlr_data_control_device_v1;
  using Source = zwlr_data_control_source_v1;
  using Offer = zwlr_data_control_offer_v1;
  using DeviceListener = zwlr_data_control_device_v1_listener;
  using SourceListener = zwlr_data_control_source_v1_listener;
  static const wl_interface* manager() { return &zwlr_data_control_manager_v1_interface; }
  static Device* device(Manager* m, wl_seat* seat) { return zwlr_data_control_manager_v1_get_data_device(m, seat); }
  static Source* source(Manager* m) { return zwlr_data_control_manager_v1_create_data_source(m); }
  static void offer(Source* s, const char* mime) { zwlr_data_control_source_v1_offer(s, mime); }
  static void select(Device* d, Source* s) { zwlr_data_control_device_v1_set_selection(d, s); }
  static void listen(Device* d, const DeviceListener* l, void* data) { zwlr_data_control_device_v1_add_listener(d, l, data); }
  static void listen(Source* s, const SourceListener* l, void* data) { zwlr_data_control_source_v1_add_listener(s, l, data); }
  static void destroy(Manager* m) { zwlr_data_control_manager_v1_destroy(m); }
  static void destroy(Device* d) { zwlr_data_control_device_v1_destroy(d); }
  static void destroy(Source* s) { zwlr_data_control_source_v1_destroy(s); }
  static void destroy(Offer* o) { zwlr_data_control_offer_v1_destroy(o); }
};

// P supplies the protocol's types and calls, so one body serves both protocols.
template <class P>
class DataControlClipboard final : public ClipboardOutput {
 public:
  DataControlClipboard(std::unique_ptr<Connection> connection, typename P::Manager* manager, wl_seat* seat,
                       ClipboardOutput* fallback)
      : connection_(std::move(connection)), manager_(manager), seat_(seat), fallback_(fallback) {
    device_ = P::device(manager_, seat_);
    // The fourth slot reuses onSelection, so a primary-selection event also drops the offers
    // collected so far.
    static const typename P::DeviceListener deviceListener = {&onDataOffer, &onSelection, &onFinished,
                                                               &onSelection};
    P::listen(device_, &deviceListener, this);
    // The non-blocking eventfd's counter wakes the worker's poll whenever signal() adds to it.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The device and its listener exist before the thread starts, so all later dispatching happens
    // on that thread.
    thread_ = std::thread([this] { run(); });
  }

  // The worker is stopped and joined before this thread touches the connection. Until then, only
  // the worker reads and dispatches it.
  ~DataControlClipboard() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    signal();
    thread_.join();
    // Offers read but not yet handled are objects of ours too.
    wl_display_dispatch_pending(connection_->display());
    dropOffers();
    if (source_ != nullptr) P::destroy(source_);
    P::destroy(device_);
    P::destroy(manager_);
    wl_seat_destroy(seat_);
    // The flush sends the destroy requests before the connection closes with connection_.
    wl_display_flush(connection_->display());
    ::close(wake_);
  }

  // When the worker has stopped, text goes to the fallback, or nowhere if there is none. Otherwise
  // it replaces any pending text, so of two quick calls only the later one becomes the selection.
  void setText(const std::u32string& text) override {
    if (!working_) {
      if (fallback_ != nullptr) fallback_->setText(text);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      pending_ = encodeUtf8(text);
    }
    signal();
  }

 private:
  // Adds 1 to the eventfd counter; several calls before the worker wakes give a single wake-up.
  void signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }

  // The thread that owns the connection from now on.
  void run() {
    wl_display* display = connection_->display();
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (pending_) {
          select(std::move(*pending_));
          pending_.reset();
        }
      }
      while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
      // EAGAIN only means the socket buffer is full; the rest goes out on the next pass.
      if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return broken();
      }
      pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wake_, POLLIN, 0}};
      // An interrupted poll is not an error, and the loop starts another pass.
      if (poll(fds, 2, -1) < 0 && errno != EINTR) {
        wl_display_cancel_read(display);
        return broken();
      }
      // POLLHUP and POLLERR are read too, so a dead connection shows up as a read or dispatch
      // failure.
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (wl_display_read_events(display) < 0) return broken();
      } else {
        // A read that was prepared must be cancelled when nothing is read, or later reads on the
        // display block.
        wl_display_cancel_read(display);
      }
      if (wl_display_dispatch_pending(display) < 0) return broken();
      // Reading the eventfd resets its counter to zero, so the next poll waits again.
      if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
      }
    }
  }

  // Each text gets a fresh source offering every type in kMimeTypes. The previous source is
  // destroyed first, and text_ always belongs to source_.
  void select(std::string text) {
    if (source_ != nullptr) P::destroy(source_);
    source_ = P::source(manager_);
    static const typename P::SourceListener sourceListener = {&onSend, &onCancelled};
    P::listen(source_, &sourceListener, this);
    for (const char* mime : kMimeTypes) P::offer(source_, mime);
    P::select(device_, source_);
    text_ = std::move(text);
  }

  // After this, setText sends text to the fallback. The worker has returned, or is returning.
  void broken() { working_ = false; }

  // Only writing the clipboard here: the offers the device announces are not
  // read, only dropped once their selection event has come.
  static void onDataOffer(void* data, typename P::Device*, typename P::Offer* offer) {
    // Offers collect here until a selection event drops them.
    static_cast<DataControlClipboard*>(data)->offers_.push_back(offer);
  }
  static void onSelection(void* data, typename P::Device*, typename P::Offer*) {
    // Every offer announced so far goes, including the one just selected, since none is read.
    static_cast<DataControlClipboard*>(data)->dropOffers();
  }
  void dropOffers() {
    for (typename P::Offer* offer : offers_) P::destroy(offer);
    offers_.clear();
  }
  static void onFinished(void* data, typename P::Device*) { static_cast<DataControlClipboard*>(data)->broken(); }
  // Only the current source's text is written. The descriptor is closed in every case.
  static void onSend(void* data, typename P::Source* source, const char*, int32_t fd) {
    auto* self = static_cast<DataControlClipboard*>(data);
    if (source == self->source_) writeToReader(fd, self->text_);
    ::close(fd);
  }
  // A cancelled source has lost the selection. If it was the current one, source_ is cleared so
  // select() does not destroy it again.
  static void onCancelled(void* data, typename P::Source* source) {
    auto* self = static_cast<DataControlClipboard*>(data);
    if (source == self->source_) self->source_ = nullptr;
    P::destroy(source);
  }

  std::unique_ptr<Connection> connection_;
  typename P::Manager* manager_;
  wl_seat* seat_;
  ClipboardOutput* fallback_;
  typename P::Device* device_ = nullptr;
  typename P::Source* source_ = nullptr;  // the selection while it is ours (thread only)
  std::string text_;                      // its data (thread only)
  std::vector<typename P::Offer*> offers_;  // announced, not yet dropped (thread only)
  // Atomic because setText reads it on the caller's thread while the worker sets it.
  std::atomic<bool> working_{true};
  int wake_ = -1;
  std::mutex mutex_;
  // Guarded by mutex_ and taken by the worker at the start of each pass.
  std::optional<std::string> pending_;  // the next selection
  bool stopping_ = false;
  std::thread thread_;
};

template <class P>
std::unique_ptr<ClipboardOutput> tryProtocol(std::unique_ptr<Connection>& connection, ClipboardOutput* fallback) {
  // Both the manager global and a seat are needed; each is bound at version 1.
  if (!connection->has(P::manager()->name) || !connection->has(wl_seat_interface.name)) return nullptr;
  auto* manager = static_cast<typename P::Manager*>(connection->bind(P::manager(), 1));
  auto* seat = static_cast<wl_seat*>(connection->bind(&wl_seat_interface, 1));
  // The connection moves only on success. A failed try leaves it with the caller for the next
  // protocol.
  return std::make_unique<DataControlClipboard<P>>(std::move(connection), manager, seat, fallback);
}

}  // namespace

std::unique_ptr<ClipboardOutput> makeDataControlClipboard(ClipboardOutput* fallback) {
  auto connection = Connection::open();
  if (!connection) return nullptr;
  // The ext protocol is tried first and the wlr one second, both on the same connection. With
  // neither, the result is null.
  if (auto clipboard = tryProtocol<ExtDataControl>(connection, fallback)) return clipboard;
  return tryProtocol<WlrDataControl>(connection, fallback);
}

}  // namespace terva::ident::wayland
