// What the operator is told about typing on this desktop: each text once,
// the keystroke output's reason or the general text where it has none.
#include "ident/operator_notices.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace {

using terva::ident::OperatorNotices;

TEST(OperatorNotices, EachTextOnceAndTheKeyboardsReasonOnlyWhereTypingCannotHappen) {
  terva::testing::FakePrompts prompts;
  terva::testing::FakeKeyboard keyboard;
  OperatorNotices notices(prompts, &keyboard);
  notices.keyboardOptionChanged(true);  // typing works here: nothing to say
  notices.say("clipboard only while active");
  notices.say("clipboard only while active");
  keyboard.isAvailable = false;
  notices.keyboardOptionChanged(false);  // unticked: nothing to say
  notices.keyboardOptionChanged(true);
  notices.keyboardUnavailable();
  EXPECT_EQ(prompts.texts(), (QStringList{"clipboard only while active", "no keyboard here"}));

  terva::testing::FakePrompts noKeyboardPrompts;
  OperatorNotices noKeyboard(noKeyboardPrompts, nullptr);
  EXPECT_EQ(noKeyboard.keyboardDescription(), terva::ident::kNoKeyboardText);
  noKeyboard.keyboardUnavailable();
  noKeyboard.keyboardOptionChanged(true);
  EXPECT_EQ(noKeyboardPrompts.texts(), QStringList{QString::fromUtf8(terva::ident::kNoKeyboardText)});
}

}  // namespace
