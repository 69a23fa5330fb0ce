// Hard-edged shape filling on a large canvas and the Lanczos-3 resampling that turns
// such a canvas into a smooth small image. Shared by the icon renderer and the logo badge.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRgb>
#include <vector>

namespace vellumo::raster {

// A fully transparent ARGB32 image of the given size.
QImage transparent_canvas(int width, int height);

// Fills a rounded rectangle whose corners (x0, y0) and (x1, y1) are both inclusive pixel
// coordinates, i.e. the shape covers [x0, x1 + 1) x [y0, y1 + 1). A pixel is set when its
// centre lies inside; `radius` is clamped to [0, half the shorter side].
void fill_rounded_rect(QImage& image, double x0, double y0, double x1, double y1, double radius, QRgb color);

// Fills a simple polygon (even-odd rule), sampling at pixel centres.
void fill_polygon(QImage& image, const std::vector<QPointF>& points, QRgb color);

// Separable Lanczos-3 resampling. For a reduction the kernel's support widens by the
// reduction factor, so every source pixel contributes. Colours are filtered premultiplied
// by alpha so that transparent pixels do not darken edges. Returns ARGB32 (not premultiplied).
QImage resize_lanczos(const QImage& source, int width, int height);

// The Lanczos-3 kernel: sinc(x) * sinc(x / 3) for |x| < 3, else 0.
double lanczos3(double x);

}  // namespace vellumo::raster
