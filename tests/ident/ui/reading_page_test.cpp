// The reading page: every identifier of a receive event is shown on the label
// and delivered, in order, as the characters of its rendered text.
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ident/ui/reading_page_fixture.h"

using namespace terva;
using namespace std::string_literals;

namespace {

using terva::testing::ReadingPageTest;

TEST_F(ReadingPageTest, EveryIdentifierIsShownAndDeliveredAsItsCharacters) {
  struct Case {
    const char* name;
    ident::ViewMode mode;
    std::string tmpl;
    std::string bytes;  // one receive event
    std::vector<QString> shown;
  };
  const Case cases[] = {
      {"decimal, two in one event", ident::kViewDec, "", "UID: 1A2B3C\r\nMIR: FF\r\n", {"1715004", "255"}},
      {"bytes beyond ASCII", ident::kViewHex, "", "UID: \xC0" "A\x7F\r\n"s, {QString::fromUtf8("\u00C0A\x7F")}},
      {"template text beyond ASCII", ident::kViewCst, "\u0416-b1", "UID: 1A2B3C\r\n", {QString::fromUtf8("\u0416-3C")}},
  };
  page.setDelivery({true, true, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.restoreViewMode(c.mode, c.tmpl);
    shown.clear();
    clipboard.texts.clear();
    keyboard.typed.clear();
    session.ComPort1RxChar(c.bytes);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(label(), c.shown.back());
    EXPECT_EQ(clipboard.texts, c.shown);
    // Keystrokes leave out control characters.
    std::vector<QString> keys = c.shown;
    for (QString& k : keys) k.remove(QChar(0x7F));
    EXPECT_EQ(typed(), keys);
  }

  // With both options off the identifier is only shown.
  page.restoreViewMode(ident::kViewHex, "");
  page.setDelivery({false, false, true});
  clipboard.texts.clear();
  keyboard.typed.clear();
  session.ComPort1RxChar("UID: 01\r\n");
  EXPECT_EQ(label(), "01");
  EXPECT_TRUE(clipboard.texts.empty());
  EXPECT_TRUE(keyboard.typed.empty());
}

// Assistive technology and UI automation read the identifier itself, whole
// even where the label elides it, with the caption as its description.
TEST_F(ReadingPageTest, TheIdentifierIsWhatAScreenReaderReads) {
  auto* label = page.findChild<QLabel*>("Label32");
  const auto read = [label](QAccessible::Text what) {
    return QAccessible::queryAccessibleInterface(label)->text(what);
  };
  EXPECT_EQ(read(QAccessible::Name), "0");
  EXPECT_EQ(read(QAccessible::Description), QString::fromUtf8("Идентификатор карты (ID):"));
  page.restoreViewMode(ident::kViewHex, "");
  const std::string longId(300, 'W');
  for (const std::string& id : {"1A2B3C"s, longId}) {
    session.ComPort1RxChar("UID: " + id + "\r\n");
    EXPECT_EQ(read(QAccessible::Name), QString::fromStdString(id));
    EXPECT_EQ(read(QAccessible::Description), QString::fromUtf8("Идентификатор карты (ID):"));
  }
}

// A screen reader or UI automation toggles the buttons without a click: the
// view mode and the keyboard option follow all the same.
TEST_F(ReadingPageTest, AccessibilityTogglesChooseTheViewModeAndTheKeyboard) {
  page.setFirstShow(false);
  const auto toggle = [this](const char* name) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(page.findChild<QWidget*>(name));
    ASSERT_NE(button->actionInterface(), nullptr) << name;
    ASSERT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  };
  toggle("RadioButton2");
  session.ComPort1RxChar("UID: 1A2B3C\r\n");
  EXPECT_EQ(label(), "1A2B3C");
  EXPECT_TRUE(page.findChild<QRadioButton*>("RadioButton2")->isChecked());
  toggle("RadioButton1");
  EXPECT_EQ(label(), "1715004");
  EXPECT_FALSE(page.findChild<QRadioButton*>("RadioButton2")->isChecked());

  keyboard.isAvailable = false;
  toggle("CheckBox2");
  EXPECT_TRUE(page.delivery().toKeyboard);
  EXPECT_EQ(prompts.texts(), QStringList{"no keyboard here"});
}

}  // namespace

namespace {

// What the outputs tell the operator about this desktop comes as notices: each
// text is shown once, however often and from wherever it comes, and the
// keyboard's unavailability is one of them.
TEST_F(ReadingPageTest, EachNoticeIsShownOnce) {
  EXPECT_EQ(page.findChild<QCheckBox*>("CheckBox2")->toolTip(), "typed by the fake");

  page.setDelivery({true, true, false});
  clipboard.limitation = "clipboard only while active";
  session.ComPort1RxChar("UID: 1A2B3C\r\nUID: 1A2B3D\r\n");
  keyboard.say("letters may be dropped");
  keyboard.say("letters may be dropped");
  keyboard.say("the desktop refused");
  // Refused: the reason it gives from now on is the text already shown.
  keyboard.isAvailable = false;
  keyboard.say("no keyboard here");
  session.ComPort1RxChar("UID: 01\r\n");
  EXPECT_EQ(prompts.texts(), (QStringList{"clipboard only while active", "letters may be dropped",
                                          "the desktop refused", "no keyboard here"}));
  EXPECT_EQ(clipboard.texts.size(), 3u);  // the clipboard goes on without typing
}

TEST(ReadingPageNotices, ANoticeAfterThePageIsGoneGoesNowhere) {
  terva::testing::ManualClock clock;
  ReaderSession session{clock};
  terva::testing::FakePrompts prompts;
  terva::testing::FakeClipboard clipboard;
  terva::testing::FakeKeyboard keyboard;
  terva::testing::FakeFileDialogs files;
  auto page = std::make_unique<ident::ReadingPage>(ident::ReadingPageServices{
      &session, &prompts, &clipboard, &keyboard, nullptr, [] { return false; }, &files, [] { return ident::WallTime(); }});
  page.reset();
  keyboard.say("late");
  clipboard.limitation = "late too";
  clipboard.setText(U"1");
  EXPECT_TRUE(prompts.shown.empty());
}

}  // namespace
