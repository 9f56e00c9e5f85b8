/*
 * Shows the card journal as a table, with buttons to save it as CSV and to empty it. JournalModel
 * keeps a window of journal entry numbers, first_ up to end_, plus an optional note row. It
 * catches up with the journal in sync(), which the journal's change callback queues at most once
 * per turn of the event loop. JournalPanel listens to the model's synced signal to enable its
 * buttons, keep the note row spanning all columns and scroll to new cards. The table itself is
 * built lazily, on first show or first request.
 */
#include "ident/ui/journal_panel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "ident/delivery.h"
#include "protocol/operator.h"
#include "protocol/results.h"

namespace terva::ident {

namespace {

QString u8(const std::string& text) { return QString::fromStdString(text); }
QString u8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

JournalModel::JournalModel(CardJournal& journal, QObject* parent) : QAbstractTableModel(parent), journal_(journal) {
  // The model starts with no rows; the sync below appends whatever the journal already holds as
  // one insertion.
  first_ = end_ = journal_.firstNumber();
  // The table follows at the end of this turn of the event loop, in one step
  // for a whole burst of cards.
  journal_.onChanged = [this] {
    // Several changes within one turn share one queued sync; the flag is cleared when that sync
    // runs.
    if (syncQueued_) return;
    syncQueued_ = true;
    QMetaObject::invokeMethod(this, &JournalModel::sync, Qt::QueuedConnection);
  };
  sync();
}

// Otherwise the journal would go on calling into a destroyed model.
JournalModel::~JournalModel() { journal_.onChanged = nullptr; }

int JournalModel::rowCount(const QModelIndex& parent) const {
  // The note row, when present, comes after all entry rows.
  return parent.isValid() ? 0 : entryRows() + (note_ ? 1 : 0);
}

int JournalModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kJournalColumns; }

std::optional<std::uint64_t> JournalModel::numberAt(int row) const {
  if (row < 0 || row >= entryRows()) return std::nullopt;
  // Rows map to entry numbers by offset: with first_ = 5, row 2 shows entry 7.
  return first_ + static_cast<std::uint64_t>(row);
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
  // The note's text sits in column 0 only; the panel spans that cell across the row.
  if (index.row() == noteRow()) return index.column() == 0 ? u8(journalDroppedNote(journal_)) : QVariant();
  const auto number = numberAt(index.row());
  const JournalEntry* entry = number ? journal_.entry(*number) : nullptr;
  // A null entry, for instance one removed since the last sync, shows as an empty cell rather than
  // failing.
  if (!entry) return {};  // gone since the last sync
  return u8(journalCell(*entry, static_cast<JournalColumn>(index.column())));
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kJournalColumns) return {};
  return u8(journalColumnTitle(static_cast<JournalColumn>(section)));
}

Qt::ItemFlags JournalModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return index.row() == noteRow() ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void JournalModel::sync() {
  syncQueued_ = false;
  const std::uint64_t first = journal_.firstNumber();
  const std::uint64_t end = journal_.endNumber();
  // Entries that went (the oldest, or all of them on clearing) leave from the top.
  const std::uint64_t gone = std::min(first, end_) > first_ ? std::min(first, end_) - first_ : 0;
  if (gone > 0) {
    beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
    first_ += gone;
    endRemoveRows();
  }
  // An empty window jumps to the journal's first number, so appended rows line up with entry
  // numbers; max keeps it from moving backwards.
  if (first_ == end_) first_ = end_ = std::max(end_, first);
  const bool appended = end > end_;
  if (appended) {
    // New rows go in at entryRows(), ahead of the note row, which moves down.
    beginInsertRows({}, entryRows(), entryRows() + static_cast<int>(end - end_) - 1);
    end_ = end;
    endInsertRows();
  }
  const bool wantNote = journal_.dropped() > 0;
  const bool noteChanged = wantNote != note_;
  if (wantNote && !note_) {
    beginInsertRows({}, entryRows(), entryRows());
    note_ = true;
    endInsertRows();
  } else if (!wantNote && note_) {
    beginRemoveRows({}, entryRows(), entryRows());
    note_ = false;
    endRemoveRows();
  } else if (note_ && (gone > 0 || appended)) {
    // The note's text is requested again whenever entries left or arrived while it stays.
    emit dataChanged(index(noteRow(), 0), index(noteRow(), 0));
  }
  // Nothing is emitted when the rows did not change, so a sync with nothing to do costs the panel
  // nothing.
  if (gone > 0 || appended || noteChanged) emit synced(appended);
}

void JournalTable::keyPressEvent(QKeyEvent* event) {
  // Copy is caught before QTableView, which would copy only the current cell.
  if (event == QKeySequence::Copy && onCopy) {
    onCopy();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void JournalTable::resizeEvent(QResizeEvent* event) {
  const QScrollBar* bar = verticalScrollBar();
  // This is read before the base resize changes the scroll range.
  const bool atNewest = bar->value() == bar->maximum();
  QTableView::resizeEvent(event);
  if (atNewest) scrollToBottom();
}

JournalPanel::JournalPanel(CardJournal& journal, FileDialogs& files, Prompts& prompts, ClipboardOutput& clipboard,
                           QWidget* parent)
    : QWidget(parent), journal_(journal), files_(files), prompts_(prompts), clipboard_(clipboard), model_(journal) {
  setObjectName("JournalPanel");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);

  auto* buttons = new QHBoxLayout;
  saveButton_ = new QPushButton(u8("Сохранить журнал…"), this);
  saveButton_->setObjectName("SaveJournalButton");
  clearButton_ = new QPushButton(u8("Очистить журнал"), this);
  clearButton_->setObjectName("ClearJournalButton");
  for (QPushButton* b : {saveButton_, clearButton_}) {
    b->setAccessibleName(b->text());
    // The buttons start disabled; synced(false) below sets them from the journal's current
    // contents.
    b->setEnabled(false);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  v->addLayout(buttons);

  connect(saveButton_, &QPushButton::clicked, this, &JournalPanel::save);
  connect(clearButton_, &QPushButton::clicked, this, &JournalPanel::clearJournal);
  connect(&model_, &JournalModel::synced, this, &JournalPanel::synced);
  synced(false);
}

JournalPanel::~JournalPanel() = default;

JournalTable* JournalPanel::table() {
  makeTable();
  return table_;
}

void JournalPanel::showEvent(QShowEvent* event) {
  makeTable();
  QWidget::showEvent(event);
}

void JournalPanel::makeTable() {
  if (table_ != nullptr) return;
  table_ = new JournalTable(this);
  table_->setObjectName("Journal");
  table_->setAccessibleName(u8("Журнал карт"));
  table_->setModel(&model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table (the arrow keys move within it): no keyboard trap.
  table_->setTabKeyNavigation(false);
  table_->setWordWrap(false);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->hide();
  // Rows of one height and columns of fixed widths: nothing is measured per row.
  const QFontMetrics fm = table_->fontMetrics();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
  auto* header = table_->horizontalHeader();
  header->setHighlightSections(false);
  const int pad = 2 * fm.horizontalAdvance(QLatin1Char('M'));
  header->resizeSection(static_cast<int>(JournalColumn::Time), fm.horizontalAdvance(QStringLiteral("00:00:00")) + pad);
  header->resizeSection(static_cast<int>(JournalColumn::Kind), fm.horizontalAdvance(QStringLiteral("Nonunique UID")) + pad);
  header->setSectionResizeMode(static_cast<int>(JournalColumn::Text), QHeaderView::Stretch);
  header->resizeSection(static_cast<int>(JournalColumn::Repeat), fm.horizontalAdvance(u8("Повтор")) + pad);
  header->setStretchLastSection(false);
  table_->onCopy = [this] { copySelection(); };

  auto* copy = new QAction(u8("Копировать"), table_);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this, &JournalPanel::copySelection);
  auto* all = new QAction(u8("Выделить всё"), table_);
  all->setShortcut(QKeySequence::SelectAll);
  all->setShortcutContext(Qt::WidgetShortcut);
  connect(all, &QAction::triggered, table_, &QTableView::selectAll);
  table_->addActions({copy, all});
  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The table goes above the button row and takes all the spare height.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, table_, 1);
  // Made while the panel is on the screen, it shows with it.
  if (isVisible()) table_->show();
  // If a note row already exists, this gives it its span now that a table exists.
  synced(false);
}

void JournalPanel::synced(bool appended) {
  saveButton_->setEnabled(!journal_.empty());
  clearButton_->setEnabled(!journal_.empty());
  if (table_ == nullptr) return;
  const int note = model_.noteRow();
  // The note row moves down as entries arrive, so the span is checked on every sync and reset only
  // when it is missing.
  if (note >= 0 && table_->columnSpan(note, 0) != kJournalColumns) table_->setSpan(note, 0, 1, kJournalColumns);
  if (appended) table_->scrollToBottom();
}

void JournalPanel::copySelection() {
  if (table_ == nullptr) return;
  std::vector<int> rows;
  for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows.push_back(i.row());
  // selectedRows() follows the order of selection; sorting copies rows in table order. numberAt
  // drops the note row.
  std::sort(rows.begin(), rows.end());
  std::vector<std::uint64_t> numbers;
  for (const int r : rows) {
    if (const auto n = model_.numberAt(r)) numbers.push_back(*n);
  }
  if (numbers.empty()) return;
  // The UTF-8 text from the journal goes to the clipboard as UTF-32 characters.
  clipboard_.setText(QString::fromStdString(journalTabText(journal_, numbers)).toStdU32String());
}

void JournalPanel::save() {
  // When the operator cancels the dialog there is no path, and nothing is written.
  const auto path = files_.saveFileName({"Журнал карт", "*.csv"}, {}, "csv");
  if (!path) return;
  if (const auto error = saveJournalCsv(journal_, *path)) {
    prompts_.error(*error);
    return;
  }
  // The done message appears only after saveJournalCsv returned no error.
  prompts_.message(kDoneText);
}

void JournalPanel::clearJournal() {
  journal_.clear();
  // The sync runs now, not at the end of the turn, so the rows empty at once. A sync queued by the
  // journal's callback then finds nothing to change and emits nothing.
  model_.sync();
}

}  // namespace terva::ident
