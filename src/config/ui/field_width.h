#pragma once
// A line field wide enough to show a text of its own whole.
#include <QFontMetrics>
#include <QLineEdit>
#include <QString>

namespace terva::config {

// At least as wide as `text`: the width the field's size hint gives for
// seventeen "x", with the text in their place.
inline void fitFieldTo(QLineEdit* field, const QString& text) {
  const QFontMetrics fm = field->fontMetrics();
  field->setMinimumWidth(field->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x')) +
                         fm.horizontalAdvance(text) + 1);
}

}  // namespace terva::config
