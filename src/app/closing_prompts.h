#pragma once
// The program's prompts as its parts reach the operator: quiet once the
// program is closing, so that an operation winding up does not wait for an
// answer (nothing is shown; questions are answered No).
#include <string>

#include "protocol/operator.h"

namespace terva::app {

class ClosingPrompts : public Prompts {
 public:
  // `closing`: the program's flag, read at every call.
  ClosingPrompts(Prompts& prompts, const bool& closing) : prompts_(prompts), closing_(closing) {}
  void error(const std::string& text) override;
  void message(const std::string& text) override;
  bool question(const std::string& text) override;
  bool warningQuestion(const std::string& caption, const std::string& text) override;
  bool ask(const std::string& caption, const std::string& text) override;
  void inputBox(const std::string& caption, const std::string& prompt, const std::string& value) override;

 private:
  Prompts& prompts_;
  const bool& closing_;
};

}  // namespace terva::app
