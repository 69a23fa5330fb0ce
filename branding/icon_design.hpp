// The application icon: a gold letter M on a dark rounded plate with a gold rim, drawn
// with hard edges on a supersampled canvas and shrunk with Lanczos resampling.
#pragma once

#include <QImage>
#include <QPointF>
#include <array>
#include <string_view>

namespace vellumo::icon_design {

inline constexpr std::string_view BG = "#1c2f45";
inline constexpr std::string_view GOLD = "#e1bd68";
inline constexpr double _BORDER_UNITS = 28;
inline constexpr double _CORNER_UNITS = 224;
inline constexpr double _MIN_BORDER_PX = 2.4;
// Outline of the letter in a 1024 x 1024 design space, y downwards.
inline constexpr std::array<QPointF, 12> _M_POINTS = {
    QPointF(220, 720), QPointF(220, 304), QPointF(370, 304), QPointF(512, 494),
    QPointF(654, 304), QPointF(804, 304), QPointF(804, 720), QPointF(660, 720),
    QPointF(660, 500), QPointF(512, 722), QPointF(364, 500), QPointF(364, 720)};

// Where the shapes of one size go on its canvas (canvas pixels; boxes with inclusive corners).
struct Geometry {
  int canvas = 0;
  double scale = 0;         // canvas pixels per design unit
  double border_units = 0;  // rim width in design units, after the floor
  double sh = 0;            // rim width on the canvas
  double rx = 0;            // corner radius on the canvas
  double gold_lo = 0, gold_hi = 0, gold_radius = 0;
  double inner_lo = 0, inner_hi = 0, inner_radius = 0;
};

Geometry geometry(int size, int supersample = 8);

// The hard-edged canvas before the shrink (size * supersample pixels square).
QImage render_canvas(int size, int supersample = 8);

// The finished size x size ARGB32 icon. Keeps no state.
QImage render_icon_frame(int size, int supersample = 8);

}  // namespace vellumo::icon_design
