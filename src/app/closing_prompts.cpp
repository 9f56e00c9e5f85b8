/*
 * Forwards each prompt to the wrapped Prompts only while the program's closing flag, read at every
 * call, is false; once it is set, errors, messages and input boxes are dropped and every question
 * returns false without asking.
 */
#include "app/closing_prompts.h"

namespace terva::app {

void ClosingPrompts::error(const std::string& text) {
  if (!closing_) prompts_.error(text);
}

void ClosingPrompts::message(const std::string& text) {
  if (!closing_) prompts_.message(text);
}

bool ClosingPrompts::question(const std::string& text) { return !closing_ && prompts_.question(text); }

bool ClosingPrompts::warningQuestion(const std::string& caption, const std::string& text) {
  return !closing_ && prompts_.warningQuestion(caption, text);
}

bool ClosingPrompts::ask(const std::string& caption, const std::string& text) {
  return !closing_ && prompts_.ask(caption, text);
}

void ClosingPrompts::inputBox(const std::string& caption, const std::string& prompt, const std::string& value) {
  if (!closing_) prompts_.inputBox(caption, prompt, value);
}

}  // namespace terva::app
