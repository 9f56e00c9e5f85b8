#pragma once
// Tests that need a headless compositor: skipped where its package is not
// installed (a developer's machine), failed where it is and did not run.
#include <gtest/gtest.h>

#include <string>

#define TERVA_REQUIRE_SESSION(session)                                     \
  do {                                                                     \
    if (!(session).compositor) {                                           \
      if ((session).error.find("not installed") != std::string::npos) {    \
        GTEST_SKIP() << (session).error;                                   \
      }                                                                    \
      FAIL() << (session).error;                                           \
    }                                                                      \
  } while (0)
