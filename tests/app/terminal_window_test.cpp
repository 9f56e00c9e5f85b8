// The diagnostic terminal on the page "Чтение", against the simulated reader.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/ui/program.h"
#include "app/ui/terminal_panel.h"
#include "app/ui/tform1.h"
#include "ident/ui/reading_page.h"
#include "protocol/exchange.h"
#include "support/manual_clock.h"
#include "protocol/results.h"
#include "sim/pty_reader.h"
#include "support/program_harness.h"
#include "support/wait.h"

using namespace terva;
using namespace std::chrono_literals;
using terva::testing::waitUntil;

namespace {

class TerminalTest : public terva::testing::ProgramTest<terva::testing::ManualClock> {
 protected:
  sim::PtyReader reader;

  // The settings are written before harness.start, so the program reads them at start-up. With
  // connect=false the program stays unconnected.
  void start(const char* settingsText, bool connect = true) {
    harness.writeSettings(settingsText);
    reader.start();
    harness.commandLinePort = reader.slavePath();
    harness.start();
    if (!connect) return;
    harness.connect(reader);
    // The connect's reply has been logged too.
    if (program->debugMode()) {
      ASSERT_TRUE(waitUntil([&] { return lines().size() >= 2; }));
    }
  }
  template <class T>
  T* find(const char* name) {
    return harness.find<T>(name);
  }
  QStringList lines() {
    const QString text = find<QPlainTextEdit>("Memo1")->toPlainText();
    // Splitting an empty text would give one empty line, so an empty log becomes an empty list.
    return text.isEmpty() ? QStringList{} : text.split('\n');
  }
  // Types the payload into Edit3 and presses Button9, which is how an operator sends.
  void send(const QString& payload) {
    find<QLineEdit>("Edit3")->setText(payload);
    find<QPushButton>("Button9")->click();
  }
};

}  // namespace

TEST_F(TerminalTest, ShownWithDebugModeWithItsDesignTexts) {
  start("[kelvor]\ndebugmode=1\n", false);
  EXPECT_TRUE(program->debugMode());
  EXPECT_TRUE(program->debugModeQuery()());
  EXPECT_TRUE(find<QPlainTextEdit>("Memo1")->isVisible());
  EXPECT_TRUE(find<QPlainTextEdit>("Memo1")->isReadOnly());
  EXPECT_EQ(find<QLabel>("Label23")->text(), QString::fromUtf8("23 + LN + "));
  EXPECT_EQ(find<QLineEdit>("Edit3")->text(), "0301");
  EXPECT_EQ(find<QLabel>("Label24")->text(), QString::fromUtf8("+ 24"));
  EXPECT_EQ(find<QPushButton>("Button9")->text(), QString::fromUtf8("Отправить"));
  EXPECT_EQ(find<QPushButton>("Button11")->text(), QString::fromUtf8("Очистить"));
  EXPECT_TRUE(find<QCheckBox>("CheckBox7")->isChecked());
  EXPECT_FALSE(find<QCheckBox>("CheckBox6")->isChecked());
  // QPlainTextEdit drops its oldest blocks beyond this count, which caps the log at 20000 lines.
  EXPECT_EQ(find<QPlainTextEdit>("Memo1")->maximumBlockCount(), 20000);
}

TEST_F(TerminalTest, HiddenWithoutDebugModeAndLogsNothing) {
  start("[kelvor]\ndebugmode=0\n");
  EXPECT_FALSE(program->debugMode());
  EXPECT_FALSE(program->terminal().isVisible());
  // Even after connecting, the log model holds no lines when debug mode is off.
  EXPECT_TRUE(program->terminal().log().lines().empty());
}

TEST_F(TerminalTest, SendLogsFrameAndReplyAndReportsDone) {
  start("[kelvor]\ndebugmode=1\n");
  // Sent frames start with "> " and replies with "< ", and each byte is shown in hex followed by a
  // space.
  EXPECT_EQ(lines().at(0), "> 23 05 05 01 24 ");
  EXPECT_TRUE(lines().at(1).startsWith("< 23 "));
  send("0301");
  EXPECT_TRUE(reader.waitForFrame("2305030124", 2000ms));
  ASSERT_FALSE(prompts.shown.empty());
  EXPECT_EQ(prompts.shown.back().kind, "message");
  EXPECT_EQ(prompts.shown.back().text, QString::fromUtf8("Выполнено"));
  // The payload "0301" goes out framed as the labels show, 23, then LN, then the payload, then 24,
  // which gives 23 05 03 01 24.
  EXPECT_EQ(lines().at(2), "> 23 05 03 01 24 ");
  EXPECT_EQ(lines().at(3), "< 23 08 00 01 0D 01 00 24 ");
  // A refusal shows its text in the error box.
  reader.command("result 7");
  send("0501");
  EXPECT_EQ(prompts.shown.back().kind, "error");
  EXPECT_EQ(prompts.shown.back().text.toStdString(), errtotext(7));
}

TEST_F(TerminalTest, SplitReplyIsTwoLinesAndRenderingOptionsApplyToNextLine) {
  start("[kelvor]\ndebugmode=1\n");
  // With CheckBox6 on, each byte is followed by its character in parentheses, '.' for bytes that
  // are not printable, for example 23(#).
  find<QCheckBox>("CheckBox6")->setChecked(true);
  // A reply in two receive events is joined into the reply; the log shows
  // both pieces as they came.
  reader.command("split");
  send("0501");
  EXPECT_EQ(prompts.shown.back().kind, "message");
  EXPECT_EQ(prompts.shown.back().text, QString::fromUtf8("Выполнено"));
  ASSERT_TRUE(waitUntil([&] { return lines().size() >= 5; }));
  const QStringList l = lines().mid(2);
  ASSERT_EQ(l.size(), 3) << l.join('|').toStdString();
  EXPECT_EQ(l[0], "> 23(#) 05(.) 05(.) 01(.) 24($) ");
  ASSERT_TRUE(l[1].startsWith("< ") && l[2].startsWith("< "));
  // The two received pieces, joined without their "< " prefixes, must equal the whole reply.
  EXPECT_EQ(l[1].mid(2) + l[2].mid(2), "23(#) 08(.) 00(.) 01(.) 0D(.) 01(.) 00(.) 24($) ");

  // Neither option: nothing at all is logged, sent or received.
  find<QCheckBox>("CheckBox6")->setChecked(false);
  find<QCheckBox>("CheckBox7")->setChecked(false);
  const auto before = lines().size();
  send("0501");
  ASSERT_EQ(prompts.shown.back().text, QString::fromUtf8("Выполнено"));
  EXPECT_EQ(lines().size(), before);
}

// A command the reader answers with data: the answer is shown, no error box.
TEST_F(TerminalTest, DataReplyIsShownAsTheAnswer) {
  start("[kelvor]\ndebugmode=1\n");
  reader.setFirmwareVersion(1, 0, 8);
  send("0A01");
  ASSERT_FALSE(prompts.shown.empty());
  EXPECT_EQ(prompts.shown.back().kind, "message");
  // The message names the reply's cmd and ver bytes and lists its data bytes in hex.
  EXPECT_EQ(prompts.shown.back().text, QString::fromUtf8("Ответ считывателя: cmd 01, ver 01, данные 10 03 01 00 08"));
  EXPECT_TRUE(prompts.texts("error").empty());
  EXPECT_EQ(lines().at(3), "< 23 0A 01 01 10 03 01 00 08 24 ");
}

TEST_F(TerminalTest, IdentifierIsLoggedBeforeItIsShown) {
  start("[kelvor]\ndebugmode=1\n");
  // Only CheckBox6 is on here, and the identifier line must already be in the log when
  // identifierShown fires. The lambda records the last line at that moment.
  find<QCheckBox>("CheckBox7")->setChecked(false);
  find<QCheckBox>("CheckBox6")->setChecked(true);
  QString lastLineWhenShown;
  QObject::connect(&program->readingPage(), &ident::ReadingPage::identifierShown,
                   [&] { lastLineWhenShown = lines().last(); });
  reader.command("card uid 1A2B3C");
  ASSERT_TRUE(waitUntil([&] { return !lastLineWhenShown.isEmpty(); }));
  EXPECT_TRUE(lastLineWhenShown.startsWith("< UID: ")) << lastLineWhenShown.toStdString();
}

TEST_F(TerminalTest, RefusedEntriesSendNothing) {
  start("[kelvor]\ndebugmode=1\n");
  const auto framesBefore = reader.framesFromHost().size();
  const auto linesBefore = lines().size();
  // The refused entries are empty, an odd digit count, an inner blank and a trailing blank. Each
  // must give errtotext(255) as an error.
  for (const char* entry : {"", "050", "05 01", "0501 "}) {
    send(entry);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().kind, "error") << entry;
    EXPECT_EQ(prompts.shown.back().text.toStdString(), errtotext(255)) << entry;
  }
  // Gives the reader time to receive anything stray before the frames are counted.
  reader.waitIdle(500ms);
  EXPECT_EQ(reader.framesFromHost().size(), framesBefore);
  EXPECT_EQ(lines().size(), linesBefore);
}

TEST_F(TerminalTest, ClearEmptiesAndSaveWritesTheWholeLog) {
  start("[kelvor]\ndebugmode=1\n");
  const std::string file = harness.dir.filePath("log.txt").toStdString();
  // The fake file dialog answers the next save request with this path.
  files.saveAnswers.push_back(file);
  program->terminal().saveLog();
  std::ifstream in(file, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  // The saved file is every log line joined with \n, plus a final newline.
  EXPECT_EQ(saved.str(), (lines().join('\n') + "\n").toStdString());

  // Search finds a line and selects it; the copy is what was found.
  EXPECT_TRUE(program->terminal().findNext("05 01 24"));
  // findNext selects the match in Memo1, and the selection holds exactly the text searched for.
  EXPECT_EQ(find<QPlainTextEdit>("Memo1")->textCursor().selectedText(), "05 01 24");
  EXPECT_FALSE(program->terminal().findNext("no such text"));

  find<QPushButton>("Button11")->click();
  EXPECT_TRUE(lines().isEmpty());
  // Button11 clears both the visible text and the log model behind it.
  EXPECT_TRUE(program->terminal().log().lines().empty());
}
