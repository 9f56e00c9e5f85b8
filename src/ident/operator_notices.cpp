#include "ident/operator_notices.h"

#include "ident/keyboard.h"

namespace terva::ident {

void OperatorNotices::say(const std::string& text) {
  if (shown_.insert(text).second) prompts_.message(text);
}

void OperatorNotices::keyboardUnavailable() {
  const std::string reason = keyboard_ ? keyboard_->unavailableReason() : std::string();
  say(reason.empty() ? std::string(kNoKeyboardText) : reason);
}

void OperatorNotices::keyboardOptionChanged(bool ticked) {
  if (ticked && !(keyboard_ && keyboard_->available())) keyboardUnavailable();
}

std::string OperatorNotices::keyboardDescription() const {
  return keyboard_ ? keyboard_->description() : std::string(kNoKeyboardText);
}

}  // namespace terva::ident
