#include "config/ui/check_list_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QListWidget>
#include <QPointer>

#include <vector>

namespace terva::config {

namespace {

constexpr const char* kMarker = "tervaCheckList";

// One row: a check box.
class CheckRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CheckRowAccessible(QListWidget* list, int row) : list_(list), row_(row) {}

  bool isValid() const override { return item() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessible::Role role() const override { return QAccessible::CheckBox; }

  QString text(QAccessible::Text t) const override {
    const QListWidgetItem* it = item();
    return it && (t == QAccessible::Name || t == QAccessible::Description) ? it->text() : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const QListWidgetItem* it = item();
    if (!it) return {};
    QRect r = list_->visualItemRect(it);
    r.moveTopLeft(list_->viewport()->mapToGlobal(r.topLeft()));
    return r;
  }

  QAccessible::State state() const override {
    QAccessible::State st;
    const QListWidgetItem* it = item();
    if (!it) return st;
    st.checkable = true;
    st.checked = it->checkState() == Qt::Checked;
    st.focusable = true;
    st.focused = list_->hasFocus() && list_->currentRow() == row_;
    st.selectable = true;
    st.selected = it->isSelected();
    st.disabled = !list_->isEnabled() || !(it->flags() & Qt::ItemIsEnabled);
    st.invisible = !list_->isVisible();
    return st;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {toggleAction(), setFocusAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  void doAction(const QString& name) override {
    QListWidgetItem* it = item();
    if (!it || state().disabled) return;
    if (name == toggleAction()) {
      // As a click on the box: the list reports the change like any other.
      it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    } else if (name == setFocusAction()) {
      list_->setCurrentRow(row_);
      list_->setFocus();
    }
  }

 private:
  QListWidgetItem* item() const { return list_ && row_ < list_->count() ? list_->item(row_) : nullptr; }

  QPointer<QListWidget> list_;
  int row_;
};

// The list: its rows are the check boxes above.
class CheckListAccessible : public QAccessibleWidget {
 public:
  explicit CheckListAccessible(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) {}
  ~CheckListAccessible() override {
    for (QAccessible::Id id : rows_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return list()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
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
    const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const QListWidgetItem* it = list()->itemAt(at);
    return it ? child(list()->row(it)) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    return list()->hasFocus() && list()->currentRow() >= 0 ? child(list()->currentRow()) : nullptr;
  }

 private:
  QListWidget* list() const { return static_cast<QListWidget*>(widget()); }

  mutable std::vector<QAccessible::Id> rows_;
};

QAccessibleInterface* checkListFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QListWidget") || !object || !object->property(kMarker).toBool()) return nullptr;
  return new CheckListAccessible(static_cast<QListWidget*>(object));
}

}  // namespace

void makeCheckListAccessible(QListWidget* list) {
  static const bool installed = [] {
    QAccessible::installFactory(checkListFactory);
    return true;
  }();
  (void)installed;
  list->setProperty(kMarker, true);
}

}  // namespace terva::config
