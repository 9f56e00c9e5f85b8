/*
 * Implements the card journal and its text outputs. CardJournal::add counts readings per kind and
 * bytes in a map that clear() never empties. It appends to a bounded deque that drops the oldest
 * entry, and numbers entries by a running count, so firstNumber() and endNumber() map numbers to
 * deque positions. journalCell formats one column; journalTabText and journalCsv build clipboard
 * text and CSV from it. saveJournalCsv writes the CSV through replaceFile, and onChanged, when
 * set, follows each add and clear.
 */
#include "ident/journal.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include "ident/render.h"
#include "protocol/hextext.h"
#include "protocol/whole_file.h"

namespace terva::ident {

namespace {

QDateTime localTime(WallTime t) {
  // Milliseconds since the epoch become a local QDateTime; anything finer than a millisecond is
  // dropped.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
}

std::string formatted(WallTime t, const char* format) {
  return localTime(t).toString(QLatin1String(format)).toStdString();
}

// The identifier's kind and bytes: what makes a reading a repeat.
std::string readingKey(const IdMessage& msg) {
  // The kind as one leading char keeps equal bytes of different kinds apart.
  std::string key(1, static_cast<char>(msg.kind));
  key += msg.identifier;
  return key;
}

// One CSV field: quoted when it holds the separator, a quote or a line break.
void appendCsvField(std::string& out, std::string_view field) {
  // Without ";", a quote, CR or LF the field goes in as it is.
  if (field.find_first_of(";\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    // Each quote is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A spreadsheet evaluates a cell that starts like a formula; the apostrophe
// keeps it text.
std::string spreadsheetText(std::string text) {
  // Only the first character is checked: "-12" becomes "'-12".
  if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos) text.insert(0, "'");
  return text;
}

// 10000 as "10 000" (thousands apart by a no-break space, as Russian writes them).
std::string groupedNumber(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A space goes before a digit when the digits left are a multiple of three: "10000" gets it
    // before index 2, giving "10 000"; "123" gets none.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u00A0";
    out += digits[i];
  }
  return out;
}

}  // namespace

// A limit of 0 becomes 1, so there is always room for the newest entry.
CardJournal::CardJournal(std::size_t maxEntries) : max_(maxEntries ? maxEntries : 1) {}

const JournalEntry& CardJournal::add(WallTime time, const IdMessage& msg, std::string text) {
  // Counted before any entry goes, so a reading counts even after its older entries were dropped
  // or cleared.
  const std::uint64_t reading = ++readings_[readingKey(msg)];
  // The deque never grows past max_, so equality means full.
  if (entries_.size() == max_) {
    entries_.pop_front();
    ++dropped_;
  }
  entries_.push_back({time, msg.kind, std::move(text), msg.identifier, reading});
  // added_ never decreases, so the number of a removed entry is never used again.
  ++added_;
  if (onChanged) onChanged();
  // The reference holds only until the journal next changes.
  return entries_.back();
}

void CardJournal::clear() {
  entries_.clear();
  // added_ is kept, so after clearing firstNumber() equals endNumber() and numbering goes on.
  dropped_ = 0;
  if (onChanged) onChanged();
}

const JournalEntry* CardJournal::entry(std::uint64_t number) const {
  if (number < firstNumber() || number >= endNumber()) return nullptr;
  // With 12 added and 10 held, firstNumber is 2, and number 5 is at index 3.
  return &entries_[static_cast<std::size_t>(number - firstNumber())];
}

const char* journalColumnTitle(JournalColumn column) {
  switch (column) {
    case JournalColumn::Time: return "Время";
    case JournalColumn::Kind: return "Тип";
    case JournalColumn::Text: return "Идентификатор";
    case JournalColumn::Repeat: break;
  }
  // Repeat, and any value outside the enum, reach this line.
  return "Повтор";
}

std::string journalCell(const JournalEntry& entry, JournalColumn column) {
  switch (column) {
    case JournalColumn::Time: return formatted(entry.time, "HH:mm:ss");
    case JournalColumn::Kind: return std::string(idKindLabel(entry.kind));
    case JournalColumn::Text: return identifierLine(entry.text);
    case JournalColumn::Repeat: break;
  }
  // The first reading shows an empty cell.
  return entry.reading > 1 ? std::to_string(entry.reading) : std::string();
}

std::string journalDroppedNote(const CardJournal& journal) {
  return "Показаны последние " + groupedNumber(journal.size()) + " записей; более ранних удалено: " +
         groupedNumber(journal.dropped());
}

std::string journalTabText(const CardJournal& journal, const std::vector<std::uint64_t>& numbers) {
  std::string out;
  for (const std::uint64_t n : numbers) {
    const JournalEntry* e = journal.entry(n);
    // Numbers no longer held are skipped.
    if (!e) continue;
    for (int c = 0; c < kJournalColumns; ++c) {
      if (c > 0) out += '\t';
      out += journalCell(*e, static_cast<JournalColumn>(c));
    }
    out += '\n';
  }
  return out;
}

std::string journalCsv(const CardJournal& journal) {
  std::string out = "\xEF\xBB\xBF";
  for (int c = 0; c < kJournalColumns; ++c) {
    out += journalColumnTitle(static_cast<JournalColumn>(c));
    // The four titles each end with ";" and the hex column comes fifth, so every line has five
    // fields.
    out += ';';
  }
  out += "Идентификатор как принят (HEX)\r\n";
  for (std::uint64_t n = journal.firstNumber(); n < journal.endNumber(); ++n) {
    // Every number in this range is held, so entry() is not null here.
    const JournalEntry& e = *journal.entry(n);
    out += formatted(e.time, "yyyy-MM-dd HH:mm:ss");
    out += ';';
    out += idKindLabel(e.kind);
    out += ';';
    // Only the text field is quoted and guarded against formulas; the other fields go in as they
    // are.
    appendCsvField(out, spreadsheetText(journalCell(e, JournalColumn::Text)));
    out += ';';
    out += journalCell(e, JournalColumn::Repeat);
    out += ';';
    out += bytesToHex(e.identifier);
    out += "\r\n";
  }
  return out;
}

std::optional<std::string> saveJournalCsv(const CardJournal& journal, const std::string& path) {
  // The path is turned into the platform's file-name encoding for replaceFile.
  const std::string name = QFile::encodeName(QString::fromStdString(path)).toStdString();
  if (const auto error = replaceFile(name, journalCsv(journal))) {
    return "Не удалось сохранить журнал карт в файл " + path + ": " + fileErrorText(*error);
  }
  return std::nullopt;
}

}  // namespace terva::ident
