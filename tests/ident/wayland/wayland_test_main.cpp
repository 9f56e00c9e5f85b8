// Tests in a headless sway session: the virtual keyboard typing into a
// recording client, and the data control clipboard read by wl-paste. sway
// refuses to run as root, so under root (CI) the whole test process becomes
// an unprivileged user first, and the compositor and the clients are started
// as that user too. One sway for the process, and a QCoreApplication for the
// outputs' completions.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/sway_session.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  terva::testing::startSwaySession();
  QCoreApplication app(argc, argv);
  const int result = RUN_ALL_TESTS();
  terva::testing::endSwaySession();
  return result;
}
