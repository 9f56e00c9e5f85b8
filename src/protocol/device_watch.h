#pragma once
// Noticing that serial devices may have come or gone, while the program waits
// for an unplugged reader to return: the kernel's notifications where there
// are any (inotify on Linux), else a look every half second. Nothing runs
// while nothing is watched.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/clock.h"

namespace terva {

class DeviceWatch {
 public:
  virtual ~DeviceWatch() = default;
  // Watches these folders for device nodes and links that appear (a missing
  // folder through the nearest existing one above it). Replaces an earlier watch.
  virtual void watch(const std::vector<std::string>& folders) = 0;
  virtual void stop() = 0;
  virtual bool watching() const = 0;
  // Called from the event loop once something may have changed (several
  // changes at once make one call); never from within watch() or stop().
  std::function<void()> onChange;
};

// The look without notifications: at most two wake-ups a second.
inline constexpr Millis kDevicePollInterval{500};

// Calls onChange every kDevicePollInterval while watching.
class PollingDeviceWatch : public DeviceWatch {
 public:
  explicit PollingDeviceWatch(Clock& clock);
  void watch(const std::vector<std::string>& folders) override;
  void stop() override;
  bool watching() const override;

 private:
  std::unique_ptr<Timer> timer_;
};

// The machine's own: kernel notifications, or the polling watch where the
// system offers none.
std::unique_ptr<DeviceWatch> makeDeviceWatch(Clock& clock);
using DeviceWatchMaker = std::function<std::unique_ptr<DeviceWatch>(Clock&)>;

}  // namespace terva
