#pragma once
// The card presentation dialogs as the card workflows see them: each call
// shows one dialog modally while the operator presents cards and returns how
// its run ended. The window's dialogs implement it; tests script it.
#include <string>

#include "cards/card_dialog.h"

namespace terva::cards {

class CardPresentation {
 public:
  virtual ~CardPresentation() = default;
  // "Запись мастер-карт": the count buttons send `record` (the configuration
  // record) with the option item, then start writing; `optionVisible` shows
  // the option that locks the protected mode to these master cards.
  virtual ModalResult runForm2(const std::string& crdtype, const std::string& record, bool optionVisible) = 0;
  // One card: Yes when the reader accepted it, No when the time ran out.
  virtual ModalResult runForm3(const std::string& title, const std::string& instruction) = 0;
  // Cards until the operator finishes.
  virtual ModalResult runForm4(const std::string& title, const std::string& instruction,
                               const std::string& button) = 0;
  // The master card with the object code, then counted cards until the operator finishes.
  virtual ModalResult runForm5(const std::string& title, const std::string& counterHeading,
                               const std::string& button) = 0;
  // The configuration read from a master card: the record, "timeout", or
  // empty when the dialog was closed.
  virtual std::string runForm8() = 0;
};

}  // namespace terva::cards
