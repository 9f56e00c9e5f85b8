#pragma once
// The headless sway session a test executable shares, started by its main()
// before anything connects to it; its first carried file is the recording
// client.
#include <chrono>
#include <string>

#include "headless_session.h"
#include "support/wait.h"

namespace terva::testing {

inline terva::testkit::TestSession& swaySessionStore() {
  static terva::testkit::TestSession session;
  return session;
}
inline const terva::testkit::TestSession& swaySession() { return swaySessionStore(); }
// From main(): becomes the unprivileged user when root, starts sway.
inline void startSwaySession() {
  swaySessionStore() = terva::testkit::startTestSession(
      terva::testkit::HeadlessCompositor::Kind::Sway, {terva::testkit::executableFolder() + "/terva-wayland-recorder"});
}
inline void endSwaySession() { swaySessionStore() = {}; }
inline terva::testkit::HeadlessCompositor* sway() { return swaySession().compositor.get(); }
inline const std::string& recorderPath() { return swaySession().carried.front(); }

// What wl-paste reads from the clipboard once it reads `expected` (the
// clipboard is set in the background), or after 5 s.
inline std::string pasted(const std::string& expected) {
  std::string text;
  waitUntil(
      [&] {
        const auto result = terva::testkit::runProgram({"/usr/bin/wl-paste", "--no-newline"}, sway()->clientEnvironment());
        text = result.status == 0 ? result.output.substr(0, result.output.size() - 1) : "<nothing>";
        return text == expected;
      },
      std::chrono::seconds(5));
  return text;
}

}  // namespace terva::testing
