// The configuration workflows end to end: the real program and its page
// against the simulated reader on a pseudo-terminal.
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/ui/program.h"
#include "app/ui/tform1.h"
#include "config/config_editor.h"
#include "config/config_record.h"
#include "config/ui/config_page.h"
#include "protocol/exchange.h"
#include "protocol/session.h"
#include "sim/pty_reader.h"
#include "cards/ui/card_dialogs.h"
#include "cards/ui/tform3.h"
#include "protocol/hextext.h"
#include "support/manual_clock.h"
#include "support/program_harness.h"
#include "support/wait.h"

using namespace terva;
using namespace std::chrono_literals;
using terva::testing::waitUntil;

namespace {

// Runs the configuration workflows end to end: the real program starts through ProgramTest with a
// manual clock, its ports pointed at a simulated reader on a pseudo-terminal, and the
// configuration page is opened before each test. Tests change the page's widgets, click its
// buttons by object name, and compare the frames the reader received, the reader's stored
// configuration, the prompts shown and the files written. Waits inside the program, such as the
// "Чтение кода объекта" dialog, are driven by DialogScript actions that answer from the reader or
// advance the clock. Records are compared as whole hex strings.
QString u8(const char* s) { return QString::fromUtf8(s); }

// Every field at its start value.
const std::string kDefaultRecord = "020267000303000040060100040100050100" "0C081F04E00700F800FC";
// Mode 3, zones 1 and 64, pulse 0.3 s.
const std::string kZonesRecord = "020210000303000040060103080203000B10" "8000000000000001" "0000000000000000"
                                 "040100050100" "0C081F04E00700F800FC";

// Dereferences buildFrame's result directly, so expected frames can be written as payloads.
std::string frameOf(const std::string& payload) { return *buildFrame(payload); }

class ConfigWorkflowTest : public terva::testing::ProgramTest<terva::testing::ManualClock> {
 protected:
  // Started in SetUp before the program, which is given its slave path.
  sim::PtyReader reader;
  terva::testing::DialogScript script;
  // The frames the reader had each time "Чтение кода объекта" was shown.
  std::vector<std::vector<std::string>> framesWhenAsked;

  void SetUp() override {
    reader.start();
    // The slave path serves both as the port named on the command line and as the only port the
    // machine offers.
    harness.commandLinePort = reader.slavePath();
    harness.machinePorts = {reader.slavePath()};
    harness.start();
    harness.connect(reader);
    // The operator opens the page (it is built when first shown).
    harness.openPage(1);
    // Start-up prompts are cleared so each test counts only its own.
    prompts.shown.clear();
  }

  cards::TForm3* objectCodeDialog() {
    // Returns the form only while visible, so script conditions fire while the dialog is on
    // screen.
    cards::TForm3* f = program->cardDialogs().builtForm3();
    return f && f->isVisible() ? f : nullptr;
  }
  // The next "Чтение кода объекта": the reader reports the master card
  // accepted, and the dialog's next tick takes it.
  void masterCardAccepted() {
    // First action: when the dialog appears, note what the reader has received so far, then have
    // the reader send its acceptance bytes.
    script.when([this] { return objectCodeDialog() != nullptr; },
                [this] {
                  framesWhenAsked.push_back(reader.framesFromHost());
                  reader.writeRaw(hexToBytes("230800010D010024"));
                });
    // Second action: once the dialog holds an unread reply, 100 ms of manual clock lets its next
    // tick take it.
    script.when([this] { return objectCodeDialog() && objectCodeDialog()->logic().pendingReplies() > 0; },
                [this] { clock.advance(100ms); });
  }
  // The next "Чтение кода объекта": its time runs out.
  void masterCardNeverComes() {
    script.when([this] { return objectCodeDialog() != nullptr; },
                [this] {
                  framesWhenAsked.push_back(reader.framesFromHost());
                  // 15 s of manual clock with no reply ends the dialog's wait.
                  clock.advance(15s);
                });
  }

  template <class T>
  T* find(const char* name) {
    return harness.find<T>(name);
  }
  void click(const char* button) { harness.click(button); }
  config::ConfigEditor& editor() { return program->configEditor(); }
  std::vector<std::string> frames() { return reader.framesFromHost(); }
  // The frames the host sent after the first `n`.
  std::vector<std::string> framesAfter(std::size_t n) {
    auto all = frames();
    // An n beyond the count gives an empty list.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
  }
  // Mode 3 with zones 1 and 64 ticked, the configuration kZonesRecord holds.
  void zonesModeWithZones1And64() {
    find<QComboBox>("ComboBox4")->setCurrentIndex(3);
    auto* grid = find<QTableWidget>("StringGrid1");
    grid->item(0, 0)->setCheckState(Qt::Checked);
    grid->item(63, 0)->setCheckState(Qt::Checked);
  }
  // The harness folder is the program's settings folder.
  QString file(const char* name) { return QDir(harness.dir.path()).filePath(name); }
  QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
};

TEST_F(ConfigWorkflowTest, WriteTheStartConfigurationThenBackToCardReading) {
  const std::size_t before = frames().size();
  // Button2 writes: the record goes out after 0101 and 0501 follows it.
  click("Button2");
  EXPECT_EQ(framesAfter(before),
            (std::vector<std::string>{frameOf("0101" + kDefaultRecord), frameOf("0501")}));
  EXPECT_EQ(prompts.texts(), QStringList{u8("Выполнено")});
  EXPECT_TRUE(framesWhenAsked.empty());  // mode 0 waits for no card
  // The reader stores exactly the record sent.
  EXPECT_EQ(reader.configHex(), kDefaultRecord);
}

TEST_F(ConfigWorkflowTest, ZonesModeWaitsForTheObjectCodeCardAfterTheReadersSuccess) {
  zonesModeWithZones1And64();
  const std::size_t before = frames().size();
  // Set up before the click, since the dialog opens during it.
  masterCardAccepted();
  click("Button2");
  // In this mode a question precedes the write, then "Выполнено".
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[0].kind, "question");
  EXPECT_EQ(prompts.shown[0].caption, u8("Конфигурация"));
  EXPECT_EQ(prompts.shown[1].text, u8("Выполнено"));
  EXPECT_EQ(framesAfter(before), (std::vector<std::string>{frameOf("0101" + kZonesRecord), frameOf("0501")}));
  ASSERT_EQ(framesWhenAsked.size(), 1u);
  EXPECT_EQ(framesWhenAsked[0].back(), frameOf("0101" + kZonesRecord));  // before the closing 0501

  // A wait that ends without the card reports it; 0501 still follows.
  masterCardNeverComes();
  prompts.shown.clear();
  const std::size_t again = frames().size();
  click("Button2");
  // The expired wait is reported as an error.
  EXPECT_EQ(prompts.texts().back(), u8("Код объекта не записан в USB-считыватель."));
  EXPECT_EQ(prompts.shown.back().kind, "error");
  EXPECT_EQ(framesAfter(again).back(), frameOf("0501"));

  // Read back from the reader: the ticks and the mode come back, the checksum is shown.
  program->configEditor().replace(config::ReaderConfig{});
  prompts.shown.clear();
  const std::size_t read = frames().size();
  click("Button18");
  EXPECT_EQ(framesAfter(read), std::vector<std::string>{frameOf("0B01")});  // no 0501 after a read
  EXPECT_EQ(editor().config().readingMode, 3);
  // Zones 1 and 64 are bits 0 and 63.
  EXPECT_EQ(editor().config().zoneMask, 1u | (1ull << 63));
  EXPECT_EQ(editor().config().pulseTenths, 3);
  // The record read back equals the one written.
  EXPECT_EQ(config::BuildConfigRecord(editor().config()), kZonesRecord);
  EXPECT_EQ(find<QTableWidget>("StringGrid1")->item(63, 0)->checkState(), Qt::Checked);
  ASSERT_EQ(prompts.shown.size(), 1u);
  // After this read the object code's checksum is shown in an input prompt, four characters long.
  EXPECT_EQ(prompts.shown[0].kind, "input");
  EXPECT_EQ(prompts.shown[0].caption, u8("Конфигурация считана из USB-считывателя"));
  EXPECT_EQ(prompts.shown[0].prompt, u8("Контрольная сумма кода объекта"));
  EXPECT_EQ(prompts.shown[0].text.size(), 4);
}

TEST_F(ConfigWorkflowTest, ObjectCodeDialogClosedReportsTheCodeNotWrittenAndRefusalsShowTheirText) {
  // The operator closes "Чтение кода объекта": the code is reported as not written.
  find<QComboBox>("ComboBox4")->setCurrentIndex(1);
  // Closing the dialog instead of answering it still ends the write with 0501.
  script.when([this] { return objectCodeDialog() != nullptr; }, [this] { objectCodeDialog()->close(); });
  click("Button2");
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(prompts.texts().back(), u8("Код объекта не записан в USB-считыватель."));
  EXPECT_EQ(frames().back(), frameOf("0501"));

  // A refusal shows its text, waits for no card and still ends with 0501.
  reader.command("result 14");
  prompts.shown.clear();
  const std::size_t before = frames().size();
  click("Button2");
  // The first prompt is the question, whatever its text; the refusal's own text follows as an
  // error.
  EXPECT_EQ(prompts.texts(), (QStringList{prompts.shown[0].text, u8("Мастер-карта не пуста.")}));
  EXPECT_EQ(prompts.shown[1].kind, "error");
  // Only the write and 0501 go out: no wait for a card.
  EXPECT_EQ(framesAfter(before).size(), 2u);
  EXPECT_EQ(frames().back(), frameOf("0501"));
}

TEST_F(ConfigWorkflowTest, DeclinedProtectedWriteSendsNothingButFillsTheAccessCode) {
  editor().setBlockAccessCode("abc");
  find<QComboBox>("ComboBox4")->setCurrentIndex(1);
  // The question is answered No.
  prompts.answers = {false};
  const std::size_t before = frames().size();
  click("Button2");
  EXPECT_EQ(frames().size(), before);
  // The short code is still raised and padded to 32 digits: 29 zeros + ABC.
  EXPECT_EQ(editor().config().blockAccessCode, std::string(29, '0') + "ABC");
  EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(ConfigWorkflowTest, ConfigurationFileRoundTripAndRefusals) {
  // Button3 saves to the path the fake save dialog returns.
  files.saveAnswers = {file("start.rcf").toStdString()};
  click("Button3");
  EXPECT_EQ(prompts.texts(), QStringList{u8("Выполнено")});
  ASSERT_EQ(files.filtersShown.size(), 1u);
  EXPECT_EQ(files.filtersShown[0].description, "Файл конфигурации");
  EXPECT_EQ(files.filtersShown[0].pattern, "*.rcf");
  const QByteArray start = readAll(file("start.rcf"));
  // 16 bytes of MD5, then the 29 bytes the 58 hex digits of 01 + record encode: 45 in all.
  ASSERT_EQ(start.size(), 45);
  const QByteArray t = ("01" + kDefaultRecord).c_str();
  // The digest is taken over the hex text, while the body holds its bytes.
  EXPECT_EQ(start.left(16), QCryptographicHash::hash(t, QCryptographicHash::Md5));
  EXPECT_EQ(start.mid(16).toHex().toUpper(), t);

  zonesModeWithZones1And64();
  editor().setPulseSeconds(12.5);
  const config::ReaderConfig zones = editor().config();
  files.saveAnswers = {file("zones.rcf").toStdString()};
  click("Button3");
  // The zones record is longer: 16 + 51 = 67.
  EXPECT_EQ(readAll(file("zones.rcf")).size(), 67);

  // Read back onto another configuration: the zones configuration returns.
  editor().replace(config::ReaderConfig{});
  prompts.shown.clear();
  const std::size_t sent = frames().size();
  files.openAnswers = {file("zones.rcf").toStdString()};
  click("Button1");
  EXPECT_EQ(prompts.texts(), QStringList{u8("Конфигурация считана из файла")});
  EXPECT_EQ(config::BuildConfigRecord(editor().config()), config::BuildConfigRecord(zones));
  EXPECT_EQ(editor().config().zoneMask, 1u | (1ull << 63));
  EXPECT_EQ(editor().config().pulseTenths, 125);
  EXPECT_EQ(find<QComboBox>("ComboBox4")->currentIndex(), 3);

  // One byte changed, in the digest or behind it: refused, nothing changes, nothing reaches the reader.
  editor().replace(config::ReaderConfig{});
  const config::ReaderConfig before = editor().config();
  // Offset 3 falls in the digest, 16 and 40 in the body; flipping the low bit at each must be
  // caught.
  for (int offset : {3, 16, 40}) {
    QByteArray bad = readAll(file("zones.rcf"));
    bad[offset] = static_cast<char>(bad[offset] ^ 0x01);
    QFile f(file("bad.rcf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bad);
    f.close();
    prompts.shown.clear();
    files.openAnswers = {file("bad.rcf").toStdString()};
    click("Button1");
    EXPECT_EQ(prompts.texts(), QStringList{u8("Неверный формат файла - ошибка CRC.")}) << offset;
    EXPECT_EQ(prompts.shown.back().kind, "error");
    // The editor keeps the default configuration after each refusal.
    EXPECT_EQ(editor().config(), before);
  }
  // Opening files sends no frame, good or bad.
  EXPECT_EQ(frames().size(), sent);

  // Cancelled dialogs do nothing at all.
  prompts.shown.clear();
  click("Button1");
  click("Button3");
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ConfigWorkflowTest, ReadsOfTheReaderAndItsVersion) {
  // The reader holds a default record while the page shows mode 2; the read brings mode 0 back.
  reader.setConfigHex(kDefaultRecord);
  find<QComboBox>("ComboBox4")->setCurrentIndex(2);
  click("Button18");
  EXPECT_EQ(editor().config().readingMode, 0);
  EXPECT_EQ(prompts.texts(), QStringList{u8("Конфигурация считана из USB-считывателя")});
  EXPECT_EQ(prompts.shown[0].kind, "message");

  struct Case {
    const char* configHex;
    const char* text;
  };
  // A record cut short and a full record the program does not apply each show their own error.
  for (const Case& c : {Case{"0202670003030000400601000401", "Не удалось считать конфигурацию считывателя."},
                        Case{"020267000303000040060109040100050100" "0C081F04E00700F800FC", "Ошибка установки параметров."}}) {
    reader.setConfigHex(c.configHex);
    // A pulse of 2.0 s makes the editor differ from both records, so an applied read would be
    // seen.
    editor().setPulseSeconds(2.0);
    const config::ReaderConfig before = editor().config();
    prompts.shown.clear();
    click("Button18");
    EXPECT_EQ(prompts.texts(), QStringList{u8(c.text)}) << c.configHex;
    EXPECT_EQ(editor().config(), before);
  }

  // The version parts are shown joined by dots.
  reader.setFirmwareVersion(1, 10, 0);
  prompts.shown.clear();
  click("Button12");
  EXPECT_EQ(prompts.texts(), QStringList{u8("Версия микропрограммы: 1.10.0")});
}

TEST_F(ConfigWorkflowTest, NamesFilesComeFromTheSettingsFolder) {
  // The program was started before this file existed: it shows after a save rebuilds the list.
  QFile f(file("hall.znm"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Hall\r\n");
  f.close();
  files.saveAnswers = {file("saved.znm").toStdString()};
  find<QComboBox>("ComboBox4")->setCurrentIndex(3);
  // Saving into the settings folder rebuilds the list, so hall.znm now appears and the saved file
  // is selected.
  find<QToolButton>("SpeedButton1")->click();
  auto* sets = find<QComboBox>("ComboBox1");
  EXPECT_EQ(sets->currentText(), "saved.znm");
  EXPECT_NE(sets->findText("hall.znm"), -1);
  EXPECT_TRUE(prompts.shown.empty());  // the settings folder asks nothing
}

}  // namespace
