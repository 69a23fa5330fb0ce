/*
 * Paints shapes by testing pixel centres, with no partial coverage, and resamples images in two
 * one-dimensional passes. Smooth edges therefore come from drawing large and then reducing. For
 * each axis the resampler first builds a table of weights per output pixel, then applies it to
 * floating-point colours multiplied by their alpha, and converts back to bytes at the very end.
 * The functions share no state.
 */
#include "branding/raster.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vellumo::raster {

namespace {

double sinc(double x) {
  // The limit at zero; the division below would give NaN there.
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

// The taps of one output pixel along one axis.
struct Taps {
  int first = 0;
  std::vector<double> weights;
};

// Same footprint as the common image libraries: output pixel i is centred on source
// coordinate (i + 0.5) * scale, and the kernel is stretched by the reduction factor.
std::vector<Taps> make_taps(int in_size, int out_size) {
  const double scale = static_cast<double>(in_size) / out_size;
  const double filter_scale = std::max(scale, 1.0);
  const double support = 3.0 * filter_scale;
  std::vector<Taps> taps(static_cast<std::size_t>(out_size));
  for (int i = 0; i < out_size; ++i) {
    const double center = (i + 0.5) * scale;
    // The window is cut at the image edges. Reducing 128 pixels to 16 gives scale 8 and support
    // 24; output pixel 0 is centred on 4, so the range -20 to 28 becomes 0 to 28, with hi
    // exclusive.
    const int lo = std::max(static_cast<int>(std::floor(center - support + 0.5)), 0);
    const int hi = std::min(static_cast<int>(std::floor(center + support + 0.5)), in_size);
    Taps& t = taps[static_cast<std::size_t>(i)];
    t.first = lo;
    double total = 0;
    for (int x = lo; x < hi; ++x) {
      const double w = lanczos3((x - center + 0.5) / filter_scale);
      t.weights.push_back(w);
      total += w;
    }
    // Sampling the kernel or cutting its window leaves a sum other than 1; dividing by it keeps a
    // flat area at its own value right up to the border.
    if (total != 0.0)
      for (double& w : t.weights) w /= total;
  }
  return taps;
}

// Lanczos weights can be negative, so sums may land below 0 or above 255; without the clamp the
// cast would wrap.
std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

double lanczos3(double x) {
  if (x <= -3.0 || x >= 3.0) return 0.0;
  return sinc(x) * sinc(x / 3.0);
}

QImage transparent_canvas(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

void fill_rounded_rect(QImage& image, double x0, double y0, double x1, double y1, double radius, QRgb color) {
  const double left = x0, top = y0, right = x1 + 1.0, bottom = y1 + 1.0;
  if (right <= left || bottom <= top) return;
  const double r = std::clamp(radius, 0.0, std::min(right - left, bottom - top) / 2.0);
  const int row_lo = std::max(0, static_cast<int>(std::floor(top)));
  const int row_hi = std::min(image.height() - 1, static_cast<int>(std::ceil(bottom)));
  const int col_lo = std::max(0, static_cast<int>(std::floor(left)));
  const int col_hi = std::min(image.width() - 1, static_cast<int>(std::ceil(right)));
  for (int j = row_lo; j <= row_hi; ++j) {
    const double py = j + 0.5;
    if (py < top || py >= bottom) continue;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
    // In a row between the corner bands cy equals py, so dy is 0 and only the left and right edges
    // limit the fill. Inside the bands the distance to the corner centre cuts the arc.
    const double cy = std::clamp(py, top + r, bottom - r);
    for (int i = col_lo; i <= col_hi; ++i) {
      const double px = i + 0.5;
      if (px < left || px >= right) continue;
      // Distance to the inner rectangle shrunk by r: inside when within r of it.
      const double cx = std::clamp(px, left + r, right - r);
      const double dx = px - cx, dy = py - cy;
      if (dx * dx + dy * dy <= r * r) line[i] = color;
    }
  }
}

void fill_polygon(QImage& image, const std::vector<QPointF>& points, QRgb color) {
  const std::size_t n = points.size();
  if (n < 3) return;
  std::vector<double> crossings;
  for (int j = 0; j < image.height(); ++j) {
    const double py = j + 0.5;
    crossings.clear();
    for (std::size_t k = 0; k < n; ++k) {
      const QPointF& a = points[k];
      const QPointF& b = points[(k + 1) % n];
      // Half-open in y so that a vertex on the scan line is counted once.
      if ((a.y() <= py && py < b.y()) || (b.y() <= py && py < a.y()))
        crossings.push_back(a.x() + (py - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
    }
    // Edges are visited in outline order, not left to right. Once sorted, crossings 0 and 1, 2 and
    // 3 and so on bound the filled spans, and the stretches between pairs stay untouched.
    std::sort(crossings.begin(), crossings.end());
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // First pixel whose centre is at or right of the crossing: 10.5 gives 10, 10.6 gives 11. The
      // end is rounded alike but exclusive, so spans sharing a crossing neither overlap nor leave
      // a gap.
      const int from = std::max(0, static_cast<int>(std::ceil(crossings[k] - 0.5)));
      const int to = std::min(image.width(), static_cast<int>(std::ceil(crossings[k + 1] - 0.5)));
      for (int i = from; i < to; ++i) line[i] = color;
    }
  }
}

QImage resize_lanczos(const QImage& source, int width, int height) {
  if (source.isNull() || width <= 0 || height <= 0)
    throw std::invalid_argument("cannot resample an empty image");
  const QImage src = source.convertToFormat(QImage::Format_ARGB32);
  const int sw = src.width(), sh = src.height();

  // Premultiplied floating-point planes: R, G, B, A interleaved.
  std::vector<double> in(static_cast<std::size_t>(sw) * sh * 4);
  for (int y = 0; y < sh; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < sw; ++x) {
      const QRgb p = line[x];
      const double a = qAlpha(p) / 255.0;
      double* d = &in[(static_cast<std::size_t>(y) * sw + x) * 4];
      d[0] = qRed(p) * a;
      d[1] = qGreen(p) * a;
      d[2] = qBlue(p) * a;
      d[3] = qAlpha(p);
    }
  }

  // Rows are resampled first, giving the new width at the old height. The values stay unrounded
  // doubles, so the second pass adds no rounding error from this one.
  const std::vector<Taps> htaps = make_taps(sw, width);
  std::vector<double> mid(static_cast<std::size_t>(width) * sh * 4, 0.0);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < width; ++x) {
      const Taps& t = htaps[static_cast<std::size_t>(x)];
      double acc[4] = {0, 0, 0, 0};
      const double* s = &in[(static_cast<std::size_t>(y) * sw + t.first) * 4];
      for (double w : t.weights) {
        for (int c = 0; c < 4; ++c) acc[c] += w * s[c];
        s += 4;
      }
      std::copy(acc, acc + 4, &mid[(static_cast<std::size_t>(y) * width + x) * 4]);
    }
  }

  const std::vector<Taps> vtaps = make_taps(sh, height);
  QImage out(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    const Taps& t = vtaps[static_cast<std::size_t>(y)];
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const double* s = &mid[((static_cast<std::size_t>(t.first) + k) * width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * s[c];
      }
      const std::uint8_t alpha = to_byte(acc[3]);
      // This also keeps the division below away from zero: an alpha byte of 1 or more means that
      // acc[3] is at least 0.5.
      if (alpha == 0) {
        line[x] = qRgba(0, 0, 0, 0);
        continue;
      }
      // Undo the premultiplication with the alpha that was actually kept.
      const double a = std::clamp(acc[3], 0.0, 255.0) / 255.0;
      // A premultiplied colour should not exceed its alpha, but overshoot can push it there;
      // capping it at 255 * a limits the quotient to 255.
      auto channel = [&](double v) { return to_byte(std::clamp(v, 0.0, 255.0 * a) / a); };
      line[x] = qRgba(channel(acc[0]), channel(acc[1]), channel(acc[2]), alpha);
    }
  }
  return out;
}

}  // namespace vellumo::raster
