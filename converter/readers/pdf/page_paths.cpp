#include "converter/readers/pdf/page_paths.hpp"

#include <algorithm>
#include <cmath>

#include <GfxState.h>

namespace vellumo::pdf {
namespace {

constexpr float AXIS_SLACK = 0.6f;  // points off the axis a rule may lean
constexpr float THIN = 3.0f;        // a filled rectangle this thin is a rule
constexpr float MIN_LENGTH = 2.0f;  // shorter marks are dots, not rules
constexpr float MAX_STROKE = 4.0f;  // wider strokes are bars of a chart, not rules
constexpr float JOIN = 1.5f;        // rule pieces this close on one line are one rule

bool pale(const GfxRGB& rgb) {
  return colToDbl(rgb.r) > 0.9 && colToDbl(rgb.g) > 0.9 && colToDbl(rgb.b) > 0.9;
}

}  // namespace

void PathCollector::_rule(bool horizontal, float pos, float from, float to) {
  if (to - from < MIN_LENGTH) return;
  if (_rules.size() >= MAX_RULES) {
    _capped = true;
    return;
  }
  _rules.push_back({horizontal, pos, from, to});
}

void PathCollector::_shape(const std::vector<float>& xs, const std::vector<float>& ys, bool filled) {
  if (_shapes.size() >= MAX_SHAPES || xs.empty()) return;
  const auto [xlo, xhi] = std::minmax_element(xs.begin(), xs.end());
  const auto [ylo, yhi] = std::minmax_element(ys.begin(), ys.end());
  _shapes.push_back({{*xlo, *ylo, *xhi, *yhi}, filled});
}

void PathCollector::add(const GfxState* state, bool fill) {
  if (_capped || !state) return;
  const GfxPath* path = state->getPath();
  if (!path) return;
  GfxRGB rgb{};
  if (fill)
    state->getFillRGB(&rgb);
  else
    state->getStrokeRGB(&rgb);
  if (pale(rgb)) return;  // white on white draws nothing a reader sees
  if (!fill && state->getTransformedLineWidth() > MAX_STROKE) return;
  for (int s = 0; s < path->getNumSubpaths() && !_capped; ++s) {
    const GfxSubpath* sub = path->getSubpath(s);
    const int n = sub->getNumPoints();
    _points += static_cast<std::size_t>(n);
    if (_points > MAX_POINTS) {
      _capped = true;
      break;
    }
    bool curved = false;
    for (int i = 0; i < n && !curved; ++i) curved = sub->getCurve(i);
    if (n < 2) continue;
    double px = 0, py = 0;
    std::vector<float> xs, ys;
    xs.reserve(static_cast<std::size_t>(n));
    ys.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      state->transform(sub->getX(i), sub->getY(i), &px, &py);
      if (!std::isfinite(px) || !std::isfinite(py)) return;
      xs.push_back(static_cast<float>(px));
      ys.push_back(static_cast<float>(py));
    }
    if (curved) {
      _shape(xs, ys, fill);
      continue;
    }
    if (fill) {
      // Thin axis-aligned rectangles: four or five points on two xs and two ys.
      if (n < 4 || n > 5) {
        _shape(xs, ys, true);
        continue;
      }
      const auto [xlo, xhi] = std::minmax_element(xs.begin(), xs.end());
      const auto [ylo, yhi] = std::minmax_element(ys.begin(), ys.end());
      bool boxy = true;
      for (int i = 0; i < n && boxy; ++i)
        boxy = (std::abs(xs[i] - *xlo) < AXIS_SLACK || std::abs(xs[i] - *xhi) < AXIS_SLACK) &&
               (std::abs(ys[i] - *ylo) < AXIS_SLACK || std::abs(ys[i] - *yhi) < AXIS_SLACK);
      const float w = *xhi - *xlo, h = *yhi - *ylo;
      if (boxy && h <= THIN && w > h)
        _rule(true, (*ylo + *yhi) / 2, *xlo, *xhi);
      else if (boxy && w <= THIN && h > w)
        _rule(false, (*xlo + *xhi) / 2, *ylo, *yhi);
      else
        _shape(xs, ys, true);
      continue;
    }
    const int segments = sub->isClosed() ? n : n - 1;
    bool slanted = false;
    for (int i = 0; i < segments; ++i) {
      const int j = (i + 1) % n;
      const float dx = xs[j] - xs[i], dy = ys[j] - ys[i];
      if (std::abs(dy) < AXIS_SLACK)
        _rule(true, (ys[i] + ys[j]) / 2, std::min(xs[i], xs[j]), std::max(xs[i], xs[j]));
      else if (std::abs(dx) < AXIS_SLACK)
        _rule(false, (xs[i] + xs[j]) / 2, std::min(ys[i], ys[j]), std::max(ys[i], ys[j]));
      else
        slanted = true;
    }
    if (slanted) _shape(xs, ys, false);
  }
}

std::vector<Rule> PathCollector::take_rules() {
  if (_capped) return {};
  return merge_rules(std::move(_rules));
}

std::vector<Rule> merge_rules(std::vector<Rule> rules) {
  std::sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) {
    if (a.horizontal != b.horizontal) return a.horizontal;
    return a.pos < b.pos;
  });
  std::vector<Rule> out;
  for (std::size_t i = 0; i < rules.size();) {
    // One line: rules of one direction whose positions stay within JOIN of the first.
    std::size_t j = i + 1;
    while (j < rules.size() && rules[j].horizontal == rules[i].horizontal &&
           rules[j].pos - rules[i].pos <= JOIN)
      ++j;
    std::sort(rules.begin() + static_cast<long>(i), rules.begin() + static_cast<long>(j),
              [](const Rule& a, const Rule& b) { return a.from < b.from; });
    const std::size_t line_start = out.size();
    for (std::size_t k = i; k < j; ++k) {
      if (out.size() > line_start && rules[k].from <= out.back().to + JOIN) {
        out.back().to = std::max(out.back().to, rules[k].to);
        continue;
      }
      out.push_back(rules[k]);
    }
    i = j;
  }
  return out;
}

}  // namespace vellumo::pdf
