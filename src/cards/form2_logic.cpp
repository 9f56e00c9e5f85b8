#include "cards/form2_logic.h"

#include "protocol/commands.h"
#include "protocol/reader_link.h"
#include "protocol/results.h"

namespace terva::cards {

Form2Logic::Form2Logic(ReaderLink& reader, Clock& clock, Prompts& prompts, std::function<bool()> debugMode)
    : CardDialogLogic(clock, prompts, Millis(kTickMs), std::move(debugMode)), reader_(reader) {}

void Form2Logic::setOptionVisible(bool visible) {
  optionVisible_ = visible;
  optionTicked_ = false;
  changed();
}

void Form2Logic::show() {
  stopTimer();
  beginRun();
  secondPanel_ = false;
  wantcnt_ = 0;
  donecnt_ = 0;
  changed();
}

void Form2Logic::setOptionTicked(bool ticked) {
  if (ticked && !optionTicked_) ticked = prompts().warningQuestion(kOptionCaption, kOptionQuestion);
  optionTicked_ = ticked;
  changed();
}

void Form2Logic::chooseCount(int k) {
  if (!running() || secondPanel_ || sending_ || k < 1 || k > 5) return;
  wantcnt_ = static_cast<std::uint8_t>(k);
  donecnt_ = 0;
  sending_ = true;
  std::uint8_t r = reader_.SendToComPort(commands::masterCardConfiguration(record, optionTicked_)).code;
  // The exchange runs the event loop: the disconnect watch may have closed us.
  if (running() && r != kResultOk) {
    showMessage("Ошибка записи конфигурации: " + std::to_string(r));
    close();
  }
  if (running()) {
    r = reader_.SendToComPort(commands::writeMasterCards(wantcnt_)).code;
    if (running() && r != kResultOk) {
      showMessage("Ошибка перевода в режим создания мастер-карт: " + std::to_string(r));
      close();
    }
  }
  sending_ = false;
  if (!running()) return;
  secondPanel_ = true;
  dropReplies();  // the replies to our own commands are no cards
  askForCard();
  restartCountdown();
  changed();
}

void Form2Logic::askForCard() {
  instruction_ = "Поднесите " + std::to_string(donecnt_ + 1) + " из " + std::to_string(wantcnt_) + " карту " +
                 crdtype + "к USB-считывателю";
}

void Form2Logic::restartCountdown() {
  ticksleft_ = startTicks();
  countdown_ = std::to_string(ticksleft_ / 10);
  startTimer();
}

void Form2Logic::tick() {
  --ticksleft_;
  countdown_ = std::to_string(ticksleft_ / 10);
  const bool timedOut = ticksleft_ < 1;
  if (timedOut) {
    // The run closes, but this tick still takes the replies that came: the
    // reader may have written a card just now or while the message was open.
    stopTimer();
    showMessage("Ошибка: время истекло");
  }
  Answer a;
  while (running() && takeReply(a)) {
    if (a.cmd != 0 || a.body.size() != 6) continue;  // not a card result: dropped
    if (isSuccessReply(a)) {
      stopTimer();
      ++donecnt_;
      if (donecnt_ < wantcnt_) {
        if (!timedOut) {
          askForCard();
          restartCountdown();
        }
        changed();
      } else {
        changed();
        showMessage(wantcnt_ <= 1 ? "Мастер-карта успешно создана" : "Мастер-карты успешно созданы");
        finish(ModalResult::Yes);
      }
    } else if (a.body.starts_with("0D01")) {
      // A refused card, whatever ver says; the countdown goes on where it stood.
      reportError(replyCode(a));
    }
  }
  if (timedOut) finish(ModalResult::No);
}

}  // namespace terva::cards
