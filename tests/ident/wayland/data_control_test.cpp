// The clipboard set through data control under sway: wl-paste reads each text
// while another client has the keyboard focus.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "headless_session.h"
#include "ident/wayland/outputs.h"
#include "support/fakes.h"
#include "support/session_required.h"
#include "support/sway_session.h"

namespace terva::ident {
namespace {

using namespace std::chrono_literals;

TEST(DataControlUnderSway, WlPasteReadsEachTextWhileAnotherClientHasTheFocus) {
  TERVA_REQUIRE_SESSION(testing::swaySession());
  terva::testing::FakeClipboard fallback;
  std::unique_ptr<ClipboardOutput> clipboard = wayland::makeDataControlClipboard(&fallback);
  ASSERT_NE(clipboard, nullptr) << "sway offers data control";
  testkit::RecordingClient recorder(testing::recorderPath(), *testing::sway());
  ASSERT_TRUE(recorder.waitFor("ready", 5s));

  clipboard->setText(U"Карта № 1715004");
  EXPECT_EQ(testing::pasted("Карта № 1715004"), "Карта № 1715004");
  clipboard->setText(U"1A2B3C");
  EXPECT_EQ(testing::pasted("1A2B3C"), "1A2B3C");
  EXPECT_TRUE(fallback.texts.empty());
  clipboard.reset();
  EXPECT_EQ(testing::pasted("<nothing>"), "<nothing>") << "the selection goes with the program";
}

}  // namespace
}  // namespace terva::ident
