// Borderless tables: text aligned in columns over several rows. The columns come from the
// gaps that stay empty across all the rows (not from one row's word gaps), so right-aligned
// and centred columns, empty cells and cells that wrap onto more lines come out whole.
// Aligned lines that are not surely a table keep their lines (a table of contents,
// key-value lines) or their layout.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>

#include "converter/readers/pdf/list_markers.hpp"
#include "converter/readers/pdf/tables.hpp"

namespace vellumo::pdf {
namespace {

constexpr float PIECE_GAP = 0.8f;       // of the font size: a wider gap in a row parts two cells
constexpr float COLUMN_GAP = 0.45f;     // of the font size: a gap empty in all rows this wide parts columns
constexpr float WRAPPED_LINE = 0.35f;   // of the font size: a closer line may go on the row above
constexpr float BLOCK_BREAK = 2.5f;     // of the font size: a wider vertical gap ends a table
constexpr std::size_t PROSE_WORDS = 7;  // a line of one piece with as many words is running text
constexpr std::size_t MAX_COLUMNS = 40;
constexpr float JUSTIFIED_WIDTH = 15;  // of the font size: a line this wide may be running text
constexpr float MAX_CELL_WORDS = 6;    // words per cell on average; more is text set in columns
constexpr float MIN_FILL = 0.4f;       // of the cells, at least, hold text

struct Span {
  float x0, x1;
  std::size_t row = 0;  // of a row's stretch: which row
};

}  // namespace

bool prose_like(const Line& l) {
  // Leaders part a label from its figure: that line is a row, however many words it has.
  if (std::any_of(l.words.begin(), l.words.end(), [](const Word& w) { return is_leader(w.text); }))
    return false;
  if (l.words.size() >= PROSE_WORDS && line_segments(l).size() == 1) return true;
  // A wide line of words spread evenly (justified), mostly letters.
  if (l.box.width() < JUSTIFIED_WIDTH * l.size || !evenly_spaced(l)) return false;
  std::size_t letters = 0;
  for (const Word& w : l.words) {
    const auto c = static_cast<unsigned char>(w.text[0]);
    letters += std::isalpha(c) || c >= 0x80;
  }
  return 3 * letters >= 2 * l.words.size();
}

namespace {

std::string row_text(const VisualRow& r) {
  std::string s;
  for (const Word* w : r.words) s += (s.empty() ? "" : " ") + w->text;
  return s;
}

}  // namespace

std::size_t piece_count(const VisualRow& r) {
  std::size_t n = 0;
  float right = -1e9f;
  for (const Word* w : r.words) {
    if (is_leader(w->text)) continue;
    if (n == 0 || w->box.x0 - right > PIECE_GAP * r.size) ++n;
    right = std::max(right, w->box.x1);
  }
  return n;
}

namespace {

bool is_page_number(const std::string& s) {
  if (s.empty() || s.size() > 5) return false;
  if (std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); })) return true;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::strchr("ivxlcIVXLC", c) != nullptr; });
}

bool has_letters(const CellWords& cell) {
  for (const Word* w : cell)
    for (unsigned char c : w->text)
      if (std::isalpha(c) || c >= 0x80) return true;
  return false;
}

std::string cell_text(const CellWords& cell) {
  std::string s;
  for (const Word* w : cell)
    if (!is_leader(w->text)) s += (s.empty() ? "" : " ") + w->text;
  return s;
}

struct Row {
  std::vector<CellWords> cells;
  Rect box;
  std::vector<std::size_t> lines;
};

enum class Verdict { table, lines, layout, text };

bool starts_lower(const CellWords& cell) {
  if (cell.empty() || cell.front()->text.empty()) return false;
  const auto c = static_cast<unsigned char>(cell.front()->text[0]);
  return c >= 'a' && c <= 'z';
}

Verdict judge(const std::vector<Row>& rows, const std::vector<Span>& cols) {
  const std::size_t n_cols = cols.size();
  std::size_t full = 0, filled = 0, words = 0, lower = 0;
  std::vector<std::size_t> wide(n_cols, 0), used(n_cols, 0);
  for (const Row& r : rows) {
    std::size_t here = 0;
    for (std::size_t k = 0; k < n_cols; ++k) {
      const CellWords& c = r.cells[k];
      std::size_t n = 0;
      float x0 = 1e9f, x1 = -1e9f;
      for (const Word* w : c)
        if (!is_leader(w->text)) ++n, x0 = std::min(x0, w->box.x0), x1 = std::max(x1, w->box.x1);
      if (!n) continue;
      ++here, words += n, ++used[k];
      if (starts_lower(c)) ++lower;
      if (x1 - x0 >= 0.85f * (cols[k].x1 - cols[k].x0)) ++wide[k];
    }
    filled += here;
    if (here >= 2) ++full;
  }
  if (full < 2 || (full < 3 && n_cols < 3)) return Verdict::text;
  // Columns are what several rows agree on: words that stand apart on one line only (a
  // line of prose spaced out) make no column.
  const auto agreed = std::count_if(used.begin(), used.end(), [](std::size_t n) { return n >= 2; });
  if (static_cast<std::size_t>(agreed) < std::max<std::size_t>(2, (n_cols + 1) / 2)) return Verdict::text;
  // Two or three rows say little: each of their columns must be agreed on.
  if (rows.size() <= 3 && static_cast<std::size_t>(agreed) < n_cols) return Verdict::text;
  if (static_cast<float>(words) > MAX_CELL_WORDS * static_cast<float>(filled)) return Verdict::text;
  // Running text set in columns: lines that go on a sentence (starting in lower case), or
  // justified lines that fill every column from edge to edge.
  if ((words >= 2 * filled && 2 * lower >= filled) || 5 * lower >= 3 * filled) return Verdict::text;
  bool justified = rows.size() >= 4;
  for (std::size_t k = 0; k < n_cols && justified; ++k) justified = 10 * wide[k] >= 7 * used[k];
  if (justified && words >= 2 * filled) return Verdict::text;
  // A first column of list labels is a list.
  bool labels = true, keys = true, numbers = true, texts = true;
  std::size_t bullets = 0, firsts = 0;  // a column of bullets, but for a line or two, is a list too
  for (const Row& r : rows) {
    const CellWords& first = r.cells.front();
    const CellWords& last = r.cells.back();
    if (!first.empty()) {
      const std::optional<ListMarker> marker =
          first.size() == 1 ? list_marker(first.front()->text) : std::optional<ListMarker>();
      labels = labels && marker.has_value();
      ++firsts;
      bullets += marker && !marker->ordered;
      keys = keys && first.back()->text.ends_with(':');
      texts = texts && has_letters(first);
    }
    if (!last.empty()) numbers = numbers && is_page_number(cell_text(last));
  }
  if (labels || (bullets >= 2 && 3 * bullets >= 2 * firsts)) return Verdict::text;
  if (n_cols == 2 && (keys || (numbers && texts))) return Verdict::lines;
  if (static_cast<float>(filled) < MIN_FILL * static_cast<float>(rows.size() * n_cols))
    return Verdict::layout;
  return Verdict::table;
}

}  // namespace

std::size_t ticks_within(const PageText& page, const Rect& box, float size) {
  std::size_t n = 0;
  const float margin = 2 * size;
  for (const Rule& r : page.rules) {
    if (r.to - r.from >= 0.8f * size) continue;
    const float x = r.horizontal ? (r.from + r.to) / 2 : r.pos,
                y = r.horizontal ? r.pos : (r.from + r.to) / 2;
    n += x > box.x0 - margin && x < box.x1 + margin && y > box.y0 - margin && y < box.y1 + margin;
  }
  return n;
}

bool among_drawing(const PageText& page, const Rect& box, float size) {
  constexpr std::size_t ENOUGH = 3;
  constexpr std::size_t MAX_NEAR = 1000;
  if (page.shapes.empty()) return false;
  std::vector<std::pair<float, float>> centres;  // of the words around, by y
  for (const Line& l : page.lines) {
    if (l.box.y1 < box.y0 - 4 * size || l.box.y0 > box.y1 + 4 * size) continue;
    for (const Word& w : l.words) centres.emplace_back((w.box.y0 + w.box.y1) / 2, (w.box.x0 + w.box.x1) / 2);
  }
  std::sort(centres.begin(), centres.end());
  std::vector<const Rect*> empty, holding;
  std::size_t n = 0;
  for (const Shape& shape : page.shapes) {
    const Rect& s = shape.box;
    if (empty.size() + holding.size() >= MAX_NEAR) break;
    if (std::max(s.width(), s.height()) < 1.5f * size) continue;
    if (s.x1 < box.x0 - size || s.x0 > box.x1 + size || s.y1 < box.y0 - size || s.y0 > box.y1 + size)
      continue;
    if (!shape.filled) {
      if (++n >= ENOUGH) return true;
      continue;
    }
    bool holds = false;
    for (auto it = std::lower_bound(centres.begin(), centres.end(), std::make_pair(s.y0, -1e30f));
         it != centres.end() && it->first <= s.y1 && !holds; ++it)
      holds = it->second >= s.x0 && it->second <= s.x1;
    (holds ? holding : empty).push_back(&s);
  }
  // Bars: boxes standing on one base line (their bottoms or their left edges at one place)
  // that reach out to three lengths or more. A table's shading keeps to its rows' and its
  // columns' edges.
  auto bars = [&](auto base, auto reach) {
    std::vector<const Rect*> by(empty);
    std::sort(by.begin(), by.end(), [&](const Rect* a, const Rect* b) { return base(*a) < base(*b); });
    for (std::size_t i = 0; i < by.size();) {
      std::size_t j = i;
      std::vector<float> ends;
      while (j < by.size() && base(*by[j]) - base(*by[i]) < 1) ends.push_back(reach(*by[j++]));
      std::sort(ends.begin(), ends.end());
      std::size_t lengths = ends.empty() ? 0 : 1;
      for (std::size_t k = 1; k < ends.size(); ++k) lengths += ends[k] - ends[k - 1] >= 1;
      if (lengths >= ENOUGH) return true;
      i = j;
    }
    return false;
  };
  if (bars([](const Rect& r) { return r.y1; }, [](const Rect& r) { return r.y0; }) ||
      bars([](const Rect& r) { return r.x0; }, [](const Rect& r) { return r.x1; }))
    return true;
  // Shading is the table's own, not a drawing's background far larger than the table; it
  // holds words, or touches shading that does (a column shaded line by line).
  const float area = (box.width() + 2 * size) * (box.height() + 2 * size);
  std::erase_if(holding, [&](const Rect* h) { return h->width() * h->height() > 2 * area; });
  std::vector<const Rect*> all(holding);
  all.insert(all.end(), empty.begin(), empty.end());
  std::vector<std::size_t> part(all.size());
  std::iota(part.begin(), part.end(), 0);
  auto root = [&](std::size_t i) {
    while (part[i] != i) i = part[i] = part[part[i]];
    return i;
  };
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      const Rect &a = *all[i], &b = *all[j];
      if (std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > -1 &&
          std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > -1)
        part[root(i)] = root(j);
    }
  std::vector<bool> shaded(all.size(), false);
  for (std::size_t i = 0; i < holding.size(); ++i) shaded[root(i)] = true;
  for (std::size_t i = holding.size(); i < all.size(); ++i)
    if (!shaded[root(i)] && ++n >= ENOUGH) return true;
  return false;
}

namespace {

// Bars drawn as strokes around `box`: their sides, rules down of three lengths or more from
// one foot. The rules down among a borderless table's text (not a ruled grid: that is read
// before) reach one or two heights, under spanning heads.
bool stroked_bars(const PageText& page, const Rect& box, float size) {
  std::vector<std::pair<float, float>> sides;  // foot, top
  for (const Rule& r : page.rules)
    if (!r.horizontal && r.to - r.from >= 1.5f * size && r.pos >= box.x0 - size && r.pos <= box.x1 + size &&
        r.to >= box.y0 - size && r.from <= box.y1 + size)
      sides.emplace_back(r.to, r.from);
  std::sort(sides.begin(), sides.end());
  for (std::size_t i = 0; i < sides.size();) {
    std::size_t j = i, lengths = 0;
    std::vector<float> tops;
    while (j < sides.size() && sides[j].first - sides[i].first < 1) tops.push_back(sides[j++].second);
    std::sort(tops.begin(), tops.end());
    for (std::size_t k = 0; k < tops.size(); ++k) lengths += k == 0 || tops[k] - tops[k - 1] >= 1;
    if (lengths >= 3) return true;
    i = j;
  }
  return false;
}

// A row's stretches: its words (leaders aside) joined across gaps narrower than `gap`.
std::vector<Span> stretches(const VisualRow& r, float gap) {
  std::vector<Span> out;
  for (const Word* w : r.words) {
    if (is_leader(w->text)) continue;
    if (!out.empty() && w->box.x0 - out.back().x1 < gap)
      out.back().x1 = std::max(out.back().x1, w->box.x1);
    else
      out.push_back({w->box.x0, w->box.x1});
  }
  return out;
}

std::vector<Span> joined(std::vector<Span> spans, float gap) {
  std::sort(spans.begin(), spans.end(), [](const Span& p, const Span& q) { return p.x0 < q.x0; });
  std::vector<Span> out;
  for (const Span& s : spans) {
    if (!out.empty() && s.x0 - out.back().x1 < gap)
      out.back().x1 = std::max(out.back().x1, s.x1);
    else
      out.push_back(s);
  }
  return out;
}

// Columns: what the rows of several pieces cover, joined across gaps narrower than `gap`.
// A gap that a few rows bridge (a spanning head over the columns under it, a label across
// a row) still parts two columns that other rows fill on both sides.
std::vector<Span> find_columns(const std::vector<VisualRow>& rows, float gap) {
  constexpr std::size_t MAX_BRIDGES = 8;
  std::vector<Span> all;
  std::size_t counted = 0;
  for (const VisualRow& r : rows) {
    if (piece_count(r) < 2) continue;
    for (Span s : stretches(r, gap)) {
      s.row = counted;
      all.push_back(s);
    }
    ++counted;
  }
  const std::size_t allowed = std::min(MAX_BRIDGES, std::max<std::size_t>(1, counted / 5));
  const std::vector<Span> cols = joined(all, gap);
  if (cols.size() > MAX_COLUMNS) return cols;  // no table: not worth a closer look
  std::sort(all.begin(), all.end(), [](const Span& p, const Span& q) { return p.x0 < q.x0; });
  std::vector<Span> out;
  std::size_t next = 0;  // the stretches of each column follow one another in `all`
  for (const Span& col : cols) {
    const std::size_t first = next;
    while (next < all.size() && all[next].x0 <= col.x1) ++next;
    // The stretches' edges, sorted, so that how many cross a gap is two searches.
    std::vector<float> starts, ends;
    for (std::size_t k = first; k < next; ++k) starts.push_back(all[k].x0), ends.push_back(all[k].x1);
    std::sort(ends.begin(), ends.end());
    auto before = [](const std::vector<float>& v, float x) {  // how many are < x
      return static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
    };
    auto up_to = [](const std::vector<float>& v, float x) {  // how many are <= x
      return static_cast<std::size_t>(std::upper_bound(v.begin(), v.end(), x) - v.begin());
    };
    // A narrow gap of the same width in every row that has text on both sides is the
    // space between two words of each cell ("40 years" under "Age"), not between columns,
    // whose text is seldom aligned on both sides of the gap at once.
    auto word_gap = [&](std::size_t from, std::size_t to, float g0, float g1) {
      std::vector<float> left_end(counted, -1e30f), right_start(counted, 1e30f);
      for (std::size_t k = from; k < to; ++k) {
        const Span& st = all[k];
        if (st.x1 <= g0) left_end[st.row] = std::max(left_end[st.row], st.x1);
        if (st.x0 >= g1) right_start[st.row] = std::min(right_start[st.row], st.x0);
      }
      float low = 1e30f, high = -1e30f;
      std::size_t both = 0;
      for (std::size_t r = 0; r < counted; ++r) {
        if (left_end[r] < -1e29f || right_start[r] > 1e29f) continue;
        ++both;
        low = std::min(low, right_start[r] - left_end[r]);
        high = std::max(high, right_start[r] - left_end[r]);
      }
      const float em = gap / COLUMN_GAP;
      return both >= 2 && high < em && high - low < 0.1f * em;
    };
    float part_start = col.x0;
    for (std::size_t e = 0; e < ends.size(); ++e) {
      const float g0 = ends[e];
      // The right edge of a column's text: nothing else ends within the gap after it.
      if (g0 <= part_start || (e + 1 < ends.size() && ends[e + 1] < g0 + gap)) continue;
      const std::size_t crossing = before(starts, g0 + gap) - up_to(ends, g0);
      if (crossing > allowed) continue;
      const std::size_t beyond = before(starts, g0 + gap);
      if (beyond + 2 > starts.size()) break;  // no column's worth of text right of here
      const float g1 = starts[beyond];
      // Text of several rows on each side, and each stretch across over most of the gap.
      std::size_t left = 0;
      bool across = true;
      for (std::size_t k = first; k < next; ++k) {
        const Span& st = all[k];
        if (st.x0 >= part_start && st.x1 <= g0) ++left;
        if (st.x0 < g0 + gap && st.x1 > g0)
          across = across && std::min(g1, st.x1) - std::max(g0, st.x0) >= 0.5f * (g1 - g0);
      }
      if (left < 2 || !across || word_gap(first, next, g0, g1)) continue;
      out.push_back({part_start, g0});
      part_start = g1;
    }
    out.push_back({part_start, col.x1});
  }
  return out;
}

// The column of each word of a row: a stretch of words within one column goes to it, one
// across several (a spanning head) to the first of them, one beside them to the nearest.
std::vector<std::size_t> word_columns(const VisualRow& r, const std::vector<Span>& cols, float gap) {
  std::vector<std::size_t> out(r.words.size(), 0);
  auto nearest = [&](float x0, float x1) {
    std::size_t best = 0;
    float best_d = 1e9f;
    for (std::size_t c = 0; c < cols.size(); ++c) {
      if (x0 < cols[c].x1 && x1 > cols[c].x0) return c;  // the first it overlaps
      const float d = x1 <= cols[c].x0 ? cols[c].x0 - x1 : x0 - cols[c].x1;
      if (d < best_d) best_d = d, best = c;
    }
    return best;
  };
  // A row of one piece (a head over several columns, a cell's line run on) stays whole.
  const float row_gap = piece_count(r) == 1 ? 1e9f : gap;
  for (std::size_t k = 0; k < r.words.size();) {
    const Word* w = r.words[k];
    if (is_leader(w->text)) {
      const float cx = (w->box.x0 + w->box.x1) / 2;
      out[k++] = nearest(cx, cx);
      continue;
    }
    std::size_t end = k + 1;
    float x1 = w->box.x1;
    while (end < r.words.size() && !is_leader(r.words[end]->text) && r.words[end]->box.x0 - x1 < row_gap)
      x1 = std::max(x1, r.words[end++]->box.x1);
    const std::size_t c = nearest(w->box.x0, x1);
    for (; k < end; ++k) out[k] = c;
  }
  return out;
}

// The table in `rows` (a block of visual rows with no wide gap), if there is one.
// The row over a table as its header: close above it, of several pieces that each fall in
// one of the table's columns, and on lines of its own.
std::optional<Row> header_above(const PageText& page, const VisualRow& above, const Row& first,
                                const std::vector<Span>& cols, const std::vector<bool>& usable) {
  const float size = std::max(above.size, 1.0f);
  if (piece_count(above) < 2 || first.box.y0 - above.box.y1 > 1.5f * size) return std::nullopt;
  std::size_t words = 0;
  for (std::size_t l : above.lines) {
    if (!usable[l]) return std::nullopt;
    words += page.lines[l].words.size();
  }
  if (words != above.words.size()) return std::nullopt;
  Row head;
  head.cells.resize(cols.size());
  head.box = above.box;
  head.lines = above.lines;
  std::size_t hit = 0;
  for (const Word* w : above.words) {
    std::size_t at = cols.size();
    for (std::size_t c = 0; c < cols.size(); ++c)
      if (w->box.x1 > cols[c].x0 - 0.5f * size && w->box.x0 < cols[c].x1 + 0.5f * size) {
        if (at != cols.size()) return std::nullopt;  // across two columns
        at = c;
      }
    if (at == cols.size()) return std::nullopt;
    if (head.cells[at].empty()) ++hit;
    head.cells[at].push_back(w);
  }
  if (hit < 2) return std::nullopt;
  return head;
}

// `above`: the row just over the block, in a font of its own (a header row set larger or
// bolder), which may head the table found here. Returns whether a region was made.
bool read_block(const PageText& page, std::vector<VisualRow> rows, const VisualRow* above,
                std::vector<bool>& usable, std::vector<TableRegion>& out, int splits = 0) {
  // Lines of one piece before the first row of cells and after the last are text, unless
  // they share an engine line with a row of the table; so is a line of prose alone there
  // (a caption opened by its number, "Table 14.  Actual and projected ...").
  auto text_line = [&](const VisualRow& r) {
    return piece_count(r) < 2 || (r.lines.size() == 1 && prose_like(page.lines[r.lines.front()]) &&
                                  page.lines[r.lines.front()].words.size() == r.words.size());
  };
  std::size_t a = 0, b = rows.size();
  while (a < b && text_line(rows[a])) ++a;
  while (b > a && text_line(rows[b - 1])) --b;
  if (b - a < 2) return false;
  auto shares = [&](const VisualRow& r) {
    for (std::size_t k = a; k < b; ++k)
      for (std::size_t l : r.lines)
        if (std::binary_search(rows[k].lines.begin(), rows[k].lines.end(), l)) return true;
    return false;
  };
  while (a > 0 && shares(rows[a - 1])) --a;
  while (b < rows.size() && shares(rows[b])) ++b;
  // A head of one piece right over the first row, set in from the row labels and within
  // the table's width ("Design effect" over the figures' columns), heads the columns under it.
  if (a > 0 && piece_count(rows[a - 1]) == 1) {
    const VisualRow& head = rows[a - 1];
    const float sz = std::max(rows[a].size, 1.0f);
    const float gap = rows[a].box.y0 - head.box.y1;
    if (gap >= 0 && gap < 0.6f * sz && head.box.x0 > rows[a].box.x0 + 4 * sz &&
        head.box.x1 <= rows[a].box.x1 + sz && std::abs(head.size - rows[a].size) < 0.5f)
      --a;
  }
  // The last cell's text may wrap onto lines of one piece, set in from the table's left.
  while (b < rows.size() && rows[b].box.y0 - rows[b - 1].box.y1 < WRAPPED_LINE * rows[b].size &&
         rows[b].box.x0 > rows[a].box.x0 + rows[b].size)
    ++b;
  rows = std::vector<VisualRow>(rows.begin() + static_cast<long>(a), rows.begin() + static_cast<long>(b));
  // Every word of the lines taken must be in the rows, or it would be lost.
  {
    std::size_t held = 0, wanted = 0;
    std::vector<std::size_t> taken;
    for (const VisualRow& r : rows) {
      held += r.words.size();
      taken.insert(taken.end(), r.lines.begin(), r.lines.end());
    }
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    for (std::size_t l : taken) wanted += page.lines[l].words.size();
    if (held != wanted) return false;
  }
  float size = 0;
  for (const VisualRow& r : rows) size = std::max(size, r.size);
  size = std::max(size, 1.0f);

  const std::vector<Span> found = find_columns(rows, COLUMN_GAP * size);
  if (found.size() > MAX_COLUMNS) return false;
  // Two tables one under the other, each with columns of its own (a wide table printed in
  // halves), are read apart when each alone has more columns than both together: a row of
  // one piece between them (a title, a spanning head) or a blank line starts the second.
  constexpr int MAX_SPLITS = 8;
  constexpr std::size_t MAX_SPLIT_TRIES = 16;
  auto several = [](const std::vector<VisualRow>& part) {
    return std::count_if(part.begin(), part.end(), [](const VisualRow& r) { return piece_count(r) >= 2; }) >=
           2;
  };
  std::vector<float> pitches;
  for (std::size_t k = 1; k < rows.size(); ++k) pitches.push_back(rows[k].box.y0 - rows[k - 1].box.y0);
  std::nth_element(pitches.begin(), pitches.begin() + static_cast<long>(pitches.size() / 2), pitches.end());
  const float pitch = pitches[pitches.size() / 2];
  for (std::size_t k = 2, tries = 0; splits < MAX_SPLITS && k + 2 <= rows.size() && tries < MAX_SPLIT_TRIES;
       ++k) {
    const bool blank_above = rows[k].box.y0 - rows[k - 1].box.y0 > 1.5f * pitch;
    if ((piece_count(rows[k]) >= 2 && !blank_above) || piece_count(rows[k - 1]) < 2) continue;
    ++tries;
    std::vector<VisualRow> top(rows.begin(), rows.begin() + static_cast<long>(k));
    std::vector<VisualRow> bottom(rows.begin() + static_cast<long>(k), rows.end());
    if (!several(top) || !several(bottom)) continue;
    // The table's head set again over the rows after a blank starts a table of its own.
    const bool head_again = blank_above && row_text(rows[k]) == row_text(rows[0]);
    const std::size_t apart =
        std::min(find_columns(top, COLUMN_GAP * size).size(), find_columns(bottom, COLUMN_GAP * size).size());
    if (apart <= found.size() && !head_again) continue;
    const bool one = read_block(page, std::move(top), above, usable, out, splits + 1);
    const bool two = read_block(page, std::move(bottom), nullptr, usable, out, splits + 1);
    return one || two;
  }
  std::vector<Span> cols = found;
  std::vector<std::vector<std::size_t>> at(rows.size());  // each word's column, row by row
  auto place = [&] {
    for (std::size_t i = 0; i < rows.size(); ++i) at[i] = word_columns(rows[i], cols, COLUMN_GAP * size);
  };
  place();
  // Neighbouring columns never filled in one row, one of them in a single row only, are
  // one column: a header set left above figures set in the middle.
  for (std::size_t c = 0; c + 1 < cols.size();) {
    std::size_t left = 0, right = 0;
    bool both = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool l = std::find(at[i].begin(), at[i].end(), c) != at[i].end();
      const bool rt = std::find(at[i].begin(), at[i].end(), c + 1) != at[i].end();
      left += l, right += rt;
      both = both || (l && rt);
    }
    if (!both && (left <= 1 || right <= 1)) {
      cols[c].x1 = cols[c + 1].x1;
      cols.erase(cols.begin() + static_cast<long>(c) + 1);
      place();
    } else {
      ++c;
    }
  }
  if (cols.size() < 2) return false;

  // Rows of cells; a close line with cells left empty goes on the row above (wrapped cell
  // text), as long as rows themselves stand further apart.
  float widest = 0;
  for (std::size_t i = 1; i < rows.size(); ++i)
    widest = std::max(widest, rows[i].box.y0 - rows[i - 1].box.y1);
  std::vector<Row> table;
  struct HeadSpan {
    std::size_t from, to;  // the columns it reaches over
    CellWords words;
    bool named;  // the heads under it have it before them
  };
  std::vector<HeadSpan> spans;                  // of the lines of the last row
  std::vector<std::size_t> named(cols.size());  // of each cell of the last row: words named so
  std::vector<std::size_t> rule_lines;          // of rows that only rule (typed dashes): no row of cells
  bool typed_rule_under_first = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (std::all_of(rows[i].words.begin(), rows[i].words.end(),
                    [](const Word* w) { return is_leader(w->text); })) {
      rule_lines.insert(rule_lines.end(), rows[i].lines.begin(), rows[i].lines.end());
      typed_rule_under_first = typed_rule_under_first || table.size() == 1;
      continue;
    }
    Row r;
    r.cells.resize(cols.size());
    for (std::size_t k = 0; k < rows[i].words.size(); ++k) r.cells[at[i][k]].push_back(rows[i].words[k]);
    r.box = rows[i].box;
    r.lines = rows[i].lines;
    std::size_t filled = 0;
    for (const CellWords& c : r.cells) filled += c.empty() ? 0 : 1;
    const float gap = i > 0 ? rows[i].box.y0 - rows[i - 1].box.y1 : 0;
    const bool wrapped =
        !table.empty() && filled < cols.size() && gap < WRAPPED_LINE * size && gap < 0.5f * widest;
    if (wrapped) {
      Row& above = table.back();
      // Heads under a head across their columns ("1998" and "1999" under "Establishments"):
      // each column is named whole, the head across before its own.
      for (HeadSpan& h : spans) {
        if (h.named) continue;
        bool under = true;
        for (std::size_t c = h.from + 1; c <= h.to && under; ++c) under = !r.cells[c].empty();
        if (!under) continue;
        h.named = true;
        for (std::size_t c = h.from + 1; c <= h.to; ++c) {
          above.cells[c].insert(above.cells[c].begin() + static_cast<long>(named[c]), h.words.begin(),
                                h.words.end());
          named[c] += h.words.size();
        }
      }
    } else {
      spans.clear();
      named.assign(cols.size(), 0);
    }
    // This line's cells that reach over the columns after them.
    for (std::size_t c = 0; c + 1 < cols.size(); ++c) {
      float x0 = 1e30f, x1 = -1e30f;
      for (const Word* w : r.cells[c])
        if (!is_leader(w->text)) x0 = std::min(x0, w->box.x0), x1 = std::max(x1, w->box.x1);
      // Into the next column, or centred past this one's text (over the gap between them).
      std::size_t to = c;
      while (to + 1 < cols.size() && r.cells[to + 1].empty() &&
             (x1 > cols[to + 1].x0 + 0.25f * size || (to == c && (x0 + x1) / 2 > cols[c].x1)))
        ++to;
      if (to > c) spans.push_back({c, to, r.cells[c], false});
    }
    if (wrapped) {
      Row& above = table.back();
      for (std::size_t c = 0; c < cols.size(); ++c)
        above.cells[c].insert(above.cells[c].end(), r.cells[c].begin(), r.cells[c].end());
      above.box.y1 = std::max(above.box.y1, r.box.y1);
      above.lines.insert(above.lines.end(), r.lines.begin(), r.lines.end());
      continue;
    }
    table.push_back(std::move(r));
  }

  // Rows ruled apart one by one: lines that no rule across parts are one row, their cells'
  // text wrapped (a head of several lines over each column). A table ruled only under its
  // head and at its foot says nothing of its rows but one: the lines between a rule over
  // the table and the first rule under it are its head, when they hold no figures.
  if (table.size() >= 3) {
    const float left = cols.front().x0, right = cols.back().x1;
    auto across = [&](const Rule& rule) {
      return rule.horizontal && std::min(rule.to, right) - std::max(rule.from, left) >= 0.6f * (right - left);
    };
    auto ruled_apart = [&](const Row& a, const Row& b) {
      return std::any_of(page.rules.begin(), page.rules.end(), [&](const Rule& rule) {
        return across(rule) && rule.pos >= a.box.y1 - 1 && rule.pos <= b.box.y0 + 1;
      });
    };
    std::vector<bool> apart(table.size(), true);
    std::size_t ruled = 0, first_rule = 0;
    for (std::size_t i = 1; i < table.size(); ++i) {
      ruled += apart[i] = ruled_apart(table[i - 1], table[i]);
      if (apart[i] && first_rule == 0) first_rule = i;
    }
    const bool each_row =
        table.size() >= 4 && ruled + 1 < table.size() && 3 * ruled >= 2 * (table.size() - 1);
    if (!each_row) {
      std::fill(apart.begin(), apart.end(), true);
      const bool over = std::any_of(page.rules.begin(), page.rules.end(), [&](const Rule& rule) {
        return across(rule) && rule.pos <= table[0].box.y0 + 1 && rule.pos >= table[0].box.y0 - 2 * size;
      });
      // A figure is no label; a year is.
      auto figure = [](const Word* w) {
        const bool year = w->text.size() == 4 && std::all_of(w->text.begin(), w->text.end(),
                                                             [](unsigned char c) { return std::isdigit(c); });
        return !year &&
               std::any_of(w->text.begin(), w->text.end(), [](unsigned char c) { return std::isdigit(c); });
      };
      bool labels = over && first_rule >= 2 && first_rule + 1 < table.size();
      for (std::size_t i = 0; i < first_rule && labels; ++i)
        for (const CellWords& c : table[i].cells) labels = labels && std::none_of(c.begin(), c.end(), figure);
      // A head across several columns stays a row of its own over the heads under it.
      auto spans = [&](const Row& r) {
        for (std::size_t c = 0; c < cols.size(); ++c)
          for (const Word* w : r.cells[c])
            if (w->box.x1 > cols[c].x1 + 0.5f * size || w->box.x0 < cols[c].x0 - 0.5f * size) return true;
        return false;
      };
      for (std::size_t i = 1; i < first_rule && labels; ++i)
        apart[i] = spans(table[i - 1]) || spans(table[i]);
    }
    if (std::find(apart.begin(), apart.end(), false) != apart.end()) {
      std::vector<Row> joined;
      for (std::size_t i = 0; i < table.size(); ++i) {
        if (joined.empty() || apart[i]) {
          joined.push_back(std::move(table[i]));
          continue;
        }
        Row& above = joined.back();
        for (std::size_t c = 0; c < cols.size(); ++c)
          above.cells[c].insert(above.cells[c].end(), table[i].cells[c].begin(), table[i].cells[c].end());
        above.box.y1 = std::max(above.box.y1, table[i].box.y1);
        above.lines.insert(above.lines.end(), table[i].lines.begin(), table[i].lines.end());
      }
      table = std::move(joined);
    }
  }

  const Verdict verdict = judge(table, cols);
  if (verdict == Verdict::text) return false;
  // Labels among a chart's tick marks or its drawn shapes are a chart's, not a table.
  {
    Rect box = table.front().box;
    for (const Row& r : table)
      box = {std::min(box.x0, r.box.x0), std::min(box.y0, r.box.y0), std::max(box.x1, r.box.x1),
             std::max(box.y1, r.box.y1)};
    if (ticks_within(page, box, size) >= MIN_TICKS || among_drawing(page, box, size) ||
        stroked_bars(page, box, size))
      return false;
  }
  TableRegion region;
  region.lines = rule_lines;
  for (const Row& r : table) region.lines.insert(region.lines.end(), r.lines.begin(), r.lines.end());
  std::sort(region.lines.begin(), region.lines.end());
  region.lines.erase(std::unique(region.lines.begin(), region.lines.end()), region.lines.end());
  for (std::size_t i : region.lines) usable[i] = false;
  if (verdict == Verdict::layout) {
    region.kind = TableRegion::Kind::code;
    region.text = spaced_text(rows);
    out.push_back(std::move(region));
    return true;
  }
  if (verdict == Verdict::lines) {
    region.kind = TableRegion::Kind::lines;
    for (const VisualRow& r : rows) region.rows.push_back({CellWords(r.words.begin(), r.words.end())});
    out.push_back(std::move(region));
    return true;
  }
  region.kind = TableRegion::Kind::table;
  for (const Span& c : cols) region.columns.emplace_back(c.x0, c.x1);
  // A header: a rule under the first row across most of the table, or a first row bold
  // where the next is not.
  if (table.size() > 1) {
    const float left = cols.front().x0, right = cols.back().x1;
    for (const Rule& rule : page.rules) {
      if (!rule.horizontal || rule.pos < table[0].box.y1 - 1 || rule.pos > table[1].box.y0 + 1) continue;
      if (std::min(rule.to, right) - std::max(rule.from, left) >= 0.6f * (right - left))
        region.header_rows = 1;
    }
    // A rule typed out under the first row, on its line or the next.
    if (typed_rule_under_first) region.header_rows = 1;
    for (const CellWords& c : table[0].cells)
      for (const Word* w : c)
        if (is_typed_rule(w->text)) region.header_rows = 1;
    auto bold = [](const Row& r) {
      bool any = false;
      for (const CellWords& c : r.cells)
        for (const Word* w : c) {
          if (!w->bold) return false;
          any = true;
        }
      return any;
    };
    if (bold(table[0]) && !bold(table[1])) region.header_rows = 1;
  }
  if (above && region.header_rows < 0) {
    if (std::optional<Row> head = header_above(page, *above, table.front(), cols, usable)) {
      for (std::size_t i : head->lines) usable[i] = false;
      region.lines.insert(region.lines.end(), head->lines.begin(), head->lines.end());
      std::sort(region.lines.begin(), region.lines.end());
      table.insert(table.begin(), std::move(*head));
      region.header_rows = 1;
    }
  }
  for (Row& r : table) region.rows.push_back(std::move(r.cells));
  out.push_back(std::move(region));
  return true;
}

}  // namespace

std::vector<std::pair<float, float>> aligned_columns(const std::vector<VisualRow>& rows, float size) {
  std::vector<std::pair<float, float>> out;
  for (const Span& s : find_columns(rows, COLUMN_GAP * size)) out.emplace_back(s.x0, s.x1);
  return out;
}

std::vector<std::size_t> columns_of_words(const VisualRow& row,
                                          const std::vector<std::pair<float, float>>& columns, float size) {
  std::vector<Span> cols;
  for (const auto& [x0, x1] : columns) cols.push_back({x0, x1});
  return word_columns(row, cols, COLUMN_GAP * size);
}

// Two lines spaced out set right under running text in its type, as close as its own
// lines (the copyright lines under a paper's permission notice), go on that text: no table.
bool continues_prose(const PageText& page, const std::vector<VisualRow>& block,
                     const std::vector<bool>& usable) {
  const std::size_t several =
      std::count_if(block.begin(), block.end(), [](const VisualRow& r) { return piece_count(r) >= 2; });
  if (several > 2 || block.front().lines.empty()) return false;
  const std::size_t first = block.front().lines.front();
  if (first == 0 || !usable[first - 1]) return false;
  const Line& above = page.lines[first - 1];
  const VisualRow& top = block.front();
  const float size = std::max(top.size, 1.0f);
  const float gap = top.box.y0 - above.box.y1;
  const float across = std::min(above.box.x1, top.box.x1) - std::max(above.box.x0, top.box.x0);
  return prose_like(above) && std::abs(above.size - top.size) < 0.5f && gap > -0.3f * size &&
         gap < 0.6f * size && across > 0;
}

namespace {

// Row labels set far left of a table's figures, further off than lines are joined across
// (a stub column at the page's margin), are the table's first column: lines of one piece
// left of its columns, aligned on one left edge, each on a row of the table, for most of
// its rows. A label's second line goes on the row it follows.
void attach_stub(const PageText& page, TableRegion& region, std::vector<bool>& usable) {
  if (region.kind != TableRegion::Kind::table || region.columns.empty() || region.rows.size() < 3) return;
  std::vector<Rect> boxes;
  float size = 1;
  for (const auto& row : region.rows) {
    Rect b{1e30f, 1e30f, -1e30f, -1e30f};
    for (const CellWords& c : row)
      for (const Word* w : c) {
        b = {std::min(b.x0, w->box.x0), std::min(b.y0, w->box.y0), std::max(b.x1, w->box.x1),
             std::max(b.y1, w->box.y1)};
        size = std::max(size, w->size);
      }
    boxes.push_back(b);
  }
  const float left = region.columns.front().first;
  const float top = boxes.front().y0, bottom = boxes.back().y1;
  std::vector<std::size_t> near;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    const Line& l = page.lines[i];
    if (!usable[i] || l.words.empty() || l.box.x1 > left - size || l.box.y1 < top - 1 ||
        l.box.y0 > bottom + 1 || line_segments(l).size() != 1 || prose_like(l))
      continue;
    near.push_back(i);
  }
  if (near.size() < 3) return;
  // The left edge most of them share.
  std::vector<float> edges;
  for (std::size_t i : near) edges.push_back(page.lines[i].box.x0);
  std::sort(edges.begin(), edges.end());
  float edge = edges.front();
  std::size_t most = 0;
  for (std::size_t a = 0, b = 0; a < edges.size(); ++a) {
    while (b < edges.size() && edges[b] - edges[a] <= size) ++b;
    if (b - a > most) most = b - a, edge = edges[a];
  }
  std::erase_if(near,
                [&](std::size_t i) { return std::abs(page.lines[i].box.x0 - edge - 0.5f * size) > size; });
  // Each line on the row whose band holds its middle, or else on the row above it.
  std::vector<std::vector<std::size_t>> on(region.rows.size());
  std::size_t hit = 0;
  for (std::size_t i : near) {
    const Rect& b = page.lines[i].box;
    const float mid = (b.y0 + b.y1) / 2;
    std::size_t row = region.rows.size();
    for (std::size_t r = 0; r < boxes.size(); ++r)
      if (boxes[r].y0 <= mid + 0.2f * size) row = r;
    if (row == region.rows.size()) continue;
    const bool within = mid <= boxes[row].y1 + 0.2f * size;
    if (!within && on[row].empty()) continue;  // beside no row
    hit += within && on[row].empty();
    on[row].push_back(i);
  }
  if (3 * hit < 2 * region.rows.size()) return;
  region.columns.insert(region.columns.begin(), {edge, left - size});
  for (std::size_t r = 0; r < region.rows.size(); ++r) {
    CellWords stub;
    for (std::size_t i : on[r]) {
      for (const Word& w : page.lines[i].words) stub.push_back(&w);
      usable[i] = false;
      region.lines.push_back(i);
    }
    region.rows[r].insert(region.rows[r].begin(), std::move(stub));
  }
  std::sort(region.lines.begin(), region.lines.end());
}

}  // namespace

std::vector<TableRegion> find_column_tables(const PageText& page, std::vector<bool>& usable) {
  std::vector<TableRegion> out;
  const std::vector<Line>& lines = page.lines;
  for (const std::vector<std::size_t>& run : table_areas(page, usable)) {
    std::vector<VisualRow> rows = visual_rows(lines, run);
    std::vector<VisualRow> block;
    VisualRow unused;  // the last row of a block that made nothing
    bool has_unused = false;
    for (std::size_t k = 0; k <= rows.size(); ++k) {
      // A wide gap or another font size (a heading) ends a block.
      const bool apart =
          k < rows.size() && !block.empty() &&
          (rows[k].box.y0 - block.back().box.y1 > BLOCK_BREAK * std::max(rows[k].size, 1.0f) ||
           std::abs(rows[k].size - block.back().size) > 0.1f * std::max(rows[k].size, block.back().size));
      if (k == rows.size() || apart) {
        if (!block.empty() && continues_prose(page, block, usable)) {
          block.clear();
        } else if (!block.empty()) {
          VisualRow last = block.back();
          const bool made = read_block(page, std::move(block), has_unused ? &unused : nullptr, usable, out);
          has_unused = !made;
          if (!made) unused = std::move(last);
        }
        block.clear();
      }
      if (k < rows.size()) block.push_back(std::move(rows[k]));
    }
  }
  for (TableRegion& region : out) attach_stub(page, region, usable);
  return out;
}

}  // namespace vellumo::pdf
