#include "app/status_colour.h"

#include <algorithm>
#include <cmath>

namespace terva::app {

namespace {

// What reads well as text (WCAG AA for normal text).
constexpr double kReadableContrast = 4.5;

double luminance(Rgb c) {
  const auto channel = [](int value) {
    const double v = value / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// A fully saturated colour of this hue (0 to 1) and lightness (0 to 1).
Rgb fromHue(double hue, double lightness) {
  const double chroma = 1.0 - std::abs(2.0 * lightness - 1.0);
  const double sector = hue * 6.0;
  const double x = chroma * (1.0 - std::abs(std::fmod(sector, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(sector) % 6) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  const double m = lightness - chroma / 2.0;
  const auto byte = [m](double v) { return static_cast<int>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255.0)); };
  return {byte(r), byte(g), byte(b)};
}

}  // namespace

double contrastRatio(Rgb a, Rgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb statusColour(LinkStatus status, Rgb windowText, Rgb window) {
  double hue = 0;  // red
  switch (status) {
    case LinkStatus::NoAnswer:
      break;
    case LinkStatus::Answered:
    case LinkStatus::Returned:
      hue = 1.0 / 3.0;  // green
      break;
    case LinkStatus::Waiting:
    case LinkStatus::None:
      return windowText;
  }
  // The hue in full colour, darkened on a light window and lightened on a
  // dark one until it reads well.
  const bool darkWindow = luminance(window) < 0.2;
  for (int step = 0; step < 25; ++step) {
    const double lightness = 0.5 + (darkWindow ? 0.02 : -0.02) * step;
    const Rgb c = fromHue(hue, lightness);
    if (contrastRatio(c, window) >= kReadableContrast) return c;
  }
  return windowText;
}

}  // namespace terva::app
