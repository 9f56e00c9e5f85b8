// The program under a headless sway as a native Wayland client. sway refuses
// to run as root, so under root (CI) the whole test process becomes an
// unprivileged user first, and the compositor and the clients are started as
// that user too. One sway and one QApplication (Qt's Wayland platform) for
// the process.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

#include "support/sway_session.h"

// Qt's Wayland platform leaves some of its protocol objects to the end of the
// process; LeakSanitizer (in the sanitizer build) is told so, and unwinds
// fully to see whose they are.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6WaylandClient.so\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  terva::testing::startSwaySession();
  std::unique_ptr<QApplication> app;
  if (terva::testing::sway() != nullptr) {
    qputenv("QT_QPA_PLATFORM", "wayland");
    app = std::make_unique<QApplication>(argc, argv);
  }
  const int result = RUN_ALL_TESTS();
  app.reset();  // before its compositor goes
  terva::testing::endSwaySession();
  return result;
}
