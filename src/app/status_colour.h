#pragma once
// The colour of the connection bar's status: red for a reader that does not
// answer, green for one that answered, the window's text colour while
// waiting; each dark or light enough to read on the window's colour, so that
// dark themes show it as well as light ones.
#include "protocol/connection.h"

namespace terva::app {

// A colour as 8-bit channels.
struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The WCAG contrast ratio of two colours, 1 to 21.
double contrastRatio(Rgb a, Rgb b);

// The status colour for a window of these text and background colours.
Rgb statusColour(LinkStatus status, Rgb windowText, Rgb window);

}  // namespace terva::app
