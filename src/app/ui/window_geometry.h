#pragma once
// A window's size and position as kept between runs (app/window_placement.h),
// read from the window and applied to it.
#include "app/window_placement.h"

class QWidget;

namespace terva::app {

WindowPlacement placementOf(const QWidget& window);
// The kept placement on the screens there are now: sized, moved (centred on
// its screen when the kept position is off every screen), maximised.
void restorePlacement(QWidget& window, const WindowPlacement& saved);

}  // namespace terva::app
