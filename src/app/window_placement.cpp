/*
 * Computes placements without touching any widget. placeWindow turns a kept placement into the
 * start size, optional position and maximised state, checked against the current screens.
 * keptPlacement turns a window's present state into the normal-state values to keep.
 */
#include "app/window_placement.h"

namespace terva::app {

StartPlacement placeWindow(const WindowPlacement& saved, QSize designSize, QSize minimum,
                           const std::vector<QRect>& screens) {
  StartPlacement p;
  p.maximized = saved.maximized;
  // Both values must be present and positive; for example, a kept width of 0 falls back to
  // designSize.
  const bool sized = saved.width && saved.height && *saved.width > 0 && *saved.height > 0;
  p.size = sized ? QSize(*saved.width, *saved.height) : designSize;
  // With no usable kept position, the first screen is the one used to bound the size.
  const QRect* screen = screens.empty() ? nullptr : &screens.front();
  if (saved.left && saved.top) {
    // The screen that holds most of the top edge.
    const QRect top(QPoint(*saved.left, *saved.top), QSize(p.size.width(), kVisibleTop.height()));
    int best = 0;
    for (const QRect& s : screens) {
      const QRect shown = s.intersected(top);
      // Only a strictly wider overlap replaces the current best, so on a tie the earlier screen
      // wins. Example: left 1850, top 10, width 926 on a single 1920-wide screen gives a 70-wide
      // overlap, below 100, so no position is kept and the window is centred.
      if (shown.width() >= kVisibleTop.width() && shown.height() >= kVisibleTop.height() && shown.width() > best) {
        best = shown.width();
        p.position = top.topLeft();
        screen = &s;
      }
    }
  }
  // A screen too small for the smallest window gets the size as it was.
  if (sized && screen && screen->width() >= minimum.width() && screen->height() >= minimum.height()) {
    p.size = p.size.boundedTo(screen->size());
  }
  // Applied last, so a kept 500×400 with a 900×610 minimum starts at 900×610.
  p.size = p.size.expandedTo(minimum);
  return p;
}

WindowPlacement keptPlacement(bool maximized, bool minimized, QRect geometry, QRect normalGeometry,
                              QPoint framePosition) {
  WindowPlacement p;
  p.maximized = maximized;
  const bool normal = !maximized && !minimized;
  const QRect inside = normal ? geometry : normalGeometry;
  // The frame offset is taken from the current geometry. For example, current inside at (8,31)
  // with frame at (0,0) gives an offset of (8,31), so a normal inside at (108,131) keeps a frame
  // corner of (100,100).
  const QPoint frameCorner = normal ? framePosition : inside.topLeft() - (geometry.topLeft() - framePosition);
  p.left = frameCorner.x();
  p.top = frameCorner.y();
  p.width = inside.width();
  p.height = inside.height();
  return p;
}

}  // namespace terva::app
