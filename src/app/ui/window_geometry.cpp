/*
 * Applies the pure placement rules in window_placement.cpp to a live widget. Reading a placement
 * passes the widget's current state to keptPlacement. Restoring collects every screen's available
 * area, lets placeWindow choose size, position and maximised state, then applies them.
 */
#include "app/ui/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace terva::app {

WindowPlacement placementOf(const QWidget& window) {
  return keptPlacement(window.isMaximized(), window.isMinimized(), window.geometry(), window.normalGeometry(),
                       window.pos());
}

void restorePlacement(QWidget& window, const WindowPlacement& saved) {
  std::vector<QRect> screens;
  // Available areas leave out taskbars and docks, so a kept position under a panel counts as
  // off-screen.
  for (const QScreen* s : QGuiApplication::screens()) screens.push_back(s->availableGeometry());
  const StartPlacement p = placeWindow(saved, window.size(), window.minimumSize(), screens);
  window.resize(p.size);
  if (p.position) {
    window.move(*p.position);
  } else if (const QScreen* screen = window.screen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
  // Maximising comes after the resize and move, so the size and position just set become the
  // normal geometry the window returns to.
  if (p.maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

}  // namespace terva::app
