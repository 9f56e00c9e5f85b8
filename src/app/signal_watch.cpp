/*
 * Turns POSIX signals into event-loop callbacks through a pipe shared by the whole process. The
 * handler writes each signal's number as one byte; a QSocketNotifier on the read end drains the
 * pipe and calls onSignal_ for each byte in order. A second watch finds the pipe open and watches
 * nothing.
 */
#include "app/signal_watch.h"

#include <QSocketNotifier>

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace terva::app {

#ifndef _WIN32

namespace {

int signalPipe[2] = {-1, -1};

void onSignalCaught(int sig) {
  // write may change errno under the interrupted code, so the handler restores it.
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

SignalWatch::SignalWatch(std::initializer_list<int> which, std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)), signals_(which) {
  // O_NONBLOCK ends the drain loop at an empty pipe instead of blocking.
  if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    std::vector<int> caught;
    unsigned char buf[16];
    ssize_t n = 0;
    while ((n = ::read(signalPipe[0], buf, sizeof buf)) > 0) {
      for (ssize_t i = 0; i < n; ++i) caught.push_back(buf[i]);
    }
    for (int sig : caught) {
      if (onSignal_) onSignal_(sig);
    }
  });
  struct sigaction sa {};
  sa.sa_handler = onSignalCaught;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : signals_) ::sigaction(sig, &sa, nullptr);
}

SignalWatch::~SignalWatch() {
  if (!notifier_) return;
  // Defaults return before the pipe closes, so no handler writes to a closed descriptor.
  for (int sig : signals_) ::signal(sig, SIG_DFL);
  notifier_.reset();
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  // -1 lets a later watch make a new pipe.
  signalPipe[0] = signalPipe[1] = -1;
}

#else

SignalWatch::SignalWatch(std::initializer_list<int> which, std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)), signals_(which) {}

SignalWatch::~SignalWatch() = default;

#endif

}  // namespace terva::app
