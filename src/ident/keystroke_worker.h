#pragma once
// The background typist shared by the keystroke outputs that send keys with
// blocking calls (X11, the Wayland virtual keyboard): requests are queued and
// typed one after the other on a thread of its own, with the pauses between
// keys taken there, never on the thread that asked.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ident/keyboard.h"

class QObject;

namespace terva::ident {

class KeystrokeWorker {
 public:
  struct Request {
    std::u32string text;
    bool enter = false;
  };
  // Types one request on the worker thread; it waits between keys with
  // pause() and gives up as soon as that returns false.
  using TypeRequest = std::function<void(const Request&)>;

  // Starts the thread. Completions and posts run on the creating thread.
  explicit KeystrokeWorker(TypeRequest typeRequest);
  // As shutdown().
  ~KeystrokeWorker();
  KeystrokeWorker(const KeystrokeWorker&) = delete;
  KeystrokeWorker& operator=(const KeystrokeWorker&) = delete;

  // Drops what is queued, ends the request being typed at its next pause and
  // joins the thread. The owner calls it before anything the typing function
  // uses goes away; the worker is inert afterwards.
  void shutdown();

  // As KeystrokeOutput::type and stop.
  void type(const std::u32string& text, bool enter, KeystrokeOutput::Done done);
  void stop();

  // For the typing function: sleeps for `duration`, or less when typing is to
  // end; false then.
  bool pause(std::chrono::milliseconds duration);
  // The same until a moment: a pace kept by moments does not drift with
  // the time each key takes.
  bool pauseUntil(std::chrono::steady_clock::time_point until);
  // The request being typed is to end (stop() or destruction).
  bool cancelled();
  // Runs `f` on the creating thread through its event loop; dropped when the
  // worker is gone by then.
  void post(std::function<void()> f);

 private:
  struct Queued {
    Request request;
    KeystrokeOutput::Done done;
    unsigned generation = 0;  // stop() was called this many times before it
  };
  void run();
  bool cancelledLocked() const { return stopping_ || current_ != generation_; }

  TypeRequest typeRequest_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the worker: a request came, or stop
  std::condition_variable idle_;  // stop(): the worker is idle
  std::deque<Queued> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  unsigned generation_ = 0;  // counts stop() calls
  unsigned current_ = 0;     // generation of the request being typed
  QObject* poster_ = nullptr;
  std::thread thread_;
};

}  // namespace terva::ident
