/*
 * A modal dialog for editing the 64 zone flags as a bit string. The constructor builds a label, a
 * right-aligned field and a default apply button in a fixed-size layout. run() loads the text,
 * waits on exec() and returns the field's text, unparsed, only when the dialog is accepted. Key
 * presses in the field pass through eventFilter, which drops any typed character that
 * Edit1KeyPress refuses.
 */
#include "config/ui/tform9.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/editor_texts.h"
#include "config/reader_config.h"
#include "config/ui/field_width.h"
#include "config/zones.h"

namespace terva::config {

namespace {
QString u8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

TForm9::TForm9(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm9");
  setWindowTitle(u8(texts::kForm9Title));
  setModal(true);
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel(u8(texts::kForm9Label));
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit;
  Edit1->setObjectName("Edit1");
  Edit1->setAlignment(Qt::AlignRight);
  Edit1->setAccessibleName(Label1->text());
  // Installing the dialog as the field's filter lets eventFilter see each key press before the
  // field handles it.
  Edit1->installEventFilter(this);
  Label1->setBuddy(Edit1);
  Button1 = new QPushButton(u8(texts::kForm9Apply));
  Button1->setObjectName("Button1");
  Button1->setAccessibleName(Button1->text());
  // As the default button, Enter pressed in the field triggers Button1 and so accept().
  Button1->setDefault(true);
  v->addWidget(Label1);
  v->addWidget(Edit1);
  v->addWidget(Button1, 0, Qt::AlignRight);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  // The whole bit string of 64 zones shows.
  fitFieldTo(Edit1, QString(kZoneCount, QLatin1Char('0')));
  // The dialog takes its layout's size hint and cannot be resized; the field's width comes from
  // fitFieldTo above.
  v->setSizeConstraint(QLayout::SetFixedSize);
}

std::optional<std::string> TForm9::run(const std::string& bits) {
  Edit1->setText(QString::fromStdString(bits));
  Edit1->setFocus();
  // Escape or closing the window gives nothing, and the edited text is discarded.
  if (exec() != QDialog::Accepted) return std::nullopt;
  return Edit1->text().toStdString();
}

bool TForm9::eventFilter(QObject* watched, QEvent* event) {
  // Edit1KeyPress: of the keys that type a character only "0" and "1" reach
  // the field; editing keys, Tab, Escape (closes), Enter (the default button)
  // and shortcuts work as in any dialog.
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // value(0) gives 0 for keys with no text, such as arrows; otherwise the first code point
    // typed.
    const char32_t typed = key->text().toUcs4().value(0);
    // Keys that typesCharacter does not count as typing, given whether Ctrl, Alt or Meta is held,
    // go to the field unfiltered.
    if (!typesCharacter(typed, key->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
      return false;
    // Returning true swallows the key; Edit1KeyPress passes only "0", "1" and backspace.
    return !Edit1KeyPress(typed);
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace terva::config
