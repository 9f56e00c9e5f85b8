#include "protocol/qt_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace terva {

namespace {

class QtTimer : public Timer {
 public:
  QtTimer() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (onTimeout) onTimeout();
    });
  }
  void start(Millis interval) override { timer_.start(interval); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

QtClock::QtClock() : start_(std::chrono::steady_clock::now()) {}

QtClock::~QtClock() = default;

Millis QtClock::now() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start_);
}

std::unique_ptr<Timer> QtClock::createTimer() { return std::make_unique<QtTimer>(); }

bool QtClock::waitFor(const std::function<bool()>& done, Millis limit) {
  if (done()) return true;
  std::unique_ptr<QTimer> own;
  QTimer* timer = nullptr;
  if (waiting_) {
    own = std::make_unique<QTimer>();
    timer = own.get();
  } else {
    if (!waitTimer_) waitTimer_ = std::make_unique<QTimer>();
    timer = waitTimer_.get();
  }
  struct Outermost {
    bool& flag;
    bool was;
    ~Outermost() { flag = was; }
  } outermost{waiting_, waiting_};
  waiting_ = true;

  const Millis end = now() + limit;
  bool timeUp = false;
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  const auto connection = QObject::connect(timer, &QTimer::timeout, [&] {
    // Even a precise timer may fire a little early; the limit is never cut short.
    const Millis left = end - now();
    if (left.count() > 0) {
      timer->start(left);
    } else {
      timeUp = true;
    }
  });
  timer->start(limit);
  // Receive events and timers go on; the operator's input waits. Each pass
  // returns once it has handled something; ending the wait this way wakes
  // nothing, where quitting a nested event loop wakes the event loop once more.
  while (!done() && !timeUp) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
  }
  timer->stop();
  QObject::disconnect(connection);
  return done();
}

}  // namespace terva
