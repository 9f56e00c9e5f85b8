/*
 * Gives an item view marked by makeCheckListAccessible an accessibility tree: a list whose
 * children are check boxes, one per model row, so assistive tools can read, toggle and focus each
 * row. A factory installed once builds a CheckListAccessible for any view carrying the marker
 * property. That interface creates row interfaces on demand, registers them with QAccessible and
 * deletes them in its destructor. Rows hold the view through QPointer and look up their model
 * index on every call. A row whose view is gone, or whose index is past the row count, reports
 * itself invalid and empty.
 */
#include "config/ui/check_list_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace terva::config {

namespace {

// The dynamic property set on a view so that the factory takes it.
constexpr const char* kMarker = "tervaCheckList";

// One row: a check box.
class CheckRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CheckRowAccessible(QAbstractItemView* list, int row) : list_(list), row_(row) {}

  bool isValid() const override { return box().isValid(); }
  // A row has no QObject of its own; the list's interface serves as its parent.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessible::Role role() const override { return QAccessible::CheckBox; }

  // Name and description join the non-empty display texts of every column in the row with spaces.
  // Other text kinds are empty.
  QString text(QAccessible::Text t) const override {
    if (!box().isValid() || (t != QAccessible::Name && t != QAccessible::Description)) return {};
    QStringList parts;
    const QAbstractItemModel* model = list_->model();
    for (int column = 0; column < model->columnCount(); ++column) {
      const QString part = model->index(row_, column).data(Qt::DisplayRole).toString();
      if (!part.isEmpty()) parts << part;
    }
    return parts.join(QLatin1Char(' '));
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const QModelIndex first = box();
    if (!first.isValid()) return {};
    // The rectangle spans the row from its first to its last column and is moved from viewport to
    // global screen coordinates.
    const QModelIndex last = first.siblingAtColumn(list_->model()->columnCount() - 1);
    QRect r = list_->visualRect(first).united(list_->visualRect(last));
    r.moveTopLeft(list_->viewport()->mapToGlobal(r.topLeft()));
    return r;
  }

  QAccessible::State state() const override {
    QAccessible::State st;
    const QModelIndex it = box();
    if (!it.isValid()) return st;
    st.checkable = true;
    st.checked = checked(it);
    st.focusable = true;
    // Only the current row of a focused list is reported as focused.
    st.focused = list_->hasFocus() && list_->currentIndex().row() == row_;
    st.selectable = true;
    st.selected = list_->selectionModel() != nullptr && list_->selectionModel()->isSelected(it);
    // A disabled list, or an item without ItemIsEnabled, makes the row disabled, which also blocks
    // doAction.
    st.disabled = !list_->isEnabled() || !(it.flags() & Qt::ItemIsEnabled);
    st.invisible = !list_->isVisible();
    return st;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {toggleAction(), setFocusAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  void doAction(const QString& name) override {
    const QModelIndex it = box();
    if (!it.isValid() || state().disabled) return;
    if (name == toggleAction()) {
      // As a click on the box: the list reports the change like any other.
      list_->model()->setData(it, checked(it) ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    } else if (name == setFocusAction()) {
      list_->setCurrentIndex(it);
      list_->setFocus();
    }
  }

 private:
  QModelIndex box() const {
    // Column 0 carries the check state. The index is resolved again on each call, so row changes
    // in the model are seen at once.
    return list_ && list_->model() && row_ < list_->model()->rowCount() ? list_->model()->index(row_, 0)
                                                                        : QModelIndex();
  }
  static bool checked(const QModelIndex& it) { return it.data(Qt::CheckStateRole).toInt() == Qt::Checked; }

  QPointer<QAbstractItemView> list_;
  int row_;
};

// The list: its rows are the check boxes above.
class CheckListAccessible : public QAccessibleWidget {
 public:
  explicit CheckListAccessible(QAbstractItemView* list) : QAccessibleWidget(list, QAccessible::List) {}
  ~CheckListAccessible() override {
    // Row interfaces were registered by child(), so their ids are released together with the list.
    for (QAccessible::Id id : rows_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return list()->model() ? list()->model()->rowCount() : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Rows are created lazily and in order, so rows_[i] is always the interface of row i. rows_ is
    // mutable because child() is const.
    while (static_cast<int>(rows_.size()) <= index) {
      rows_.push_back(QAccessible::registerAccessibleInterface(
          new CheckRowAccessible(list(), static_cast<int>(rows_.size()))));
    }
    return QAccessible::accessibleInterface(rows_[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (QAccessible::accessibleInterface(rows_[i]) == child) return static_cast<int>(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Screen coordinates are mapped into the viewport before asking the view which index lies
    // there.
    const QModelIndex at = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? child(at.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = list()->currentIndex();
    return list()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
  }

 private:
  QAbstractItemView* list() const { return static_cast<QAbstractItemView*>(widget()); }

  mutable std::vector<QAccessible::Id> rows_;
};

QAccessibleInterface* checkListFactory(const QString&, QObject* object) {
  auto* view = qobject_cast<QAbstractItemView*>(object);
  // Returning null for other objects leaves them to Qt's other factories and its default
  // interfaces.
  if (view == nullptr || !view->property(kMarker).toBool()) return nullptr;
  return new CheckListAccessible(view);
}

}  // namespace

void makeCheckListAccessible(QAbstractItemView* list) {
  // The function-local static runs installFactory only on the first call.
  static const bool installed = [] {
    QAccessible::installFactory(checkListFactory);
    return true;
  }();
  (void)installed;
  list->setProperty(kMarker, true);
  // An interface Qt made for the view while it was built (a model change
  // makes one once accessibility is active) would stay in the cache: drop it.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(list);
  // Only a foreign interface is dropped; one of ours already built by the factory stays in the
  // cache.
  if (made != nullptr && dynamic_cast<CheckListAccessible*>(made) == nullptr) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

}  // namespace terva::config
