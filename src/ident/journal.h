#pragma once
// The journal of the cards read in this run: one entry for each identifier
// shown, with the time it was read, its kind, the text shown and delivered,
// the bytes the reader sent and how often that identifier has been read in
// this run. It keeps the most recent entries only, and writes itself as CSV
// for spreadsheets and as tab-separated lines for the clipboard.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "protocol/idmessage.h"

namespace terva::ident {

using WallTime = std::chrono::system_clock::time_point;
// Where the journal's times come from: the system's wall clock in the program,
// fixed times in tests.
using WallClock = std::function<WallTime()>;

inline constexpr std::size_t kJournalMaxEntries = 10000;

struct JournalEntry {
  WallTime time;
  IdKind kind;
  std::string text;        // the rendered text, as shown and delivered (UTF-8)
  std::string identifier;  // the identifier's bytes as the reader sent them
  std::uint64_t reading;   // 1 for the first reading of this identifier in the run, then 2, 3, ...
};

class CardJournal {
 public:
  explicit CardJournal(std::size_t maxEntries = kJournalMaxEntries);

  // Adds the reading of msg, shown as text; the oldest entry goes when the
  // journal is full. The same kind and bytes count as the same identifier.
  const JournalEntry& add(WallTime time, const IdMessage& msg, std::string text);
  // Empties the journal. The counts of readings go on over the whole run.
  void clear();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::size_t maxEntries() const { return max_; }
  // Entries that went to make room since the journal was last emptied.
  std::uint64_t dropped() const { return dropped_; }

  // Entries are numbered in the order they were added over the whole run;
  // the journal holds those from firstNumber() to endNumber() - 1.
  std::uint64_t firstNumber() const { return added_ - entries_.size(); }
  std::uint64_t endNumber() const { return added_; }
  // The entry of that number, null when it is gone (or not yet added).
  const JournalEntry* entry(std::uint64_t number) const;

  // Called after every change (the table that shows the journal follows it).
  std::function<void()> onChanged;

 private:
  std::size_t max_;
  std::deque<JournalEntry> entries_;
  std::uint64_t added_ = 0;
  std::uint64_t dropped_ = 0;
  std::unordered_map<std::string, std::uint64_t> readings_;  // kind and bytes -> readings so far
};

// The columns as the table shows them and the clipboard receives them.
enum class JournalColumn { Time, Kind, Text, Repeat };
inline constexpr int kJournalColumns = 4;
// "Время", "Тип", "Идентификатор", "Повтор".
const char* journalColumnTitle(JournalColumn column);
// HH:MM:SS of the local time; the kind's label; the text on one line; the
// number of the reading from the second on (empty for the first).
std::string journalCell(const JournalEntry& entry, JournalColumn column);

// The table's last line once older entries have gone.
std::string journalDroppedNote(const CardJournal& journal);

// The given entries (by number), one line each ended by "\n", the columns
// separated by tabs, for pasting into a spreadsheet or a text.
std::string journalTabText(const CardJournal& journal, const std::vector<std::uint64_t>& numbers);

// The whole journal as CSV for spreadsheets with Russian regional settings:
// UTF-8 with a byte-order mark, ";" between fields, CR LF after each line, a
// header line, then per entry the full local date and time, the kind, the
// text, the repeat count and the identifier's bytes as hex. Fields holding
// ";", quotes or line breaks are quoted (quotes doubled); a text that a
// spreadsheet would take for a formula (=, +, -, @ first) gets an apostrophe
// in front.
std::string journalCsv(const CardJournal& journal);

// Writes journalCsv to path whole (temporary file, flushed, renamed). On
// failure the message for the operator, and any old file stays as it was.
std::optional<std::string> saveJournalCsv(const CardJournal& journal, const std::string& path);

}  // namespace terva::ident
