/*
 * The TForm2 window over Form2Logic. Panel one holds the heading, five count buttons and the
 * protected-mode option; panel two holds the per-card instruction and the countdown. Every change
 * in the logic calls refresh, which copies the texts, the option's visibility and tick, and which
 * panel shows. run and begin both prepare the inputs first; run then waits in the modal loop,
 * while begin only shows the window.
 */
#include "cards/ui/tform2.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace terva::cards {

TForm2::TForm2(ReaderLink& reader, Clock& clock, Prompts& prompts, std::function<bool()> debugMode, QWidget* parent)
    : CardDialogWidget(parent), logic_(reader, clock, prompts, std::move(debugMode)) {
  setObjectName("Form2");
  setWindowTitle(u8(Form2Logic::kTitle));
  auto* outer = new QVBoxLayout(this);

  Panel1 = new QWidget;
  Panel1->setObjectName("Panel1");
  auto* p1 = new QVBoxLayout(Panel1);
  Label1 = makeLabel("Label1", logic_.heading(), kTextPx);
  p1->addWidget(Label1);
  Label2 = makeLabel("Label2", "Укажите количество создаваемых мастер-карт:", kTextPx);
  p1->addWidget(Label2);
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (int k = 1; k <= 5; ++k) {
    auto* b = new QPushButton(QString::number(k));
    b->setObjectName(QStringLiteral("Button%1").arg(k));
    // Button k passes k to chooseCount, which ignores it unless a run is active, the first panel
    // shows and no exchange is under way.
    b->setProperty("tag", k);
    b->setAccessibleName(QString::number(k));
    b->setFixedWidth(48);
    connect(b, &QPushButton::clicked, this, [this, k] { logic_.chooseCount(k); });
    countButtons_[k - 1] = b;
    row->addWidget(b);
  }
  row->addStretch();
  p1->addLayout(row);
  const QString optionText =
      u8(" Защищенный режим можно удалить ТОЛЬКО с помощью создаваемых мастер-карт ");
  CheckBox1 = new QCheckBox(optionText);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setAccessibleName(optionText);
  // Every way the box changes (a click, the keyboard, an accessibility
  // action) asks the question; refresh() sets it back without a signal.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool ticked) { logic_.setOptionTicked(ticked); });
  p1->addWidget(CheckBox1, 0, Qt::AlignHCenter);
  Label3 = makeLabel("Label3", "Не используйте эту опцию если в этом нет крайней необходимости.", 11);
  Label3->setStyleSheet("color: red;");
  p1->addWidget(Label3);
  outer->addWidget(Panel1);

  Panel2 = new QWidget;
  Panel2->setObjectName("Panel2");
  auto* p2 = new QVBoxLayout(Panel2);
  Label4 = makeLabel("Label4", logic_.instruction(), kTextPx);
  p2->addWidget(Label4);
  Label5 = makeLabel("Label5", "Времени осталось:", kTextPx);
  p2->addWidget(Label5);
  Label6 = makeLabel("Label6", "", kNumberPx);
  p2->addWidget(Label6);
  outer->addWidget(Panel2);
  // Panel2 starts hidden; the refresh at the end of construction makes both panels follow
  // secondPanelVisible from then on.
  Panel2->hide();

  // At least 500 px wide; the fixed size grows to fit long card-type or instruction texts.
  fitToContents(outer, 500);

  bindLogic(logic_);
  refresh();
}

// Inputs are set before show(), which resets the counters and the panel and notifies the window.
// setOptionVisible also clears the tick, so each run starts with the option off.
void TForm2::prepare(const std::string& crdtype, const std::string& record, bool optionVisible) {
  logic_.crdtype = crdtype;
  logic_.record = record;
  logic_.setOptionVisible(optionVisible);
  logic_.show();
  // Keyboard focus starts on the one-card button.
  countButtons_[0]->setFocus();
}

ModalResult TForm2::run(const std::string& crdtype, const std::string& record, bool optionVisible) {
  prepare(crdtype, record, optionVisible);
  return execRun();
}

void TForm2::begin(const std::string& crdtype, const std::string& record, bool optionVisible) {
  prepare(crdtype, record, optionVisible);
  show();
}

void TForm2::refresh() {
  setLabelText(Label1, logic_.heading());
  setLabelText(Label4, logic_.instruction());
  setLabelText(Label6, logic_.countdownText());
  CheckBox1->setVisible(logic_.optionVisible());
  Label3->setVisible(logic_.optionVisible());
  {
    // The blocker keeps setChecked from emitting toggled, which would call setOptionTicked again
    // and ask the warning question a second time.
    const QSignalBlocker quiet(CheckBox1);
    CheckBox1->setChecked(logic_.optionTicked());
  }
  Panel1->setVisible(!logic_.secondPanelVisible());
  Panel2->setVisible(logic_.secondPanelVisible());
}

}  // namespace terva::cards
