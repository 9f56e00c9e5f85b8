/*
 * Builds the reading page and passes each identifier the session reports through the display, the
 * kind panel, the label, delivery, the identifierShown signal and the journal, in that order. The
 * constructor creates the journal panel hidden, and showEvent places it in the middle splitter.
 * The view-mode buttons reach display_ only once firstshow_ is off. syncViewModeButtons re-checks
 * those buttons with their signals blocked, so the page's own updates do not run the click
 * handlers again. Notices from the keyboard and clipboard outputs reach notices_ through a
 * QPointer guard, and the destructor empties those handlers.
 */
#include "ident/ui/reading_page.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <array>

#include "ident/keyboard.h"
#include "ident/ui/identifier_label.h"
#include "ident/ui/journal_panel.h"
#include "ident/template_chooser.h"
#include "protocol/commands.h"
#include "protocol/operator.h"
#include "protocol/results.h"
#include "protocol/session.h"

namespace terva::ident {

namespace {

// Left to right on the panel.
constexpr std::array<IdKindLook, 5> kLooks = {{
    {IdKind::Uid, "Label25", "UID", 0xFFFFFF},
    {IdKind::PhoneId, "Label26", "Phone ID", 0xBFFFBF},
    {IdKind::Mir, "Label27", "MIR", 0xFFF3D7},
    {IdKind::NonuniqueUid, "Label28", "Nonunique UID", 0xC4FFFF},
    {IdKind::RandomUid, "Label29", "Random UID", 0xB9B9FF},
}};

// Kind labels: all silver, the matched one black. Strips: light grey.
constexpr std::uint32_t kKindLabelIdle = 0xC0C0C0;
constexpr std::uint32_t kKindLabelLit = 0x000000;
constexpr std::uint32_t kPanelStripColour = 0xE9E9E9;

// Colours are kept as 0x00BBGGRR values.
QColor fromBgr(std::uint32_t bgr) {
  // The low byte is red and the third byte is blue: 0xFFF3D7 gives R=0xD7, G=0xF3, B=0xFF.
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

void setTextColour(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  w->setPalette(p);
}

void setBackground(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  // Without auto-fill, a plain QWidget or QLabel does not paint its Window colour, and the palette
  // change would not show.
  w->setAutoFillBackground(true);
}

QString u8(const char* text) { return QString::fromUtf8(text); }

// The label's text for a rendered text. Identifiers are nearly always ASCII,
// which converts directly; anything else goes by its characters.
QString labelText(const std::string& rendered) {
  for (const char c : rendered) {
    // One byte at or above 0x80 sends the whole string through renderedCharacters, because the
    // bytes are then not one character each.
    if (static_cast<unsigned char>(c) >= 0x80) return QString::fromStdU32String(renderedCharacters(rendered));
  }
  // Pure ASCII reads the same as Latin-1, one byte to one QChar, so no UTF-32 pass is needed.
  return QString::fromLatin1(rendered.data(), static_cast<qsizetype>(rendered.size()));
}

}  // namespace

const IdKindLook& idKindLook(IdKind kind) {
  for (const auto& l : kLooks) {
    if (l.kind == kind) return l;
  }
  // A kind that is not in the table gets the first entry's look (UID).
  return kLooks.front();
}

// prompts must be set, because notices_ and the journal panel take it by reference. services_ is
// declared before delivery_ and notices_, so it is already moved in when their initialisers read
// it.
ReadingPage::ReadingPage(ReadingPageServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      delivery_(services_.keyboard, services_.clipboard),
      notices_(*services_.prompts, services_.keyboard) {
  setObjectName("TabSheet1");
  auto* v = new QVBoxLayout(this);

  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(u8("Идентификатор карты (ID):")));
  head->addStretch();
  Button10 = new QPushButton(u8("Режим считывания карт"));
  Button10->setObjectName("Button10");
  head->addWidget(Button10);
  v->addLayout(head);

  idpanel = new QFrame;
  idpanel->setObjectName("idpanel");
  idpanel->setFrameShape(QFrame::Box);
  setBackground(idpanel, Qt::white);
  auto* pv = new QVBoxLayout(idpanel);
  pv->setContentsMargins(1, 1, 1, 1);

  auto* kinds = new QWidget;
  setBackground(kinds, fromBgr(kPanelStripColour));
  auto* kh = new QHBoxLayout(kinds);
  // kindLabels_[i] belongs to kLooks[i], and setKind relies on that shared index to light the
  // matching label.
  for (std::size_t i = 0; i < kLooks.size(); ++i) {
    auto* l = new QLabel(u8(kLooks[i].caption));
    l->setObjectName(kLooks[i].labelName);
    l->setAlignment(Qt::AlignCenter);
    setTextColour(l, fromBgr(kKindLabelIdle));
    kindLabels_[i] = l;
    kh->addWidget(l, 1);
  }
  pv->addWidget(kinds);

  Label32 = new IdentifierLabel;
  pv->addWidget(new IdentifierBox(Label32), 1);

  auto* modes = new QWidget;
  setBackground(modes, fromBgr(kPanelStripColour));
  auto* mh = new QHBoxLayout(modes);
  RadioButton1 = new QRadioButton("DEC");
  RadioButton1->setObjectName("RadioButton1");
  RadioButton1->setToolTip(u8("десятичное представление"));
  // DEC is only the initial state; restoreViewMode later sets the buttons from display_.
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton("HEX");
  RadioButton2->setObjectName("RadioButton2");
  RadioButton2->setToolTip(u8("шестнадцатеричное представление"));
  RadioButton3 = new QRadioButton("CST");
  RadioButton3->setObjectName("RadioButton3");
  RadioButton3->setToolTip(u8("пользовательское представление"));
  mh->addStretch();
  for (auto* r : {RadioButton1, RadioButton2, RadioButton3}) mh->addWidget(r);
  mh->addStretch();
  pv->addWidget(modes);
  v->addWidget(idpanel);

  CheckBox1 = new QCheckBox(u8("Помещать идентификатор карты в буфер обмена"));
  CheckBox1->setObjectName("CheckBox1");
  CheckBox2 = new QCheckBox(u8("Имитация набора идентификатора карты на клавиатуре "));
  CheckBox2->setObjectName("CheckBox2");
  CheckBox5 = new QCheckBox(u8("+ перевод строки"));
  CheckBox5->setObjectName("CheckBox5");
  v->addWidget(CheckBox1);
  auto* typing = new QHBoxLayout;
  typing->addWidget(CheckBox2);
  typing->addWidget(CheckBox5);
  typing->addStretch();
  v->addLayout(typing);

  middle_ = new QSplitter(Qt::Vertical);
  middle_->setObjectName("JournalSplitter");
  middle_->setChildrenCollapsible(false);
  // The journal joins the splitter when the page is first shown: a splitter
  // measures what it is given, and measuring text loads the font
  // configuration, which the program loads on another core until its window
  // is first laid out.
  journalPanel_ = new JournalPanel(journal_, *services_.files, *services_.prompts, *services_.clipboard, this);
  // It stays hidden and outside the splitter until showEvent inserts it.
  journalPanel_->hide();
  v->addWidget(middle_, 1);

  CheckBox8 = new QCheckBox(u8("Автоматически подключаться к выбранному порту при запуске"));
  CheckBox8->setObjectName("CheckBox8");
  CheckBox4 = new QCheckBox(u8("Сворачиваться в трей при запуске"));
  CheckBox4->setObjectName("CheckBox4");
  v->addWidget(CheckBox8);
  v->addWidget(CheckBox4);

  // How typing works on this desktop.
  CheckBox2->setToolTip(QString::fromStdString(notices_.keyboardDescription()));
  CheckBox2->setAccessibleDescription(CheckBox2->toolTip());
  // What the outputs have to say comes later, from their own work: the page
  // may be gone by then.
  const QPointer<ReadingPage> self(this);
  // The lambda holds a copy of the QPointer. Once the page is destroyed, self is null and the text
  // is dropped.
  const auto toOperator = [self](const std::string& text) {
    if (self) self->notices_.say(text);
  };
  if (services_.keyboard) services_.keyboard->setNoticeHandler(toOperator);
  if (services_.clipboard) services_.clipboard->setNoticeHandler(toOperator);

  for (QWidget* w : std::initializer_list<QWidget*>{Button10, RadioButton1, RadioButton2, RadioButton3, CheckBox1,
                                                    CheckBox2, CheckBox5, CheckBox8, CheckBox4}) {
    // Trimming removes the trailing space in CheckBox2's caption from the accessible name.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setAccessibleName(b->text().trimmed());
  }
  Label32->setAccessibleDescription(u8("Идентификатор карты (ID):"));

  connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
  // A view mode is chosen when its button becomes checked, whichever way:
  // a click, the arrow keys, or the Toggle action of a screen reader or UI
  // automation (which never clicks). The page's own updates of the buttons
  // block these signals.
  connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton1Click();
  });
  connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton2Click();
  });
  connect(RadioButton3, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton3Click();
  });
  // setDelivery blocks this signal, so restoring saved settings does not produce a keyboard
  // notice.
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool ticked) { notices_.keyboardOptionChanged(ticked); });
  if (services_.session) {
    connect(services_.session, &ReaderSession::identifierReceived, this,
            [this](const IdMessage& msg) { showIdentifier(msg); });
  }
}

ReadingPage::~ReadingPage() {
  // Empty handlers stop the outputs from reporting to this page after it is gone.
  if (services_.keyboard) services_.keyboard->setNoticeHandler({});
  if (services_.clipboard) services_.clipboard->setNoticeHandler({});
}

void ReadingPage::showEvent(QShowEvent* event) {
  // After the first insertion the splitter is the parent, so later shows skip this step.
  if (journalPanel_->parentWidget() != middle_) {
    middle_->insertWidget(0, journalPanel_);
    journalPanel_->show();
  }
  QWidget::showEvent(event);
}

void ReadingPage::restoreViewMode(ViewMode mode, const std::string& savedTemplate) {
  // CST goes through startupTemplate with the saved template. The other modes are set directly.
  // Both paths end with the buttons matching display_.
  if (mode == kViewCst) {
    display_.startupTemplate(savedTemplate);
  } else {
    display_.setViewMode(mode);
  }
  syncViewModeButtons();
}

void ReadingPage::setDelivery(const DeliveryOptions& options) {
  // Only CheckBox2 has a toggled connection, so it is the only box that needs blocking here.
  const QSignalBlocker quiet(CheckBox2);
  CheckBox1->setChecked(options.toClipboard);
  CheckBox2->setChecked(options.toKeyboard);
  CheckBox5->setChecked(options.enterAfter);
}

DeliveryOptions ReadingPage::delivery() const {
  DeliveryOptions opts;
  opts.toClipboard = CheckBox1->isChecked();
  opts.toKeyboard = CheckBox2->isChecked();
  opts.enterAfter = CheckBox5->isChecked();
  return opts;
}

void ReadingPage::Button10Click() {
  // Sends the card reading mode command. An ok reply shows kDoneText; any other reply shows its
  // failure text.
  const Reply reply = services_.session->SendToComPort(commands::cardReadingMode());
  if (reply.ok()) {
    services_.prompts->message(kDoneText);
  } else {
    services_.prompts->error(failureText(reply));
  }
}

void ReadingPage::setKind(IdKind kind) {
  // Repainting the panel costs more than everything else a card does: only a
  // change of kind changes its look.
  if (kindShown_ && kind == shownKind_) return;
  const IdKindLook& look = idKindLook(kind);
  for (std::size_t i = 0; i < kLooks.size(); ++i) {
    // Exactly one label is lit: the one whose table entry has the matched kind.
    setTextColour(kindLabels_[i], fromBgr(kLooks[i].kind == kind ? kKindLabelLit : kKindLabelIdle));
  }
  setBackground(idpanel, fromBgr(look.panelColour));
  shownKind_ = kind;
  kindShown_ = true;
}

void ReadingPage::showIdentifier(const IdMessage& msg) {
  // rendered refers to the display's text. shownRendered_ keeps a copy for the comparison on the
  // next card.
  const std::string& rendered = display_.show(msg.identifier);
  setKind(msg.kind);
  // The same card read again: its text is converted already.
  if (rendered != shownRendered_) {
    shownRendered_ = rendered;
    shownText_ = labelText(rendered);
  }
  const QString text = shownText_;
  Label32->setIdentifier(text);
  // With both delivery options off there is nothing to deliver.
  const DeliveryOptions options = delivery();
  if (options.toClipboard || options.toKeyboard) {
    // If no active-window test is supplied, the window counts as inactive.
    const bool active = services_.mainWindowActive ? services_.mainWindowActive() : false;
    // Delivery gets characters, not bytes. A result with keyboardUnavailable becomes an operator
    // notice.
    if (delivery_.deliver(renderedCharacters(rendered), options, active).keyboardUnavailable) {
      notices_.keyboardUnavailable();
    }
  }
  // Emitted after the label is set and delivery has started.
  emit identifierShown(text);
  // The journal's table follows at the end of this turn of the event loop.
  journal_.add(services_.wallClock(), msg, shownRendered_);
}

void ReadingPage::stopTyping() {
  // The keyboard output may be absent. delivery_ is told either way, so clipboard steps waiting on
  // typing can finish.
  if (services_.keyboard) services_.keyboard->stop();
  delivery_.typingAbandoned();
}

// Re-renders the current identifier in the mode display_ now holds.
void ReadingPage::refreshIdentifierLabel() { Label32->setIdentifier(labelText(display_.labelText())); }

void ReadingPage::syncViewModeButtons() {
  // Without the blockers, setChecked would emit toggled and run the click handlers again from
  // inside this update.
  const QSignalBlocker quiet1(RadioButton1);
  const QSignalBlocker quiet2(RadioButton2);
  const QSignalBlocker quiet3(RadioButton3);
  RadioButton1->setChecked(display_.viewMode() == kViewDec);
  RadioButton2->setChecked(display_.viewMode() == kViewHex);
  RadioButton3->setChecked(display_.viewMode() == kViewCst);
}

void ReadingPage::RadioButton1Click() {
  // During start-up this does nothing, so restoreViewMode's button updates cannot change the mode.
  if (firstshow_) return;
  display_.chooseDec();
  refreshIdentifierLabel();
  syncViewModeButtons();
}

void ReadingPage::RadioButton2Click() {
  if (firstshow_) return;
  display_.chooseHex();
  refreshIdentifierLabel();
  syncViewModeButtons();
}

void ReadingPage::RadioButton3Click() {
  // When display_ reports that CST does not open the editor, nothing changes, and the buttons are
  // not re-synced either.
  if (firstshow_ || !display_.cstOpensEditor()) return;
  if (services_.templateEditor) {
    // Only a template adopted in the dialog is made active. Closing the dialog any other way
    // returns nothing.
    if (auto adopted = services_.templateEditor->chooseTemplate(display_.editorSample())) {
      display_.setActiveTemplate(*adopted);
    }
  }
  // This runs whether or not a template was adopted, so the label and buttons show whichever mode
  // display_ ended in.
  display_.cstEditorClosed();
  refreshIdentifierLabel();
  syncViewModeButtons();
}

}  // namespace terva::ident
