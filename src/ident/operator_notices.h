#pragma once
// What the operator is told about typing and the clipboard on this desktop:
// the outputs' own notices and the keystroke output's unavailability, each
// text once in a run, however often and from wherever it comes.
#include <set>
#include <string>

#include "protocol/operator.h"

namespace terva::ident {

class KeystrokeOutput;

// Said where there is no keystroke output at all, or it gives no reason.
inline constexpr const char* kNoKeyboardText = "Имитация набора на клавиатуре недоступна.";

class OperatorNotices {
 public:
  // `keyboard` may be null (no keystrokes here).
  OperatorNotices(Prompts& prompts, const KeystrokeOutput* keyboard) : prompts_(prompts), keyboard_(keyboard) {}

  // Shows `text`, unless it has been shown before.
  void say(const std::string& text);
  // Typing was asked for and cannot happen: why, once.
  void keyboardUnavailable();
  // The keyboard option was ticked or unticked: where typing cannot happen, why, once.
  void keyboardOptionChanged(bool ticked);
  // How typing works here, for the keyboard option's tooltip.
  std::string keyboardDescription() const;

 private:
  Prompts& prompts_;
  const KeystrokeOutput* keyboard_;
  std::set<std::string> shown_;
};

}  // namespace terva::ident
