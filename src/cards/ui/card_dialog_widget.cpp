/*
 * Gives the card dialogs their shared window behaviour. bindLogic connects the logic's onChanged
 * to the derived dialog's refresh and its onClosed to QDialog::done, so when the logic closes, the
 * modal loop ends with the logic's result. execRun enters that loop only while a run is active.
 * The close box also goes through the logic while a run is active.
 */
#include "cards/ui/card_dialog_widget.h"

#include <QBoxLayout>
#include <QLabel>
#include <QShowEvent>

namespace terva::cards {

QString u8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

CardDialogWidget::CardDialogWidget(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
}

void CardDialogWidget::bindLogic(CardDialogLogic& logic) {
  logic_ = &logic;
  logic.onChanged = [this] { refresh(); };
  // The ModalResult becomes the exec() return code.
  logic.onClosed = [this](ModalResult r) { QDialog::done(static_cast<int>(r)); };
}

void CardDialogWidget::pushReply(const terva::Answer& reply) {
  if (logic_) logic_->pushReply(reply);
}

ModalResult CardDialogWidget::execRun() {
  // If the run already ended before this point, no loop starts, and the result is read straight
  // from the logic.
  if (logic_->running()) exec();
  if (logic_->running()) logic_->close();  // the loop ended some other way
  return logic_->result();
}

void CardDialogWidget::closeRun() {
  if (logic_->running()) logic_->close();
}

void CardDialogWidget::reject() {
  if (logic_ && logic_->running()) {
    logic_->close();  // hides the dialog through onClosed
  } else {
    QDialog::reject();
  }
}

void CardDialogWidget::showEvent(QShowEvent* event) {
  if (QWidget* p = parentWidget()) {
    // Centres on the main window's outer frame, title bar included, using this dialog's current
    // size.
    const QRect outer = p->window()->frameGeometry();
    move(outer.center() - QPoint(width() / 2, height() / 2));
  }
  QDialog::showEvent(event);
}

void CardDialogWidget::fitToContents(QBoxLayout* layout, int minimumWidth) {
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addStrut(minimumWidth);
}

QLabel* CardDialogWidget::makeLabel(const char* name, const std::string& text, int pixelSize) {
  auto* l = new QLabel;
  l->setObjectName(name);
  l->setAlignment(Qt::AlignCenter);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(pixelSize);
  l->setFont(f);
  setLabelText(l, text);
  return l;
}

void CardDialogWidget::setLabelText(QLabel* label, const std::string& text) {
  const QString t = u8(text);
  // The text is set only when it differs, since refresh runs on every logic change; the accessible
  // name follows it each time.
  if (label->text() != t) label->setText(t);
  label->setAccessibleName(t);
}

}  // namespace terva::cards
