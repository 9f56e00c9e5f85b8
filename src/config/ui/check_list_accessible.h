#pragma once
// Lists whose rows are check boxes (the card-format list, the zone grid) as
// assistive technology sees them: each row is a check box whose Toggle
// action ticks or unticks it as a click on its box does, so that a screen
// reader or UI automation changes the configuration like the mouse. Qt's
// own rows and cells offer a Toggle action that only selects them.
class QAbstractItemView;

namespace terva::config {

// Gives `view` the accessible interface above (for as long as it lives).
// Each row's box is its item in column 0; its name is the texts of all its
// columns, in order ("3 Склад" for the zone grid).
void makeCheckListAccessible(QAbstractItemView* view);

}  // namespace terva::config
