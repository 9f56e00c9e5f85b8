// The main window against the simulated reader, through the real serial code.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "app/inifile.h"
#include "app/ui/program.h"
#include "app/ui/tform1.h"
#include "config/config_editor.h"
#include "config/ui/config_page.h"
#include "ident/ui/reading_page.h"
#include "protocol/qt_clock.h"
#include "serial/comport.h"
#include "sim/pty_reader.h"
#include "support/manual_clock.h"
#include "support/program_harness.h"
#include "support/wait.h"

using namespace terva;
using namespace std::chrono_literals;
using terva::testing::waitUntil;

namespace {

// Fixture for the main window driven by a real QtClock. Each member is a reference into the
// harness, so a test that assigns ports, commandLinePort or beforeFirstLayout before open()
// changes what the program sees at start.
class MainWindowTest : public terva::testing::ProgramTest<QtClock> {
 protected:
  terva::testing::FakeClipboard& clipboard = harness.clipboard;
  terva::testing::FakeKeyboard& keyboard = harness.keyboard;
  terva::testing::FakeTemplateChooser& editor = harness.templates;
  std::vector<std::string>& ports = harness.machinePorts;
  std::string& commandLinePort = harness.commandLinePort;
  std::function<void()>& beforeFirstLayout = harness.beforeFirstLayout;
  // Stays null until open() runs. closeWindow() dereferences it, so every test must call open()
  // first.
  app::TForm1* form = nullptr;

  void writeSettings(const std::string& text) { harness.writeSettings(text); }

  app::TForm1& open() {
    form = &harness.start().window();
    return *form;
  }
  // Closing the window is what writes the settings, so setting() reads the saved values only after
  // this call.
  void closeWindow() { form->close(); }
  // A key missing from the settings file comes back as "<absent>", as the fresh-start test expects
  // for port and debugmode.
  std::string setting(const char* key) { return harness.setting(key); }

  template <class T>
  T* find(const char* name) {
    return harness.find<T>(name);
  }
};

// A window connected to a simulated reader.
class ConnectedTest : public MainWindowTest {
 protected:
  // The simulated reader on a pseudo-terminal. SetUp passes its slave path to the program as the
  // command-line port.
  sim::PtyReader reader;

  // The order matters: the reader must be running before its path is handed over, and the port
  // must be set before open(). Button6 then connects. The fixture waits up to two seconds for the
  // one mode frame to arrive, and then for Button7 to appear. A fatal failure here stops the test
  // body from running.
  void SetUp() override {
    reader.start();
    commandLinePort = reader.slavePath();
    open();
    find<QPushButton>("Button6")->click();
    ASSERT_TRUE(reader.waitForFrame("2305050124", 2000ms));
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>("Button7")->isVisible(); }));
  }
  // A card presented at the reader, shown on the page.
  QString present(const std::string& command) {
    // The count is taken before the command is sent. Without that, the wait could be satisfied by
    // an identifier shown earlier. countShown() must already have been called; if not, the count
    // stays at zero and the wait times out. It is only an EXPECT, though, so the current label
    // text is still returned.
    const int before = shownCount;
    reader.command(command);
    EXPECT_TRUE(waitUntil([&] { return shownCount > before; }));
    return find<QLabel>("Label32")->text();
  }
  int shownCount = 0;
  void countShown() {
    // Each identifierShown signal from the reading page adds one to shownCount. present() and the
    // multi-message test wait on this counter.
    QObject::connect(&program->readingPage(), &ident::ReadingPage::identifierShown, [this] { ++shownCount; });
  }
};

}  // namespace

// With no settings file, the window starts on page 0 with the pages disabled until it connects.
// Dec mode is checked and every flag is off. Closing then writes each flag as "0".
TEST_F(MainWindowTest, FreshStartUsesDesignStateAndCloseWritesEveryKey) {
  auto& w = open();
  EXPECT_EQ(find<QTabWidget>("PageControl1")->currentIndex(), 0);
  EXPECT_FALSE(find<QTabWidget>("PageControl1")->isEnabled());
  EXPECT_TRUE(find<QRadioButton>("RadioButton1")->isChecked());
  for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox5", "CheckBox8", "CheckBox4"}) {
    EXPECT_FALSE(find<QCheckBox>(box)->isChecked()) << box;
  }
  EXPECT_EQ(find<QComboBox>("ComComboBox1")->currentIndex(), -1);
  EXPECT_TRUE(w.windowTitle().startsWith(QString::fromUtf8("ТЕРВА Контроль доступа - RFID ")));
  EXPECT_TRUE(w.windowTitle().endsWith("1.0.8"));
  // This is the same 900×610 size that TextFitTest treats as the smallest window.
  EXPECT_EQ(w.minimumSize(), QSize(900, 610));

  closeWindow();
  EXPECT_EQ(setting("viewmode"), "1");
  EXPECT_EQ(setting("template"), "");
  for (const char* key : {"tobuffer", "tokeyboard", "crlf", "totray", "autoconnect"}) {
    EXPECT_EQ(setting(key), "0") << key;
  }
  EXPECT_EQ(setting("port"), "<absent>");  // nothing selected, nothing stored
  EXPECT_EQ(setting("debugmode"), "<absent>");
}

// name becomes the suffix of the test name through the lambda passed to INSTANTIATE_TEST_SUITE_P.
// It must therefore stay a plain identifier.
struct StartupCase {
  const char* name;
  const char* file;
  const char* checkedMode;  // radio button checked after start
  const char* savedViewmode;
  const char* savedTemplate;
};

class StartupSettings : public MainWindowTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupSettings, ViewModeAndTemplateRoundTrip) {
  const auto& c = GetParam();
  writeSettings(c.file);
  open();
  EXPECT_TRUE(find<QRadioButton>(c.checkedMode)->isChecked());
  closeWindow();
  EXPECT_EQ(setting("viewmode"), c.savedViewmode);
  EXPECT_EQ(setting("template"), c.savedTemplate);
}

// A template that fails to render falls back to dec and is not saved. A good template is kept
// verbatim, including its trailing space, across CRLF line ends. Viewmode values 0, 4 and empty
// all become dec ("1"). Closing in hex drops the template. A file with extra bytes before the
// section header is still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupSettings,
    ::testing::Values(
        StartupCase{"Hex", "[kelvor]\nviewmode=2\n", "RadioButton2", "2", ""},
        StartupCase{"CstWithGoodTemplate", "[kelvor]\r\nviewmode=3\r\ntemplate=ID = dec(b2b1) \r\n", "RadioButton3",
                    "3", "ID = dec(b2b1) "},
        StartupCase{"CstWithFailingTemplateFallsBackToDec", "[kelvor]\nviewmode=3\ntemplate=dec(x)\n",
                    "RadioButton1", "1", ""},
        StartupCase{"CstWithEmptyTemplateStaysCst", "[kelvor]\nviewmode=3\n", "RadioButton3", "3", ""},
        StartupCase{"TemplateDroppedWhenClosingInHex", "[kelvor]\nviewmode=2\ntemplate=b1\n", "RadioButton2", "2",
                    ""},
        StartupCase{"ViewmodeZeroIsDec", "[kelvor]\nviewmode=0\n", "RadioButton1", "1", ""},
        StartupCase{"ViewmodeFourIsDec", "[kelvor]\nviewmode=4\n", "RadioButton1", "1", ""},
        StartupCase{"ViewmodeEmptyIsDec", "\xEF\xBB\xBF[kelvor]\nviewmode=\n", "RadioButton1", "1", ""}),
    [](const auto& p) { return p.param.name; });

// Start-up waits for the fonts at the last moment: once, after the controls
// exist and before the first page is laid out. The identifier becomes
// selectable when laid out.
TEST_F(MainWindowTest, FontsAreAwaitedOnceBeforeTheFirstPageIsLaidOut) {
  // The callback runs inside open(), before form is set. That is why it searches every top-level
  // window for the page control. pagesThen starts at -1 so that "never called" can be told apart
  // from "called with zero pages".
  int calls = 0;
  int pagesThen = -1;
  beforeFirstLayout = [&] {
    ++calls;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* tabs = w->findChild<QTabWidget*>("PageControl1")) pagesThen = tabs->count();
    }
  };
  open();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pagesThen, 0);
  EXPECT_TRUE(find<QLabel>("Label32")->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

// A flag is on only for the exact value "1": "true" and "01" leave their boxes unchecked.
// tokeyboard=true is written back as "0". debugmode keeps the value it was read with, and the
// [other] section survives the rewrite.
TEST_F(MainWindowTest, FlagsAreOnOnlyForExactlyOneAndDebugModeIsNeverWritten) {
  writeSettings("[other]\nkeep=me\n[kelvor]\ntobuffer=1\ntokeyboard=true\ncrlf=01\ndebugmode=1\n");
  open();
  EXPECT_TRUE(find<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_FALSE(find<QCheckBox>("CheckBox2")->isChecked());
  EXPECT_FALSE(find<QCheckBox>("CheckBox5")->isChecked());
  closeWindow();
  EXPECT_EQ(setting("debugmode"), "1");
  EXPECT_EQ(setting("tokeyboard"), "0");
  EXPECT_EQ(app::IniFile(settings).read("other", "keep", ""), "me");
}

// The listed ports are deduplicated to two entries. The saved port is selected when it is among
// them. A saved port that is not listed leaves index 0, the first port, selected instead.
TEST_F(MainWindowTest, SavedPortIsSelectedOnlyWhenListed) {
  ports = {"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyACM0"};
  writeSettings("[kelvor]\nport=/dev/ttyACM1\n");
  open();
  auto* list = find<QComboBox>("ComComboBox1");
  EXPECT_EQ(list->count(), 2);  // duplicates removed
  EXPECT_EQ(list->currentText(), "/dev/ttyACM1");
  closeWindow();

  writeSettings("[kelvor]\nport=/dev/ttyUSB9\n");
  open();
  EXPECT_EQ(find<QComboBox>("ComComboBox1")->currentIndex(), 0);
}

TEST_F(MainWindowTest, ClosingWithNoPortSelectedKeepsTheStoredPort) {
  writeSettings("[kelvor]\nport=/dev/ttyUSB9\n");
  open();
  closeWindow();
  EXPECT_EQ(setting("port"), "/dev/ttyUSB9");
}

// The settings path lies in a directory that does not exist, so the write on close fails. The
// failure shows no prompt and throws nothing.
TEST_F(MainWindowTest, UnwritableSettingsAreSwallowed) {
  settings = "/proc/terva-no-such-dir/settings.ini";
  open();
  closeWindow();  // nothing thrown, nothing shown
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(MainWindowTest, ConnectWithNothingSelectedDoesNothing) {
  open();
  find<QPushButton>("Button6")->click();
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_TRUE(find<QPushButton>("Button6")->isVisible());
}

// A second TComPort opens the pty first, so the window's own open fails. The single error prompt
// begins with the open-error text followed by a newline and the cause. The connect button stays
// visible and the pages stay disabled.
TEST_F(MainWindowTest, PortHeldByAnotherProgramShowsTheOpenErrorWithItsCause) {
  sim::PtyReader reader;
  reader.start();
  serial::TComPort other;
  other.SetPort(reader.slavePath());
  other.Open();
  commandLinePort = reader.slavePath();
  open();
  find<QPushButton>("Button6")->click();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].kind, "error");
  EXPECT_TRUE(prompts.shown[0].text.startsWith(QString::fromUtf8("Ошибка открытия порта\n")));
  EXPECT_TRUE(find<QPushButton>("Button6")->isVisible());
  EXPECT_FALSE(find<QTabWidget>("PageControl1")->isEnabled());
}

TEST_F(ConnectedTest, ConnectSendsCardReadingModeOnceAndEnablesThePages) {
  EXPECT_FALSE(find<QPushButton>("Button6")->isVisible());
  EXPECT_FALSE(find<QToolButton>("Button8")->isEnabled());
  EXPECT_TRUE(find<QTabWidget>("PageControl1")->isEnabled());
  // The connection sends exactly one frame to the reader, namely the one SetUp waited for.
  EXPECT_EQ(reader.framesFromHost(), std::vector<std::string>{"2305050124"});
  EXPECT_TRUE(prompts.shown.empty());
}

// The configuration page and the terminal are built lazily. The configuration is changed before
// the page exists, and selecting tab 1 builds the page showing reading mode 3. A later replace()
// with a default config moves ComboBox4 back to 0. configPage() returns that same widget.
TEST_F(ConnectedTest, PagesNotYetNeededAreBuiltWhenFirstOpened) {
  // Nothing of the configuration page or the terminal exists before it is needed.
  EXPECT_EQ(form->findChild<QWidget*>("TabSheet2"), nullptr);
  EXPECT_EQ(form->findChild<QWidget*>("TerminalPanel"), nullptr);
  config::ReaderConfig changed;
  changed.readingMode = 3;
  program->configEditor().replace(changed);

  find<QTabWidget>("PageControl1")->setCurrentIndex(1);
  auto* page = find<QWidget>("TabSheet2");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  // The page shows the configuration as it is when it is built, and follows it.
  EXPECT_EQ(find<QComboBox>("ComboBox4")->currentIndex(), 3);
  program->configEditor().replace(config::ReaderConfig{});
  EXPECT_EQ(find<QComboBox>("ComboBox4")->currentIndex(), 0);
  EXPECT_EQ(&program->configPage(), page);
}

TEST_F(ConnectedTest, CardReadingModeReportsTheReadersResult) {
  find<QPushButton>("Button10")->click();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].kind, "message");
  EXPECT_EQ(prompts.shown[0].text, QString::fromUtf8("Выполнено"));

  // The simulator's next reply carries result 14. The window reports this as an error with its own
  // message, not as the earlier success message.
  reader.command("result 14");
  find<QPushButton>("Button10")->click();
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[1].kind, "error");
  EXPECT_EQ(prompts.shown[1].text, QString::fromUtf8("Мастер-карта не пуста."));
}

TEST_F(ConnectedTest, UnpluggedReaderIsNoticedAndTheListRefilled) {
  // The prompt callback empties the machine's port list, so the refill after the disconnect finds
  // nothing. The watch gets up to two seconds to notice the unplug.
  prompts.onShown = [&](const auto&) { ports = {}; };
  reader.unplug();
  ASSERT_TRUE(waitUntil([&] { return !prompts.shown.empty(); }, 2000ms));
  EXPECT_EQ(prompts.shown[0].text, QString::fromUtf8("USB-считыватель отключен"));
  EXPECT_TRUE(find<QPushButton>("Button6")->isVisible());
  EXPECT_FALSE(find<QTabWidget>("PageControl1")->isEnabled());
  EXPECT_FALSE(program->session().connected());
}

TEST_F(ConnectedTest, WriteErrorIsShownAndTheProgramGoesOn) {
  reader.unplug();
  // The click comes right after the unplug, before the watch notices it. The failure therefore
  // surfaces from the write itself, as an error prompt.
  find<QPushButton>("Button10")->click();  // before the watch has seen it
  ASSERT_FALSE(prompts.shown.empty());
  EXPECT_EQ(prompts.shown[0].kind, "error");
  EXPECT_TRUE(prompts.shown[0].text.startsWith("WriteFile function failed")) << prompts.shown[0].text.toStdString();
}

TEST_F(ConnectedTest, CardIsShownInTheChosenModeWithItsKind) {
  countShown();
  // In dec mode the uid 1A2B3C is shown as its value: 0x1A2B3C = 26·65536 + 43·256 + 60 = 1715004.
  EXPECT_EQ(present("card uid 1A2B3C"), "1715004");
  EXPECT_EQ(find<QLabel>("Label25")->palette().color(QPalette::WindowText), QColor(Qt::black));
  EXPECT_EQ(find<QLabel>("Label29")->palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(find<QWidget>("idpanel")->palette().color(QPalette::Window), QColor(Qt::white));

  find<QRadioButton>("RadioButton2")->click();
  EXPECT_EQ(find<QLabel>("Label32")->text(), "1A2B3C");  // the shown text converted
  // A random identifier in hex shows as 00A1 and turns the panel pink. Switching to dec converts
  // the shown text to 161. Switching back gives "A1", because the conversion works on the shown
  // text and the leading zeros are lost.
  EXPECT_EQ(present("card random 00A1"), "00A1");
  EXPECT_EQ(find<QWidget>("idpanel")->palette().color(QPalette::Window), QColor(0xFF, 0xB9, 0xB9));
  EXPECT_EQ(find<QLabel>("Label29")->palette().color(QPalette::WindowText), QColor(Qt::black));
  EXPECT_EQ(find<QLabel>("Label25")->palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
  find<QRadioButton>("RadioButton1")->click();
  EXPECT_EQ(find<QLabel>("Label32")->text(), "161");
  find<QRadioButton>("RadioButton2")->click();
  EXPECT_EQ(find<QLabel>("Label32")->text(), "A1");
}

TEST_F(ConnectedTest, SeveralMessagesInOneEventAreEachShownAndDelivered) {
  countShown();
  find<QCheckBox>("CheckBox1")->setChecked(true);
  find<QRadioButton>("RadioButton2")->click();
  // One command yields two messages in a single read. Each one is shown and copied to the
  // clipboard in order. The panel ends up in the colour of the last card's kind.
  reader.command("cards uid 1A2B3C mir 0042");
  ASSERT_TRUE(waitUntil([&] { return shownCount == 2; }));
  ASSERT_EQ(clipboard.texts.size(), 2u);
  EXPECT_EQ(clipboard.texts[0], "1A2B3C");
  EXPECT_EQ(clipboard.texts[1], "0042");
  EXPECT_EQ(find<QWidget>("idpanel")->palette().color(QPalette::Window), QColor(0xD7, 0xF3, 0xFF));
}

TEST_F(ConnectedTest, IdentifierIsTypedOnlyWhileAnotherWindowIsActive) {
  countShown();
  // CheckBox2 turns on typing and CheckBox5 adds Enter. The identifier is typed only while another
  // window is active, so the second card, read with the form active, adds nothing.
  find<QCheckBox>("CheckBox2")->setChecked(true);
  find<QCheckBox>("CheckBox5")->setChecked(true);
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(waitUntil([&] { return !form->isActiveWindow(); }));
  present("card uid 1A2B3C");
  ASSERT_EQ(keyboard.typed.size(), 1u);
  EXPECT_EQ(keyboard.typed[0].text, U"1715004");
  EXPECT_TRUE(keyboard.typed[0].enter);

  QApplication::setActiveWindow(form);
  ASSERT_TRUE(waitUntil([&] { return form->isActiveWindow(); }));
  present("card uid 1A2B3D");
  EXPECT_EQ(keyboard.typed.size(), 1u);
}

TEST_F(ConnectedTest, UnavailableKeyboardIsReportedOnce) {
  // The three clicks check, uncheck and check the box again, yet an unavailable keyboard is
  // reported only once.
  keyboard.isAvailable = false;
  find<QCheckBox>("CheckBox2")->click();
  find<QCheckBox>("CheckBox2")->click();
  find<QCheckBox>("CheckBox2")->click();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, "no keyboard here");
}

TEST_F(ConnectedTest, TemplateChosenInTheEditorRendersTheNextCard) {
  countShown();
  // The editor is given the last shown identifier as its sample. The queued template renders
  // 1A2B3C as "026-11068": b3 = 0x1A = 26 padded to three digits, and b2b1 = 0x2B3C = 11068 padded
  // to five. Closing then stores both the template and viewmode 3.
  editor.answers = {std::string("UID = dec3(b3)-dec5(b2b1)")};
  EXPECT_EQ(present("card uid 1A2B3C"), "1715004");
  find<QRadioButton>("RadioButton3")->click();
  EXPECT_EQ(editor.samples, std::vector<std::string>{"1A2B3C"});
  EXPECT_TRUE(find<QRadioButton>("RadioButton3")->isChecked());
  EXPECT_EQ(present("card uid 1A2B3C"), "UID = 026-11068");
  closeWindow();
  EXPECT_EQ(setting("template"), "UID = dec3(b3)-dec5(b2b1)");
  EXPECT_EQ(setting("viewmode"), "3");
}

TEST_F(ConnectedTest, EditorClosedWithoutATemplateReturnsToDec) {
  find<QRadioButton>("RadioButton2")->click();
  // When the editor returns nothing, the mode falls back to dec, not to the hex mode that was
  // checked before.
  find<QRadioButton>("RadioButton3")->click();  // the editor gives nothing back
  EXPECT_EQ(editor.samples.size(), 1u);
  EXPECT_TRUE(find<QRadioButton>("RadioButton1")->isChecked());
}

// The automatic connection at start, by the setting and by --connect: one
// "0501", once the start delay has passed on the program's clock.
TEST(StartConnection, ConnectsOnceAfterTheDelayWhicheverWayItWasAsked) {
  // Both ways of asking use a ManualClock. At 499 ms there is still no connection; at 500 ms there
  // is one. Five more seconds still show only the one mode frame. Only the autoconnect setting is
  // saved as "1"; the --connect option leaves it at "0".
  for (const bool byOption : {false, true}) {
    SCOPED_TRACE(byOption ? "--connect" : "autoconnect=1");
    terva::testing::ManualClock clock;
    terva::testing::ProgramHarness harness(clock);
    sim::PtyReader reader;
    reader.start();
    harness.commandLinePort = reader.slavePath();
    harness.connectAtStart = byOption;
    harness.writeSettings(byOption ? "" : "[kelvor]\nautoconnect=1\n");
    harness.start();
    clock.advance(499ms);
    EXPECT_FALSE(harness.program->session().connected());
    clock.advance(1ms);
    EXPECT_TRUE(harness.program->session().connected());
    clock.advance(5s);
    EXPECT_EQ(reader.framesFromHost(), std::vector<std::string>{"2305050124"});
    // The option changes nothing that is stored.
    harness.stop();
    EXPECT_EQ(harness.setting("autoconnect"), byOption ? "0" : "1");
  }
}
