// The rounded outline shared by the drawn buttons and the drop zone: a closed
// 13-point polygon smoothed into straight edges and quadratic corner curves.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <vector>

namespace vellumo {

// The 13 points (last = first) of a button of w x h with corner radius r.
std::vector<QPointF> button_outline_points(double w, double h, double r);
// The 13 points of the drop zone's border for a zone of bw x bh.
std::vector<QPointF> drop_zone_outline_points(double bw, double bh);

struct QuadSegment {
  QPointF from, control, to;
};

// Each distinct point becomes the control point of a quadratic curve running from the
// midpoint of the edge arriving at it to the midpoint of the edge leaving it.
std::vector<QuadSegment> smoothed_segments(const std::vector<QPointF>& closed_points);
QPainterPath smoothed_polygon(const std::vector<QPointF>& closed_points);

}  // namespace vellumo
