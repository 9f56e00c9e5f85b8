// The dialog windows: their texts and controls, a pushed reply closing a run,
// the modal entry points, the close box and the disconnect watch.
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/cards_fakes.h"
#include "cards/ui/tform2.h"
#include "cards/ui/tform3.h"
#include "cards/ui/tform4.h"
#include "cards/ui/tform5.h"
#include "cards/ui/tform8.h"
#include "support/manual_clock.h"
#include "support/program_harness.h"

using namespace std::chrono_literals;
using terva::kResultOk;
using terva::Reply;
using terva::cards::ModalResult;
using terva::cards::TForm2;
using terva::cards::TForm3;
using terva::cards::TForm4;
using terva::cards::TForm5;
using terva::cards::TForm8;
using namespace terva::testing;

namespace {

// Builds the real dialog widgets over a manual clock and fake prompts and checks their object
// names, captions, fixed sizes, panel visibility and accessible names. It also checks how pushed
// replies, button clicks, Enter, the close box and closeByWatch end a run with Yes, No or Cancel.
// The helpers find controls by object name, so a renamed widget shows up as a "<missing …>" label
// text or a failed shown() check instead of a crash. Modal run() calls block, so DialogScript
// steps act inside the dialog once their condition holds.
QString q(const char* s) { return QString::fromUtf8(s); }

QString labelText(const QWidget& w, const char* name) {
  auto* l = w.findChild<QLabel*>(name);
  // A missing label yields a text that names it, so the failed comparison shows which label was
  // not found.
  return l ? l->text() : QString("<missing %1>").arg(name);
}

bool shown(const QWidget& dialog, const char* name) {
  auto* w = dialog.findChild<QWidget*>(name);
  // isVisibleTo counts a child as shown when it would be visible once the dialog is, so panel
  // checks do not depend on the dialog window itself being on screen.
  return w && w->isVisibleTo(&dialog);
}

// Every label, button and check box carries its caption as accessible name.
void expectAccessibleNames(const QWidget& w) {
  for (auto* l : w.findChildren<QLabel*>()) EXPECT_EQ(l->accessibleName(), l->text()) << l->objectName().toStdString();
  // QAbstractButton covers the check boxes as well as the push buttons, so every captioned control
  // is checked.
  for (auto* b : w.findChildren<QAbstractButton*>()) {
    EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
    EXPECT_EQ(b->accessibleName(), b->text());
  }
}

struct WidgetTest : ::testing::Test {
  ManualClock clock;
  FakePrompts prompts;
  // The main window gets a fixed geometry so that Form3 can be checked for centring on it.
  QWidget mainWindow;
  DialogScript script;  // answers the modal runs
  WidgetTest() { mainWindow.setGeometry(100, 100, 900, 700); }
  // Each tick is 100 ms, so ticks(10) is one second of countdown: Form3 goes from "15" to "14".
  void ticks(int n) { clock.advance(std::chrono::milliseconds(100 * n)); }
};

TEST_F(WidgetTest, Form2PanelsTextsAndCountButtons) {
  ScriptedReader reader;
  reader.whenEmpty = Reply{kResultOk, std::nullopt, {}};
  TForm2 form(reader, clock, prompts, {}, &mainWindow);
  // The card type's trailing space is kept and appears inside Label1's text.
  form.begin("MifareClassic ", "AA", true);
  EXPECT_EQ(form.objectName(), "Form2");
  EXPECT_EQ(form.windowTitle(), q("Запись мастер-карт"));
  // Equal minimum and maximum sizes mean the dialog cannot be resized.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_TRUE(shown(form, "Panel1"));
  EXPECT_FALSE(shown(form, "Panel2"));
  EXPECT_EQ(labelText(form, "Label1"), q("Подготовьте необходимое количество чистых карт MifareClassic "));
  EXPECT_EQ(labelText(form, "Label2"), q("Укажите количество создаваемых мастер-карт:"));
  EXPECT_EQ(labelText(form, "Label3"), q("Не используйте эту опцию если в этом нет крайней необходимости."));
  auto* option = form.findChild<QCheckBox*>("CheckBox1");
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->text(), q(" Защищенный режим можно удалить ТОЛЬКО с помощью создаваемых мастер-карт "));
  EXPECT_TRUE(shown(form, "CheckBox1"));
  for (int k = 1; k <= 5; ++k) {
    auto* b = form.findChild<QPushButton*>(QString("Button%1").arg(k));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QString::number(k));
    // Each count button carries its number both as caption and as a "tag" property.
    EXPECT_EQ(b->property("tag").toInt(), k);
  }
  expectAccessibleNames(form);

  // Ticking asks first; a refusal leaves the box clear.
  prompts.answers = {false, true};
  option->click();
  EXPECT_FALSE(option->isChecked());
  option->click();
  EXPECT_TRUE(option->isChecked());
  EXPECT_EQ(prompts.texts("warning").size(), 2u);

  form.findChild<QPushButton*>("Button2")->click();
  // Button2 sends the configuration, ending with the item of the ticked option, and then the
  // command that the workflow test checks as writeMasterCards(2).
  EXPECT_EQ(reader.sent, (std::vector<std::string>{"0102AA1101AA", "020101020002"}));
  EXPECT_FALSE(shown(form, "Panel1"));
  EXPECT_TRUE(shown(form, "Panel2"));
  EXPECT_EQ(labelText(form, "Label4"), q("Поднесите 1 из 2 карту MifareClassic к USB-считывателю"));
  EXPECT_EQ(labelText(form, "Label5"), q("Времени осталось:"));
  // The second panel restarts the countdown at 15.
  EXPECT_EQ(labelText(form, "Label6"), "15");
  expectAccessibleNames(form);
  form.pushReply(ok());
  // One accepted card moves the prompt from card 1 of 2 to card 2 of 2.
  ticks(1);
  EXPECT_EQ(labelText(form, "Label4"), q("Поднесите 2 из 2 карту MifareClassic к USB-считывателю"));
  // The disconnect watch hides the form and ends the run with Cancel.
  form.closeByWatch();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.logic().result(), ModalResult::Cancel);

  // The next showing hides the option in reading mode 0 and starts over.
  form.begin("", "0102AA", false);
  EXPECT_TRUE(shown(form, "Panel1"));
  EXPECT_FALSE(shown(form, "CheckBox1"));
  EXPECT_FALSE(shown(form, "Label3"));
  EXPECT_FALSE(option->isChecked());
  form.close();
}

// The option toggled through the accessibility interface (a screen reader,
// UI automation) asks the same question and has the same effect as a click.
TEST_F(WidgetTest, Form2OptionThroughAccessibilityAsksAndCounts) {
  ScriptedReader reader;
  reader.whenEmpty = Reply{kResultOk, std::nullopt, {}};
  TForm2 form(reader, clock, prompts, {}, &mainWindow);
  auto* option = form.findChild<QCheckBox*>("CheckBox1");
  // The check box's accessibility interface must offer actions, or the toggles below could not be
  // sent.
  QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(option)->actionInterface();
  ASSERT_NE(actions, nullptr);
  const struct {
    bool answer;
    const char* item;
  } cases[] = {{false, "110100"}, {true, "1101AA"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    reader.sent.clear();
    // Sends and shown boxes are cleared for each case, so exactly one warning belongs to each
    // toggle.
    prompts.shown.clear();
    prompts.answers = {c.answer};
    form.begin("", "AA", true);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(prompts.texts("warning").size(), 1u);
    EXPECT_EQ(option->isChecked(), c.answer);
    EXPECT_EQ(form.logic().optionTicked(), c.answer);
    // Button1 asks for one card, which sends the configuration whose tail is checked.
    form.findChild<QPushButton*>("Button1")->click();
    ASSERT_FALSE(reader.sent.empty());
    EXPECT_EQ(reader.sent[0], std::string("0102AA") + c.item);
    // Ends the run so the next begin() starts a fresh one.
    form.closeByWatch();
  }
  // Untoggled the same way, nothing is asked.
  form.begin("", "AA", true);
  prompts.answers = {true};
  actions->doAction(QAccessibleActionInterface::toggleAction());
  actions->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(form.logic().optionTicked());
  // The last case left one warning; toggling on adds a second and toggling off adds none, so the
  // count is 2.
  EXPECT_EQ(prompts.texts("warning").size(), 2u);
  form.close();
}

TEST_F(WidgetTest, Form3RunEndsWithThePushedReplyAndIsCentred) {
  TForm3 form(clock, prompts, {}, &mainWindow);
  mainWindow.show();
  // The step runs while run() blocks, so the form's state is checked while the modal run is open.
  script.when([&] { return form.isVisible(); }, [&] {
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isModal());
    EXPECT_EQ(form.windowTitle(), q("Чтение/запись конфигурации"));
    EXPECT_EQ(labelText(form, "Label1"), q("Поднесите мастер-карту с конфигурацией к USB-считывателю"));
    EXPECT_EQ(labelText(form, "Label2"), q("Времени осталось:"));
    EXPECT_EQ(labelText(form, "Label3"), "15");
    expectAccessibleNames(form);
    const QPoint offset = form.frameGeometry().center() - mainWindow.frameGeometry().center();
    // The dialog's centre must lie within 40 pixels, by Manhattan distance, of the main window's
    // centre.
    EXPECT_LE(offset.manhattanLength(), 40);
    ticks(10);
    EXPECT_EQ(labelText(form, "Label3"), "14");
    form.pushReply(ok());
    // The pushed ok reply is taken on this tick and makes run() return Yes.
    ticks(1);
  });
  EXPECT_EQ(form.run("Чтение/запись конфигурации", "Поднесите мастер-карту с конфигурацией к USB-считывателю"),
            ModalResult::Yes);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(clock.activeTimers(), 0u);
  mainWindow.hide();
}

TEST_F(WidgetTest, Form3ClosedByTheCloseBoxOrTheWatchIsCancel) {
  // Built without a parent, unlike the other forms here.
  TForm3 form(clock, prompts);
  for (bool watch : {false, true}) {
    // The close box and closeByWatch must each give Cancel and leave no timer running.
    script.when([&] { return form.isVisible(); }, [&] {
      ticks(5);
      if (watch) {
        form.closeByWatch();
      } else {
        form.close();
      }
    });
    EXPECT_EQ(form.run("Чтение кода объекта", "Поднесите мастер-карту с кодом объекта к USB-считывателю"),
              ModalResult::Cancel);
    EXPECT_EQ(clock.activeTimers(), 0u);
  }
  // Time running out gives No.
  script.when([&] { return form.isVisible(); }, [&] { ticks(150); });
  EXPECT_EQ(form.run("Чтение кода объекта", "Поднесите мастер-карту с кодом объекта к USB-считывателю"),
            ModalResult::No);
}

TEST_F(WidgetTest, Form4CallerTextsCounterAndFinishButton) {
  TForm4 form(clock, prompts, &mainWindow);
  // The title, the instruction and the finish caption come from the caller; only "Очищено карт:"
  // is fixed in the form.
  form.begin("Очистка мастер-карт", "По очереди подносите мастер-карты к USB-считывателю",
             "Закончить очистку мастер-карт");
  EXPECT_EQ(form.windowTitle(), q("Очистка мастер-карт"));
  EXPECT_EQ(labelText(form, "Label1"), q("По очереди подносите мастер-карты к USB-считывателю"));
  EXPECT_EQ(labelText(form, "Label2"), q("Очищено карт:"));
  EXPECT_EQ(labelText(form, "Label3"), "0");
  auto* finish = form.findChild<QPushButton*>("Button1");
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->text(), q("Закончить очистку мастер-карт"));
  expectAccessibleNames(form);
  form.pushReply(ok());
  form.pushReply(ok());
  // Two queued replies are both counted over two ticks.
  ticks(2);
  EXPECT_EQ(labelText(form, "Label3"), "2");
  finish->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.logic().result(), ModalResult::Yes);
  EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(WidgetTest, Form5SwitchesPanelsAndTheWatchClosesIt) {
  TForm5 form(clock, prompts, {}, &mainWindow);
  // The second argument becomes Label5 on the counting panel, while Panel1's instruction is fixed.
  form.begin("Создание защищенных карт", "Создано защищенных карт:", "Закончить создание защищенных карт");
  EXPECT_EQ(form.windowTitle(), q("Создание защищенных карт"));
  EXPECT_TRUE(shown(form, "Panel1"));
  EXPECT_FALSE(shown(form, "Panel2"));
  EXPECT_EQ(labelText(form, "Label1"), q("Поднесите мастер-карту с кодом объекта к USB-считывателю"));
  EXPECT_EQ(labelText(form, "Label3"), "15");
  // The first ok reply is the master card and switches to Panel2 with the counter at 0.
  form.pushReply(ok());
  ticks(1);
  EXPECT_FALSE(shown(form, "Panel1"));
  EXPECT_TRUE(shown(form, "Panel2"));
  EXPECT_EQ(labelText(form, "Label4"), q("По очереди подносите карты к USB-считывателю"));
  EXPECT_EQ(labelText(form, "Label5"), q("Создано защищенных карт:"));
  EXPECT_EQ(labelText(form, "Label6"), "0");
  EXPECT_EQ(form.findChild<QPushButton*>("Button1")->text(), q("Закончить создание защищенных карт"));
  expectAccessibleNames(form);
  form.pushReply(ok());
  ticks(1);
  EXPECT_EQ(labelText(form, "Label6"), "1");
  form.closeByWatch();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.logic().result(), ModalResult::Cancel);
  EXPECT_EQ(clock.activeTimers(), 0u);
}

// The finish buttons are the default buttons and have the focus when their
// panel shows: Enter finishes, as a click does.
TEST_F(WidgetTest, EnterFinishesClearingAndCounting) {
  TForm4 form4(clock, prompts, &mainWindow);
  form4.begin("Очистка мастер-карт", "По очереди подносите мастер-карты к USB-считывателю",
              "Закончить очистку мастер-карт");
  TForm5 form5(clock, prompts, {}, &mainWindow);
  form5.begin("Создание защищенных карт", "Создано защищенных карт:", "Закончить создание защищенных карт");
  // Form5's finish button is on Panel2, so a master card is given first; Form4 shows its button
  // right after begin().
  form5.pushReply(ok());
  ticks(1);
  ASSERT_TRUE(shown(form5, "Panel2"));
  struct Case {
    terva::cards::CardDialogWidget* form;
    const terva::cards::CardDialogLogic* logic;
  };
  for (const Case& c : {Case{&form4, &form4.logic()}, Case{&form5, &form5.logic()}}) {
    auto* finish = c.form->findChild<QPushButton*>("Button1");
    EXPECT_TRUE(finish->isDefault()) << c.form->objectName().toStdString();
    EXPECT_EQ(c.form->focusWidget(), finish) << c.form->objectName().toStdString();
    // Return on the form activates the default button, closing it with Yes just as a click does.
    QTest::keyClick(c.form, Qt::Key_Return);
    EXPECT_FALSE(c.form->isVisible()) << c.form->objectName().toStdString();
    EXPECT_EQ(c.logic->result(), ModalResult::Yes) << c.form->objectName().toStdString();
  }
}

TEST_F(WidgetTest, Form8ReturnsTheRecordTimeoutOrNothing) {
  TForm8 form(clock, prompts, &mainWindow);
  EXPECT_EQ(form.windowTitle(), q("Чтение конфигурации с мастер-карты"));
  script.when([&] { return form.isVisible(); }, [&] {
    EXPECT_EQ(labelText(form, "Label1"), q("Поднесите мастер-карту к USB-считывателю"));
    EXPECT_EQ(labelText(form, "Label2"), q("Времени осталось:"));
    EXPECT_EQ(labelText(form, "Label3"), "30");
    expectAccessibleNames(form);
    form.pushReply(ok());
    // Only the (1, 3) answer ends the run, and its payload is what run() returns.
    form.pushReply(terva::Answer{1, 3, "0102030405"});
  });
  EXPECT_EQ(form.run(), "0102030405");

  // Thirty seconds is the whole countdown, so run() returns "timeout".
  script.when([&] { return form.isVisible(); }, [&] { clock.advance(30s); });
  EXPECT_EQ(form.run(), "timeout");

  // Closing returns an empty string, distinct from "timeout".
  script.when([&] { return form.isVisible(); }, [&] { form.close(); });
  EXPECT_EQ(form.run(), "");
  EXPECT_EQ(clock.activeTimers(), 0u);
}

}  // namespace
