// A page drawn as an 8-bit grey image for OCR, by Poppler's Splash renderer: at the
// resolution asked for, or lower where the page would exceed the pixel cap, and stopped
// by a time budget while it runs the page's content.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace vellumo::pdf {

class PopplerDocument;

struct RenderLimits {
  int dpi = 300;
  // A page larger than this at `dpi` is drawn at the resolution that fits (a 200-inch
  // page, a poster): text that small is unreadable anyway, memory stays bounded.
  std::int64_t max_pixels = 40'000'000;
  int max_side = 20000;
  int min_dpi = 20;  // below this nothing is worth reading: the page is skipped
  std::chrono::milliseconds budget{20000};
};

struct GreyImage {
  int width = 0, height = 0;
  int dpi = 0;                     // the resolution drawn at; 0: not drawn
  std::vector<std::uint8_t> rows;  // width * height, top row first, 0 black
  bool cut_short = false;          // the budget ran out while drawing
};

// The resolution a page of `width_pt` x `height_pt` points is drawn at under `limits`;
// 0 when even `min_dpi` is too much.
int render_dpi(double width_pt, double height_pt, const RenderLimits& limits);

// Page `index` from 0, as displayed (its /Rotate applied). An empty image when the page
// cannot be drawn.
GreyImage render_page(const PopplerDocument& doc, int index, const RenderLimits& limits);

}  // namespace vellumo::pdf
