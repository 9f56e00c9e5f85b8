#include "ident/keystroke_worker.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace terva::ident {

KeystrokeWorker::KeystrokeWorker(TypeRequest typeRequest)
    : typeRequest_(std::move(typeRequest)), poster_(new QObject) {
  thread_ = std::thread([this] { run(); });
}

KeystrokeWorker::~KeystrokeWorker() {
  shutdown();
  delete poster_;
}

void KeystrokeWorker::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void KeystrokeWorker::type(const std::u32string& text, bool enter, KeystrokeOutput::Done done) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back({{text, enter}, std::move(done), generation_});
  }
  wake_.notify_all();
}

void KeystrokeWorker::stop() {
  std::unique_lock lock(mutex_);
  queue_.clear();
  ++generation_;  // the request being typed ends at its next pause
  wake_.notify_all();
  idle_.wait(lock, [this] { return stopping_ || !busy_; });
}

bool KeystrokeWorker::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, duration, [this] { return cancelledLocked(); });
}

bool KeystrokeWorker::pauseUntil(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_until(lock, until, [this] { return cancelledLocked(); });
}

bool KeystrokeWorker::cancelled() {
  std::lock_guard lock(mutex_);
  return cancelledLocked();
}

void KeystrokeWorker::post(std::function<void()> f) {
  // The poster lives until the destructor has joined this thread: posting
  // from the thread is safe, and what is still queued then is dropped with it.
  QMetaObject::invokeMethod(poster_, std::move(f), Qt::QueuedConnection);
}

void KeystrokeWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) break;
    Queued queued = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    current_ = queued.generation;
    lock.unlock();
    typeRequest_(queued.request);
    lock.lock();
    busy_ = false;
    if (queued.done && !cancelledLocked()) {
      // Back to the requesting thread; dropped if the output is gone by then.
      QMetaObject::invokeMethod(poster_, std::move(queued.done), Qt::QueuedConnection);
    }
    idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

}  // namespace terva::ident
