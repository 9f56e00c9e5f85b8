// terva-cli against the simulated reader on a pseudo-terminal: what the
// reader received, what the tool printed and its exit status.
#include "cli/cli.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

#include "app/shell_settings.h"
#include "config/config_file.h"
#include "config/config_record.h"
#include "config/reader_exchange.h"
#include "protocol/hextext.h"
#include "protocol/messages.h"
#include "protocol/qt_clock.h"
#include "protocol/results.h"
#include "protocol/session.h"
#include "sim/pty_reader.h"
#include "support/manual_clock.h"
#include "support/script.h"
#include "support/wait.h"

using namespace terva;
using namespace std::chrono_literals;

namespace {

constexpr const char* kReadingModeFrame = "2305050124";  // "0501"

// status stays -1 unless cli::run returned.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

using terva::testing::waitUntil;

// A mode-2 configuration whose block number 7, offset 4, count 4 and Wiegand width 26 reappear in
// the expected "config show" output.
config::ReaderConfig blockConfig() {
  config::ReaderConfig c;
  c.readingMode = 2;
  config::FillCardFormat(c);
  c.blockNumber = 7;
  c.blockOffset = 4;
  c.blockByteCount = 4;
  c.wiegandWidthUser = true;
  c.wiegandWidth = 26;
  c.blockAccessCode = "00112233445566778899AABBCCDDEEFF";
  return c;
}

// The mode-1 configuration that carries an object code, used for master cards.
config::ReaderConfig objectCodeConfig() {
  config::ReaderConfig c;
  config::ComboBox4Change(c, 1);
  return c;
}

// Each test gets a fresh simulated reader, a temporary settings folder and a Script. The Script's
// steps run from the tool's own event loop while cli::run blocks.
struct CliFixture : ::testing::Test {
  sim::PtyReader reader;
  QTemporaryDir dir;
  cli::StopRequest stop;
  cli::Environment env;
  // Tests that let time pass give the tool this clock; the others run on the real one.
  terva::testing::ManualClock clock;
  std::ostringstream out, err;  // of the current run

  // What happens while the tool runs (cards presented, the reader pulled
  // out, Ctrl+C, time passing): steps taken in order on the tool's own event
  // loop, each once its condition holds.
  terva::testing::Script script;
  // ready is polled by the Script; action runs once, in queue order, after every earlier step has
  // run.
  void then(std::function<bool()> ready, std::function<void()> action) {
    script.when(std::move(ready), std::move(action));
  }
  // printed() checks stdout and told() checks stderr of the current run. Both match a substring,
  // so they can serve as step conditions while output is still growing.
  bool printed(const std::string& text) const { return out.str().find(text) != std::string::npos; }
  bool told(const std::string& text) const { return err.str().find(text) != std::string::npos; }
  // The count covers the whole test, not one run, so callers add the frames of earlier runs.
  std::function<bool()> framesSeen(std::size_t n) {
    return [this, n] { return reader.framesFromHost().size() >= n; };
  }

  // Listing no ports keeps the tool from finding real devices when a test leaves out --port.
  void SetUp() override {
    reader.start();
    env.settingsFile = (dir.path() + "/settings.ini").toStdString();
    env.listPorts = [] { return std::vector<PortEntry>{}; };
    env.stop = &stop;
  }

  // withPort=false leaves port choice to the tool (saved settings or the port list).
  Outcome run(std::vector<std::string> args, bool withPort = true) {
    if (withPort) {
      args.push_back("--port");
      args.push_back(reader.slavePath());
    }
    out.str("");
    err.str("");
    Outcome o;
    o.status = cli::run(args, out, err, env);
    // A run that ends early would leave steps queued for the next run; they are reported here and
    // dropped.
    EXPECT_TRUE(script.finished()) << "the run ended before all its steps";
    script.clear();
    o.out = out.str();
    o.err = err.str();
    return o;
  }

  std::string file(const std::string& name) const { return (dir.path() + "/" + QString::fromStdString(name)).toStdString(); }
  void writeFile(const std::string& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // An unreadable or missing file reads as an empty array, which fails the comparisons that use
  // it.
  QByteArray readFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(CliFixture, ReadPrintsEachCardInTheChosenView) {
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  // dec is the identifier as one number: 0x1A2B3C = 1715004, 0x00A1 = 161. In the template,
  // dec3(b3) prints byte 3 as three decimal digits (0x1A gives 026, 0x00 gives 000), and b2b1
  // prints the two low bytes in hex.
  const std::vector<Case> cases = {
      {{"--view", "dec"}, "1715004\n161\n"},
      {{"--view", "hex"}, "1A2B3C\n00A1\n"},
      {{"--template", "dec3(b3)-b2b1 №"}, "026-2B3C №\n000-00A1 №\n"},  // the template alone selects cst
      {{"--view", "dec", "--json"},
       "{\"kind\":\"UID\",\"identifier\":\"1A2B3C\",\"raw\":\"314132423343\",\"text\":\"1715004\"}\n"
       "{\"kind\":\"MIR\",\"identifier\":\"00A1\",\"raw\":\"30304131\",\"text\":\"161\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // The cards go in only once this run has sent its first frame, so they cannot arrive before
    // the tool is listening.
    const std::size_t before = reader.framesFromHost().size();
    std::vector<std::string> args{"read", "--count", "2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    then(framesSeen(before + 1), [this] {
      reader.command("card uid 1A2B3C");
      reader.command("card mir 00A1");
      reader.command("card uid FF");  // after the count: not printed
    });
    const Outcome o = run(args);
    ASSERT_TRUE(reader.waitIdle(2000ms));  // the third card is out before the next run opens the port
    EXPECT_EQ(o.status, cli::kExitOk) << o.err;
    EXPECT_EQ(o.out, c.expected);
    EXPECT_EQ(o.err, "");
  }
  // Four cases, one reading-mode frame each. The third card of each run draws no further frame
  // from the tool.
  EXPECT_EQ(reader.framesFromHost(), std::vector<std::string>(4, kReadingModeFrame));
}

TEST_F(CliFixture, ReadTakesTheSavedViewAndEndsCleanlyOnStop) {
  app::ShellSettings saved;
  saved.viewMode = ident::ViewMode::Hex;
  saved.port = reader.slavePath();
  ASSERT_TRUE(app::writeShellSettings(env.settingsFile, saved));
  then(framesSeen(1), [this] { reader.command("card random 0A0B"); });
  // The stop request comes only after the card line is printed, so the run ends with exactly that
  // output and status OK.
  then([this] { return printed("0A0B\n"); }, [this] { stop.request(); });
  const Outcome o = run({"read"}, false);  // the saved port
  EXPECT_EQ(o.status, cli::kExitOk) << o.err;
  EXPECT_EQ(o.out, "0A0B\n");
}

TEST_F(CliFixture, UnplugDuringReadIsReportedWithStatus2) {
  then(framesSeen(1), [this] { reader.command("card uid 01"); });
  // Unplugging after the first card shows that output printed before the loss is kept and the
  // status becomes kExitPort.
  then([this] { return printed("01\n"); }, [this] { reader.unplug(); });
  const Outcome o = run({"read", "--view", "hex"});
  EXPECT_EQ(o.status, cli::kExitPort);
  EXPECT_EQ(o.out, "01\n");
  EXPECT_NE(o.err.find(kUnpluggedText), std::string::npos) << o.err;
}

TEST_F(CliFixture, SendShowsFramesAndTheResult) {
  // Each frame is echoed: "> " for one sent, "< " for one received. The result text follows.
  auto o = run({"send", "0501"});
  EXPECT_EQ(o.status, cli::kExitOk);
  EXPECT_EQ(o.out, "> 2305050124\n< 230800010D010024\nВыполнено\n");

  reader.command("result 14");  // the reader refuses the next command
  o = run({"send", "0301"});
  EXPECT_EQ(o.status, cli::kExitRefused);
  // On refusal stdout holds only the frames; the reason goes to stderr.
  EXPECT_EQ(o.out, "> 2305030124\n< 230800010D010E24\n");
  EXPECT_EQ(o.err, errtotext(14) + "\n");

  // A command the reader answers with data: the answer is printed, status 0.
  reader.setFirmwareVersion(1, 0, 8);
  // The firmware version set above is what the reader puts into its data answer.
  o = run({"send", "0A01"});
  EXPECT_EQ(o.status, cli::kExitOk) << o.err;
  EXPECT_EQ(o.out, "> 23050A0124\n< 230A0101100301000824\nОтвет считывателя: cmd 01, ver 01, данные 10 03 01 00 08\n");
  EXPECT_EQ(o.err, "");

  // Not hex, odd or empty: a usage error, nothing sent.
  for (const std::string bad : {"050", "05G1", ""}) {
    // None of these reach the port; the frame list at the end shows only the three valid commands.
    o = run({"send", bad});
    EXPECT_EQ(o.status, cli::kExitUsage) << bad;
  }
  EXPECT_EQ(reader.framesFromHost(), (std::vector<std::string>{"2305050124", "2305030124", "23050A0124"}));
}

TEST_F(CliFixture, VersionAndNoReply) {
  reader.setFirmwareVersion(1, 10, 0);
  auto o = run({"version"});
  EXPECT_EQ(o.status, cli::kExitOk);
  EXPECT_EQ(o.out, config::versionText({1, 10, 0}) + "\n");
  o = run({"version", "--json"});
  EXPECT_EQ(o.out, "{\"version\":\"1.10.0\"}\n");

  reader.command("drop");
  // Only from here does the tool run on the manual clock, so the two runs above used real time.
  env.clock = &clock;
  // framesSeen(3) counts the two earlier version frames, so time jumps only after this run's
  // request is out. A single jump of kReplyTimeout ends the wait without real waiting.
  terva::testing::passTimeInWait(script, clock, kReplyTimeout, framesSeen(3));
  o = run({"version"});
  EXPECT_EQ(o.status, cli::kExitNoReply);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, std::string(config::kVersionFailedText) + "\n");
  // One request per run and no resend after the timeout.
  EXPECT_EQ(reader.framesFromHost(), std::vector<std::string>(3, "23050A0124"));
}

TEST_F(CliFixture, ConfigRoundTripReaderFileReaderLeavesTheRecordUnchanged) {
  const std::string record = config::BuildConfigRecord(blockConfig());
  reader.setConfigHex(record);
  const std::string path = file("reader.rcf");

  auto o = run({"config", "save", path});
  ASSERT_EQ(o.status, cli::kExitOk) << o.err;
  EXPECT_EQ(o.out, "Выполнено\n");
  // save reads the record from the reader and wraps it into the file format.
  EXPECT_EQ(readFile(path), config::buildConfigFile(record));  // as the window writes it

  // The reader is reset to a default record, so the check below proves the write restored the
  // file's record.
  reader.setConfigHex(config::BuildConfigRecord(config::ReaderConfig{}));
  o = run({"config", "write", path});
  ASSERT_EQ(o.status, cli::kExitOk) << o.err;
  EXPECT_EQ(o.out, "Выполнено\n");
  EXPECT_EQ(reader.configHex(), record);
  // save sends only the configuration read, while write ends by putting the reader back into
  // reading mode.
  EXPECT_EQ(reader.framesFromHost(),
            (std::vector<std::string>{"23050B0124", bytesToHex(sim::ReaderSim::frame(1, 1, hexToBytes(record))),
                                      kReadingModeFrame}));
}

TEST_F(CliFixture, ConfigShowInWordsAndJson) {
  reader.setConfigHex(config::BuildConfigRecord(blockConfig()));
  auto o = run({"config", "show"});
  ASSERT_EQ(o.status, cli::kExitOk) << o.err;
  for (const char* line : {"Режим считывания карт: 2 - Защищенный режим: чтение кода из блока\n", "Номер блока: 7\n",
                           "Смещение в блоке: 4 байт\n", "Количество байт для передачи: 4 байт\n",
                           "Код доступа к требуемому блоку (16 байт): 0x00112233445566778899AABBCCDDEEFF\n",
                           "Разрядность интерфейса Wiegand: пользовательская, 26 бит\n",
                           "Цвет светодиодов в режиме ожидания: #0080F8\n", "Контрольная сумма кода доступа к блоку: "}) {
    // The checksum line is matched only up to its label, because its value is not fixed here.
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  }

  o = run({"config", "show", "--json"});
  ASSERT_EQ(o.status, cli::kExitOk) << o.err;
  const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(o.out)).object();
  EXPECT_EQ(json["readingMode"].toInt(), 2);
  EXPECT_EQ(json["block"].toObject()["number"].toInt(), 7);
  EXPECT_EQ(json["wiegand"].toObject()["width"].toInt(), 26);
  EXPECT_FALSE(json["checksum"].toObject()["value"].toString().isEmpty());
  // The JSON carries the raw record as well as the parsed fields.
  EXPECT_EQ(json["record"].toString().toStdString(), config::BuildConfigRecord(blockConfig()));

  // A file: the same words, no reader involved, no checksum.
  config::ReaderConfig zones;
  // Zones 1 and 64 should print as "1, 64", and pulseTenths 25 as "2.5" seconds.
  config::ComboBox4Change(zones, 3);
  config::setZoneTicked(zones.zoneMask, 1, true);
  config::setZoneTicked(zones.zoneMask, 64, true);
  zones.pulseTenths = 25;
  const std::string path = file("zones.rcf");
  writeFile(path, config::buildConfigFile(config::BuildConfigRecord(zones)));
  const auto sent = reader.framesFromHost().size();
  o = run({"config", "show", path}, false);
  ASSERT_EQ(o.status, cli::kExitOk) << o.err;
  EXPECT_NE(o.out.find("Зоны прохода: 1, 64\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Длительность управляющего импульса (секунд) : 2.5\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Контрольная сумма"), std::string::npos);
  // Showing a file must not touch the reader at all.
  EXPECT_EQ(reader.framesFromHost().size(), sent);
}

TEST_F(CliFixture, BadFilesAreRefusedBeforeAnythingIsSent) {
  const QByteArray good = config::buildConfigFile(config::BuildConfigRecord(blockConfig()));
  QByteArray badDigest = good;
  // Flipping one bit keeps a good file's length, unlike short.rcf.
  badDigest[20] = static_cast<char>(badDigest[20] ^ 1);
  // A correct digest over a text that begins with "02".
  const std::string t = "02" + config::BuildConfigRecord(blockConfig());
  // The digest is MD5 over the hex text, followed by that text as bytes, so only the leading "02"
  // should fail it.
  const QByteArray badVersion = QCryptographicHash::hash(QByteArray::fromStdString(t), QCryptographicHash::Md5) +
                                QByteArray::fromStdString(hexToBytes(t));
  struct Case {
    std::string name;
    std::optional<QByteArray> bytes;  // nothing: the file does not exist
    std::string_view message;  // empty: the system's own reason
  };
  const std::vector<Case> cases = {
      {"missing.rcf", std::nullopt, ""},
      {"short.rcf", good.left(19), config::kBadFileText},
      {"digest.rcf", badDigest, config::kBadDigestText},
      {"version.rcf", badVersion, config::kBadVersionText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name);
    if (c.bytes) writeFile(path, *c.bytes);
    const auto o = run({"config", "write", path});
    EXPECT_EQ(o.status, cli::kExitFile);
    EXPECT_EQ(o.out, "");
    if (c.message.empty()) {
      // With no fixed message, the error must start with "path: " and be longer than path plus ":
      // " plus the newline (3 characters). That leaves at least one character of reason.
      EXPECT_EQ(o.err.rfind(path + ": ", 0), 0u) << o.err;
      EXPECT_GT(o.err.size(), path.size() + 3);
    } else {
      EXPECT_EQ(o.err, path + ": " + std::string(c.message) + "\n");
    }
  }
  // All four files are refused before anything reaches the reader.
  EXPECT_TRUE(reader.receivedFromHost().empty());

  // A file that cannot be written: the system's reason in Russian, status 5.
  reader.setConfigHex(config::BuildConfigRecord(blockConfig()));
  // The folder does not exist, so saving fails after the record has been read.
  const std::string path = dir.path().toStdString() + "/no/such/folder/x.rcf";
  const auto o = run({"config", "save", path});
  EXPECT_EQ(o.status, cli::kExitFile);
  EXPECT_EQ(o.err, path + ": Нет такого файла или каталога\n");
}

TEST_F(CliFixture, ConfigWriteRefusedStillEndsWithReadingMode) {
  const std::string path = file("block.rcf");
  writeFile(path, config::buildConfigFile(config::BuildConfigRecord(blockConfig())));
  // The reader refuses the write; no configuration is stored.
  reader.command("result 12");
  const auto o = run({"config", "write", path});
  EXPECT_EQ(o.status, cli::kExitRefused);
  EXPECT_EQ(o.err, errtotext(12) + "\n");
  const auto frames = reader.framesFromHost();
  // Even after a refusal, exactly two frames go out: the write and then reading mode.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames.back(), kReadingModeFrame);
  EXPECT_TRUE(reader.configHex().empty());  // refused: nothing stored
}

// A master card with the object code of a mode-1 configuration, made the way
// the window makes one: "0101" with the configuration, then "0201" for one card.
struct ProtectedFixture : CliFixture {
  // The record made from objectCodeConfig(); SetUp stores it in the reader and later saves it to a
  // file.
  std::string record = config::BuildConfigRecord(objectCodeConfig());
  std::string path;

  void SetUp() override {
    CliFixture::SetUp();
    reader.setConfigHex(record);
    {
      // This session uses the real clock and lives in its own block. It closes the port before any
      // test runs the tool on it.
      QtClock realClock;
      ReaderSession s(realClock);
      ASSERT_EQ(s.open(reader.slavePath()), std::nullopt);
      // The immediate reply only accepts the command. The card's own result comes later, as a
      // frame with cmd 0.
      ASSERT_EQ(s.SendToComPort("0201010200" "01").code, kResultOk);
      bool written = false;
      // Set by the card's result frame, not by the reply above.
      QObject::connect(&s, &ReaderSession::frameReceived, [&](const Answer& a) { written = a.cmd == 0; });
      reader.command("present blank");
      ASSERT_TRUE(waitUntil([&] { return written; }));  // the card's result reply
      // The reader goes back into reading mode, as the window leaves it after making a card.
      ASSERT_EQ(s.SendToComPort("0501").code, kResultOk);
    }
    // Pending deferred deletions are run at once, since no event loop runs between SetUp and the
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(reader.cards().size(), 1u);
    ASSERT_EQ(reader.cards()[0].kind, sim::CardKind::Master);
    path = file("object.rcf");
    writeFile(path, config::buildConfigFile(record));
    // The reader starts empty, so a stored record later can only have come from the file.
    reader.setConfigHex("");
  }
  // Taken at the start of a test, so the frame check covers only the tool's run.
  std::size_t framesBefore() { return reader.framesFromHost().size(); }
};

TEST_F(ProtectedFixture, WriteWaitsForTheMasterCardReportingRefusedCards) {
  const auto before = framesBefore();
  const std::string writeFrame = bytesToHex(sim::ReaderSim::frame(1, 1, hexToBytes(record)));
  // The blank card is refused and the tool keeps waiting. The error line it prints then triggers
  // the master card.
  then([this] { return told("15 с\n"); }, [this] { reader.command("present blank"); });  // refused; the wait goes on
  then([this] { return told("Ошибка: "); }, [this] { reader.command("present 1"); });
  const Outcome o = run({"config", "write", path});
  EXPECT_EQ(o.status, cli::kExitOk) << o.err;
  EXPECT_EQ(o.out, "Выполнено\n");
  // stderr starts with the dialog title and text, then the first countdown line.
  EXPECT_EQ(o.err.rfind(std::string(config::kObjectCodeDialogTitle) + ": " +
                            std::string(config::kObjectCodeDialogText) + "\n15 с\n",
                        0),
            0u)
      << o.err;
  EXPECT_NE(o.err.find("Ошибка: " + errtotext(sim::ReaderSim::kNoMasterData) + "\n"), std::string::npos) << o.err;
  EXPECT_EQ(reader.configHex(), record);
  EXPECT_FALSE(reader.snapshot().objectCode().empty());
  const auto frames = reader.framesFromHost();
  // Waiting for the master card sends nothing: only the write frame and reading mode.
  EXPECT_EQ(std::vector<std::string>(frames.begin() + static_cast<long>(before), frames.end()),
            (std::vector<std::string>{writeFrame, kReadingModeFrame}));
}

TEST_F(ProtectedFixture, NoMasterCardInTimeOrStoppedEndsWithReadingMode) {
  env.clock = &clock;
  const std::string writeFrame = bytesToHex(sim::ReaderSim::frame(1, 1, hexToBytes(record)));
  // Both passes share one reader, so each takes its own frame count and queues its own step.
  for (const bool byStop : {false, true}) {
    SCOPED_TRACE(byStop ? "stopped" : "timed out");
    const auto before = framesBefore();
    then([this] { return told("15 с\n"); }, [&] {
      if (byStop) {
        stop.request();
      } else {
        // Moves the manual clock 16 s, past the 15 s countdown, in one jump.
        clock.advance(16s);
      }
    });
    const Outcome o = run({"config", "write", path});
    EXPECT_EQ(o.status, cli::kExitNoReply);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(std::string(config::kObjectCodeNotWrittenText) + "\n"), std::string::npos) << o.err;
    if (!byStop) {
      // The timed-out pass must still print the countdown's last lines down to 0.
      EXPECT_NE(o.err.find("\n1 с\n0 с\n"), std::string::npos) << o.err;
    }
    const auto frames = reader.framesFromHost();
    // Whether the write timed out or was stopped, the reader is put back into reading mode.
    EXPECT_EQ(std::vector<std::string>(frames.begin() + static_cast<long>(before), frames.end()),
              (std::vector<std::string>{writeFrame, kReadingModeFrame}));
  }
}

TEST_F(CliFixture, PortIsBusyWhileTheWindowHoldsIt) {
  QtClock realClock;
  ReaderSession window(realClock);
  ASSERT_EQ(window.open(reader.slavePath()), std::nullopt);
  const auto o = run({"version"});
  EXPECT_EQ(o.status, cli::kExitPort);
  // The open failure is reported before any byte is written to the reader.
  EXPECT_EQ(o.err.rfind(std::string(kOpenErrorHeading) + "\n", 0), 0u) << o.err;
  EXPECT_TRUE(reader.receivedFromHost().empty());
}

TEST_F(CliFixture, PortChoiceWithoutPortOption) {
  env.listPorts = [] {
    return std::vector<PortEntry>{{"/dev/ttyS0", ""}, {"/dev/ttyACM0", "Reader A"}, {"/dev/ttyUSB3", ""}};
  };
  auto o = run({"version"}, false);
  EXPECT_EQ(o.status, cli::kExitPort);
  // ttyS0 is left out of the offered choice, while the two others are listed with their
  // descriptions when they have one.
  EXPECT_NE(o.err.find("  /dev/ttyACM0  Reader A\n  /dev/ttyUSB3\n"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("ttyS0"), std::string::npos);

  // When only a filtered-out port remains, there is nothing to choose and the run fails with a
  // port error.
  env.listPorts = [] { return std::vector<PortEntry>{{"/dev/ttyS0", ""}}; };
  o = run({"version"}, false);
  EXPECT_EQ(o.status, cli::kExitPort);

  // The ports command lists every port, including ttyS0, which the choice above hid.
  o = run({"ports"}, false);
  EXPECT_EQ(o.status, cli::kExitOk);
  EXPECT_EQ(o.out, "/dev/ttyS0\n");
  env.listPorts = [] { return std::vector<PortEntry>{{"/dev/ttyACM0", "Reader \"A\""}}; };
  o = run({"ports", "--json"}, false);
  // Quotes in a description are escaped in the JSON.
  EXPECT_EQ(o.out, "[{\"name\":\"/dev/ttyACM0\",\"description\":\"Reader \\\"A\\\"\"}]\n");
}

TEST_F(CliFixture, UsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"read", "--count", "0"}, {"read", "--view", "oct"}, {"read", "--view", "cst"},
           {"ports", "--port", "/dev/x"}, {"send"}, {"config"}, {"config", "save"}, {"version", "--bogus"}}) {
    // Each is rejected as a usage error; the first argument tells which case failed.
    EXPECT_EQ(run(args, false).status, cli::kExitUsage) << (args.empty() ? "" : args[0]);
  }
  // --help for a subcommand exits OK and prints that subcommand's options.
  const auto o = run({"read", "--help"}, false);
  EXPECT_EQ(o.status, cli::kExitOk);
  EXPECT_NE(o.out.find("--count N"), std::string::npos);
  // None of the usage cases reaches the reader.
  EXPECT_TRUE(reader.receivedFromHost().empty());
}

// Once as a real process: cards as they come, Ctrl+C ends it with status 0.
TEST_F(CliFixture, RealProcessStreamsAndStopsOnSigint) {
  // The card is presented once the tool has read the reply to "0501": in the
  // same read as the reply, the card would take the reply's place, and the
  // tool would wait for the reply until its time limit. A descriptor of the
  // port's own shows when nothing is left unread (polling it moves the bytes
  // written so far into the port's input first).
  const int port = ::open(reader.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(port, 0);
  // A zero-timeout poll returns 0 when nothing is waiting to be read, which means the tool has
  // drained the reply.
  const auto allRead = [port] {
    pollfd p{port, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  };
  QProcess p;
  // TERVA_BIN_DIR is the folder where the build placed terva-cli.
  p.start(QString(TERVA_BIN_DIR) + "/terva-cli",
          {"read", "--json", "--view", "hex", "--port", QString::fromStdString(reader.slavePath())});
  ASSERT_TRUE(p.waitForStarted(5000));
  ASSERT_TRUE(reader.waitForFrame(kReadingModeFrame, 5000ms));
  // The descriptor is closed before the assertion, so a failed wait does not leak it.
  const bool replyRead = waitUntil([&] { return !reader.sentToHost().empty() && allRead(); }, 5s);
  ::close(port);
  ASSERT_TRUE(replyRead);
  reader.command("card phone 0102030405060708");
  QByteArray line;
  QElapsedTimer t;
  t.start();
  // Output is gathered until the first full line, or for 5 s at most.
  while (!line.contains('\n') && t.elapsed() < 5000) {
    p.waitForReadyRead(100);
    line += p.readAllStandardOutput();
  }
  EXPECT_EQ(line.toStdString(),
            "{\"kind\":\"Phone ID\",\"identifier\":\"0102030405060708\",\"raw\":\"30313032303330343035303630373038\","
            "\"text\":\"0102030405060708\"}\n");
  ::kill(static_cast<pid_t>(p.processId()), SIGINT);
  // SIGINT must make the tool finish normally, not die from the signal.
  ASSERT_TRUE(p.waitForFinished(5000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  // stderr is shown only when the exit code is wrong.
  EXPECT_EQ(p.exitCode(), cli::kExitOk) << p.readAllStandardError().toStdString();
}

}  // namespace
