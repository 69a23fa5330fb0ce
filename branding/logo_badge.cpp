#include "branding/logo_badge.hpp"

#include <QColor>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/constants.hpp"
#include "base/error_log.hpp"
#include "branding/raster.hpp"
#include "branding/window_icon.hpp"

namespace vellumo {

namespace {

constexpr std::string_view LOGO_FILE = "orrinwade-logo.png";

QRgb opaque(std::string_view hex) {
  return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size()))).rgba();
}

std::uint8_t mix(int canvas, int logo, double m) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(canvas * (1.0 - m) + logo * m), 0L, 255L));
}

}  // namespace

QImage _compose_badge(const QImage& logo) {
  if (logo.isNull()) throw std::runtime_error("the logo is an empty image");
  constexpr int canvas_side = BADGE_FULL * BADGE_SCALE;                    // 272
  constexpr int outer_radius = (BADGE_FULL / 4) * BADGE_SCALE;             // 68
  constexpr int inner_radius = outer_radius - BADGE_BORDER * BADGE_SCALE;  // 60
  constexpr int inset = BADGE_BORDER * BADGE_SCALE;                        // 8
  constexpr int logo_side = BADGE_LOGO_SIZE * BADGE_SCALE;                 // 232
  constexpr int offset = (BADGE_BORDER + BADGE_GAP) * BADGE_SCALE;         // 20

  QImage canvas = raster::transparent_canvas(canvas_side, canvas_side);
  raster::fill_rounded_rect(canvas, 0, 0, canvas_side - 1, canvas_side - 1, outer_radius, opaque(ACCENT));
  raster::fill_rounded_rect(canvas, inset, inset, canvas_side - 1 - inset, canvas_side - 1 - inset,
                            inner_radius, opaque(CARD));

  // Stretched to a square on purpose: a wide logo is squeezed, never cropped.
  const QImage stretched = raster::resize_lanczos(logo, logo_side, logo_side);
  for (int y = 0; y < logo_side; ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(stretched.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(canvas.scanLine(y + offset)) + offset;
    for (int x = 0; x < logo_side; ++x) {
      const QRgb l = src[x], c = dst[x];
      const double m = qAlpha(l) / 255.0;
      dst[x] = qRgba(mix(qRed(c), qRed(l), m), mix(qGreen(c), qGreen(l), m), mix(qBlue(c), qBlue(l), m),
                     mix(qAlpha(c), qAlpha(l), m));
    }
  }
  return raster::resize_lanczos(canvas, BADGE_FULL, BADGE_FULL);
}

QImage _make_logo_badge_from(const std::optional<std::string>& logo_path) {
  if (!logo_path) return {};
  try {
    QImageReader reader(QString::fromStdString(*logo_path));
    QImage logo = reader.read();
    if (logo.isNull()) throw std::runtime_error(*logo_path + ": " + reader.errorString().toStdString());
    return _compose_badge(logo.convertToFormat(QImage::Format_ARGB32));
  } catch (const std::exception& e) {
    _log(std::string("Logo: ") + e.what());
    return {};
  }
}

QImage _make_logo_badge() { return _make_logo_badge_from(_find_asset(LOGO_FILE)); }

}  // namespace vellumo
