/*
 * Shows the reader exchange as a read-only log, with a hidden find bar and a command bar for
 * sending a typed command through the session. The panel starts hidden. present() shows it and, on
 * its first call only, subscribes to the session's sent and received traffic. Each frame goes
 * through log_ with the HEX and ASCII choices read at that moment, and any line that comes back is
 * appended to the view. The Send button passes the edit's text to the session and reports the
 * reply through prompts; the Clear button empties both log_ and the view. The context menu offers
 * copy, select all, find, and saving log_'s text when a file dialog service was given.
 */
#include "app/ui/terminal_panel.h"

#include "protocol/whole_file.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>


#include "protocol/operator.h"
#include "protocol/results.h"
#include "protocol/session.h"

namespace terva::app {

namespace {
QString u8(const char* text) { return QString::fromUtf8(text); }
}  // namespace

TerminalPanel::TerminalPanel(ReaderSession& session, Prompts& prompts, FileDialogs* files, QWidget* parent)
    : QWidget(parent), session_(session), prompts_(prompts), files_(files) {
  setObjectName("TerminalPanel");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The view keeps at most kTerminalMaxLines blocks; once that is reached, each appended line
  // drops the oldest from the top. The file saved by saveLog comes from log_, not from this view.
  Memo1->setMaximumBlockCount(static_cast<int>(kTerminalMaxLines));
  // The TypeWriter hint and fixed pitch steer font matching to a monospaced face even where no
  // "Courier" exists, so hex columns stay aligned.
  QFont courier(QStringLiteral("Courier"));
  courier.setStyleHint(QFont::TypeWriter);
  courier.setFixedPitch(true);
  Memo1->setFont(courier);
  // The default context menu is replaced by showContextMenu.
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  Memo1->setAccessibleName(u8("Журнал обмена"));
  v->addWidget(Memo1, 1);

  findBar_ = new QWidget(this);
  findBar_->setObjectName("findBar");
  auto* fb = new QHBoxLayout(findBar_);
  fb->setContentsMargins(0, 0, 0, 0);
  auto* findLabel = new QLabel(u8("Найти:"), findBar_);
  findEdit_ = new QLineEdit(findBar_);
  findEdit_->setObjectName("findEdit");
  findLabel->setBuddy(findEdit_);
  auto* findButton = new QPushButton(u8("Далее"), findBar_);
  auto* findClose = new QToolButton(findBar_);
  findClose->setText(u8("✕"));
  findClose->setToolTip(u8("Закрыть поиск"));
  fb->addWidget(findLabel);
  fb->addWidget(findEdit_, 1);
  fb->addWidget(findButton);
  fb->addWidget(findClose);
  // Stays hidden until the Find shortcut or the "Найти…" menu item calls showFindBar; the close
  // button only hides it again.
  findBar_->hide();
  v->addWidget(findBar_);

  auto* bar = new QHBoxLayout;
  Label23 = new QLabel(u8("23 + LN + "), this);
  Label23->setObjectName("Label23");
  Edit3 = new QLineEdit(u8("0301"), this);
  Edit3->setObjectName("Edit3");
  Edit3->setMaxLength(32767);
  Edit3->setAccessibleName(u8("Команда: cmd, ver, body"));
  Label23->setBuddy(Edit3);
  Label24 = new QLabel(u8("+ 24"), this);
  Label24->setObjectName("Label24");
  Button9 = new QPushButton(u8("Отправить"), this);
  Button9->setObjectName("Button9");
  CheckBox7 = new QCheckBox(u8("HEX"), this);
  CheckBox7->setObjectName("CheckBox7");
  // HEX starts checked and ASCII unchecked. view() reads both boxes as each line is logged, so a
  // change affects only lines logged after it.
  CheckBox7->setChecked(true);
  CheckBox6 = new QCheckBox(u8("ASCII"), this);
  CheckBox6->setObjectName("CheckBox6");
  Button11 = new QPushButton(u8("Очистить"), this);
  Button11->setObjectName("Button11");
  bar->addWidget(Label23);
  bar->addWidget(Edit3, 1);
  bar->addWidget(Label24);
  bar->addWidget(Button9);
  bar->addWidget(CheckBox7);
  bar->addWidget(CheckBox6);
  bar->addWidget(Button11);
  v->addLayout(bar);

  connect(Button9, &QPushButton::clicked, this, &TerminalPanel::Button9Click);
  connect(Button11, &QPushButton::clicked, this, &TerminalPanel::Button11Click);
  connect(Memo1, &QWidget::customContextMenuRequested, this, &TerminalPanel::showContextMenu);
  // The shortcut is bound to the log view with WidgetWithChildrenShortcut, so Find fires only
  // while focus is inside the log.
  auto* findKey = new QShortcut(QKeySequence::Find, Memo1, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(findKey, &QShortcut::activated, this, &TerminalPanel::showFindBar);
  // Pressing Enter in the field and clicking "Далее" both run the same wrapping search.
  connect(findEdit_, &QLineEdit::returnPressed, this, [this] { findNext(findEdit_->text()); });
  connect(findButton, &QPushButton::clicked, this, [this] { findNext(findEdit_->text()); });
  connect(findClose, &QToolButton::clicked, findBar_, &QWidget::hide);

  // The panel stays hidden until present() is called.
  hide();
}

TerminalPanel::~TerminalPanel() = default;

void TerminalPanel::present() {
  // present_ makes sure the two connections are made once; a second connection would log every
  // frame twice.
  if (!present_) {
    present_ = true;
    // Only a present terminal listens to the traffic: every receive event
    // would otherwise call it for nothing. The session reports traffic
    // before it dispatches what arrived, so a card's line is in the log
    // before its identifier is shown.
    connect(&session_, &ReaderSession::frameSent, this,
            [this](const std::string& hex) { addLine(log_.sent(hex, view())); });
    connect(&session_, &ReaderSession::bytesReceived, this,
            [this](const std::string& hex) { addLine(log_.received(hex, view())); });
  }
  show();
}

// The HEX box comes first and the ASCII box second, in TerminalView's member order.
TerminalView TerminalPanel::view() const { return {CheckBox7->isChecked(), CheckBox6->isChecked()}; }

// An empty optional from log_ means there is nothing to show for this frame, so nothing is
// appended.
void TerminalPanel::addLine(const std::optional<std::string>& line) {
  if (line) Memo1->appendPlainText(QString::fromStdString(*line));
}

void TerminalPanel::Button9Click() {
  // One character a byte, as typed: anything that is no hex digit is read as
  // hextoint reads it, and the length check counts characters.
  const std::string payload = Edit3->text().toLatin1().toStdString();
  // Replies are checked in a fixed order: a plain success shows kDoneText, then a reply carrying a
  // data frame shows that frame's text, and anything else is shown as an error.
  const Reply reply = session_.SendToComPort(payload);
  if (reply.ok()) {
    prompts_.message(kDoneText);
  } else if (answeredWithData(reply)) {
    // A command that reads data (0A01, 0B01) is answered with a frame, not a result.
    prompts_.message(answerText(*reply.frame));
  } else {
    prompts_.error(failureText(reply));
  }
}

void TerminalPanel::Button11Click() {
  // log_ is cleared along with the view, so a later save leaves out the cleared lines.
  log_.clear();
  Memo1->clear();
}

void TerminalPanel::saveLog() {
  // Without a file dialog service, or when the dialog is cancelled (an empty name), nothing is
  // written.
  if (!files_) return;
  const auto name = files_->saveFileName({"Текстовые файлы (*.txt)", "*.txt"}, "", "txt");
  if (!name) return;
  if (const auto error = replaceFile(*name, log_.text())) {
    prompts_.error("Не удалось сохранить журнал в файл " + *name + ": " + fileErrorText(*error));
  }
}

// Searches forward from the cursor using QPlainTextEdit's default flags, which are
// case-insensitive. On a miss it retries from the start. If that also fails, the cursor is put
// back so the selection is not lost. Empty text returns false without moving anything.
bool TerminalPanel::findNext(const QString& text) {
  if (text.isEmpty()) return false;
  if (Memo1->find(text)) return true;
  // From the top again.
  const QTextCursor keep = Memo1->textCursor();
  Memo1->moveCursor(QTextCursor::Start);
  if (Memo1->find(text)) return true;
  Memo1->setTextCursor(keep);
  return false;
}

void TerminalPanel::showFindBar() {
  findBar_->show();
  findEdit_->setFocus();
  findEdit_->selectAll();
}

// The menu is built again on each request and exec() blocks until it closes. Copy is enabled only
// when there is a selection, and Save only when a file dialog service exists.
void TerminalPanel::showContextMenu(const QPoint& pos) {
  QMenu menu(this);
  QAction* copy = menu.addAction(u8("Копировать"), QKeySequence::Copy, Memo1, &QPlainTextEdit::copy);
  copy->setEnabled(Memo1->textCursor().hasSelection());
  menu.addAction(u8("Выделить всё"), QKeySequence::SelectAll, Memo1, &QPlainTextEdit::selectAll);
  menu.addSeparator();
  menu.addAction(u8("Найти…"), QKeySequence::Find, this, &TerminalPanel::showFindBar);
  QAction* save = menu.addAction(u8("Сохранить журнал в файл…"), this, &TerminalPanel::saveLog);
  save->setEnabled(files_ != nullptr);
  menu.exec(Memo1->mapToGlobal(pos));
}

}  // namespace terva::app
