#include "converter/readers/pdf/hand_breaks.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vellumo::pdf {
namespace {

constexpr float RUN_GAP = 1.2f;        // of the type size: a wider gap between two lines parts their runs
constexpr std::size_t MAX_RUNS = 400;  // a short run looks for a longer one among so many

// Where a line starts and how far it reaches, from the edge it reads from.
float start_of(const Line& l, float width) { return l.rtl ? width - l.box.x1 : l.box.x0; }
float end_of(const Line& l, float width) { return l.rtl ? width - l.box.x0 : l.box.x1; }

bool close_below(const Line& a, const Line& b) {
  if (a.words.empty() || b.words.empty() || a.upright() || b.upright() || a.rtl != b.rtl) return false;
  const float size = std::max(a.size, 1.0f);
  if (std::abs(a.size - b.size) > 0.6f) return false;
  const float gap = b.box.y0 - a.box.y1;
  const float across = std::min(a.box.x1, b.box.x1) - std::max(a.box.x0, b.box.x0);
  return gap >= -0.3f * size && gap <= RUN_GAP * size && across > 0;
}

struct Run {
  std::size_t from = 0, to = 0;  // lines [from, to)
  float start = 0, reach = 0, top = 0, bottom = 0, size = 0;
  float left = 0, right = 0;  // its extent on the page
  float frame = 0;            // the width of the column it stands in, for centred lines
  bool rtl = false, centred = false;
  bool measured = false;  // two of its lines or more reach its end: the column's edge
};

bool hyphenated(const std::string& word) { return word.ends_with('-') || word.ends_with("\xC2\xAD"); }

// A closing mark or lone sign that opens a line belongs to the line before, however
// short that ended.
bool opens_words(const std::string& word) {
  if (word.empty()) return false;
  const auto c = static_cast<unsigned char>(word[0]);
  if (c >= 0x80) return true;
  if (std::isalnum(c)) return true;
  return (c == '(' || c == '[' || c == '"' || c == '\'') && word.size() > 1 &&
         std::isalnum(static_cast<unsigned char>(word[1]));
}

}  // namespace

std::vector<LineEnd> line_ends(const PageText& page) {
  const std::vector<Line>& lines = page.lines;
  std::vector<LineEnd> out(lines.size());
  std::vector<Run> runs;
  for (std::size_t i = 0; i < lines.size();) {
    Run r;
    r.from = i;
    r.to = i + 1;
    while (r.to < lines.size() && close_below(lines[r.to - 1], lines[r.to])) out[r.to++ - 1].run_on = true;
    const Line& first = lines[i];
    r.start = start_of(first, page.width);
    r.top = first.box.y0;
    r.size = std::max(first.size, 1.0f);
    r.rtl = first.rtl;
    r.left = first.box.x0;
    r.right = first.box.x1;
    float low = 1e9f, high = -1e9f;
    for (std::size_t k = r.from; k < r.to; ++k) {
      const Line& l = lines[k];
      r.start = std::min(r.start, start_of(l, page.width));
      r.reach = std::max(r.reach, end_of(l, page.width));
      r.bottom = std::max(r.bottom, l.box.y1);
      r.left = std::min(r.left, l.box.x0), r.right = std::max(r.right, l.box.x1);
      const float centre = (l.box.x0 + l.box.x1) / 2;
      low = std::min(low, centre), high = std::max(high, centre);
    }
    // Lines centred on one another that do not start in line: set apart by hand.
    float first_start = 1e9f, last_start = -1e9f;
    for (std::size_t k = r.from; k < r.to; ++k) {
      first_start = std::min(first_start, lines[k].box.x0);
      last_start = std::max(last_start, lines[k].box.x0);
    }
    r.centred = r.to - r.from >= 2 && high - low <= 0.5f * r.size && last_start - first_start > r.size;
    runs.push_back(r);
    i = r.to;
  }
  // The text's frame on the page.
  float frame_left = page.width, frame_right = 0;
  for (const Line& l : lines)
    if (!l.upright())
      frame_left = std::min(frame_left, l.box.x0), frame_right = std::max(frame_right, l.box.x1);
  // A run that only one of its lines reaches the end of says little of how wide its
  // column is: the nearest run of three lines or more tells, one that starts where it
  // starts in its type, or for centred lines any that holds their centre.
  for (Run& r : runs) {
    r.frame = frame_right - frame_left;
    const float near = std::max(1.5f * r.size, 0.1f * (r.reach - r.start));
    std::size_t reaching = 0;
    for (std::size_t k = r.from; k < r.to; ++k)
      reaching += end_of(lines[k], page.width) >= r.reach - near ? 1 : 0;
    r.measured = reaching >= 2 && !r.centred;
  }
  if (runs.size() <= MAX_RUNS)
    for (Run& r : runs) {
      if (r.measured) continue;
      const float centre = (r.left + r.right) / 2;
      // Centred lines with no text about them (a flyer, a title page) are set by hand.
      float nearest = 1e9f, reach = r.reach, frame = r.centred ? page.width : r.frame;
      for (const Run& q : runs) {
        if (q.to - q.from < 3 || !q.measured || q.rtl != r.rtl) continue;
        if (r.centred ? q.left > centre || q.right < centre
                      : std::abs(q.size - r.size) > 1 || std::abs(q.start - r.start) > r.size)
          continue;
        const float distance = q.top > r.bottom ? q.top - r.bottom : r.top - q.bottom;
        if (distance >= 0 && distance < nearest)
          nearest = distance, reach = q.reach, frame = q.right - q.left;
      }
      r.reach = std::max(r.reach, reach);
      r.frame = std::max(frame, r.right - r.left);
    }
  for (const Run& r : runs) {
    for (std::size_t k = r.from; k < r.to; ++k) out[k].centred = r.centred;
    for (std::size_t k = r.from; k + 1 < r.to; ++k) {
      const Line& a = lines[k];
      const Line& b = lines[k + 1];
      if (hyphenated(a.words.back().text) || !opens_words(b.words.front().text)) continue;
      const float need = b.words.front().box.width() + 0.8f * r.size;
      if (r.centred) {
        out[k].by_hand = a.box.width() + need < r.frame;
        continue;
      }
      // Three lines ending exactly in line short of the others are set beside something
      // (a picture), not broken by hand.
      const float end = end_of(a, page.width);
      auto ends_at = [&](std::size_t j) {
        return j >= r.from && j < r.to && std::abs(end_of(lines[j], page.width) - end) < 0.15f * r.size;
      };
      const bool in_line = ends_at(k + 1) && ((k > r.from && ends_at(k - 1)) || ends_at(k + 2));
      out[k].by_hand = r.reach - end > need && !in_line;
    }
  }
  return out;
}

}  // namespace vellumo::pdf
