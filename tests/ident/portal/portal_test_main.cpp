// Tests of typing and the clipboard through the desktop portal, on a headless
// weston (a compositor without the virtual keyboard) with a private session
// bus on which each test starts the fake portal it needs. Under root (CI) the
// process becomes an unprivileged user first, as for sway.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ident/portal/weston_session.h"

namespace terva::testing {
namespace {
terva::testkit::TestSession gSession;
std::string gBusAddress;
}  // namespace
const terva::testkit::TestSession& westonSession() { return gSession; }
const std::string& busAddress() { return gBusAddress; }
}  // namespace terva::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  using terva::testing::gSession;
  gSession = terva::testkit::startTestSession(terva::testkit::HeadlessCompositor::Kind::Weston, {TERVA_FAKE_PORTAL});
  std::unique_ptr<terva::testkit::ChildProcess> bus;
  if (gSession.compositor) {
    // The session bus of these tests alone, set before anything reaches for one.
    const std::string busPath = gSession.compositor->runtimeDir() + "/bus";
    bus = std::make_unique<terva::testkit::ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1",
                                 "--address=unix:path=" + busPath},
        gSession.compositor->clientEnvironment());
    const auto address = bus->readLine(std::chrono::seconds(10));
    if (address) {
      terva::testing::gBusAddress = *address;
      setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    } else {
      gSession.error = "dbus-daemon did not start (package dbus-daemon)";
      gSession.compositor.reset();
    }
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int result = RUN_ALL_TESTS();
  bus.reset();
  gSession = {};
  return result;
}
