#pragma once
// POSIX signals (SIGTERM from a logout or a service manager, SIGINT from
// Ctrl+C, SIGHUP from a closed terminal) handed to the event loop. The
// signal handler only writes the signal's number into a pipe; a socket
// notifier on the thread that made the watch reads it and calls the
// callback there, where anything may be done. One watch at a time.
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace terva::app {

class SignalWatch {
 public:
  // Catches the signals `which` until the watch is destroyed, which restores their
  // default actions. Needs a QCoreApplication. Watches nothing when the pipe
  // cannot be made (the signals then keep their default actions).
  SignalWatch(std::initializer_list<int> which, std::function<void(int)> onSignal);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  bool watching() const { return notifier_ != nullptr; }

 private:
  std::function<void(int)> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<int> signals_;
};

}  // namespace terva::app
