/*
 * A countdown dialog that shows a caption, an instruction and the time left, all taken from its
 * logic object. The constructor stacks three labels, calls bindLogic(logic_) and draws once.
 * prepare stores the title and instruction in the logic and then calls its show. run follows that
 * with the modal loop, while begin only shows the window and returns.
 */
#include "cards/ui/tform3.h"

#include <QLabel>
#include <QVBoxLayout>

namespace terva::cards {

TForm3::TForm3(Clock& clock, Prompts& prompts, std::function<bool()> debugMode, QWidget* parent)
    : CardDialogWidget(parent), logic_(clock, prompts, std::move(debugMode)) {
  setObjectName("Form3");
  auto* v = new QVBoxLayout(this);
  Label1 = makeLabel("Label1", logic_.instruction, kTextPx);
  v->addWidget(Label1);
  Label2 = makeLabel("Label2", "Времени осталось:", kTextPx);
  v->addWidget(Label2);
  Label3 = makeLabel("Label3", "", kNumberPx);
  v->addWidget(Label3);
  fitToContents(v, 480);
  bindLogic(logic_);
  refresh();
}

void TForm3::prepare(const std::string& title, const std::string& instruction) {
  logic_.title = title;
  logic_.instruction = instruction;
  logic_.show();
}

ModalResult TForm3::run(const std::string& title, const std::string& instruction) {
  prepare(title, instruction);
  return execRun();
}

void TForm3::begin(const std::string& title, const std::string& instruction) {
  prepare(title, instruction);
  show();
}

// Everything is read from logic_, so calling refresh again is harmless; Label2 holds fixed text
// and is never touched here.
void TForm3::refresh() {
  setWindowTitle(u8(logic_.title));
  setLabelText(Label1, logic_.instruction);
  setLabelText(Label3, logic_.countdownText());
}

}  // namespace terva::cards
