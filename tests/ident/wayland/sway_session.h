#pragma once
// The headless sway session the tests of this executable share, started by
// main() before anything connects to it; its first carried file is the
// recording client.
#include "headless_session.h"

namespace terva::testing {

const terva::testkit::TestSession& swaySession();
inline terva::testkit::HeadlessCompositor* sway() { return swaySession().compositor.get(); }
inline const std::string& recorderPath() { return swaySession().carried.front(); }

}  // namespace terva::testing
