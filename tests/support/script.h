#pragma once
// Steps that run in order from inside whatever event loop is running (a
// modal dialog's, a reply wait's), each once its condition holds. This is how
// tests answer dialogs and move the manual clock while the program waits.
#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "support/manual_clock.h"

namespace terva::testing {

class Script {
 public:
  Script() {
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
    started_.start();
    timer_.start();
  }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  void when(std::function<bool()> condition, std::function<void()> action) {
    steps_.push_back({std::move(condition), std::move(action)});
  }
  // The next step as soon as the steps before it have run.
  void then(std::function<void()> action) {
    when([] { return true; }, std::move(action));
  }
  bool finished() const { return steps_.empty(); }
  // Drops the steps not yet run.
  void clear() { steps_.clear(); }

  // Runs (once a step has waited this long in real time) instead of the
  // remaining steps, so that a broken run fails instead of hanging; window
  // tests close the open dialogs here. The test has failed by then.
  std::function<void()> onOverdue;
  static constexpr qint64 kOverdueMs = 10000;

 private:
  void step() {
    if (busy_ || steps_.empty()) return;
    if (started_.elapsed() > kOverdueMs) {
      ADD_FAILURE() << steps_.size() << " script step(s) never came due";
      steps_.clear();
      if (onOverdue) onOverdue();
      return;
    }
    if (!steps_.front().first()) return;
    auto action = std::move(steps_.front().second);
    steps_.pop_front();
    started_.restart();
    busy_ = true;
    action();
    busy_ = false;
  }

  QTimer timer_;
  QElapsedTimer started_;
  std::deque<std::pair<std::function<bool()>, std::function<void()>>> steps_;
  bool busy_ = false;
};

// Moves `clock` on by `by` as soon as the program waits on it (a reply that
// will not come, say) and `condition` holds.
inline void passTimeInWait(Script& script, ManualClock& clock, Millis by,
                           std::function<bool()> condition = [] { return true; }) {
  script.when([&clock, c = std::move(condition)] { return clock.waiting() && c(); },
              [&clock, by] { clock.advance(by); });
}

}  // namespace terva::testing
