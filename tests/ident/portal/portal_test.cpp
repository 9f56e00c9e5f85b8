// The program on a compositor without the virtual keyboard (weston) types
// through the remote desktop portal: a fake portal on a private session bus
// records every call. The program itself runs offscreen, connected to the
// simulated reader, with its window not active.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/program.h"
#include "headless_session.h"
#include "ident/outputs.h"
#include "ident/portal/weston_session.h"
#include "ident/render.h"
#include "ident/ui/reading_page.h"
#include "protocol/qt_clock.h"
#include "sim/pty_reader.h"
#include "support/program_harness.h"
#include "support/session_required.h"
#include "support/wait.h"
#include "support/watched_keyboard.h"

namespace terva {
namespace {

using namespace std::chrono_literals;
using terva::testing::waitUntil;

// Each test starts the simulated reader, then start() launches the fake portal on the test bus and
// opens the program connected to the reader's pty. The checks then read the JSON lines the portal
// logged and the prompts shown.
class PortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TERVA_REQUIRE_SESSION(testing::westonSession());
    // The reader runs before any program opens, since openProgram() connects to its slave path.
    reader_.start();
  }

  void TearDown() override {
    // The program goes first, then the keyboard wrapper and the outputs, because the harness holds
    // raw pointers to keyboard_ and to the outputs' clipboard. The portal is stopped last.
    program_.reset();
    keyboard_.reset();
    outputs_ = {};
    if (portal_) {
      portal_.reset();
      // The next test's portal takes the same names on the bus.
      EXPECT_TRUE(waitUntil([] { return !portalOnTheBus(); }, 5s)) << "the fake portal kept its name";
    }
  }

  static bool portalOnTheBus() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // A missing bus interface counts as the name being gone.
    return bus != nullptr && bus->isServiceRegistered("org.freedesktop.portal.Desktop");
  }

  // The fake portal with these options, then the program with the outputs
  // the session offers.
  void start(const std::vector<std::string>& portalOptions) {
    log_ = dir_.filePath("portal.log").toStdString();
    // The fake portal is a Python script. It writes one JSON object per call to the --log file,
    // and the test options follow.
    std::vector<std::string> args = {"/usr/bin/python3", testing::fakePortalPath(), "--log", log_};
    args.insert(args.end(), portalOptions.begin(), portalOptions.end());
    auto env = testing::weston()->clientEnvironment();
    // This points the portal at the test's private session bus.
    env["DBUS_SESSION_BUS_ADDRESS"] = testing::busAddress();
    portal_ = std::make_unique<testkit::ChildProcess>(args, env, false);
    // The fake prints "ready" once it is up. Any other line, or none within 10 s, fails the
    // fixture.
    ASSERT_EQ(portal_->readLine(10s), "ready") << "the fake portal did not start (python3-dbus, python3-gi)";
    openProgram();
  }

  void openProgram() {
    // This is also called alone, to open a second run against the same still-running portal, so it
    // first tears down like TearDown does.
    program_.reset();
    keyboard_.reset();
    outputs_ = {};
    ident::SystemOutputOptions options;
    options.toolkitClipboard = &toolkitClipboard_;
    // The token file sits in the test's directory, so a restore token saved by one run reaches the
    // next openProgram() in the same test.
    options.portalTokenFile = dir_.filePath("token").toStdString();
    options.typingPace = 1ms;  // what arrives is checked, not the pace
    outputs_ = ident::makeSystemOutputs(options);
    // The real keyboard output is wrapped so that present() can wait for its typing to go idle.
    keyboard_ = std::make_unique<terva::testing::WatchedKeyboard>(*outputs_.keyboard);
    harness_.keyboardOutput = keyboard_.get();
    harness_.clipboardOutput = outputs_.clipboard.get();
    harness_.commandLinePort = reader_.slavePath();
    harness_.showWindow = false;
    harness_.start();
    QObject::connect(&program_->readingPage(), &ident::ReadingPage::identifierShown, [this] { ++shown_; });
    // The window stays hidden, so never active: the port list is filled here
    // instead of at its first show.
    program_->connection().FillDeviceList();
    program_->connection().Connect();
    ASSERT_TRUE(program_->session().connected());
  }

  // Presents a card and waits until it is shown and its typing is over.
  void present(const std::string& id) {
    // Comparing against the count before this card means an earlier card's display cannot satisfy
    // the wait.
    const int before = shown_;
    reader_.command("card uid " + id);
    ASSERT_TRUE(waitUntil([&] { return shown_ > before; }, 5s));
    // Waiting for idle keeps one card's keys from mixing with the next card's.
    ASSERT_TRUE(waitUntil([&] { return keyboard_->idle(); }, 5s)) << "typing did not end";
  }

  std::vector<QJsonObject> calls(const char* name = nullptr) const {
    // The whole log is reread on every call. A line that does not parse as JSON gives an empty
    // object, which passes only when no name is asked for.
    std::vector<QJsonObject> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      if (name == nullptr || o.value("call").toString() == name) out.push_back(o);
    }
    return out;
  }
  // Waits for the fake to have logged `count` calls of that name.
  bool waitForCalls(const char* name, std::size_t count) {
    // This polls the log for up to 5 s.
    return waitUntil([&] { return calls(name).size() >= count; }, 5s);
  }

  // The keys the portal got, as text: each press and release of a
  // character keysym, "\r" for Return, "L<n>" for a layout switch.
  std::string typed() const {
    std::string out;
    for (const QJsonObject& o : calls()) {
      const QString call = o.value("call").toString();
      if (call == "setLayout") out += "L" + std::to_string(o.value("index").toInt());
      if (call != "key") continue;
      const int keysym = o.value("keysym").toInt();
      // Return's keysym is mapped to '\r'. Other characters here are ASCII, whose keysyms equal
      // their codes.
      const char c = keysym == 0xff0d ? '\r' : static_cast<char>(keysym);
      // A press (state 1) appends the character. A release must directly follow the press of the
      // same character, or a marker is appended, so typed() checks the pairing too.
      if (o.value("state").toInt() == 1) {
        out += c;
      } else if (out.empty() || out.back() != c) {
        out += "<release without press>";
      }
    }
    return out;
  }

  void setDelivery(bool clipboard, bool keyboard, bool enter) {
    program_->readingPage().setDelivery({clipboard, keyboard, enter});
  }

  QTemporaryDir dir_;
  std::string log_;
  std::unique_ptr<testkit::ChildProcess> portal_;
  terva::testing::FakeClipboard toolkitClipboard_;
  QtClock clock_;
  terva::testing::ProgramHarness harness_{clock_};
  terva::testing::FakePrompts& prompts_ = harness_.prompts;
  sim::PtyReader reader_;
  ident::SystemOutputs outputs_;
  std::unique_ptr<terva::testing::WatchedKeyboard> keyboard_;
  std::unique_ptr<app::Program>& program_ = harness_.program;
  int shown_ = 0;
};

// In DEC view, 1A2B3C shows as 1715004, 000001 as 1 and FF as 255. That is 8, 2 and 4 keys with
// their Returns, each pressed and released, so 28 key calls.
TEST_F(PortalTest, OneSessionForSeveralCardsEveryKeyInOrderThenReturn) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  const QString tooltip = program_->readingPage().findChild<QWidget*>("CheckBox2")->toolTip();
  // The tooltip of the widget named CheckBox2 must name RemoteDesktop.
  EXPECT_NE(tooltip.indexOf("RemoteDesktop"), -1) << tooltip.toStdString();
  setDelivery(false, true, true);
  present("1A2B3C");
  present("000001");
  present("FF");
  ASSERT_TRUE(waitForCalls("key", 2 * (8 + 2 + 4)));
  EXPECT_EQ(typed(), "1715004\r1\r255\r");
  // All three cards share one portal session and one permission request.
  EXPECT_EQ(calls("CreateSession").size(), 1u);
  EXPECT_EQ(calls("Start").size(), 1u);
  const auto select = calls("SelectDevices");
  ASSERT_EQ(select.size(), 1u);
  // In the RemoteDesktop portal's device types, 1 is the keyboard alone.
  EXPECT_EQ(select[0].value("options").toObject().value("types").toInt(), 1);
  EXPECT_FALSE(select[0].value("options").toObject().contains("persist_mode")) << "portal 1.16 keeps nothing";
  // The fake marks whether each key arrived on a session it created.
  for (const QJsonObject& key : calls("key")) EXPECT_TRUE(key.value("known").toBool()) << "a key outside the session";
  EXPECT_TRUE(prompts_.shown.empty()) << prompts_.texts().join("\n").toStdString();
}

// Start answers with response code 1, which the portal uses for a request the user cancelled. The
// keyboard turns unavailable and is not asked again, both texts still reach the toolkit's
// clipboard, and exactly two prompts appear: the refusal and the clipboard's limit.
TEST_F(PortalTest, RefusedPermissionIsSaidOnceAndTheClipboardGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start({"--start-code", "1"}));
  setDelivery(true, true, false);
  present("1A2B3C");
  present("1A2B3D");
  EXPECT_FALSE(outputs_.keyboard->available());
  EXPECT_EQ(calls("Start").size(), 1u) << "asked again";
  EXPECT_TRUE(calls("key").empty());
  // Weston offers no data control: the toolkit's clipboard, which says once
  // what it can do here.
  EXPECT_EQ(toolkitClipboard_.texts, (std::vector<QString>{"1715004", "1715005"}));
  const QStringList texts = prompts_.texts();
  ASSERT_EQ(texts.size(), 2) << texts.join("\n").toStdString();
  EXPECT_EQ(texts.filter(QString::fromUtf8("не разрешил")).size(), 1) << texts.join("\n").toStdString();
  EXPECT_EQ(texts.filter(QString::fromUtf8("буфер обмена, только пока окно")).size(), 1)
      << texts.join("\n").toStdString();
}

// Response code 2 is another failure. The keyboard stays available, Start is tried again at the
// second card, but the failure is told only once.
TEST_F(PortalTest, AFailedStartIsSaidOnceAndTriedAgainAtTheNextCard) {
  ASSERT_NO_FATAL_FAILURE(start({"--start-code", "2"}));
  setDelivery(false, true, false);
  present("1A2B3C");
  present("1A2B3D");
  EXPECT_TRUE(outputs_.keyboard->available());
  EXPECT_EQ(calls("Start").size(), 2u);
  EXPECT_TRUE(calls("key").empty());
  const QStringList texts = prompts_.texts();
  ASSERT_EQ(texts.size(), 1) << texts.join("\n").toStdString();
  EXPECT_NE(texts[0].indexOf(QString::fromUtf8("не открыл сеанс")), -1) << texts[0].toStdString();
}

// A version 2 portal with a clipboard: the text goes out through SetSelection and
// SelectionWriteDone. The first run asks for persistence without a token, and the next run
// restores with the token the fake gave.
TEST_F(PortalTest, PortalClipboardAndThePermissionKeptForTheNextRun) {
  ASSERT_NO_FATAL_FAILURE(start({"--version", "2", "--clipboard"}));
  setDelivery(true, false, false);
  present("1A2B3C");
  ASSERT_TRUE(waitForCalls("pasted", 1));
  EXPECT_EQ(calls("pasted")[0].value("text").toString(), "1715004");
  const auto request = calls("RequestClipboard");
  ASSERT_EQ(request.size(), 1u);
  const auto set = calls("SetSelection");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_TRUE(set[0].value("options").toObject().value("mime_types").toArray().contains("text/plain;charset=utf-8"));
  ASSERT_TRUE(waitForCalls("SelectionWriteDone", 1));
  EXPECT_TRUE(calls("SelectionWriteDone")[0].value("success").toBool());
  // The toolkit's clipboard may be left untouched or hold the same text.
  EXPECT_TRUE(toolkitClipboard_.texts.empty() || toolkitClipboard_.texts.back() == "1715004");
  const auto select = calls("SelectDevices");
  ASSERT_EQ(select.size(), 1u);
  // persist_mode 2 asks the portal to keep the permission until it is revoked.
  EXPECT_EQ(select[0].value("options").toObject().value("persist_mode").toInt(), 2);
  EXPECT_FALSE(select[0].value("options").toObject().contains("restore_token"));

  // The next run hands the token back and types through the same permission.
  openProgram();
  setDelivery(false, true, false);
  present("000002");
  ASSERT_TRUE(waitForCalls("SelectDevices", 2));
  EXPECT_EQ(calls("SelectDevices")[1].value("options").toObject().value("restore_token").toString(), "token-1");
  EXPECT_TRUE(prompts_.shown.empty()) << prompts_.texts().join("\n").toStdString();
}

// With the layouts ru,us and ru active, the digit 1 is typed first. The layout switches to index 1
// before the first letter and back to 0 after Return, giving "1L1A2B3C\rL0". That is 6 characters
// plus Return, so 14 key calls.
TEST_F(PortalTest, KdeSwitchesToALatinLayoutForLettersAndBack) {
  ASSERT_NO_FATAL_FAILURE(start({"--kde-layouts", "ru,us", "--kde-active", "0"}));
  setDelivery(false, true, true);
  program_->readingPage().restoreViewMode(ident::kViewHex, "");
  present("1A2B3C");
  ASSERT_TRUE(waitForCalls("setLayout", 2));
  ASSERT_TRUE(waitForCalls("key", 2 * 7));
  EXPECT_EQ(typed(), "1L1A2B3C\rL0");
  EXPECT_TRUE(prompts_.shown.empty()) << prompts_.texts().join("\n").toStdString();
}

// The default fake has no layout switching. DEC digits bring no advice, while the hex letters are
// still typed and bring the advice about a Latin layout once over two cards: 7, 6 and 6 keys.
TEST_F(PortalTest, WithoutLayoutSwitchingLettersGiveAdviceOnce) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  setDelivery(false, true, false);
  present("1A2B3C");  // DEC: digits arrive in any layout
  EXPECT_TRUE(prompts_.shown.empty());
  program_->readingPage().restoreViewMode(ident::kViewHex, "");
  present("1A2B3C");
  present("1A2B3D");
  ASSERT_TRUE(waitForCalls("key", 2 * (7 + 6 + 6)));
  EXPECT_EQ(typed(), "17150041A2B3C1A2B3D");
  const QStringList texts = prompts_.texts();
  ASSERT_EQ(texts.size(), 1) << texts.join("\n").toStdString();
  EXPECT_NE(texts[0].indexOf(QString::fromUtf8("латинскую раскладку")), -1) << texts[0].toStdString();
}

// The call on the fake's own interface stands in for the desktop ending the session. The next card
// must create a second session and type there, so "12" shows that no key was lost and none went to
// the closed session.
TEST_F(PortalTest, ASessionTheDesktopEndedIsOpenedAgainAtTheNextCard) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  setDelivery(false, true, false);
  present("000001");
  ASSERT_TRUE(waitForCalls("key", 2));
  // Screen lock: the desktop closes the session.
  QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
      "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.terva.FakePortal", "CloseSessions"));
  // The portal sent Closed before its reply: it is in the queue by now.
  QCoreApplication::processEvents();
  present("000002");
  ASSERT_TRUE(waitForCalls("key", 4));
  EXPECT_EQ(calls("CreateSession").size(), 2u);
  EXPECT_EQ(typed(), "12");
  for (const QJsonObject& key : calls("key")) EXPECT_TRUE(key.value("known").toBool()) << "a key outside the session";
  EXPECT_TRUE(prompts_.shown.empty()) << prompts_.texts().join("\n").toStdString();
}

}  // namespace
}  // namespace terva
