#pragma once
// The headless weston and the private session bus the tests of this
// executable share, started by main(); its first carried file is the fake
// portal.
#include <string>

#include "headless_session.h"

namespace terva::testing {

const terva::testkit::TestSession& westonSession();
inline terva::testkit::HeadlessCompositor* weston() { return westonSession().compositor.get(); }
inline const std::string& fakePortalPath() { return westonSession().carried.front(); }
const std::string& busAddress();

}  // namespace terva::testing
