#pragma once
// A list of check boxes (the card-format list) as assistive technology sees
// it: each row is a check box whose Toggle action ticks or unticks it as a
// click on its box does, so that a screen reader or UI automation changes
// the configuration like the mouse. Qt's own list rows offer a Toggle action
// that only selects the row.
class QListWidget;

namespace terva::config {

// Gives `list` the accessible interface above (for as long as it lives).
void makeCheckListAccessible(QListWidget* list);

}  // namespace terva::config
