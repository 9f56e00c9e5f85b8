#pragma once
// The journal of the cards read, on the page "Чтение": a table over the
// journal core (one row per card, newest at the bottom), copying the selected
// rows, saving the journal as CSV and emptying it.
#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "ident/journal.h"

class QPushButton;

namespace terva {
class FileDialogs;
class Prompts;
}  // namespace terva

namespace terva::ident {

class ClipboardOutput;

// The journal as a table. It follows the journal once per turn of the event
// loop, so that a burst of cards costs one insertion.
class JournalModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit JournalModel(CardJournal& journal, QObject* parent = nullptr);
  ~JournalModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Brings the rows up to the journal now: rows of entries that went are
  // removed from the top, new ones appended, each as one change.
  void sync();
  // The journal entry a row shows; nothing for the note line.
  std::optional<std::uint64_t> numberAt(int row) const;
  // The row of the line saying that older entries went; -1 while none went.
  int noteRow() const { return note_ ? entryRows() : -1; }

 signals:
  // After sync() changed the rows; `appended` when new entries came.
  void synced(bool appended);

 private:
  int entryRows() const { return static_cast<int>(end_ - first_); }

  CardJournal& journal_;
  std::uint64_t first_ = 0;  // the entries shown: numbers first_ .. end_ - 1
  std::uint64_t end_ = 0;
  bool note_ = false;
  bool syncQueued_ = false;  // a step at the end of this turn is on its way
};

// The table: Ctrl+C copies the selected rows (not only the current cell); a
// table scrolled to its newest row keeps it in view when it changes size.
class JournalTable : public QTableView {
 public:
  using QTableView::QTableView;
  std::function<void()> onCopy;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

class JournalPanel : public QWidget {
  Q_OBJECT
 public:
  JournalPanel(CardJournal& journal, FileDialogs& files, Prompts& prompts, ClipboardOutput& clipboard,
               QWidget* parent = nullptr);
  ~JournalPanel() override;

  JournalModel& model() { return model_; }
  // The table, made now if the panel has not been shown yet.
  JournalTable* table();

  // The selected rows, tab-separated, onto the clipboard.
  void copySelection();
  // "Сохранить журнал…": the journal as CSV into a file the operator chooses.
  void save();
  // "Очистить журнал".
  void clearJournal();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The table is made when the panel is first shown, not with the panel: a
  // table's headers load the font configuration, which the program loads on
  // another core until its window is first laid out.
  void makeTable();
  void synced(bool appended);

  CardJournal& journal_;
  FileDialogs& files_;
  Prompts& prompts_;
  ClipboardOutput& clipboard_;
  JournalModel model_;
  JournalTable* table_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* clearButton_ = nullptr;
};

}  // namespace terva::ident
