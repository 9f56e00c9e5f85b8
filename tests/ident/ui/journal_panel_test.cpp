// The journal on the page "Чтение": every identifier shown becomes a row,
// rows are copied tab-separated, the journal is saved as CSV through the file
// dialog and emptied; the table follows the journal's bound.
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ident/ui/journal_panel.h"
#include "ident/ui/reading_page_fixture.h"

using namespace terva;
using namespace terva::ident;

namespace {

using terva::testing::localTime;

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct JournalPageTest : terva::testing::ReadingPageTest {
  JournalPanel& panel = *page.findChild<JournalPanel*>("JournalPanel");
  JournalModel& model = panel.model();
  QTemporaryDir dir;

  // One receive event, then the turn of the event loop in which the table follows.
  void receive(const std::string& bytes) {
    session.ComPort1RxChar(bytes);
    QCoreApplication::processEvents();
  }
  QString cell(int row, JournalColumn c) const {
    return model.data(model.index(row, static_cast<int>(c))).toString();
  }
  QPushButton* button(const char* name) const { return page.findChild<QPushButton*>(name); }
};

TEST_F(JournalPageTest, EveryIdentifierShownIsARowAndRowsAreCopiedTabSeparated) {
  page.resize(700, 500);
  page.show();
  EXPECT_FALSE(button("SaveJournalButton")->isEnabled());
  EXPECT_FALSE(button("ClearJournalButton")->isEnabled());
  receive("UID: 1A2B3C\r\nMIR: FF\r\n");
  now = localTime(14, 7, 12);
  for (int i = 0; i < 30; ++i) receive("UID: 1A2B3C\r\n");
  ASSERT_EQ(model.rowCount(), 32);
  EXPECT_EQ(cell(0, JournalColumn::Time), "14:07:09");
  EXPECT_EQ(cell(1, JournalColumn::Kind), "MIR");
  EXPECT_EQ(cell(1, JournalColumn::Text), "255");  // as shown, in DEC
  EXPECT_EQ(cell(0, JournalColumn::Repeat), "");
  EXPECT_EQ(cell(31, JournalColumn::Repeat), "31");
  EXPECT_EQ(cell(31, JournalColumn::Time), "14:07:12");
  EXPECT_EQ(model.noteRow(), -1);
  EXPECT_TRUE(button("SaveJournalButton")->isEnabled());
  // The newest row is in view.
  auto* table = panel.table();
  EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
  EXPECT_GT(table->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(table->accessibleName(), QString::fromUtf8("Журнал карт"));
  EXPECT_FALSE(table->tabKeyNavigation());  // Tab leaves it

  table->selectRow(0);
  table->selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  table->setFocus();
  QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(clipboard.texts.size(), 1u);
  EXPECT_EQ(clipboard.texts[0], "14:07:09\tUID\t1715004\t\n14:07:12\tUID\t1715004\t2\n");
}

TEST_F(JournalPageTest, SavedThroughTheFileDialogAsCsvAndASaveThatFailsSaysWhy) {
  receive("UID: 1A2B3C\r\nPhoneID: 0042\r\n");
  const std::string path = dir.filePath("cards.csv").toStdString();
  files.saveAnswers = {path};
  button("SaveJournalButton")->click();
  ASSERT_EQ(files.filtersShown.size(), 1u);
  EXPECT_EQ(files.filtersShown[0].description, "Журнал карт");
  EXPECT_EQ(files.filtersShown[0].pattern, "*.csv");
  EXPECT_EQ(prompts.texts("message"), std::vector<std::string>{"Выполнено"});
  const std::string saved = fileBytes(path);
  EXPECT_EQ(saved, journalCsv(page.journal()));
  EXPECT_NE(saved.find("\r\n2024-03-05 14:07:09;Phone ID;66;;30303432\r\n"), std::string::npos) << saved;

  // A file that cannot be written: the reason, not "Выполнено"; the file saved before stays whole.
  prompts.shown.clear();
  receive("UID: 01\r\n");
  files.saveAnswers = {dir.filePath("missing/cards.csv").toStdString()};
  button("SaveJournalButton")->click();
  const auto errors = prompts.texts("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Не удалось сохранить журнал карт в файл " + dir.filePath("missing/cards.csv").toStdString() + ": ", 0), 0u)
      << errors[0];
  EXPECT_TRUE(prompts.texts("message").empty());
  EXPECT_EQ(fileBytes(path), saved);

  // Cancelled: nothing happens.
  button("SaveJournalButton")->click();
  EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(JournalPageTest, ClearingEmptiesTheTableWhileReadingsCountOn) {
  receive("UID: 01\r\nUID: 01\r\n");
  button("ClearJournalButton")->click();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(button("ClearJournalButton")->isEnabled());
  receive("UID: 01\r\n");
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(cell(0, JournalColumn::Repeat), "3");
}

// The table follows a bounded journal in whole steps, however many entries
// came or went meanwhile, and says in its last line that older ones went.
TEST(JournalModelTest, FollowsTheBoundAndEndsWithTheNote) {
  CardJournal journal(3);
  JournalModel model(journal);
  int inserted = 0, removed = 0;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
  const auto add = [&](int n) {
    for (int i = 0; i < n; ++i) journal.add(localTime(9, 0, 0), {IdKind::Uid, std::to_string(journal.endNumber())}, "t");
  };
  add(2);  // both at the end of this turn of the event loop
  EXPECT_EQ(model.rowCount(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(inserted, 1);

  add(3);  // one over the bound
  QCoreApplication::processEvents();
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.noteRow(), 3);
  EXPECT_EQ(model.data(model.index(3, 0)).toString().toStdString(), journalDroppedNote(journal));
  EXPECT_FALSE(model.flags(model.index(3, 0)) & Qt::ItemIsSelectable);
  EXPECT_EQ(model.numberAt(0), 2u);
  EXPECT_EQ(model.numberAt(3), std::nullopt);

  add(10);  // more than the table shows: all of it is replaced
  model.sync();
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.numberAt(0), 12u);
  EXPECT_EQ(model.data(model.index(2, static_cast<int>(JournalColumn::Kind))).toString(), "UID");

  journal.clear();
  model.sync();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.noteRow(), -1);
  EXPECT_GT(removed, 0);
}

}  // namespace
