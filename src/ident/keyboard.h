#pragma once
// Keystroke output: types text into whatever window has the keyboard focus.
#include <chrono>
#include <functional>
#include <string>

#include "ident/notices.h"

namespace terva::ident {

// The typing pace: one character per 10 ms. Every backend types at it unless
// it is made with another pace.
inline constexpr std::chrono::milliseconds kTypingPace{10};

class KeystrokeOutput : public OutputNotices {
 public:
  virtual ~KeystrokeOutput() = default;

  // False when keystrokes cannot be delivered here at all (no X display, say,
  // or the desktop refused the permission to type).
  virtual bool available() const = 0;
  // Why not, in plain Russian words for the operator; empty when available.
  virtual std::string unavailableReason() const = 0;
  // How typing works on this desktop, in Russian (the typing option's tooltip).
  virtual std::string description() const = 0;

  // Runs once a request is over, on the thread that made it (through that
  // thread's event loop; the system backends take requests only on the
  // thread that created them). A request that could not be typed after all
  // (the desktop refused) is over without keys. Never runs for a request
  // dropped by stop() or by destroying the output, nor after the output is
  // gone.
  using Done = std::function<void()>;

  // Types the text exactly as given, one character after the other at the
  // output's pace (kTypingPace), then Enter when asked. Control characters
  // (below 0x20 and 0x7F-0x9F) are never typed. Returns at once: typing runs
  // in the background, requests are typed in the order they were made, and
  // `done` reports the end of this one. While unavailable nothing is typed
  // and `done` never runs.
  virtual void type(const std::u32string& text, bool enter, Done done = {}) = 0;

  // Drops every request not yet typed and ends the one being typed at its
  // next key, leaving the keyboard as it was found; returns within a few
  // milliseconds. For closing the program: it must not wait for typing.
  virtual void stop() = 0;
};

}  // namespace terva::ident
