#pragma once
// Keys as the X11 platform delivers them, text included: Delete carries
// U+007F, Tab "\t", Escape U+001B, Ctrl+A U+0001.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace terva::testing {

// Presses and releases `key` on `w`; true when the press was taken (by a
// filter or the widget), false when it went on to the parent.
inline bool press(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent down(QEvent::KeyPress, key, mods, text);
  const bool delivered = QCoreApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, mods, text);
  QCoreApplication::sendEvent(w, &up);
  return delivered && down.isAccepted();
}

}  // namespace terva::testing
