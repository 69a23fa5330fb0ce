// The ruling lines of a page, read from the paths it strokes and fills: axis-aligned
// segments and thin rectangles, in the text's coordinates. A page that draws more than a
// table would (a chart, a map, a hostile file) stops being read for rules at a cap.
#pragma once

#include <cstddef>
#include <vector>

#include "converter/readers/pdf/page_text.hpp"

class GfxState;

namespace vellumo::pdf {

class PathCollector {
 public:
  static constexpr std::size_t MAX_POINTS = 200000;  // path points looked at per page
  static constexpr std::size_t MAX_RULES = 8000;
  static constexpr std::size_t MAX_SHAPES = 4000;  // enough to tell a chart; the rest are not kept

  // The current path of `state`, as the device is asked to stroke or fill it.
  void add(const GfxState* state, bool fill);
  // Collinear pieces joined; empty when the cap was reached.
  std::vector<Rule> take_rules();
  // Shapes that are no rules, as RawPage::shapes.
  std::vector<Shape> take_shapes() { return std::move(_shapes); }
  bool capped() const { return _capped; }

 private:
  void _rule(bool horizontal, float pos, float from, float to);
  void _shape(const std::vector<float>& xs, const std::vector<float>& ys, bool filled);
  std::vector<Rule> _rules;
  std::vector<Shape> _shapes;
  std::size_t _points = 0;
  bool _capped = false;
};

// Joins rules on one line whose ends touch or overlap; sorts them.
std::vector<Rule> merge_rules(std::vector<Rule> rules);

}  // namespace vellumo::pdf
