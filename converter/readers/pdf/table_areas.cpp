// Where a page may hold a table, found from where its lines lie rather than from the
// order the text engine reads them in: the engine may read a table column by column, cell
// by cell, or its row labels long after its figures. Lines that are not running text are
// joined to the lines beside them on their baseline and to the lines right under them; each
// group is one area to look for tables in.
#include <algorithm>
#include <numeric>

#include "converter/readers/pdf/joins.hpp"
#include "converter/readers/pdf/tables.hpp"

namespace vellumo::pdf {
namespace {

constexpr float SIDE_GAP = 10.0f;  // of the font size: lines further apart on one baseline are not joined
constexpr float DOWN_GAP = 2.5f;   // of the font size: a line further under another is not joined
constexpr float GUTTER_REACH =
    1.5f;  // of the font size: running text this close tells a page's columns apart

float size_of(const Line& l) { return std::max(l.size, 1.0f); }

// Lines of a paragraph of running text: like prose, and with a line like it right above or
// under (a lone line of many words may be a long row label or a head inside a table).
std::vector<bool> running_text(const std::vector<Line>& lines, const std::vector<bool>& prose) {
  std::vector<bool> out(lines.size(), false);
  auto next_to = [&](std::size_t a, std::size_t b) {
    const Rect &p = lines[a].box, &q = lines[b].box;
    const float gap = q.y0 > p.y0 ? q.y0 - p.y1 : p.y0 - q.y1;
    return gap > -0.5f * size_of(lines[a]) && gap < size_of(lines[a]) &&
           std::min(p.x1, q.x1) > std::max(p.x0, q.x0);
  };
  for (std::size_t i = 0; i < lines.size(); ++i)
    out[i] = prose[i] && ((i > 0 && prose[i - 1] && next_to(i - 1, i)) ||
                          (i + 1 < lines.size() && prose[i + 1] && next_to(i, i + 1)));
  return out;
}

}  // namespace

std::vector<std::vector<std::size_t>> table_areas(const PageText& page, const std::vector<bool>& usable) {
  const std::vector<Line>& lines = page.lines;
  // A line like prose that is not running text (a long row label, a title) joins the lines
  // beside it only: under another, it is text between them.
  std::vector<bool> prose(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) prose[i] = usable[i] && prose_like(lines[i]);
  const std::vector<bool> running = running_text(lines, prose);
  // Bands: lines sharing a baseline, top to bottom, each band's lines left to right.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (usable[i]) order.push_back(i);
  auto mid = [&](std::size_t i) { return lines[i].box.y0 + lines[i].box.y1; };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return mid(a) < mid(b); });
  std::vector<std::vector<std::size_t>> bands;
  for (std::size_t i : order) {
    const Rect& b = lines[i].box;
    if (!bands.empty()) {
      const Rect& first = lines[bands.back().front()].box;
      const float h = std::min(first.height(), b.height());
      if (h > 0 && std::min(first.y1, b.y1) - std::max(first.y0, b.y0) >= 0.5f * h) {
        bands.back().push_back(i);
        continue;
      }
    }
    bands.push_back({i});
  }
  for (auto& band : bands)
    std::stable_sort(band.begin(), band.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a].box.x0 < lines[b].box.x0; });
  std::vector<float> band_top(bands.size()), band_bottom(bands.size()), max_size(bands.size());
  for (std::size_t k = 0; k < bands.size(); ++k) {
    band_top[k] = 1e30f, band_bottom[k] = -1e30f, max_size[k] = 1;
    for (std::size_t i : bands[k]) {
      band_top[k] = std::min(band_top[k], lines[i].box.y0);
      band_bottom[k] = std::max(band_bottom[k], lines[i].box.y1);
      max_size[k] = std::max(max_size[k], size_of(lines[i]));
    }
  }

  // Running text close above or under two lines of one band, reaching one of them but
  // stopping short of the other, says that the two stand in two columns of the page.
  std::vector<std::size_t> text;
  for (std::size_t i : order)
    if (running[i]) text.push_back(i);
  std::stable_sort(text.begin(), text.end(),
                   [&](std::size_t a, std::size_t b) { return lines[a].box.y0 < lines[b].box.y0; });
  auto in_two_columns = [&](std::size_t k, std::size_t a, std::size_t b) {
    const Rect &l = lines[a].box, &r = lines[b].box;
    const float reach = GUTTER_REACH * std::max(size_of(lines[a]), size_of(lines[b]));
    auto it = std::lower_bound(text.begin(), text.end(), band_top[k] - 4 * reach,
                               [&](std::size_t p, float y) { return lines[p].box.y0 < y; });
    for (; it != text.end() && lines[*it].box.y0 < band_bottom[k] + reach; ++it) {
      const Rect& p = lines[*it].box;
      if (p.y1 < band_top[k] - reach) continue;
      if ((p.x1 > l.x0 && p.x0 < l.x1 && p.x1 < r.x0) || (p.x1 > r.x0 && p.x0 < r.x1 && p.x0 > l.x1))
        return true;
    }
    return false;
  };

  Joins joins(lines.size());
  for (std::size_t k = 0; k < bands.size(); ++k) {
    const std::vector<std::size_t>& band = bands[k];
    // Beside one another on the baseline.
    for (std::size_t n = 1; n < band.size(); ++n) {
      const std::size_t a = band[n - 1], b = band[n];
      if (running[a] || running[b]) continue;
      const float gap = lines[b].box.x0 - lines[a].box.x1;
      if (gap <= SIDE_GAP * std::max(size_of(lines[a]), size_of(lines[b])) && !in_two_columns(k, a, b))
        joins.join(a, b);
    }
    // Under one another: each stretch of a line to the lines right under it, in the
    // nearest band below that reaches under that stretch, unless the line there is running
    // text (which then stands between them).
    std::vector<std::vector<std::pair<float, float>>> open(band.size());
    std::size_t left = band.size();
    for (std::size_t n = 0; n < band.size(); ++n) open[n] = {{lines[band[n]].box.x0, lines[band[n]].box.x1}};
    for (std::size_t m = k + 1; m < bands.size() && left > 0; ++m) {
      const std::vector<std::size_t>& below = bands[m];
      if (band_top[m] - band_bottom[k] > DOWN_GAP * max_size[k]) break;
      // The running right edge of `below`, so that the lines under a stretch are found by
      // one search and a short walk back.
      std::vector<float> right(below.size());
      for (std::size_t j = 0; j < below.size(); ++j)
        right[j] = std::max(j > 0 ? right[j - 1] : -1e30f, lines[below[j]].box.x1);
      for (std::size_t n = 0; n < band.size(); ++n) {
        if (open[n].empty()) continue;
        const std::size_t a = band[n];
        if (band_top[m] - lines[a].box.y1 > DOWN_GAP * size_of(lines[a])) {
          open[n].clear(), --left;
          continue;
        }
        std::vector<std::pair<float, float>> still;
        for (const auto& [x0, x1] : open[n]) {
          std::vector<std::pair<float, float>> covered;
          std::size_t j = static_cast<std::size_t>(
              std::lower_bound(below.begin(), below.end(), x1,
                               [&](std::size_t q, float x) { return lines[q].box.x0 < x; }) -
              below.begin());
          while (j-- > 0 && right[j] > x0) {
            const std::size_t b = below[j];
            const Rect& q = lines[b].box;
            if (q.x1 <= x0) continue;
            covered.emplace_back(std::max(x0, q.x0), std::min(x1, q.x1));
            if (!prose[a] && !prose[b]) joins.join(a, b);
          }
          // What no line below covers stays open, if it is more than a sliver.
          std::sort(covered.begin(), covered.end());
          float at = x0;
          const float sliver = size_of(lines[a]);
          for (const auto& [c0, c1] : covered) {
            if (c0 - at > sliver) still.emplace_back(at, c0);
            at = std::max(at, c1);
          }
          if (x1 - at > sliver) still.emplace_back(at, x1);
        }
        open[n] = std::move(still);
        if (open[n].empty()) --left;
      }
    }
  }

  // A group inside another's box (a head over a column further off than the columns are
  // apart, a figure below a tall row of wrapped text) belongs to it.
  {
    std::vector<std::size_t> roots;
    std::vector<Rect> box(lines.size());
    std::vector<std::size_t> count(lines.size(), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!usable[i] || running[i]) continue;
      const std::size_t r = joins.root(i);
      const Rect& b = lines[i].box;
      if (count[r]++ == 0) {
        roots.push_back(r);
        box[r] = b;
      } else {
        box[r] = {std::min(box[r].x0, b.x0), std::min(box[r].y0, b.y0), std::max(box[r].x1, b.x1),
                  std::max(box[r].y1, b.y1)};
      }
    }
    std::vector<std::size_t> holders;
    for (std::size_t r : roots)
      if (count[r] >= 2) holders.push_back(r);
    constexpr std::size_t MAX_TESTS = 1000000;
    if (holders.size() * roots.size() <= MAX_TESTS) {
      std::vector<std::size_t> into(lines.size(), lines.size());
      for (std::size_t r : roots) {
        const Rect& b = box[r];
        for (std::size_t h : holders) {
          const Rect& g = box[h];
          if (h == r || count[h] < count[r] || (count[h] == count[r] && h > r)) continue;
          if (b.x0 + b.x1 > 2 * g.x0 && b.x0 + b.x1 < 2 * g.x1 && b.y0 + b.y1 > 2 * g.y0 &&
              b.y0 + b.y1 < 2 * g.y1 && b.x0 >= g.x0 - size_of(lines[r]) &&
              b.x1 <= g.x1 + size_of(lines[r]) && b.y0 >= g.y0 - 1 && b.y1 <= g.y1 + 1) {
            into[r] = h;
            break;
          }
        }
      }
      for (std::size_t r : roots)
        if (into[r] != lines.size()) joins.join(r, into[r]);
    }
  }

  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> group_of(lines.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!usable[i] || running[i]) continue;
    const std::size_t r = joins.root(i);
    if (group_of[r] == lines.size()) {
      group_of[r] = groups.size();
      groups.emplace_back();
    }
    groups[group_of[r]].push_back(i);
  }
  return groups;
}

}  // namespace vellumo::pdf
