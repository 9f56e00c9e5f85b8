// Linux backend of the device watch: inotify on the folders where device
// nodes and their links appear (/dev, /dev/serial/by-id, a folder holding a
// link the operator chose).

#include "protocol/device_watch.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

namespace terva {

namespace {

namespace fs = std::filesystem;

// A node or link appearing, permissions set on a node (udev does that after
// the kernel made it), and a watched folder going away.
constexpr std::uint32_t kMask =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The folder to watch for a folder: itself, or the nearest one above that
// exists (a missing folder's creation shows there).
std::string folderToWatch(const fs::path& folder) {
  std::error_code ec;
  fs::path f = folder;
  while (!fs::is_directory(f, ec) && f.has_relative_path()) f = f.parent_path();
  return f.string();
}

class InotifyDeviceWatch final : public DeviceWatch {
 public:
  InotifyDeviceWatch(int fd, Clock& clock) : fd_(fd), notifier_(fd, QSocketNotifier::Read), fallback_(clock) {
    notifier_.setEnabled(false);
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readable(); });
    fallback_.onChange = [this] {
      if (onChange) onChange();
    };
  }
  ~InotifyDeviceWatch() override {
    notifier_.setEnabled(false);
    ::close(fd_);
  }

  void watch(const std::vector<std::string>& folders) override {
    stop();
    for (const std::string& f : folders) {
      std::error_code ec;
      const fs::path absolute = fs::absolute(f, ec);
      folders_.insert(ec ? fs::path(f) : absolute);
    }
    addWatches();
    if (watched_.empty()) {
      // No folder could be watched (the watches are used up): look instead.
      fallback_.watch(folders);
      return;
    }
    notifier_.setEnabled(true);
  }

  void stop() override {
    fallback_.stop();
    notifier_.setEnabled(false);
    for (const auto& w : watched_) ::inotify_rm_watch(fd_, w.first);
    watched_.clear();
    folders_.clear();
    drain();
  }

  bool watching() const override { return notifier_.isEnabled() || fallback_.watching(); }

 private:
  void addWatches() {
    for (const fs::path& folder : folders_) {
      const std::string f = folderToWatch(folder);
      const int wd = ::inotify_add_watch(fd_, f.c_str(), kMask);
      if (wd >= 0) watched_[wd] = f;
    }
  }

  // Reads every pending event; true when there was any.
  bool drain() {
    bool any = false;
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return any;
      }
      any = true;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->mask & IN_IGNORED) watched_.erase(e->wd);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

  void readable() {
    if (!drain()) return;
    // A folder that appeared (or went) changes what is watched; watched before
    // the look, so nothing that appears meanwhile is missed.
    addWatches();
    if (onChange) onChange();
  }

  int fd_;
  QSocketNotifier notifier_;
  PollingDeviceWatch fallback_;
  std::set<fs::path> folders_;
  std::map<int, std::string> watched_;  // watch descriptor -> folder
};

}  // namespace

std::unique_ptr<DeviceWatch> makeDeviceWatch(Clock& clock) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return std::make_unique<PollingDeviceWatch>(clock);
  return std::make_unique<InotifyDeviceWatch>(fd, clock);
}

}  // namespace terva
