#pragma once
// The production clock: Qt's precise timers on the event loop of the thread
// that creates them.
#include <memory>

#include "protocol/clock.h"

class QTimer;

namespace terva {

class QtClock : public Clock {
 public:
  QtClock();
  ~QtClock() override;
  Millis now() const override;
  std::unique_ptr<Timer> createTimer() override;
  bool waitFor(const std::function<bool()>& done, Millis limit) override;

 private:
  std::chrono::steady_clock::time_point start_;
  // The time limit of the outermost wait: arming one timer costs less than
  // making one for every command.
  std::unique_ptr<QTimer> waitTimer_;
  bool waiting_ = false;
};

}  // namespace terva
