/*
 * Runs the master-card and protected-card operations. Each public operation takes OperationLock
 * and returns at once if the lock is held elsewhere. It may then ask the operator to confirm, send
 * the starting command, run a card presentation dialog, and report the outcome through prompts.
 * Once a path has sent anything to the reader, it ends by switching the reader back to
 * card-reading mode; a declined question returns before anything is sent.
 */
#include "cards/card_workflows.h"

#include "cards/card_presentation.h"
#include "config/config_editor.h"
#include "config/config_record.h"
#include "config/config_workflows.h"
#include "protocol/commands.h"
#include "protocol/hextext.h"
#include "protocol/operator.h"
#include "protocol/reader_link.h"
#include "protocol/results.h"

namespace terva::cards {

namespace {
std::string str(std::string_view s) { return std::string(s); }
}  // namespace

std::string masterCardNumberText(std::string_view item01) {
  // Expects two hex digits for the zero-based card index followed by two for the card count. For
  // example, "0103" gives " №2 из 3"; any other length gives an empty string.
  if (item01.size() != 4) return {};
  const auto index = hextoint(item01.substr(0, 2));
  const auto count = hextoint(item01.substr(2, 2));
  return " №" + std::to_string(index + 1) + " из " + std::to_string(count);
}

std::string masterCardType(int readingMode, int selectedFormatRow) {
  switch (readingMode) {
    case 0: return {};
    // Row 0 selects Classic; any other row, including -1 when no row selector is set, selects
    // Plus. The trailing space is part of the card type.
    case 1: return selectedFormatRow == 0 ? "MifareClassic " : "MifarePLUS ";
    default: return "MifarePLUS ";  // mode 2; mode 3 offers Mifare Plus cards only
  }
}

MasterCardWorkflows::MasterCardWorkflows(ReaderLink& reader, Prompts& prompts, CardPresentation& dialogs,
                                         OperationLock& lock, config::ConfigEditor& editor)
    : reader_(reader), prompts_(prompts), dialogs_(dialogs), lock_(lock), editor_(editor) {}

void MasterCardWorkflows::changed() {
  // Does nothing when no change callback is set.
  if (configChanged_) configChanged_();
}

void MasterCardWorkflows::backToCardReading() { reader_.SendToComPort(commands::cardReadingMode()); }

void MasterCardWorkflows::createMasterCards() {
  OperationLock::Held op(lock_);
  if (!op) return;
  // The access code is filled in, and the change announced, before the record is built, so the
  // cards carry the same record the editor shows.
  editor_.fillAccessCode();
  changed();
  const config::ReaderConfig& c = editor_.config();
  const int row = selectedFormatRow_ ? selectedFormatRow_() : -1;
  dialogs_.runForm2(masterCardType(c.readingMode, row), config::BuildConfigRecord(c), c.readingMode > 0);
  backToCardReading();
}

void MasterCardWorkflows::clearMasterCards() {
  OperationLock::Held op(lock_);
  if (!op) return;
  // Declining returns without sending anything, so there is no switch back to card reading either.
  if (!prompts_.ask(str(texts::kClearMastersTitle), str(texts::kClearMastersQuestion))) return;
  const Reply r = reader_.SendToComPort(commands::clearMasterCards());
  if (!r.ok()) {
    prompts_.error(failureText(r));
  } else {
    // The dialog runs only after the reader accepts the clear command; how it ended is not
    // checked.
    dialogs_.runForm4(str(texts::kClearMastersDialogTitle), str(texts::kClearMastersInstruction),
                      str(texts::kClearMastersButton));
  }
  backToCardReading();
}

void MasterCardWorkflows::readFromMasterCard() {
  OperationLock::Held op(lock_);
  if (!op) return;
  const Reply r = reader_.SendToComPort(commands::readMasterCardConfiguration());
  if (!r.ok()) {
    prompts_.error(failureText(r));
    backToCardReading();
    return;
  }
  const std::string resstr = dialogs_.runForm8();
  // Any result shorter than texts::kShortestMasterRecord is reported as a failed read.
  if (resstr.size() < texts::kShortestMasterRecord) {
    prompts_.error(str(texts::kReadMasterFailed));
    backToCardReading();
    return;
  }
  const config::ConfigItems items = config::ParseConfigItems(resstr);
  const bool applied = editor_.ApplyConfigRecord(items);
  // Listeners are notified whether or not the record was applied.
  changed();
  if (!applied) {
    prompts_.error(str(config::kApplyFailedText));
  } else {
    // The card number suffix is empty when the master-index item is not four characters.
    const std::string caption = str(texts::kReadMasterCaption) + masterCardNumberText(items[config::kTagMasterIndex]);
    config::showChecksum(prompts_, config::checksumDisplay(items, editor_.config().readingMode, caption));
  }
  backToCardReading();
}

void MasterCardWorkflows::copyMasterCardToReader() {
  OperationLock::Held op(lock_);
  if (!op) return;
  // The confirmation question is asked only in reading mode 1; other modes copy without asking.
  if (editor_.config().readingMode == 1 && !prompts_.ask(str(texts::kCopyQuestionTitle), str(texts::kCopyQuestion))) {
    return;
  }
  const Reply r = reader_.SendToComPort(commands::copyMasterCardConfiguration());
  if (!r.ok()) {
    // The reader is switched back before the error box opens, so it is out of copy mode while the
    // message is showing.
    backToCardReading();
    prompts_.error(failureText(r));
    return;
  }
  const ModalResult result = dialogs_.runForm3(str(texts::kCopyDialogTitle), str(texts::kCopyInstruction));
  backToCardReading();
  // Only Yes counts as success; a timeout (No) and a closed dialog (Cancel) both report
  // kCopyFailed.
  if (result == ModalResult::Yes) {
    prompts_.message(kDoneText);
  } else {
    prompts_.error(str(texts::kCopyFailed));
  }
}

// On failure, switches the reader back to card reading itself and shows the error, so callers only
// need to return.
bool ProtectedCardWorkflows::start(const std::string& command) {
  const Reply r = reader_.SendToComPort(command);
  if (r.ok()) return true;
  reader_.SendToComPort(commands::cardReadingMode());
  prompts_.error(failureText(r));
  return false;
}

void ProtectedCardWorkflows::withMasterCard(const std::string& command, const Texts& t) {
  OperationLock::Held op(lock_);
  if (!op) return;
  if (!prompts_.ask(str(texts::kProtectedTitle), str(t.question))) return;
  if (!start(command)) return;
  const ModalResult result = dialogs_.runForm5(str(t.title), str(t.counter), str(t.button));
  // The switch back happens before the result is examined, whatever the result is.
  reader_.SendToComPort(commands::cardReadingMode());
  // Only a master card that did not come in time is reported; the finish
  // button and a closed dialog end quietly.
  if (result == ModalResult::No) prompts_.error(str(t.timedOut));
}

void ProtectedCardWorkflows::createProtectedCards() {
  // The Texts fields are, in order: question, dialog title, counter heading, button, timeout
  // message.
  withMasterCard(commands::createProtectedCards(), {texts::kCreateQuestion, texts::kCreateDialogTitle,
                                                    texts::kCreateCounter, texts::kCreateButton,
                                                    texts::kCreateTimedOut});
}

void ProtectedCardWorkflows::clearProtectedCards() {
  withMasterCard(commands::clearProtectedCards(), {texts::kClearQuestion, texts::kClearDialogTitle,
                                                   texts::kClearCounter, texts::kClearButton,
                                                   texts::kClearTimedOut});
}

// Follows the same steps as withMasterCard but uses the dialog without a master card, and its
// result is not examined, so there is no timeout message.
void ProtectedCardWorkflows::clearAllProtectedCards() {
  OperationLock::Held op(lock_);
  if (!op) return;
  if (!prompts_.ask(str(texts::kProtectedTitle), str(texts::kClearAllQuestion))) return;
  if (!start(commands::clearAllProtectedCards())) return;
  dialogs_.runForm4(str(texts::kClearDialogTitle), str(texts::kClearAllInstruction), str(texts::kClearAllButton));
  reader_.SendToComPort(commands::cardReadingMode());
}

}  // namespace terva::cards
