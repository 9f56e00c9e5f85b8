#pragma once
// The main window's size and position, kept between runs, and where the
// window goes at start on the screens there are now.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace terva::app {

// As kept in the settings file: the frame's top left corner and the size of
// the window's inside, of its normal (not maximised) state.
struct WindowPlacement {
  std::optional<int> left, top, width, height;
  bool maximized = false;
  bool operator==(const WindowPlacement&) const = default;
};

struct StartPlacement {
  QSize size;
  std::optional<QPoint> position;  // nothing: centred, as at a first start
  bool maximized = false;
};

// The saved size (`designSize` without one), no smaller than `minimum` and no
// larger than the screen it goes on where that holds the minimum; the saved
// position only when the top edge of the window would be on one of `screens`
// (their available areas) by a piece of at least kVisibleTop, so that it can
// be grabbed and moved.
StartPlacement placeWindow(const WindowPlacement& saved, QSize designSize, QSize minimum,
                           const std::vector<QRect>& screens);

inline constexpr QSize kVisibleTop{100, 20};

// What to keep of a window as it is now: its inside (`geometry`) and frame
// corner (`framePosition`); of a maximised or minimised window, the size it
// goes back to (`normalGeometry`) with the frame around it as it is now.
WindowPlacement keptPlacement(bool maximized, bool minimized, QRect geometry, QRect normalGeometry,
                              QPoint framePosition);

}  // namespace terva::app
