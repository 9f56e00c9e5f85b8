// The prompts the program's parts reach the operator through: passed on while
// the program runs, quiet once it closes (questions answered No).
#include "app/closing_prompts.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace {

TEST(ClosingPrompts, PassOnWhileOpenAndShowNothingOnceClosing) {
  terva::testing::FakePrompts shown;
  bool closing = false;
  terva::app::ClosingPrompts prompts(shown, closing);
  const auto askAll = [&] {
    prompts.error("e");
    prompts.message("m");
    prompts.inputBox("c", "p", "v");
    return std::vector<bool>{prompts.question("q"), prompts.warningQuestion("c", "w"), prompts.ask("c", "a")};
  };
  EXPECT_EQ(askAll(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(shown.texts(), (QStringList{"e", "m", "v", "q", "w", "a"}));

  closing = true;
  shown.shown.clear();
  EXPECT_EQ(askAll(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(shown.shown.empty());
}

}  // namespace
