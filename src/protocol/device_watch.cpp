/*
 * Polling device watch: watch() starts a timer from the clock and stop() stops it. Each timeout
 * calls onChange, and the folder list is not used.
 */
#include "protocol/device_watch.h"

namespace terva {

PollingDeviceWatch::PollingDeviceWatch(Clock& clock) : timer_(clock.createTimer()) {
  timer_->onTimeout = [this] {
    if (onChange) onChange();
  };
}

void PollingDeviceWatch::watch(const std::vector<std::string>&) { timer_->start(kDevicePollInterval); }

void PollingDeviceWatch::stop() { timer_->stop(); }

bool PollingDeviceWatch::watching() const { return timer_->isActive(); }

}  // namespace terva
