/*
 * Owns the five card dialogs and routes reader events to them. Each formN() builds its dialog on
 * first call and keeps it in a QPointer, which turns null if the parent window deletes the dialog.
 * The session's frame, configuration-frame and unplugging signals go to every dialog built so far,
 * and each dialog decides whether it is running. After shutDown, no run starts and any visible
 * dialog is rejected.
 */
#include "cards/ui/card_dialogs.h"

#include "cards/ui/tform2.h"
#include "cards/ui/tform3.h"
#include "cards/ui/tform4.h"
#include "cards/ui/tform5.h"
#include "cards/ui/tform8.h"
#include "config/reader_exchange.h"
#include "protocol/session.h"

namespace terva::cards {

CardDialogs::CardDialogs(ReaderSession& session, Clock& clock, Prompts& prompts, std::function<bool()> debugMode,
                         QWidget* parent)
    : session_(session),
      clock_(clock),
      prompts_(prompts),
      debugMode_(std::move(debugMode)),
      parent_(parent) {
  connect(&session_, &ReaderSession::frameReceived, this, &CardDialogs::frameReceived);
  connect(&session_, &ReaderSession::configurationFrameReceived, this, &CardDialogs::configurationFrameReceived);
  connect(&session_, &ReaderSession::unplugging, this, &CardDialogs::unplugging);
}

CardDialogs::~CardDialogs() {
  // Dialogs without a parent window are ours to free.
  if (!parent_) {
    // data() is null for a dialog never built or already destroyed, and deleting null does
    // nothing.
    delete form2_.data();
    delete form3_.data();
    delete form4_.data();
    delete form5_.data();
    delete form8_.data();
  }
}

TForm2& CardDialogs::form2() {
  if (!form2_) {
    // The lambda captures this rather than a copy of debugMode_, and an empty function reads as
    // not debug mode.
    form2_ = new TForm2(session_, clock_, prompts_, [this] { return debugMode_ && debugMode_(); }, parent_);
  }
  return *form2_;
}

TForm3& CardDialogs::form3() {
  if (!form3_) form3_ = new TForm3(clock_, prompts_, [this] { return debugMode_ && debugMode_(); }, parent_);
  return *form3_;
}

TForm4& CardDialogs::form4() {
  if (!form4_) form4_ = new TForm4(clock_, prompts_, parent_);
  return *form4_;
}

TForm5& CardDialogs::form5() {
  if (!form5_) form5_ = new TForm5(clock_, prompts_, [this] { return debugMode_ && debugMode_(); }, parent_);
  return *form5_;
}

TForm8& CardDialogs::form8() {
  if (!form8_) form8_ = new TForm8(clock_, prompts_, parent_);
  return *form8_;
}

TForm2* CardDialogs::builtForm2() const { return form2_.data(); }
TForm3* CardDialogs::builtForm3() const { return form3_.data(); }
TForm4* CardDialogs::builtForm4() const { return form4_.data(); }
TForm5* CardDialogs::builtForm5() const { return form5_.data(); }
TForm8* CardDialogs::builtForm8() const { return form8_.data(); }

ModalResult CardDialogs::runForm2(const std::string& crdtype, const std::string& record, bool optionVisible) {
  // After shutDown no dialog is built or shown; the caller gets Cancel, as if the close box had
  // been used.
  if (shutDown_) return ModalResult::Cancel;
  return form2().run(crdtype, record, optionVisible);
}

ModalResult CardDialogs::runForm3(const std::string& title, const std::string& instruction) {
  if (shutDown_) return ModalResult::Cancel;
  return form3().run(title, instruction);
}

ModalResult CardDialogs::runForm4(const std::string& title, const std::string& instruction,
                                  const std::string& button) {
  if (shutDown_) return ModalResult::Cancel;
  return form4().run(title, instruction, button);
}

ModalResult CardDialogs::runForm5(const std::string& title, const std::string& counterHeading,
                                  const std::string& button) {
  if (shutDown_) return ModalResult::Cancel;
  return form5().run(title, counterHeading, button);
}

std::string CardDialogs::runForm8() {
  // After shutDown the reading returns an empty string at once, without showing TForm8.
  if (shutDown_) return {};
  return form8().run();
}

void CardDialogs::shutDown() {
  shutDown_ = true;
  for (QDialog* d : {static_cast<QDialog*>(form2_.data()), static_cast<QDialog*>(form3_.data()),
                     static_cast<QDialog*>(form4_.data()), static_cast<QDialog*>(form5_.data()),
                     static_cast<QDialog*>(form8_.data())}) {
    // reject goes through CardDialogWidget::reject, which closes a running logic (timer stopped,
    // result Cancel) rather than only hiding the window.
    if (d != nullptr && d->isVisible()) d->reject();
  }
}

config::CardWaitResult CardDialogs::waitForObjectCodeCard() {
  // Yes from TForm3 means a card was presented and No means the time ran out; Cancel or any other
  // result counts as the dialog closed.
  switch (runForm3(std::string(config::kObjectCodeDialogTitle), std::string(config::kObjectCodeDialogText))) {
    case ModalResult::Yes: return config::CardWaitResult::Presented;
    case ModalResult::No: return config::CardWaitResult::TimedOut;
    default: return config::CardWaitResult::Closed;
  }
}

void CardDialogs::frameReceived(const Answer& frame) {
  // Only a running dialog keeps replies; TForm8 takes its frame below.
  if (form2_) form2_->pushReply(frame);
  if (form3_) form3_->pushReply(frame);
  if (form4_) form4_->pushReply(frame);
  if (form5_) form5_->pushReply(frame);
}

void CardDialogs::configurationFrameReceived(const std::string& bodyHex) {
  // The configuration body is wrapped in an Answer built from 1, 3 and the body hex, so TForm8
  // takes it through the same pushReply path that the other dialogs use for frames.
  if (form8_) form8_->pushReply(Answer{1, 3, bodyHex});
}

void CardDialogs::unplugging() {
  // Every built dialog is told, including ones that are not running.
  if (form2_) form2_->closeByWatch();
  if (form3_) form3_->closeByWatch();
  if (form4_) form4_->closeByWatch();
  if (form5_) form5_->closeByWatch();
  // The configuration frame cannot come from an unplugged reader: the reading
  // ends now, as a closed dialog does, instead of holding the window for 30 s.
  if (form8_) form8_->closeByWatch();
}

}  // namespace terva::cards
