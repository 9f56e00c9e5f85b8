// The page "Конфигурация" bound to the editor, through its real widgets.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

#include "config/config_editor.h"
#include "config/config_record.h"
#include "config/editor_texts.h"
#include "config/ui/config_page.h"
#include "config/ui/tform9.h"
#include "support/fakes.h"
#include "support/keys.h"
#include "support/program_harness.h"

using namespace terva;
using namespace terva::config;
using terva::testing::press;

namespace {

// Drives the configuration page through its real Qt widgets, found by object name, and checks each
// change against the ConfigEditor the page is bound to. The fixture builds a ConfigPage over a
// fresh editor, fake prompts, file and colour dialogs, and a temporary folder that serves as the
// page's folder of names files. Widgets are changed by setters, key and wheel events, emitted
// signals and the accessibility interface, and the editor's config() is read back after each step.
// The other direction is covered by changing the editor and reading the widgets. Dialogs the page
// opens are driven by DialogScript actions set up before the click that opens them.
QString u8(const char* s) { return QString::fromUtf8(s); }

class ConfigPageTest : public ::testing::Test {
 protected:
  // Passed as the page's last service; names files written here are listed only by a page built
  // afterwards, so writeFile is followed by build().
  QTemporaryDir dir;
  ConfigEditor editor;
  // Each fake holds answers a test queues before acting and a record of what was shown, read back
  // through shown, texts() and filtersShown.
  terva::testing::FakePrompts prompts;
  terva::testing::FakeFileDialogs files;
  terva::testing::FakeColourDialog colours;
  // Held by pointer so build() can replace the page; assigning the new one destroys the previous
  // page.
  std::unique_ptr<ConfigPage> page;

  // The editor outlives rebuilds, so a rebuilt page starts from whatever the editor holds, not
  // from defaults.
  void build() { page = std::make_unique<ConfigPage>(ConfigPageServices{&editor, &prompts, &files, &colours, dir.path()}); }
  void SetUp() override { build(); }

  template <class T>
  T* find(const char* name) {
    // Searches all descendants by object name; a miss fails the test with the name in the message
    // and returns null.
    T* w = page->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Row i is zone i + 1; column 0 holds the check box, column 1 the zone number (row 6 reads 7)
  // and column 2 the name.
  QTableWidget* grid() { return find<QTableWidget>("StringGrid1"); }
  // setCheckState goes through the item's data, so the table emits itemChanged as a click on the
  // box would.
  void tickZone(int zone, bool on) { grid()->item(zone - 1, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
  // A click on a box of the format list.
  void clickFormat(int row) {
    auto* item = find<QListWidget>("CheckListBox1")->item(row);
    // Flips the current state rather than setting one, so two clicks on a row restore it unless
    // the page's own rules change other rows in between.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  std::vector<bool> formatTicks() {
    std::vector<bool> out;
    auto* list = find<QListWidget>("CheckListBox1");
    // One entry per row, in list order, so comparisons depend on how many rows the current mode
    // lists.
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->checkState() == Qt::Checked);
    return out;
  }
  void writeFile(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Column 2 holds the name shown for the zone.
  QString zoneName(int zone) { return grid()->item(zone - 1, 2)->text(); }
  // Runs the bit-string dialog with `text` typed over its field.
  QString bitsShown;  // what the dialog's field held when it opened
  // The action is registered before SpeedButton4 is clicked and fires once TForm9 exists and is
  // visible; form9() stays null until the page first needs the form.
  void runBitString(const QString& text, bool apply = true) {
    terva::testing::DialogScript script;
    script.when([&] { return page->form9() && page->form9()->isVisible(); }, [&] {
      TForm9* d = page->form9();
      EXPECT_EQ(d->windowTitle(), u8("Зоны прохода"));
      // Read before the field is overwritten, so a test can check the ticks the dialog opened
      // with.
      bitsShown = d->field()->text();
      d->field()->setText(text);
      // With apply false the dialog is rejected, which must leave the zone mask untouched.
      if (apply)
        d->applyButton()->click();
      else
        d->reject();
    });
    find<QToolButton>("SpeedButton4")->click();
    // Fails if the dialog never became visible during the click.
    EXPECT_TRUE(script.finished());
  }
};

TEST_F(ConfigPageTest, StartShowsTheModelWithCaptionsNamesAndAccessibleNames) {
  EXPECT_EQ(page->objectName(), "TabSheet2");
  auto* mode = find<QComboBox>("ComboBox4");
  // Four reading modes; index 3 is the zone mode used by the zone tests below.
  ASSERT_EQ(mode->count(), 4);
  EXPECT_EQ(mode->itemText(3), u8("Защищенный режим: зоны прохода"));
  EXPECT_EQ(mode->currentIndex(), 0);
  EXPECT_EQ(find<QListWidget>("CheckListBox1")->item(3)->text(), u8("ISO14443B - 4 байта"));
  // Mode 0 starts with all five formats ticked.
  EXPECT_EQ(formatTicks(), (std::vector<bool>{true, true, true, true, true}));
  EXPECT_EQ(find<QSpinBox>("SpinEdit4")->value(), 64);
  EXPECT_EQ(find<QSpinBox>("SpinEdit2")->value(), 1);
  // The default code is 32 hex digits, the most the field accepts.
  EXPECT_EQ(find<QLineEdit>("Edit2")->text(), "7E41C9A05D3B8F26E1940CB7A25D6F83");
  // Panel12 belongs to mode 0; Panel6 and Panel19 appear in modes 2 and 3, and SpinEdit1 with
  // Label11 only for ComboBox2 index 1.
  EXPECT_FALSE(find<QWidget>("Panel12")->isHidden());
  EXPECT_TRUE(find<QWidget>("Panel6")->isHidden());
  EXPECT_TRUE(find<QWidget>("Panel19")->isHidden());
  EXPECT_TRUE(find<QSpinBox>("SpinEdit1")->isHidden());
  EXPECT_TRUE(find<QLabel>("Label11")->isHidden());
  EXPECT_EQ(find<QDoubleSpinBox>("FloatSpinEdit1")->value(), 0.3);
  EXPECT_EQ(find<QComboBox>("ComboBox1")->currentText(), u8("стандартные имена"));
  EXPECT_EQ(zoneName(64), u8("Зона прохода 64"));
  EXPECT_EQ(grid()->item(6, 1)->text(), "7");
  EXPECT_EQ(find<QPushButton>("color1")->text(), u8("изменить"));
  EXPECT_EQ(find<QPushButton>("Button15")->accessibleName(),
            u8("Считать конфигурацию с мастер-карты и записать в USB-считыватель"));
  EXPECT_EQ(find<QToolButton>("SpeedButton3")->toolTip(), u8("снять выбор со всех зон прохода"));
  EXPECT_EQ(page->form9(), nullptr);  // built when first shown

  // Every control an operator can reach must carry a non-empty accessible name.
  for (const char* name :
       {"ComboBox4", "CheckListBox1", "CheckBox3", "SpinEdit3", "SpinEdit4", "SpinEdit2", "SpinEdit5", "SpinEdit6",
        "Edit2", "ComboBox1", "SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4", "StringGrid1",
        "FloatSpinEdit1", "ComboBox3", "ComboBox2", "SpinEdit1", "color1", "color2", "color3", "color4", "Button1",
        "Button3", "Button18", "Button2", "Button12", "Button4", "Button5", "Button17", "Button15"}) {
    EXPECT_FALSE(find<QWidget>(name)->accessibleName().isEmpty()) << name;
  }
  EXPECT_EQ(find<QToolButton>("SpeedButton1")->accessibleName(), u8("сохранить имена зон прохода"));
  // The name keeps the trailing colon, so it must match the text exactly.
  EXPECT_EQ(find<QSpinBox>("SpinEdit3")->accessibleName(), u8("Битовый сдвиг вправо:"));
}

TEST_F(ConfigPageTest, ModeSwitchShowsItsAreaAndResetsTheFormats) {
  auto* mode = find<QComboBox>("ComboBox4");
  // Mode 3 hides Panel12, shows Panel19, leaves one format row ticked and disables CheckBox3 and
  // the shift.
  mode->setCurrentIndex(3);
  EXPECT_EQ(editor.config().readingMode, 3);
  EXPECT_FALSE(find<QWidget>("Panel19")->isHidden());
  EXPECT_TRUE(find<QWidget>("Panel12")->isHidden());
  EXPECT_FALSE(find<QCheckBox>("CheckBox3")->isEnabled());
  EXPECT_FALSE(find<QSpinBox>("SpinEdit3")->isEnabled());
  EXPECT_EQ(formatTicks(), (std::vector<bool>{true}));
  // Mode 2 shows Panel6 and enables the shift again.
  mode->setCurrentIndex(2);
  EXPECT_FALSE(find<QWidget>("Panel6")->isHidden());
  EXPECT_TRUE(find<QSpinBox>("SpinEdit3")->isEnabled());

  // Mode 1's pair: exactly one of the two is ticked, whichever is clicked.
  mode->setCurrentIndex(1);
  // Mode 1 lists two formats with only the second ticked.
  EXPECT_EQ(formatTicks(), (std::vector<bool>{false, true}));
  // Unticking row 1 makes the page tick row 0 in its place; clicking row 1 again swaps back.
  clickFormat(1);
  EXPECT_EQ(formatTicks(), (std::vector<bool>{true, false}));
  clickFormat(1);
  EXPECT_EQ(formatTicks(), (std::vector<bool>{false, true}));
  // With row 1 alone ticked in mode 1 the mask is 16; row 0 alone gives 8, as the accessibility
  // test shows.
  EXPECT_EQ(editor.config().cardFormats, 16);

  // Back to mode 0: all five ticked again.
  mode->setCurrentIndex(0);
  EXPECT_EQ(formatTicks(), (std::vector<bool>{true, true, true, true, true}));
}

TEST_F(ConfigPageTest, FormatWidthsLimitShiftAndBits) {
  auto* shift = find<QSpinBox>("SpinEdit3");
  auto* bits = find<QSpinBox>("SpinEdit4");
  shift->stepUp();  // 64 bits and shift 1 do not fit: the bits step down
  EXPECT_EQ(shift->value(), 1);
  // Shift plus significant bits stays within 64: 1 + 63 = 64.
  EXPECT_EQ(bits->value(), 63);
  shift->setValue(8);
  // Only the 4-byte formats (rows 0 and 3) stay ticked: the limit is 32.
  clickFormat(1);
  clickFormat(2);
  clickFormat(4);
  // Rows 0 and 3 carry mask bits 1 and 32.
  EXPECT_EQ(editor.config().cardFormats, 1 | 32);
  EXPECT_EQ(shift->maximum(), 31);
  EXPECT_EQ(bits->maximum(), 32);
  // The shift of 8 is not kept under the 32-bit limit: it goes to 0 and the bits to the full 32.
  EXPECT_EQ(shift->value(), 0);
  EXPECT_EQ(bits->value(), 32);
  // Unticking the last two ticks the first again.
  clickFormat(0);
  clickFormat(3);
  EXPECT_EQ(formatTicks(), (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(ConfigPageTest, WiegandWidthLabelAndTypedKeys) {
  // ComboBox2 index 1 shows the width spin box and its label.
  find<QComboBox>("ComboBox2")->setCurrentIndex(1);
  auto* width = find<QSpinBox>("SpinEdit1");
  auto* label = find<QLabel>("Label11");
  EXPECT_FALSE(width->isHidden());
  width->setValue(26);
  // The label adds two CRC bits to the width: 26 + 2 = 28.
  EXPECT_EQ(label->text(), u8("+ CRC = 28 бит"));
  find<QComboBox>("ComboBox3")->setCurrentIndex(1);
  // ComboBox3 index 1 drops the CRC from the label.
  EXPECT_EQ(label->text(), u8("бит"));
  find<QComboBox>("ComboBox2")->setCurrentIndex(0);
  EXPECT_TRUE(width->isHidden());
  EXPECT_TRUE(label->isHidden());
  // Hiding the width keeps its last value in the configuration.
  EXPECT_EQ(editor.config().wiegandWidth, 26);

  // The access-code field takes hex digits only, lower case raised.
  auto* code = find<QLineEdit>("Edit2");
  code->selectAll();
  QTest::keyClick(code, Qt::Key_Backspace);
  // "a" is raised to A, "1" kept, "g" and the space dropped.
  QTest::keyClicks(code, "a1g ");
  EXPECT_EQ(code->text(), "A1");
  EXPECT_EQ(editor.config().blockAccessCode, "A1");
}

// Editing keys, Tab, Escape and shortcuts carry text under X11 (Delete
// U+007F, Tab "\t"): the key filter leaves them to the field and the page.
TEST_F(ConfigPageTest, AccessCodeFieldKeepsItsEditingKeys) {
  editor.ComboBox4Change(2);
  // Shown and made the active window so key presses reach the focused field as real ones would.
  page->show();
  QApplication::setActiveWindow(page.get());
  auto* code = find<QLineEdit>("Edit2");
  code->setFocus();
  ASSERT_TRUE(code->hasFocus());
  code->setCursorPosition(0);
  // press reports true when the field took the key; Delete at position 0 removes the leading 7 of
  // the default code.
  EXPECT_TRUE(press(code, Qt::Key_Delete, QString(QChar(0x7F))));
  EXPECT_EQ(editor.config().blockAccessCode, "E41C9A05D3B8F26E1940CB7A25D6F83");
  code->setCursorPosition(0);
  EXPECT_TRUE(press(code, Qt::Key_G, "g"));  // dropped
  EXPECT_TRUE(press(code, Qt::Key_A, "a"));
  EXPECT_EQ(code->text(), "AE41C9A05D3B8F26E1940CB7A25D6F83");
  // Ctrl+A carries 0x01 as its text and still selects the whole field.
  EXPECT_TRUE(press(code, Qt::Key_A, QString(QChar(0x01)), Qt::ControlModifier));
  EXPECT_EQ(code->selectedText(), code->text());
  // Backspace over the full selection empties the code in the editor too.
  EXPECT_TRUE(press(code, Qt::Key_Backspace, QString(QChar(0x08))));
  EXPECT_EQ(editor.config().blockAccessCode, "");
  // Escape is not the field's: it goes on to the page and the window.
  EXPECT_FALSE(press(code, Qt::Key_Escape, QString(QChar(0x1B))));
  // Tab moves focus off the field instead of being typed.
  press(code, Qt::Key_Tab, "\t");
  EXPECT_FALSE(code->hasFocus());
}

// PageUp, PageDown and Ctrl+wheel step by ten, and end where ten arrow
// presses would.
TEST_F(ConfigPageTest, PageStepsOfShiftAndBitsActAsSingleSteps) {
  auto* shift = find<QSpinBox>("SpinEdit3");
  auto* bits = find<QSpinBox>("SpinEdit4");
  shift->stepUp();  // 1 / 63
  shift->stepDown();  // 0 / 63
  ASSERT_EQ(bits->value(), 63);
  // One PageUp is ten single steps: from 0/63 each step past shift 1 lowers the bits by one,
  // ending at 10/54.
  QTest::keyClick(shift, Qt::Key_PageUp);
  EXPECT_EQ(shift->value(), 10);
  EXPECT_EQ(bits->value(), 54);
  // One wheel notch of 120 with Ctrl is also ten steps: bits 54 to 64, each pushing the shift down
  // one, from 10 to 0.
  QWheelEvent wheel(QPointF(5, 5), bits->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(bits, &wheel);
  EXPECT_EQ(bits->value(), 64);
  EXPECT_EQ(shift->value(), 0);
  // Both values reach the editor, not only the widgets.
  EXPECT_EQ(editor.config().bitShift, 0);
  EXPECT_EQ(editor.config().significantBits, 64);
}

TEST_F(ConfigPageTest, ColourCaptionsStartBlack) {
  // Every colour button starts with a black caption.
  for (const char* panel : {"color1", "color2", "color3", "color4"})
    EXPECT_TRUE(find<QPushButton>(panel)->styleSheet().contains("color: black")) << panel;
  // The fake dialog gives this colour for the next pick.
  colours.answers = {0x00000000};
  find<QPushButton>("color2")->click();
  // Only the picked button's caption changes, here to white.
  EXPECT_TRUE(find<QPushButton>("color2")->styleSheet().contains("color: white"));
  EXPECT_TRUE(find<QPushButton>("color1")->styleSheet().contains("color: black"));
}

// Text pasted into the access-code field loses what is no hex digit before
// the length is judged; more than 32 digits are refused, never cut.
TEST_F(ConfigPageTest, PastedAccessCodeIsCleanedWholeOrRefused) {
  find<QComboBox>("ComboBox4")->setCurrentIndex(2);
  auto* code = find<QLineEdit>("Edit2");
  const QString start = u8("7E41C9A05D3B8F26E1940CB7A25D6F83");
  const auto paste = [&](const QString& text) {
    QApplication::clipboard()->setText(text);
    code->selectAll();
    code->paste();
  };
  // Spaces are dropped and lower case raised; the 32 digits equal the start code, so no prompt is
  // shown.
  paste("7e 41 c9 a0 5d 3b 8f 26 e1 94 0c b7 a2 5d 6f 83");
  EXPECT_EQ(code->text(), start);
  EXPECT_EQ(editor.config().blockAccessCode, start.toStdString());
  EXPECT_TRUE(prompts.shown.empty());

  paste("0x7E41C9A05D3B8F26E1940CB7A25D6F84");  // 33 digits once the x is gone
  // The refused paste leaves field and editor at the start code and shows the editor's too-long
  // message.
  EXPECT_EQ(code->text(), start);
  EXPECT_EQ(editor.config().blockAccessCode, start.toStdString());
  EXPECT_EQ(prompts.texts("error"), std::vector<std::string>{std::string(texts::kAccessCodeTooLongText)});
  // The record built for the reader still carries the kept code.
  EXPECT_NE(BuildConfigRecord(editor.config()).find(start.toStdString()), std::string::npos);

  // A key typed into a full field goes quietly, as before.
  code->end(false);
  QTest::keyClick(code, Qt::Key_1);
  EXPECT_EQ(code->text(), start);
  // Still only the one error prompt from the refused paste.
  EXPECT_EQ(prompts.shown.size(), 1u);
}

// Changed through the accessibility interface, as a screen reader or UI
// automation does, the controls reach the configuration as the mouse does.
TEST_F(ConfigPageTest, AccessibilityActionsChangeTheConfiguration) {
  auto* list = find<QListWidget>("CheckListBox1");
  // The list's accessible children are its rows, one per format.
  QAccessibleInterface* formats = QAccessible::queryAccessibleInterface(list);
  ASSERT_EQ(formats->childCount(), 5);
  QAccessibleInterface* row = formats->child(1);
  EXPECT_EQ(row->role(), QAccessible::CheckBox);
  EXPECT_EQ(row->text(QAccessible::Name), u8("ISO14443AUID - 7 байт"));
  EXPECT_TRUE(row->state().checked);
  ASSERT_NE(row->actionInterface(), nullptr);
  // Toggling row 1 clears its bit 2 from the mode 0 mask: 103 & ~2 = 101.
  row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(editor.config().cardFormats, 103 & ~2);
  EXPECT_EQ(formatTicks(), (std::vector<bool>{true, false, true, true, true}));
  EXPECT_FALSE(row->state().checked);
  // The focus action makes the row current, as selectedCardFormatRow reports.
  formats->child(3)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  EXPECT_EQ(page->selectedCardFormatRow(), 3);

  // The pair rule of mode 1 runs for the accessible toggle too.
  find<QComboBox>("ComboBox4")->setCurrentIndex(1);
  ASSERT_EQ(formats->childCount(), 2);
  // The pair rule: ticking row 0 unticks row 1, leaving mask 8.
  formats->child(0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(editor.config().cardFormats, 8);
  EXPECT_EQ(formatTicks(), (std::vector<bool>{true, false}));

  // Text set into the access-code field reaches the editor, and the next write sends it.
  find<QComboBox>("ComboBox4")->setCurrentIndex(2);
  auto* code = find<QLineEdit>("Edit2");
  QAccessibleInterface* field = QAccessible::queryAccessibleInterface(code);
  // Setting the value passes the same filter as typing: the space dropped, letters raised.
  field->setText(QAccessible::Value, "ab 12");
  EXPECT_EQ(code->text(), "AB12");
  EXPECT_EQ(editor.config().blockAccessCode, "AB12");
  ASSERT_NE(field->editableTextInterface(), nullptr);
  // Index 4 is after the four digits, so "CD" is appended.
  field->editableTextInterface()->insertText(4, "CD");
  EXPECT_EQ(editor.config().blockAccessCode, "AB12CD");
  // The record pads the code with leading zeros to 32 digits: 26 + 6.
  EXPECT_NE(BuildConfigRecord(editor.config()).find(std::string(26, '0') + "AB12CD"), std::string::npos);
  field->setText(QAccessible::Value, QString(33, 'F'));  // more than the code holds: refused
  EXPECT_EQ(code->text(), "AB12CD");
  // This is the only error prompt so far in this test.
  EXPECT_EQ(prompts.texts("error"), std::vector<std::string>{std::string(texts::kAccessCodeTooLongText)});

  // The zone grid's rows are check boxes named by zone number and name.
  find<QComboBox>("ComboBox4")->setCurrentIndex(3);
  // The renamed zone feeds its accessible name, which is the zone number then its name.
  grid()->item(2, 2)->setText(u8("Склад"));
  QAccessibleInterface* zones = QAccessible::queryAccessibleInterface(grid());
  // One accessible child per zone, 64 in all.
  ASSERT_EQ(zones->childCount(), 64);
  QAccessibleInterface* zone3 = zones->child(2);
  const auto before = editor.config().zoneMask;
  // Zone 3 is bit 2 of zoneMask.
  ASSERT_EQ(before & (1u << 2), 0u);
  EXPECT_EQ(zone3->role(), QAccessible::CheckBox);
  EXPECT_EQ(zone3->text(QAccessible::Name), u8("3 Склад"));
  zone3->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(editor.config().zoneMask, before | (1u << 2));
  EXPECT_EQ(grid()->item(2, 0)->checkState(), Qt::Checked);
  EXPECT_TRUE(zone3->state().checked);
  // A second toggle restores the earlier mask.
  zone3->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(editor.config().zoneMask, before);
}

// "0.5" in the pulse spinner is half a second whichever separator the locale shows.
TEST_F(ConfigPageTest, PulseTakesCommaAndPeriodAsTheDecimalSeparator) {
  find<QComboBox>("ComboBox4")->setCurrentIndex(3);
  auto* pulse = find<QDoubleSpinBox>("FloatSpinEdit1");
  // The editor keeps the pulse in tenths, so 12.3 s becomes 123 and 7,2 becomes 72.
  const struct {
    QLocale::Language language;
    const char* typed;
    int tenths;
  } cases[] = {
      {QLocale::Russian, "0.5", 5},  {QLocale::Russian, "0,5", 5}, {QLocale::Russian, "12.3", 123},
      {QLocale::English, "0,5", 5},  {QLocale::English, "12.3", 123}, {QLocale::English, "7,2", 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    pulse->setLocale(QLocale(c.language));
    // Resetting to 3.0 s first makes each case a real change.
    editor.setPulseSeconds(3.0);
    pulse->selectAll();
    QTest::keyClicks(pulse, c.typed);
    // Return commits the typed text.
    QTest::keyClick(pulse, Qt::Key_Return);
    EXPECT_EQ(editor.config().pulseTenths, c.tenths);
  }
  // The last case's 7.2 s, shown under a Russian locale, uses a comma.
  pulse->setLocale(QLocale(QLocale::Russian));
  EXPECT_EQ(pulse->text(), u8("7,2"));
}

TEST_F(ConfigPageTest, ColourPanelTakesTheReducedColour) {
  // White comes back reduced: 255 becomes 248 in red and blue and 252 in green, both in the editor
  // and in the button's style.
  colours.answers = {0x00FFFFFF};
  find<QPushButton>("color1")->click();
  EXPECT_EQ(editor.config().ledIdle, (Colour{248, 252, 248}));
  EXPECT_TRUE(find<QPushButton>("color1")->styleSheet().contains("rgb(248, 252, 248)"));
  // The light panel keeps a black caption.
  EXPECT_TRUE(find<QPushButton>("color1")->styleSheet().contains("color: black"));
  find<QPushButton>("color4")->click();  // cancelled: nothing changes
  EXPECT_EQ(editor.config().ledGreen, (Colour{0, 255, 0}));
}

TEST_F(ConfigPageTest, ChangesFromOutsideAreShown) {
  // A record applied by a workflow (here straight to the editor).
  ASSERT_TRUE(editor.ApplyConfigRecord(ParseConfigItems("020210000303000040060103080232000B10" +
                                                        std::string("8000000000000001") + std::string(16, '0') +
                                                        "040101050100")));
  // The page follows the editor with no call on the page: mode, panel, pulse, zone ticks and
  // ComboBox3 all update.
  EXPECT_EQ(find<QComboBox>("ComboBox4")->currentIndex(), 3);
  EXPECT_FALSE(find<QWidget>("Panel19")->isHidden());
  EXPECT_DOUBLE_EQ(find<QDoubleSpinBox>("FloatSpinEdit1")->value(), 5.0);
  EXPECT_EQ(grid()->item(0, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(grid()->item(63, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(grid()->item(1, 0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(find<QComboBox>("ComboBox3")->currentIndex(), 1);
  // Replacing with a default configuration brings the mode back to 0.
  editor.replace(ReaderConfig{});
  EXPECT_EQ(find<QComboBox>("ComboBox4")->currentIndex(), 0);
}

TEST_F(ConfigPageTest, ZoneTicksToolbarAndBitString) {
  find<QComboBox>("ComboBox4")->setCurrentIndex(3);
  // Zone 5 is bit 4.
  tickZone(5, true);
  EXPECT_EQ(editor.config().zoneMask, 1u << 4);
  // SpeedButton2 ticks every zone, giving kAllZones; SpeedButton3 clears them.
  find<QToolButton>("SpeedButton2")->click();
  EXPECT_EQ(editor.config().zoneMask, kAllZones);
  EXPECT_EQ(grid()->item(40, 0)->checkState(), Qt::Checked);
  find<QToolButton>("SpeedButton3")->click();
  EXPECT_EQ(editor.config().zoneMask, 0u);

  // Surrounding spaces are ignored and the rightmost digit is zone 1, so "101" ticks zones 1 and 3
  // (grid row 2).
  runBitString("  101 ");
  EXPECT_EQ(editor.config().zoneMask, 0b101u);
  EXPECT_EQ(grid()->item(2, 0)->checkState(), Qt::Checked);
  // A digit other than 0 or 1 is refused with an error prompt and the mask stays 0b101.
  runBitString("1012");
  // The dialog shows the current ticks, zone 64 first.
  EXPECT_EQ(bitsShown, QString(61, '0') + "101");
  // 65 digits is one more than the 64 zones and is refused the same way.
  runBitString(QString(65, '1'));
  EXPECT_EQ(prompts.texts(), (QStringList{u8("Неверная строка."), u8("Неверная строка.")}));
  runBitString("1", false);  // closed without "Применить"
  EXPECT_EQ(editor.config().zoneMask, 0b101u);

  // The field's key filter: only 0, 1 and backspace are typed.
  TForm9* d = page->form9();
  d->field()->clear();
  // "a", the space and "2" are dropped.
  QTest::keyClicks(d->field(), "1a0 21");
  EXPECT_EQ(d->field()->text(), "101");
}

// The keys of the bit-string dialog: editing keys work in the field, Tab
// leaves it, Enter applies and Escape closes without a change.
TEST_F(ConfigPageTest, BitStringDialogKeys) {
  // Zones 1 and 2: the dialog opens with 62 zeros then 11.
  editor.setZoneMask(0b11);
  QString afterDelete;
  bool tabLeft = false;
  const auto keys = [&](std::function<void(QLineEdit*)> last) {
    terva::testing::DialogScript script;
    script.when([&] { return page->form9() && page->form9()->isVisible(); }, [&, last] {
      // The dialog is made the active window so press delivers keys to its field.
      QApplication::setActiveWindow(page->form9());
      QLineEdit* field = page->form9()->field();
      field->setFocus();
      field->setCursorPosition(0);
      // Delete removes the first of the 64 digits and "x" is filtered, leaving 63.
      press(field, Qt::Key_Delete, QString(QChar(0x7F)));
      press(field, Qt::Key_X, "x");
      afterDelete = field->text();
      last(field);
    });
    find<QToolButton>("SpeedButton4")->click();
    EXPECT_TRUE(script.finished());
  };
  keys([&](QLineEdit* field) {
    // Focus is read here, while the dialog is still open, and kept in tabLeft.
    press(field, Qt::Key_Tab, "\t");
    tabLeft = !field->hasFocus();
    page->form9()->reject();
  });
  EXPECT_EQ(afterDelete.toStdString(), std::string(61, '0') + "11");  // the first digit deleted, "x" dropped
  EXPECT_TRUE(tabLeft);
  // Escape alone closes the dialog, with the mask unchanged.
  keys([](QLineEdit* field) { press(field, Qt::Key_Escape, QString(QChar(0x1B))); });
  EXPECT_FALSE(page->form9()->isVisible());
  EXPECT_EQ(editor.config().zoneMask, 0b11u);
  // Enter applies the field, so "111" ticks zone 3 as well.
  keys([](QLineEdit* field) {
    field->setText("111");
    press(field, Qt::Key_Return, "\r");
  });
  EXPECT_EQ(editor.config().zoneMask, 0b111u);
}

TEST_F(ConfigPageTest, NamesFilesInUtf8And1251AndAGridRoundTrip) {
  // Zone 1..2 named in UTF-8, zones 1..3 in Windows-1251 ("Склад", "Вход", "Цех").
  writeFile("utf.znm", QString::fromUtf8("  Проходная \r\nОфис 2\r\n").toUtf8());
  writeFile("cp.znm", QByteArray("\xD1\xEA\xEB\xE0\xE4\r\n\xC2\xF5\xEE\xE4\r\n\xD6\xE5\xF5\r\n"));
  // A folder with the .znm suffix must not appear in the list.
  QDir().mkdir(dir.filePath("folder.znm"));  // folders are not listed
  // Rebuilt so the new files are listed.
  build();
  auto* sets = find<QComboBox>("ComboBox1");
  QStringList items;
  for (int i = 0; i < sets->count(); ++i) items << sets->itemText(i);
  // Three entries: the standard names and the two files.
  EXPECT_EQ(items.size(), 3);
  EXPECT_TRUE(items.contains("utf.znm"));
  EXPECT_TRUE(items.contains("cp.znm"));

  // The signal is emitted directly, as a user's pick would emit it.
  emit sets->activated(sets->findText("utf.znm"));
  EXPECT_EQ(zoneName(1), u8("Проходная"));
  EXPECT_EQ(zoneName(2), u8("Офис 2"));
  // A file with fewer lines leaves the other zones at their standard names.
  EXPECT_EQ(zoneName(3), u8("Зона прохода 3"));
  emit sets->activated(sets->findText("cp.znm"));
  EXPECT_EQ(zoneName(1), u8("Склад"));
  EXPECT_EQ(zoneName(3), u8("Цех"));
  EXPECT_EQ(sets->currentText(), "cp.znm");

  // Edit a name in the grid, save it into the settings folder, reload it.
  grid()->item(9, 2)->setText(u8("Серверная"));
  EXPECT_EQ(sets->currentText(), "cp.znm");  // editing does not change the selection
  // The save dialog answers a path in the settings folder, so no warning is shown.
  files.saveAnswers = {dir.filePath("mine.znm").toStdString()};
  find<QToolButton>("SpeedButton1")->click();
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(files.filtersShown.back().pattern, "*.znm");
  EXPECT_EQ(sets->currentText(), "mine.znm");
  QFile saved(dir.filePath("mine.znm"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // One CRLF-ended line per zone, 64 in all, unnamed zones included.
  EXPECT_EQ(saved.readAll().count("\r\n"), 64);

  // Index 0 is the standard names.
  emit sets->activated(0);
  EXPECT_EQ(zoneName(1), u8("Зона прохода 1"));
  EXPECT_EQ(zoneName(10), u8("Зона прохода 10"));
  emit sets->activated(sets->findText("mine.znm"));
  EXPECT_EQ(zoneName(1), u8("Склад"));
  EXPECT_EQ(zoneName(10), u8("Серверная"));
  EXPECT_EQ(zoneName(64), u8("Зона прохода 64"));
}

TEST_F(ConfigPageTest, SavingNamesElsewhereAsksFirst) {
  QTemporaryDir other;
  const std::string path = QDir(other.path()).filePath("away.znm").toStdString();
  files.saveAnswers = {path};
  // The warning is answered No, so nothing is written.
  prompts.answers = {false};
  find<QToolButton>("SpeedButton1")->click();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].caption, u8("Предупреждение"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));

  files.saveAnswers = {path};
  find<QToolButton>("SpeedButton1")->click();  // Yes this time
  EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
  // A file outside the settings folder is not listed; the combo box shows index 0.
  EXPECT_EQ(find<QComboBox>("ComboBox1")->currentIndex(), 0);  // not listed: saved elsewhere
}

TEST_F(ConfigPageTest, MasterCardButtonsAreAnnouncedOnly) {
  int clicks = 0;
  // The page only emits signals for these buttons; counting 1 and 10 shows each fired exactly
  // once.
  QObject::connect(page.get(), &ConfigPage::createMasterCardsClicked, [&] { ++clicks; });
  QObject::connect(page.get(), &ConfigPage::copyMasterCardClicked, [&] { clicks += 10; });
  page->createMasterCardsButton()->click();
  find<QPushButton>("Button15")->click();
  EXPECT_EQ(clicks, 11);
  EXPECT_EQ(page->readMasterCardButton()->objectName(), "Button17");
  EXPECT_EQ(page->clearMasterCardsButton()->text(), u8("Очистить мастер-карты"));

  find<QComboBox>("ComboBox4")->setCurrentIndex(1);
  // After the mode switch no format row is current, so -1 is reported until one is set.
  EXPECT_EQ(page->selectedCardFormatRow(), -1);
  find<QListWidget>("CheckListBox1")->setCurrentRow(0);
  EXPECT_EQ(page->selectedCardFormatRow(), 0);
}

}  // namespace
