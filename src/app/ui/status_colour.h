#pragma once
// The status colour (app/status_colour.h) on Qt's colours and palettes.
#include <QColor>
#include <QPalette>

#include "app/status_colour.h"

namespace terva::app {

inline Rgb toRgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }

inline double contrastRatio(const QColor& a, const QColor& b) { return contrastRatio(toRgb(a), toRgb(b)); }

inline QColor statusColour(LinkStatus status, const QPalette& palette) {
  const Rgb c = statusColour(status, toRgb(palette.color(QPalette::WindowText)), toRgb(palette.color(QPalette::Window)));
  return QColor(c.r, c.g, c.b);
}

}  // namespace terva::app
