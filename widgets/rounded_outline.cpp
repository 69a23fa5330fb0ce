#include "widgets/rounded_outline.hpp"

namespace vellumo {
namespace {

QPointF midpoint(const QPointF& a, const QPointF& b) { return (a + b) / 2.0; }

}  // namespace

std::vector<QPointF> button_outline_points(double w, double h, double r) {
  return {{r, 0}, {w - r, 0}, {w, 0},     {w, r}, {w, h - r}, {w, h}, {w - r, h},
          {r, h}, {0, h},     {0, h - r}, {0, r}, {0, 0},     {r, 0}};
}

std::vector<QPointF> drop_zone_outline_points(double bw, double bh) {
  const double r = 12, w = bw - 2, h = bh - 2;
  return {{r, 1}, {w - r, 1}, {w, 1},     {w, r}, {w, h - r}, {w, h}, {w - r, h},
          {r, h}, {1, h},     {1, h - r}, {1, r}, {1, 1},     {r, 1}};
}

std::vector<QuadSegment> smoothed_segments(const std::vector<QPointF>& closed_points) {
  std::vector<QuadSegment> segments;
  // The last point repeats the first; only the distinct ones shape the curve.
  const std::size_t n = closed_points.size() > 1 ? closed_points.size() - 1 : closed_points.size();
  if (n < 2) return segments;
  auto at = [&](std::size_t i) { return closed_points[i % n]; };
  for (std::size_t i = 0; i < n; ++i)
    segments.push_back({midpoint(at(i + n - 1), at(i)), at(i), midpoint(at(i), at(i + 1))});
  return segments;
}

QPainterPath smoothed_polygon(const std::vector<QPointF>& closed_points) {
  QPainterPath path;
  const std::vector<QuadSegment> segments = smoothed_segments(closed_points);
  if (segments.empty()) return path;
  path.moveTo(segments.front().from);
  for (const QuadSegment& s : segments) path.quadTo(s.control, s.to);
  path.closeSubpath();
  return path;
}

}  // namespace vellumo
