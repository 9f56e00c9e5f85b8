// The journal of the cards read: readings counted over the run, the bound on
// its length, and the texts it gives the clipboard and spreadsheets.
#include "ident/journal.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace terva;
using namespace terva::ident;

namespace {

// A local date and time, as the journal's wall clock gives it.
WallTime at(int hour, int minute, int second) {
  // The date is fixed so that the CSV date is known. The local time is built through Qt and turned
  // into milliseconds since the epoch, so the journal shows the same hours in any time zone.
  return WallTime(std::chrono::milliseconds(QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second)).toMSecsSinceEpoch()));
}

std::vector<std::string> column(const CardJournal& j, JournalColumn c) {
  std::vector<std::string> out;
  // Entry numbers run from firstNumber to endNumber, excluding endNumber, and they keep growing
  // across drops and clear().
  for (auto n = j.firstNumber(); n < j.endNumber(); ++n) out.push_back(journalCell(*j.entry(n), c));
  return out;
}

TEST(CardJournal, ReadingsOfOneKindAndIdentifierAreCountedOverTheWholeRun) {
  CardJournal j;
  int changes = 0;
  j.onChanged = [&] { ++changes; };
  const IdMessage reads[] = {{IdKind::Uid, "1A"}, {IdKind::Uid, "1A"}, {IdKind::Mir, "1A"},
                             {IdKind::Uid, "1B"}, {IdKind::Uid, "1A"}, {IdKind::PhoneId, "1A"}};
  for (const auto& m : reads) j.add(at(9, 30, 5), m, "x");
  // Repeat stays empty on the first reading of a kind and identifier pair. UID 1A read the third
  // time gives "3", while MIR 1A and Phone ID 1A count apart.
  EXPECT_EQ(column(j, JournalColumn::Repeat), (std::vector<std::string>{"", "2", "", "", "3", ""}));
  EXPECT_EQ(column(j, JournalColumn::Kind),
            (std::vector<std::string>{"UID", "UID", "MIR", "UID", "UID", "Phone ID"}));
  EXPECT_EQ(column(j, JournalColumn::Time), std::vector<std::string>(6, "09:30:05"));

  // Emptied, the journal starts again; the count of readings goes on.
  j.clear();
  EXPECT_TRUE(j.empty());
  j.add(at(9, 31, 0), {IdKind::Uid, "1A"}, "x");
  // The UID 1A count goes on to 4 after clear(). Numbering resumes at 6 after entries 0 to 5, and
  // changes is 8: six adds, one clear and one add.
  EXPECT_EQ(column(j, JournalColumn::Repeat), std::vector<std::string>{"4"});
  EXPECT_EQ(j.firstNumber(), 6u);
  EXPECT_EQ(changes, 8);
}

TEST(CardJournal, KeepsTheLastTenThousandAndSaysHowManyWent) {
  CardJournal j;
  EXPECT_EQ(j.maxEntries(), 10000u);
  // With 10002 adds and room for 10000, entries 0 and 1 go, so entry(1) is null and entries 2
  // through 10001 remain.
  for (int i = 0; i < 10002; ++i) j.add(at(10, 0, 0), {IdKind::Uid, std::to_string(i)}, std::to_string(i));
  EXPECT_EQ(j.size(), 10000u);
  EXPECT_EQ(j.dropped(), 2u);
  EXPECT_EQ(j.entry(1), nullptr);
  ASSERT_NE(j.entry(2), nullptr);
  EXPECT_EQ(j.entry(2)->text, "2");
  EXPECT_EQ(j.entry(10001)->text, "10001");
  EXPECT_EQ(j.entry(10002), nullptr);
  // The count in the note uses a no-break space as the thousands separator.
  EXPECT_EQ(journalDroppedNote(j), "Показаны последние 10\u00A0000 записей; более ранних удалено: 2");
  j.clear();
  EXPECT_EQ(j.dropped(), 0u);
}

TEST(CardJournal, CsvOpensAsATableInRussianSpreadsheets) {
  struct Case {
    const char* name;
    std::string shown;     // the rendered text
    std::string expected;  // its field in the CSV
  };
  const Case cases[] = {
      {"decimal", "1715004", "1715004"},
      {"Cyrillic template text", "Карта №1", "Карта №1"},
      {"quotes", "ID \"7\"", "\"ID \"\"7\"\"\""},
      {"the separator", "026;11068", "\"026;11068\""},
      {"a formula", "=1+2", "'=1+2"},
      {"a leading minus", "-026", "'-026"},
      {"control characters", "A\r\nB\x01", "A\uFFFD\uFFFDB\uFFFD"},
  };
  CardJournal j;
  // The CSV starts with a UTF-8 byte order mark and a header. Fields are separated by semicolons
  // and rows end with CRLF. Texts holding the separator or quotes are quoted, with quotes doubled.
  // A leading '=' or '-' gets an apostrophe, and control characters become U+FFFD.
  std::string expected =
      "\xEF\xBB\xBF"
      "Время;Тип;Идентификатор;Повтор;Идентификатор как принят (HEX)\r\n";
  for (const Case& c : cases) {
    j.add(at(14, 7, 9), {IdKind::NonuniqueUid, "1A2B3C"}, c.shown);
    // Every case adds the same identifier, so from the second row on, its repeat equals the
    // journal size.
    const std::string repeat = j.size() > 1 ? std::to_string(j.size()) : "";
    // The last field holds the hex of the identifier's bytes as received: "1A2B3C" gives 31 41 32
    // 42 33 43.
    expected += "2024-03-05 14:07:09;Nonunique UID;" + c.expected + ";" + repeat + ";314132423343\r\n";
    SCOPED_TRACE(c.name);
    EXPECT_EQ(journalCsv(j), expected);
  }
}

TEST(CardJournal, TabTextHoldsTheChosenEntriesAsTheTableShowsThem) {
  // With room for two, the third add drops entry 0. Index 0 in the request then matches nothing,
  // and the tab in "a\tb" becomes U+FFFD so that the columns stay whole. The second UID 01 still
  // shows repeat 2, because counting spans the whole run.
  CardJournal j(2);
  j.add(at(8, 0, 1), {IdKind::Uid, "01"}, "1");
  j.add(at(8, 0, 2), {IdKind::RandomUid, "02"}, "a\tb");
  j.add(at(8, 0, 3), {IdKind::Uid, "01"}, "1");
  EXPECT_EQ(journalTabText(j, {0, 1, 2}),
            "08:00:02\tRandom UID\ta\uFFFDb\t\n"
            "08:00:03\tUID\t1\t2\n");  // the first went to make room
  EXPECT_EQ(journalTabText(j, {}), "");
}

}  // namespace
