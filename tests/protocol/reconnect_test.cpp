// The wait for an unplugged reader: the simulated reader behind a link, as
// udev's /dev/serial/by-id links are, which the test points at a new
// pseudo-terminal when the reader is plugged in again. The device watch is
// driven by the test here; the machine's own watch has tests of its own below.
#include "protocol/connection.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/device_watch.h"
#include "protocol/messages.h"
#include "serial/comport.h"
#include "sim/pty_reader.h"
#include "support/fakes.h"
#include "support/held_terminal.h"
#include "support/manual_clock.h"
#include "support/wait.h"

using namespace terva;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using terva::testing::waitUntil;

constexpr const char* kConnectFrame = "2305050124";

std::size_t connects(const sim::PtyReader& reader) {
  const auto frames = reader.framesFromHost();
  return static_cast<std::size_t>(std::count(frames.begin(), frames.end(), kConnectFrame));
}

class ReturningReader : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::string link = dir.filePath("reader").toStdString();  // the stable name
  std::string byId = dir.filePath("by-id").toStdString();
  sim::PtyReader reader;
  terva::testing::ManualClock clock;
  ReaderSession session{clock};
  terva::testing::FakePrompts prompts;
  terva::testing::FakeDeviceWatch watch;
  std::vector<PortEntry> machine;
  std::vector<IdMessage> ids;
  std::vector<terva::testing::HeldTerminal> heldOpen;

  // The controller, with the link as the command-line port or without one.
  std::unique_ptr<ConnectionController> controller(std::string commandLinePort) {
    serial::DevicePlaces places;
    places.byIdDir = byId;
    auto c = std::make_unique<ConnectionController>(session, prompts, clock, [this] { return machine; }, watch,
                                                    std::move(commandLinePort), places);
    c->FillDeviceList();
    return c;
  }

  void SetUp() override {
    fs::create_directory(byId);
    QObject::connect(&session, &ReaderSession::identifierReceived, [this](const IdMessage& m) { ids.push_back(m); });
  }

  // The reader plugged in (again) on a new pseudo-terminal; `to` is pointed at it.
  void plugIn(const std::string& to) {
    if (reader.unplugged()) {
      reader.replug();
    } else if (reader.slavePath().empty()) {
      reader.start();
    }
    fs::remove(to);
    fs::create_symlink(reader.slavePath(), to);
  }
  // Pulled out; the session's watch notices on its next tick. The old
  // terminal stays held until the test ends (see HeldTerminal).
  void pullOut() {
    heldOpen.emplace_back(reader.slavePath());
    ASSERT_TRUE(heldOpen.back().held());
    reader.unplug();
    clock.advance(200ms);
  }
  bool cardArrives(const std::string& id) {
    ids.clear();
    reader.command("card uid " + id);
    return waitUntil([&] { return !ids.empty() && ids.back().identifier == id; });
  }
};

TEST_F(ReturningReader, ComesBackByItselfAfterAnUnplugAndReadsCardsAgain) {
  plugIn(link);
  auto c = controller(link);
  std::vector<std::string> statuses;
  QObject::connect(c.get(), &ConnectionController::statusChanged,
                   [&](const QString& s) { statuses.push_back(s.toStdString()); });
  c->Connect();
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(cardArrives("1A2B3C"));

  pullOut();
  EXPECT_EQ(prompts.texts("message"), std::vector<std::string>{kUnpluggedText});
  EXPECT_FALSE(session.connected());
  EXPECT_TRUE(c->waiting());
  EXPECT_EQ(c->status(), kWaitingStatus);
  EXPECT_EQ(watch.folders, (std::vector<std::string>{"/dev", dir.path().toStdString()}));
  EXPECT_EQ(clock.activeTimers(), 0u);  // nothing polls meanwhile

  watch.change();  // something else appeared: still not the reader
  EXPECT_TRUE(c->waiting());

  plugIn(link);
  watch.change();
  ASSERT_TRUE(session.connected());
  EXPECT_FALSE(c->waiting());
  EXPECT_FALSE(watch.watching());
  EXPECT_EQ(connects(reader), 2u);
  EXPECT_EQ(c->status(), kReturnedStatus);
  EXPECT_EQ(session.portPath(), link);
  EXPECT_TRUE(cardArrives("0042"));
  EXPECT_EQ(statuses, (std::vector<std::string>{kAnsweredStatus, "", kWaitingStatus, kReturnedStatus}));
  EXPECT_EQ(prompts.texts("error"), std::vector<std::string>{});
}

// The operator connected to the device's own name; its /dev/serial/by-id
// link identifies it, and it comes back under another name.
TEST_F(ReturningReader, ComesBackUnderAnotherNameThroughItsByIdLink) {
  const std::string byIdLink = byId + "/usb-Terva_RFID_Reader_0042-if00";
  plugIn(byIdLink);
  const std::string first = reader.slavePath();
  machine = {{"/dev/ttyS0", ""}, {first, ""}};
  auto c = controller({});
  c->select(1);
  c->Connect();
  ASSERT_TRUE(session.connected());
  EXPECT_EQ(c->readerToSave()->identity, byIdLink);

  machine = {{"/dev/ttyS0", ""}};
  pullOut();
  ASSERT_TRUE(c->waiting());
  EXPECT_EQ(c->readerToSave()->port, first);  // closing now keeps the awaited reader
  EXPECT_EQ(c->readerToSave()->identity, byIdLink);
  plugIn(byIdLink);
  ASSERT_NE(reader.slavePath(), first);
  machine = {{"/dev/ttyS0", ""}, {reader.slavePath(), ""}};
  watch.change();
  ASSERT_TRUE(session.connected());
  EXPECT_EQ(session.portPath(), reader.slavePath());
  EXPECT_EQ(c->selectedName(), reader.slavePath());
  EXPECT_EQ(connects(reader), 2u);
}

TEST_F(ReturningReader, TheOperatorsDisconnectOrAnotherPortEndsTheWait) {
  machine = {{"/dev/ttyS0", ""}};
  for (const bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "Отключится" : "another port");
    plugIn(link);
    auto c = controller(link);
    c->Connect();
    pullOut();
    ASSERT_TRUE(c->waiting());
    if (byButton) {
      c->Disconnect();
    } else {
      c->select(1);
    }
    EXPECT_FALSE(c->waiting());
    EXPECT_FALSE(watch.watching());
    EXPECT_EQ(c->status(), "");
    plugIn(link);
    watch.change();
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(connects(reader), byButton ? 1u : 2u);  // one connect each round
  }

  // A plain disconnect while connected is no unplug: nothing is waited for.
  auto c = controller(link);
  c->Connect();
  c->Disconnect();
  EXPECT_FALSE(c->waiting());
  EXPECT_FALSE(watch.watching());
}

TEST_F(ReturningReader, AutoConnectWaitsForAReaderNotYetPluggedIn) {
  fs::create_symlink(dir.filePath("gone").toStdString(), link);  // as udev leaves nothing, or a stale link
  auto c = controller(link);
  c->connectLater(500ms);
  clock.advance(500ms);
  EXPECT_TRUE(c->waiting());
  EXPECT_TRUE(prompts.shown.empty());  // no "Ошибка открытия порта" for a reader that is away

  plugIn(link);
  watch.change();
  ASSERT_TRUE(session.connected());
  EXPECT_EQ(c->status(), kAnsweredStatus);  // first connected now, not "again"
}

TEST_F(ReturningReader, SavedReaderIsWaitedForAtStartAndFoundUnderItsNewName) {
  const std::string byIdLink = byId + "/usb-Terva_RFID_Reader_0042-if00";
  machine = {{"/dev/ttyS0", ""}};
  auto c = controller({});
  c->setSavedReader("/dev/ttyACM0", byIdLink);
  c->connectLater(500ms);
  clock.advance(500ms);
  ASSERT_TRUE(c->waiting());
  EXPECT_EQ(c->readerToSave()->port, "/dev/ttyACM0");
  EXPECT_FALSE(session.connected());  // not /dev/ttyS0, the first in the list

  plugIn(byIdLink);
  machine = {{"/dev/ttyS0", ""}, {reader.slavePath(), ""}};
  watch.change();
  ASSERT_TRUE(session.connected());
  EXPECT_EQ(session.portPath(), reader.slavePath());

  // Present at start under a new name: selected and connected at once.
  c->Disconnect();
  c.reset();
  auto again = controller({});
  again->setSavedReader("/dev/ttyACM0", byIdLink);
  again->connectLater(500ms);
  clock.advance(500ms);
  EXPECT_TRUE(session.connected());
  EXPECT_EQ(again->selectedName(), reader.slavePath());
}

// There, but held by another program (or not yet given its permissions):
// tried again every second until it opens, without a message.
TEST_F(ReturningReader, AReaderThatDoesNotOpenYetIsTriedAgain) {
  plugIn(link);
  auto c = controller(link);
  c->Connect();
  pullOut();
  plugIn(link);
  auto other = std::make_unique<serial::TComPort>();
  other->SetPort(link);
  other->Open();
  watch.change();
  EXPECT_FALSE(session.connected());
  EXPECT_TRUE(c->waiting());
  EXPECT_TRUE(watch.watching());
  EXPECT_TRUE(prompts.texts("error").empty());
  other.reset();
  clock.advance(999ms);
  EXPECT_FALSE(session.connected());
  clock.advance(1ms);
  EXPECT_TRUE(session.connected());
  EXPECT_EQ(c->status(), kReturnedStatus);
}

TEST(PollingDeviceWatch, LooksTwiceASecondWhileWatchingOnly) {
  terva::testing::ManualClock clock;
  PollingDeviceWatch watch(clock);
  int looks = 0;
  watch.onChange = [&] { ++looks; };
  clock.advance(5s);
  EXPECT_EQ(looks, 0);
  watch.watch({"/dev"});
  clock.advance(499ms);
  EXPECT_EQ(looks, 0);
  clock.advance(1501ms);
  EXPECT_EQ(looks, 4);
  watch.stop();
  clock.advance(5s);
  EXPECT_EQ(looks, 4);
}

// The machine's own watch (inotify): a link appearing in a watched folder, and
// in a folder that did not exist when the watch began; nothing polls.
TEST(MachineDeviceWatch, NoticesLinksAppearingAlsoInFoldersMadeLater) {
  terva::testing::ManualClock clock;
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  auto watch = makeDeviceWatch(clock);
  int changes = 0;
  watch->onChange = [&] { ++changes; };
  watch->watch({root.string(), (root / "serial" / "by-id").string()});
  EXPECT_TRUE(watch->watching());
  EXPECT_EQ(clock.activeTimers(), 0u);

  fs::create_symlink("/dev/null", root / "reader");
  ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
  fs::create_directories(root / "serial" / "by-id");
  ASSERT_TRUE(waitUntil([&] { return changes > 1; }));
  const int before = changes;
  fs::create_symlink("/dev/null", root / "serial" / "by-id" / "usb-Terva-if00");
  EXPECT_TRUE(waitUntil([&] { return changes > before; }));

  watch->stop();
  EXPECT_FALSE(watch->watching());
  const int stopped = changes;
  fs::create_symlink("/dev/null", root / "other");
  QCoreApplication::processEvents();
  EXPECT_EQ(changes, stopped);
}

}  // namespace
