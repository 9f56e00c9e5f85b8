/*
 * Builds the configuration page's controls and keeps them in step with a ConfigEditor, which the
 * page holds by reference. The constructor lays out the widgets, wires their signals, fills them
 * once, and then subscribes to the editor so that every change of its configuration runs
 * refresh(). Operator changes go one way, from control to editor; refresh() goes the other way,
 * under a Refreshing guard on refreshing_ so that the signals it causes are not sent back to the
 * editor. Zone names are the exception: they live in the ZoneNamesModel names_ and are shown by
 * their own refresh functions. Prompts and file dialogs come from the page's services; colour and
 * file actions do nothing when their service is missing.
 */
#include "config/ui/config_page.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/config_editor.h"
#include "config/editor_texts.h"
#include "config/ui/check_list_accessible.h"
#include "config/ui/field_width.h"
#include "config/ui/tform9.h"
#include "protocol/operator.h"

namespace terva::config {

namespace {

// The length is passed explicitly, so the view needs no terminating null, and embedded nulls are
// kept.
QString u8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Sets a control from the editor with its change signals ignored.
class Refreshing {
 public:
  // Remembers the flag's previous value instead of assuming false, so nested guards work.
  // refresh() holds one guard and calls refreshZoneTicks(), which takes another; that inner guard
  // must not clear the flag while refresh() is still setting controls.
  explicit Refreshing(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~Refreshing() { flag_ = was_; }
  // Not copyable: a copy would restore the flag a second time when it is destroyed.
  Refreshing(const Refreshing&) = delete;
  Refreshing& operator=(const Refreshing&) = delete;

 private:
  bool& flag_;
  bool was_;
};

// A caption on one line; `wrap` for the long ones that share a narrow column
// and wrap there on whole words.
QLabel* captionFor(QWidget* control, std::string_view text, bool wrap = false) {
  // The caption, its buddy link and the control's accessible name all come from one text, so a
  // screen reader announces the control by its visible caption.
  auto* label = new QLabel(u8(text));
  label->setWordWrap(wrap);
  label->setBuddy(control);
  control->setAccessibleName(label->text().trimmed());
  return label;
}

// Whole-number spinners change only by their arrows and arrow keys.
QSpinBox* arrowSpinner(const char* name) {
  auto* s = new QSpinBox;
  s->setObjectName(name);
  // With its line edit read-only, the value cannot be typed, only stepped; setRange and setValue
  // still apply from code.
  if (auto* edit = s->findChild<QLineEdit*>()) edit->setReadOnly(true);
  // valueChanged fires for committed values only, not for each keystroke.
  s->setKeyboardTracking(false);
  return s;
}

// A selector as wide as its longest item, so that every item shows whole
// when chosen.
QComboBox* wholeItemsSelector(const char* name) {
  auto* c = new QComboBox;
  c->setObjectName(name);
  // AdjustToContents recomputes the width whenever items change, so items added after construction
  // also count.
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return c;
}

QPushButton* actionButton(const char* name, std::string_view caption) {
  auto* b = new QPushButton(u8(caption));
  b->setObjectName(name);
  b->setAccessibleName(b->text());
  return b;
}

QToolButton* toolButton(const char* name, std::string_view hint, QStyle::StandardPixmap icon, QStyle* style) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setIcon(style->standardIcon(icon));
  b->setToolTip(u8(hint));
  // A tool button shows only an icon, so its hint also serves as its accessible name.
  b->setAccessibleName(b->toolTip());
  b->setAutoRaise(true);
  return b;
}

// The key filter of the access-code field (Edit2KeyPress): a key that types
// a character passes only as the core allows it, "a".."f" as "A".."F";
// editing keys, Tab, Escape and shortcuts work as in any field.
class AccessCodeKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Only key presses are inspected; every other event reaches the field unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // value(0) gives 0 when the key produces no text, as arrows or function keys do.
    const char32_t typed = key->text().toUcs4().value(0);
    // Keys that type nothing, and chords with Ctrl, Alt or Meta, pass untouched, which keeps
    // editing keys and shortcuts working.
    if (!typesCharacter(typed, key->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
      return false;
    // The core decides per character: an empty result swallows the key; the same character lets
    // the original event through.
    const auto passed = Edit2KeyPress(typed);
    if (!passed) return true;
    if (*passed == typed) return false;
    auto* edit = static_cast<QLineEdit*>(watched);
    // For "a" the core returns "A": a copy of the press with "A" as its text is delivered in place
    // of the original.
    QKeyEvent replaced(QEvent::KeyPress, key->key(), key->modifiers(),
                       QString::fromUcs4(&*passed, 1));
    // Calling event() directly skips the installed event filters, so the replacement does not come
    // back through this filter. The cast reaches QObject's public event(), which dispatches
    // virtually to QLineEdit's handler.
    static_cast<QObject*>(edit)->event(&replaced);  // typed as the field would type it, textEdited included
    return true;
  }
};

// The pulse in seconds, one decimal. Both "," and "." separate the decimal,
// whichever the locale shows ("0,3" in Russian): a period typed on another
// layout or the keypad would otherwise be dropped and "0.5" read as 5.
class PulseSpinBox : public QDoubleSpinBox {
 public:
  using QDoubleSpinBox::QDoubleSpinBox;

  // Normalising before validation lets the base class accept "0.5" in a locale whose decimal
  // separator is ",".
  QValidator::State validate(QString& text, int& pos) const override {
    text = withDecimalPoint(text);
    return QDoubleSpinBox::validate(text, pos);
  }
  // The same normalisation is applied here, so the parsed value matches what validate() accepted.
  double valueFromText(const QString& text) const override {
    return QDoubleSpinBox::valueFromText(withDecimalPoint(text));
  }

 private:
  // No value here needs digit grouping, so neither character means anything else.
  QString withDecimalPoint(QString text) const {
    // With a Russian locale, "0.5" and "0,5" both become "0,5"; with an English one, both become
    // "0.5".
    const QString point = locale().decimalPoint();
    text.replace(QLatin1Char(','), point);
    text.replace(QLatin1Char('.'), point);
    return text;
  }
};

// Data role that stores each card-format row's bit. refreshFormatList compares it to tell whether
// the list on screen still belongs to the current mode.
constexpr int kBitRole = Qt::UserRole;

}  // namespace

ConfigPage::ConfigPage(ConfigPageServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), editor_(*services_.editor), names_(services_.settingsFolder) {
  setObjectName("TabSheet2");

  // Two columns: the general configuration with the area of the reading mode
  // below it (block parameters, passage zones, or nothing), and the action
  // buttons with the wall readers' configuration below them. At the smallest
  // window every mode fits (the zone grid scrolls within its area); with much
  // larger fonts the page scrolls rather than squeezing controls together.
  auto* content = new QWidget;
  content->setObjectName("editorContent");
  auto* columns = new QHBoxLayout(content);
  auto* left = new QVBoxLayout;
  buildGeneralGroup(left);
  buildBlockPanel();
  buildZonePanel();
  // Panel12 has no children: it only holds the space when the mode shows no settings area.
  Panel12 = new QWidget;
  Panel12->setObjectName("Panel12");
  // One of the three shows; it takes the column's remaining height.
  left->addWidget(Panel6, 1);
  left->addWidget(Panel19, 1);
  left->addWidget(Panel12, 1);
  columns->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  buildButtonColumn(right);
  buildWallReadersGroup(right);
  right->addStretch(1);
  columns->addLayout(right);

  auto* scroll = new QScrollArea;
  scroll->setObjectName("editorScroll");
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width and height and scrolls only once it needs more than
  // its minimum size.
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(scroll);

  // Signals are connected before the first fill. The fill runs under the Refreshing guard, so it
  // does not feed values back to the editor.
  connectControls();
  // The names selector and zone names are filled here and again after names actions; refresh()
  // does not touch them.
  refreshNamesSelector();
  refreshZoneNames();
  refresh();
  // Registered last, so no editor notification can reach a half-built page. The returned id is
  // kept for removal in the destructor.
  listener_ = editor_.addListener([this] { refresh(); });
}

// Unsubscribes so the editor does not call refresh() on a destroyed page.
ConfigPage::~ConfigPage() { editor_.removeListener(listener_); }

void ConfigPage::buildGeneralGroup(QVBoxLayout* column) {
  GroupBox1 = new QGroupBox(u8(texts::kGeneralGroup));
  GroupBox1->setObjectName("GroupBox1");
  auto* g = new QGridLayout(GroupBox1);

  ComboBox4 = wholeItemsSelector("ComboBox4");
  for (auto item : texts::kReadingModeItems) ComboBox4->addItem(u8(item));
  CheckListBox1 = new QListWidget;
  CheckListBox1->setObjectName("CheckListBox1");
  makeCheckListAccessible(CheckListBox1);
  // As tall as its formats (five at most) and as wide as the longest, which
  // leaves the room below to the mode's own settings.
  CheckListBox1->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  CheckListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CheckListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g->addWidget(captionFor(ComboBox4, texts::kReadingModeLabel), 0, 0, 1, 2);
  g->addWidget(ComboBox4, 1, 0, 1, 2);
  g->addWidget(captionFor(CheckListBox1, texts::kCardFormatLabel), 2, 0, 1, 2);
  g->addWidget(CheckListBox1, 3, 0, 1, 2);

  CheckBox3 = new QCheckBox(u8(texts::kReverseByteOrder));
  CheckBox3->setObjectName("CheckBox3");
  CheckBox3->setAccessibleName(CheckBox3->text());
  SpinEdit3 = arrowSpinner("SpinEdit3");
  SpinEdit4 = arrowSpinner("SpinEdit4");
  g->addWidget(CheckBox3, 4, 0, 1, 2);
  g->addWidget(captionFor(SpinEdit3, texts::kBitShiftLabel), 5, 0);
  g->addWidget(SpinEdit3, 5, 1);
  g->addWidget(captionFor(SpinEdit4, texts::kSignificantBitsLabel), 6, 0);
  g->addWidget(SpinEdit4, 6, 1);
  // Captions in column 0 take the extra width; the spinners in column 1 keep their own size.
  g->setColumnStretch(0, 1);
  column->addWidget(GroupBox1);
}

void ConfigPage::buildBlockPanel() {
  Panel6 = new QWidget;
  Panel6->setObjectName("Panel6");
  auto* g = new QGridLayout(Panel6);
  g->setContentsMargins(0, 0, 0, 0);
  SpinEdit2 = arrowSpinner("SpinEdit2");
  // Fixed ranges for the block parameters. The general spinners' ranges depend on the
  // configuration and are set in refresh().
  SpinEdit2->setRange(kBlockNumberMin, kBlockNumberMax);
  SpinEdit5 = arrowSpinner("SpinEdit5");
  SpinEdit5->setRange(kBlockOffsetMin, kBlockOffsetMax);
  SpinEdit6 = arrowSpinner("SpinEdit6");
  SpinEdit6->setRange(kBlockByteCountMin, kBlockByteCountMax);
  g->addWidget(captionFor(SpinEdit2, texts::kBlockNumberLabel), 0, 0);
  g->addWidget(SpinEdit2, 0, 1);
  g->addWidget(captionFor(SpinEdit5, texts::kBlockOffsetLabel), 1, 0);
  g->addWidget(SpinEdit5, 1, 1);
  g->addWidget(new QLabel(u8(texts::kBytesUnit)), 1, 2);
  g->addWidget(captionFor(SpinEdit6, texts::kBlockByteCountLabel), 2, 0);
  g->addWidget(SpinEdit6, 2, 1);
  g->addWidget(new QLabel(u8(texts::kBytesUnit)), 2, 2);
  Edit2 = new QLineEdit;
  Edit2->setObjectName("Edit2");
  // No length limit on the field itself: it would cut pasted text before
  // the blanks and other separators in it are dropped (Edit2Changed).
  Edit2->installEventFilter(new AccessCodeKeys(Edit2));
  // Width for kAccessCodeDigits 'D's: one wide hex letter per digit, so a full code fits without
  // scrolling.
  fitFieldTo(Edit2, QString(static_cast<qsizetype>(kAccessCodeDigits), QLatin1Char('D')));
  g->addWidget(captionFor(Edit2, texts::kAccessCodeLabel), 3, 0, 1, 3);
  auto* code = new QHBoxLayout;
  code->addWidget(new QLabel(u8(texts::kAccessCodePrefix)));
  code->addWidget(Edit2, 1);
  g->addLayout(code, 4, 0, 1, 4);
  // Empty column 3 and row 5 take the extra space, keeping the controls at their natural size in
  // the top-left corner.
  g->setColumnStretch(3, 1);
  g->setRowStretch(5, 1);
}

void ConfigPage::buildZonePanel() {
  Panel19 = new QWidget;
  Panel19->setObjectName("Panel19");
  auto* v = new QVBoxLayout(Panel19);
  v->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  ComboBox1 = new QComboBox;
  ComboBox1->setObjectName("ComboBox1");
  // The selector has no caption label, so its accessible name is set directly.
  ComboBox1->setAccessibleName(u8(texts::kStandardNames));
  QStyle* s = style();
  SpeedButton1 = toolButton("SpeedButton1", texts::kSpeedButton1Hint, QStyle::SP_DialogSaveButton, s);
  SpeedButton2 = toolButton("SpeedButton2", texts::kSpeedButton2Hint, QStyle::SP_DialogYesButton, s);
  SpeedButton3 = toolButton("SpeedButton3", texts::kSpeedButton3Hint, QStyle::SP_DialogNoButton, s);
  SpeedButton4 = toolButton("SpeedButton4", texts::kSpeedButton4Hint, QStyle::SP_FileDialogDetailedView, s);
  bar->addWidget(ComboBox1, 1);
  for (auto* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) bar->addWidget(b);
  v->addLayout(bar);

  // One row per zone: the tick, the number, the name.
  StringGrid1 = new QTableWidget(kZoneCount, 3);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setAccessibleName(u8(texts::kForm9Title));
  makeCheckListAccessible(StringGrid1);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setColumnWidth(0, 20);
  StringGrid1->setColumnWidth(1, 30);
  StringGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  for (int row = 0; row < kZoneCount; ++row) {
    auto* tick = new QTableWidgetItem;
    // Tick cells can be checked but not selected or edited; number cells are display-only; only
    // name cells are editable. StringGrid1Changed therefore handles only columns 0 and 2.
    tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    tick->setCheckState(Qt::Unchecked);
    auto* number = new QTableWidgetItem(QString::number(row + 1));
    number->setFlags(Qt::ItemIsEnabled);
    number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* name = new QTableWidgetItem;
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    StringGrid1->setItem(row, 0, tick);
    StringGrid1->setItem(row, 1, number);
    StringGrid1->setItem(row, 2, name);
  }
  // The grid takes the height its area has, at least a few rows, and asks
  // for no more: its rows scroll.
  StringGrid1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  // Four default row heights plus the top and bottom frame.
  StringGrid1->setMinimumHeight(4 * StringGrid1->verticalHeader()->defaultSectionSize() + 2 * StringGrid1->frameWidth());
  v->addWidget(StringGrid1, 1);

  auto* pulse = new QHBoxLayout;
  FloatSpinEdit1 = new PulseSpinBox;
  FloatSpinEdit1->setObjectName("FloatSpinEdit1");
  FloatSpinEdit1->setDecimals(1);
  // Limits are kept in tenths; with the kPulseTenthsMin and kPulseTenthsMax constants, 5 tenths
  // becomes 0.5 s.
  FloatSpinEdit1->setRange(kPulseTenthsMin / 10.0, kPulseTenthsMax / 10.0);
  FloatSpinEdit1->setSingleStep(texts::kPulseStepSeconds);
  FloatSpinEdit1->setKeyboardTracking(false);
  pulse->addWidget(captionFor(FloatSpinEdit1, texts::kPulseLabel));
  pulse->addWidget(FloatSpinEdit1);
  pulse->addStretch();
  v->addLayout(pulse);
}

void ConfigPage::buildWallReadersGroup(QVBoxLayout* column) {
  GroupBox2 = new QGroupBox(u8(texts::kWallReadersGroup));
  GroupBox2->setObjectName("GroupBox2");
  auto* v = new QVBoxLayout(GroupBox2);
  ComboBox3 = wholeItemsSelector("ComboBox3");
  for (auto item : texts::kWiegandTypeItems) ComboBox3->addItem(u8(item));
  ComboBox2 = wholeItemsSelector("ComboBox2");
  for (auto item : texts::kWiegandWidthItems) ComboBox2->addItem(u8(item));
  SpinEdit1 = arrowSpinner("SpinEdit1");
  SpinEdit1->setRange(kWiegandWidthMin, kWiegandWidthMax);
  // The user's width spinner has no caption of its own and shares the width selector's text as its
  // accessible name.
  SpinEdit1->setAccessibleName(u8(texts::kWiegandWidthLabel));
  Label11 = new QLabel;
  Label11->setObjectName("Label11");
  auto* type = new QHBoxLayout;
  type->addWidget(captionFor(ComboBox3, texts::kWiegandTypeLabel));
  type->addWidget(ComboBox3, 1);
  v->addLayout(type);
  // The user's width (spinner and Label11) below its selector, shown only for it.
  auto* width = new QGridLayout;
  width->addWidget(captionFor(ComboBox2, texts::kWiegandWidthLabel), 0, 0);
  width->addWidget(ComboBox2, 0, 1);
  auto* user = new QHBoxLayout;
  user->addWidget(SpinEdit1);
  user->addWidget(Label11);
  width->addLayout(user, 1, 1);
  width->setColumnStretch(2, 1);
  v->addLayout(width);

  auto* g = new QGridLayout;
  // Each colour panel is a flat button with its background filled. Its wrapped caption sits in the
  // row above, aligned to the bottom, so one- and two-line captions end level above their panels.
  auto panel = [&](const char* name, std::string_view label, int row, int col) {
    auto* p = new QPushButton(u8(texts::kColourPanelCaption));
    p->setObjectName(name);
    p->setFlat(true);
    p->setAutoFillBackground(true);
    p->setMinimumHeight(24);
    g->addWidget(captionFor(p, label, true), row, col, Qt::AlignBottom);
    g->addWidget(p, row + 1, col);
    return p;
  };
  // Two panels per row pair: rows 0–1 hold idle and red, rows 2–3 hold red-green and green.
  color1 = panel("color1", texts::kLedIdleLabel, 0, 0);
  color3 = panel("color3", texts::kLedRedLabel, 0, 1);
  color2 = panel("color2", texts::kLedRedGreenLabel, 2, 0);
  color4 = panel("color4", texts::kLedGreenLabel, 2, 1);
  g->setColumnStretch(0, 1);
  g->setColumnStretch(1, 1);
  v->addLayout(g);
  column->addWidget(GroupBox2);
}

void ConfigPage::buildButtonColumn(QVBoxLayout* v) {
  Button18 = actionButton("Button18", texts::kButton18);
  Button2 = actionButton("Button2", texts::kButton2);
  Button1 = actionButton("Button1", texts::kButton1);
  Button3 = actionButton("Button3", texts::kButton3);
  Button12 = actionButton("Button12", texts::kButton12);
  Button4 = actionButton("Button4", "Создать мастер-карты");
  Button5 = actionButton("Button5", "Очистить мастер-карты");
  Button17 = actionButton("Button17", "Считать конфигурацию с мастер-карты");
  Button15 = actionButton("Button15", "Считать конфигурацию с мастер-карты и записать в USB-считыватель");
  // The order here is the on-screen order, not the order of creation. The 8-pixel gap separates
  // the master-card group.
  for (auto* b : {Button18, Button2, Button1, Button3, Button12}) v->addWidget(b);
  v->addSpacing(8);
  for (auto* b : {Button4, Button5, Button17, Button15}) v->addWidget(b);
}

void ConfigPage::connectControls() {
  // Wraps a handler so it runs only when the page is not refreshing. Changes that refresh() makes
  // to a control are then not sent back to the editor as operator edits.
  auto guarded = [this](auto f) {
    return [this, f](auto... args) {
      if (!refreshing_) f(args...);
    };
  };
  connect(ComboBox4, &QComboBox::currentIndexChanged, this,
          guarded([this](int mode) { editor_.ComboBox4Change(mode); }));
  connect(CheckListBox1, &QListWidget::itemChanged, this,
          guarded([this](QListWidgetItem* item) { CheckListBox1ClickCheck(item); }));
  connect(CheckBox3, &QCheckBox::toggled, this, guarded([this](bool on) { editor_.setReverseByteOrder(on); }));
  connect(SpinEdit3, &QSpinBox::valueChanged, this, guarded([this](int v) { editor_.SpinEdit3Change(v); }));
  connect(SpinEdit4, &QSpinBox::valueChanged, this, guarded([this](int v) { editor_.SpinEdit4Change(v); }));
  connect(SpinEdit2, &QSpinBox::valueChanged, this, guarded([this](int v) { editor_.SpinEdit2Change(v); }));
  connect(SpinEdit5, &QSpinBox::valueChanged, this, guarded([this](int v) { editor_.SpinEdit5Change(v); }));
  connect(SpinEdit6, &QSpinBox::valueChanged, this, guarded([this](int v) { editor_.SpinEdit6Change(v); }));
  // Every change of the text, typed, pasted or set through the accessibility
  // interface, reaches the editor.
  connect(Edit2, &QLineEdit::textChanged, this, guarded([this](const QString& t) { Edit2Changed(t); }));
  connect(StringGrid1, &QTableWidget::itemChanged, this,
          guarded([this](QTableWidgetItem* item) { StringGrid1Changed(item); }));
  connect(FloatSpinEdit1, &QDoubleSpinBox::valueChanged, this,
          guarded([this](double v) { editor_.setPulseSeconds(v); }));
  // activated fires only on the operator's choice, not when refreshNamesSelector refills the
  // selector.
  connect(ComboBox1, &QComboBox::activated, this, guarded([this](int index) { ComboBox1Change(index); }));
  // Clicks are not guarded: refresh() never clicks buttons, so these signals come only from the
  // operator.
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { editor_.setZoneMask(kAllZones); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { editor_.setZoneMask(0); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
  connect(ComboBox3, &QComboBox::currentIndexChanged, this,
          guarded([this](int type) { editor_.ComboBox3Change(type); }));
  connect(ComboBox2, &QComboBox::currentIndexChanged, this,
          guarded([this](int index) { editor_.ComboBox2Change(index == 1); }));
  connect(SpinEdit1, &QSpinBox::valueChanged, this, guarded([this](int v) { editor_.SpinEdit1Change(v); }));
  connect(color1, &QPushButton::clicked, this, [this] { color1Click(Led::Idle); });
  // The panels are created in layout order, not Led order: color2 is red-green and color3 is red.
  // showColour uses the same pairs.
  connect(color2, &QPushButton::clicked, this, [this] { color1Click(Led::RedGreen); });
  connect(color3, &QPushButton::clicked, this, [this] { color1Click(Led::Red); });
  connect(color4, &QPushButton::clicked, this, [this] { color1Click(Led::Green); });

  // Action buttons only re-emit their clicks as the page's signals.
  connect(Button1, &QPushButton::clicked, this, &ConfigPage::readFromFileClicked);
  connect(Button3, &QPushButton::clicked, this, &ConfigPage::writeToFileClicked);
  connect(Button18, &QPushButton::clicked, this, &ConfigPage::readFromReaderClicked);
  connect(Button2, &QPushButton::clicked, this, &ConfigPage::writeToReaderClicked);
  connect(Button12, &QPushButton::clicked, this, &ConfigPage::firmwareVersionClicked);
  connect(Button4, &QPushButton::clicked, this, &ConfigPage::createMasterCardsClicked);
  connect(Button5, &QPushButton::clicked, this, &ConfigPage::clearMasterCardsClicked);
  connect(Button17, &QPushButton::clicked, this, &ConfigPage::readMasterCardClicked);
  connect(Button15, &QPushButton::clicked, this, &ConfigPage::copyMasterCardClicked);
}

// ---- showing the configuration ----

void ConfigPage::refresh() {
  Refreshing guard(refreshing_);
  const ReaderConfig& c = editor_.config();

  // A mode outside 0..kModeCount-1 leaves the selector empty instead of showing a wrong item.
  ComboBox4->setCurrentIndex(c.readingMode >= 0 && c.readingMode < kModeCount ? c.readingMode : -1);
  refreshFormatList();
  const bool shiftBits = shiftBitsEnabled(c.readingMode);
  CheckBox3->setChecked(c.reverseByteOrder);
  CheckBox3->setEnabled(shiftBits);
  // The range is set before the value so the new value is not clamped to a range left over from
  // the previous configuration.
  SpinEdit3->setRange(0, shiftMax(c));
  SpinEdit3->setValue(c.bitShift);
  SpinEdit3->setEnabled(shiftBits);
  SpinEdit4->setRange(1, bitsMax(c));
  SpinEdit4->setValue(c.significantBits);
  SpinEdit4->setEnabled(shiftBits);

  // Exactly one of the three panels is visible, since each compares against a different ModeArea
  // value.
  const ModeArea area = modeArea(c.readingMode);
  Panel6->setVisible(area == ModeArea::Block);
  Panel19->setVisible(area == ModeArea::Zones);
  Panel12->setVisible(area == ModeArea::Empty);

  SpinEdit2->setValue(c.blockNumber);
  SpinEdit5->setValue(c.blockOffset);
  SpinEdit6->setValue(c.blockByteCount);
  const QString code = QString::fromStdString(c.blockAccessCode);
  // Setting the text only when it differs keeps the cursor position while the operator types;
  // setText would move it to the end.
  if (Edit2->text() != code) Edit2->setText(code);

  refreshZoneTicks();
  FloatSpinEdit1->setValue(pulseSeconds(c));

  // Only types 0 and 1 have items; any other value clears the selection.
  ComboBox3->setCurrentIndex(c.wiegandType == 0 || c.wiegandType == 1 ? c.wiegandType : -1);
  ComboBox2->setCurrentIndex(c.wiegandWidthUser ? 1 : 0);
  SpinEdit1->setValue(c.wiegandWidth);
  // The user width spinner and Label11 appear only when wiegandWidthVisible says so.
  SpinEdit1->setVisible(wiegandWidthVisible(c));
  Label11->setText(QString::fromStdString(label11Text(c)));
  Label11->setVisible(wiegandWidthVisible(c));

  showColour(color1, Led::Idle);
  showColour(color2, Led::RedGreen);
  showColour(color3, Led::Red);
  showColour(color4, Led::Green);
}

void ConfigPage::refreshFormatList() {
  // Runs only from refresh(), whose guard also covers the itemChanged signals caused by setting
  // check states here.
  const auto items = formatItems(editor_.config());
  bool same = CheckListBox1->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < CheckListBox1->count(); ++i)
    same = CheckListBox1->item(i)->data(kBitRole).toInt() == items[static_cast<std::size_t>(i)].bit;
  if (!same) {
    // Another mode's list: rebuilt, which also drops the selected row.
    CheckListBox1->clear();
    for (const auto& f : items) {
      auto* item = new QListWidgetItem(u8(f.text), CheckListBox1);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setData(kBitRole, f.bit);
    }
    // A rebuilt list has no selected row, so selectedCardFormatRow() returns -1 until the operator
    // picks one.
    CheckListBox1->setCurrentRow(-1);
  }
  // Check states are updated on every refresh, including when the list was kept, because toggles
  // can change ticks without changing the list.
  for (int i = 0; i < CheckListBox1->count(); ++i)
    CheckListBox1->item(i)->setCheckState(items[static_cast<std::size_t>(i)].ticked ? Qt::Checked : Qt::Unchecked);
}

void ConfigPage::refreshZoneTicks() {
  // Has its own guard because it is called outside refresh() as well, and setCheckState emits
  // itemChanged.
  Refreshing guard(refreshing_);
  for (int zone = 1; zone <= kZoneCount; ++zone) {
    // Zones are numbered from 1, grid rows from 0: zone 1 is row 0.
    const auto state = zoneTicked(editor_.config().zoneMask, zone) ? Qt::Checked : Qt::Unchecked;
    QTableWidgetItem* tick = StringGrid1->item(zone - 1, 0);
    // Only changed cells are set, avoiding needless itemChanged signals and repaints.
    if (tick->checkState() != state) tick->setCheckState(state);
  }
}

void ConfigPage::refreshZoneNames() {
  Refreshing guard(refreshing_);
  for (int zone = 1; zone <= kZoneCount; ++zone) {
    // Names come from names_, not from the editor's configuration, so editor changes do not
    // rewrite them.
    const QString name = QString::fromStdString(names_.names()[static_cast<std::size_t>(zone - 1)]);
    QTableWidgetItem* item = StringGrid1->item(zone - 1, 2);
    if (item->text() != name) item->setText(name);
  }
}

void ConfigPage::refreshNamesSelector() {
  Refreshing guard(refreshing_);
  // The guard covers the selection signals emitted by clear() and addItem().
  ComboBox1->clear();
  for (const auto& item : names_.list().items) ComboBox1->addItem(QString::fromStdString(item));
  // selected is set as given; -1 leaves nothing chosen.
  ComboBox1->setCurrentIndex(names_.list().selected);
}

void ConfigPage::showColour(QPushButton* panel, Led which) {
  const Colour c = ledColour(editor_.config(), which);
  // The selector uses the object name, so the rule applies only to this panel. Caption text is
  // black or white, as the editor decides for that LED.
  const QString style = QString("QPushButton#%1 { background-color: rgb(%2, %3, %4); color: %5; border: 1px solid gray; }")
                            .arg(panel->objectName())
                            .arg(c.red)
                            .arg(c.green)
                            .arg(c.blue)
                            .arg(editor_.captionBlackOn(which) ? "black" : "white");
  // Setting a style sheet re-polishes the widget, so it is replaced only when the text changes.
  if (panel->styleSheet() != style) panel->setStyleSheet(style);
}

// The highlighted row, which is independent of tick state. It is -1 after the list is rebuilt for
// another mode.
int ConfigPage::selectedCardFormatRow() const { return CheckListBox1->currentRow(); }

// ---- handlers ----

void ConfigPage::CheckListBox1ClickCheck(QListWidgetItem* item) {
  // The box has toggled on the screen; the editor toggles the same item and
  // runs its rules, after which the list shows the outcome.
  editor_.toggleCardFormat(CheckListBox1->row(item));
}

void ConfigPage::Edit2Changed(const QString& text) {
  // Cursor position and previous code are captured before the editor call, because its
  // notification runs refresh(), which can replace the field's text.
  const int cursor = Edit2->cursorPosition();
  const QString before = QString::fromStdString(editor_.config().blockAccessCode);
  // On success the editor's version of the code is shown by refresh() through the listener; that
  // text may differ from what was typed.
  if (!editor_.setBlockAccessCode(text.toStdString())) {
    // More than 32 digits: the field shows the code it had. A key typed into
    // a full field goes quietly, as it always did; text put in at once is
    // refused with a message.
    refresh();
    Edit2->setCursorPosition(std::min(cursor, static_cast<int>(Edit2->text().size())));
    // Text longer than the previous code by more than one character counts as a paste: with a
    // 32-digit code, one extra key gives 33 and no message, while pasting 5 characters gives 37
    // and a message.
    if (text.size() > before.size() + 1) services_.prompts->error(std::string(texts::kAccessCodeTooLongText));
    return;
  }
  // The cursor returns to where the operator left it, limited to the length of the text the editor
  // kept.
  Edit2->setCursorPosition(std::min(cursor, static_cast<int>(Edit2->text().size())));
}

void ConfigPage::color1Click(Led which) {
  // Without a colour dialog service, clicking a panel does nothing.
  if (services_.colours) editor_.color1Click(which, *services_.colours);
}

void ConfigPage::StringGrid1Changed(QTableWidgetItem* item) {
  const int zone = item->row() + 1;
  // Column 1 is never editable, so only tick and name cells are handled. Ticks go to the editor;
  // names go to names_.
  if (item->column() == 0) {
    editor_.setZoneTicked(zone, item->checkState() == Qt::Checked);
  } else if (item->column() == 2) {
    names_.setName(zone, item->text().toStdString());
  }
}

void ConfigPage::ComboBox1Change(int index) {
  // Both the selector and the names are redrawn whether or not choose() failed, so the screen
  // shows the state names_ actually ended in.
  if (auto error = names_.choose(index)) services_.prompts->error(*error);
  refreshNamesSelector();
  refreshZoneNames();
}

void ConfigPage::SpeedButton1Click() {
  // Without a file dialog service, the save button does nothing.
  if (!services_.files) return;
  const auto path = services_.files->saveFileName(
      {std::string(kNamesFileDescription), std::string(kNamesFilePattern)}, names_.folder().toStdString(),
      std::string(kNamesFileSuffix));
  // An empty result means the dialog was cancelled.
  if (!path) return;
  const QString file = QString::fromStdString(*path);
  // When names_ wants confirmation for this file, saving goes ahead only on a yes.
  if (names_.asksBeforeSaving(file) &&
      !services_.prompts->ask(std::string(kWarningCaption), std::string(kOtherFolderQuestion)))
    return;
  if (auto error = names_.save(file)) services_.prompts->error(*error);
  // The selector is refilled after an attempt to save, so a newly saved file appears in it.
  refreshNamesSelector();
}

void ConfigPage::SpeedButton4Click() {
  // The dialog is created on first use with the page as its Qt parent, which owns and deletes it;
  // form9() returns null until then.
  if (!form9_) form9_ = new TForm9(this);
  // The current mask goes to the dialog as a bit string; an empty result means it was dismissed
  // and the mask stays as it was.
  const auto text = form9_->run(zonesToBitString(editor_.config().zoneMask));
  if (!text) return;
  const auto mask = parseZoneBitString(*text);
  // A bit string that cannot be parsed is reported, and the mask is left unchanged.
  if (!mask) {
    services_.prompts->error(std::string(kBadBitStringText));
    return;
  }
  editor_.setZoneMask(*mask);
}

}  // namespace terva::config
