/*
 * Computes the measurements for a pixel size, fills the shapes without smoothing on an enlarged
 * canvas, and shrinks that canvas to the requested size. Measurements begin as design units and
 * become canvas pixels through one scale factor. No state survives a call.
 */
#include "branding/icon_design.hpp"

#include <QColor>
#include <QString>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "branding/raster.hpp"

namespace vellumo::icon_design {

namespace {
QRgb opaque(std::string_view hex) {
  return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size()))).rgba();
}
}  // namespace

Geometry geometry(int size, int supersample) {
  if (size <= 0 || supersample <= 0) throw std::invalid_argument("icon size must be positive");
  Geometry g;
  g.canvas = size * supersample;
  g.scale = g.canvas / 1024.0;
  // Below 88 pixels the rim would be thinner than 2.4 final pixels, so this floor takes over: size
  // 16 gives 153.6 units instead of 28, or 19.2 pixels on its 128-pixel canvas.
  const double min_border_units = _MIN_BORDER_PX * 1024.0 / size;
  g.border_units = std::max(_BORDER_UNITS, min_border_units);
  g.sh = g.border_units * g.scale;
  g.rx = _CORNER_UNITS * g.scale;
  g.gold_lo = g.sh;
  g.gold_hi = g.canvas - g.sh - 1;
  g.gold_radius = g.rx + g.sh;
  g.inner_lo = 2 * g.sh;
  g.inner_hi = g.canvas - 2 * g.sh - 1;
  // At sizes of 10 and below the rim is wider than the corner radius, and the inner plate gets
  // square corners.
  g.inner_radius = std::max(g.rx - g.sh, 0.0);
  return g;
}

QImage render_canvas(int size, int supersample) {
  const Geometry g = geometry(size, supersample);
  QImage canvas = raster::transparent_canvas(g.canvas, g.canvas);
  const QRgb gold = opaque(GOLD);
  raster::fill_rounded_rect(canvas, g.gold_lo, g.gold_lo, g.gold_hi, g.gold_hi, g.gold_radius, gold);
  raster::fill_rounded_rect(canvas, g.inner_lo, g.inner_lo, g.inner_hi, g.inner_hi, g.inner_radius,
                            opaque(BG));
  // The letter is not clipped to the inner plate: at the smallest sizes it merges with the rim.
  std::vector<QPointF> letter;
  letter.reserve(_M_POINTS.size());
  for (const QPointF& p : _M_POINTS) letter.push_back(p * g.scale);
  raster::fill_polygon(canvas, letter, gold);
  return canvas;
}

QImage render_icon_frame(int size, int supersample) {
  return raster::resize_lanczos(render_canvas(size, supersample), size, size);
}

}  // namespace vellumo::icon_design
