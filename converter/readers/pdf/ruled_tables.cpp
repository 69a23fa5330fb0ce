// Ruled tables: ruling lines that cross one another form a grid; its boxes are the cells,
// and a missing piece of rule between two boxes makes them one spanning cell.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>

#include "converter/readers/pdf/joins.hpp"
#include "converter/readers/pdf/tables.hpp"

namespace vellumo::pdf {
namespace {

constexpr float TOUCH = 2.0f;                   // points by which crossing rules may miss each other
constexpr std::size_t MAX_CROSSINGS = 4000000;  // rule pairs tested per page
constexpr std::size_t MAX_GRID_COLUMNS = 40;
constexpr std::size_t MAX_GRID_ROWS = 2000;

bool cross(const Rule& h, const Rule& v) {
  return v.pos >= h.from - TOUCH && v.pos <= h.to + TOUCH && h.pos >= v.from - TOUCH && h.pos <= v.to + TOUCH;
}

// Positions closer than TOUCH are one.
std::vector<float> positions(std::vector<float> p) {
  std::sort(p.begin(), p.end());
  std::vector<float> out;
  for (float x : p)
    if (out.empty() || x - out.back() > TOUCH) out.push_back(x);
  return out;
}

// The stretches that rules cover along each grid line: disjoint, sorted, so that asking
// whether a point is ruled costs a binary search.
using Cover = std::vector<std::pair<float, float>>;

std::vector<Cover> covers(const std::vector<const Rule*>& rules, const std::vector<float>& at) {
  std::vector<Cover> out(at.size());
  for (const Rule* r : rules) {
    const auto it = std::lower_bound(at.begin(), at.end(), r->pos - TOUCH);
    if (it != at.end() && std::abs(*it - r->pos) <= TOUCH)
      out[static_cast<std::size_t>(it - at.begin())].emplace_back(r->from - TOUCH, r->to + TOUCH);
  }
  for (Cover& c : out) {
    std::sort(c.begin(), c.end());
    Cover joined;
    for (const auto& s : c) {
      if (!joined.empty() && s.first <= joined.back().second)
        joined.back().second = std::max(joined.back().second, s.second);
      else
        joined.push_back(s);
    }
    c = std::move(joined);
  }
  return out;
}

bool ruled(const Cover& cover, float at) {
  auto it = std::upper_bound(cover.begin(), cover.end(), std::make_pair(at, 1e30f));
  return it != cover.begin() && std::prev(it)->second >= at;
}

std::size_t find_index(const std::vector<float>& edges, float x) {
  std::size_t i = 0;
  while (i + 2 < edges.size() && x > edges[i + 1]) ++i;
  return i;
}

// Whether the lines between y0 and y1 stand in the columns that the rules ruled at `at`
// part: two lines or more with words in two of them, and hardly a word across a rule.
bool set_in_columns(const PageText& page, const std::vector<bool>& usable, const std::vector<float>& xs,
                    const std::vector<Cover>& across, float at, float y0, float y1) {
  std::vector<float> parts;
  for (std::size_t k = 1; k + 1 < xs.size(); ++k)
    if (ruled(across[k], at)) parts.push_back(xs[k]);
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    const Rect& b = page.lines[i].box;
    const float cy = (b.y0 + b.y1) / 2;
    if (usable[i] && cy > y0 && cy < y1 && b.x1 > xs.front() && b.x0 < xs.back()) which.push_back(i);
  }
  std::size_t rows = 0, words = 0, astride = 0;
  for (const VisualRow& r : visual_rows(page.lines, which)) {
    std::vector<bool> hit(parts.size() + 1, false);
    for (const Word* w : r.words) {
      ++words;
      const float cx = (w->box.x0 + w->box.x1) / 2;
      hit[static_cast<std::size_t>(std::upper_bound(parts.begin(), parts.end(), cx) - parts.begin())] = true;
      for (float x : parts)
        if (w->box.x0 < x - TOUCH && w->box.x1 > x + TOUCH) ++astride;
    }
    if (std::count(hit.begin(), hit.end(), true) >= 2) ++rows;
  }
  return rows >= 2 && 20 * astride <= words;
}

// A header over two levels in the first box row: group labels, each across the columns
// of its group (the rules that part the groups reach up beside it, the others stop
// below it), over the columns' own labels. Gives one header row that puts each
// column's group before its label ("Pre-Pawn Handgun"), so that every column is named
// whole in the table's one header row; none when the first line labels no group.
template <typename Column>
std::optional<std::vector<CellWords>> labels_over_columns(const std::vector<std::vector<const Word*>>& visual,
                                                          const std::vector<float>& xs,
                                                          const std::vector<Cover>& across, Column column) {
  const std::size_t n_cols = xs.size() - 1;
  std::vector<CellWords> head(n_cols);
  bool group = false;
  for (const Word* w : visual.front()) {
    const float y = (w->box.y0 + w->box.y1) / 2;
    std::size_t from = 0, to = n_cols;
    for (std::size_t k = 0; k <= n_cols; ++k) {
      if (!ruled(across[k], y)) continue;
      if (xs[k] <= w->box.x0 + TOUCH) from = k;
      if (xs[k] >= w->box.x1 - TOUCH && to == n_cols) to = k;
    }
    if (to <= from) return std::nullopt;
    if (to - from == n_cols) return std::nullopt;  // a title over the whole table
    group = group || to - from >= 2;
    for (std::size_t c = from; c < to; ++c) head[c].push_back(w);
  }
  if (!group) return std::nullopt;
  std::vector<CellWords> own(n_cols);
  for (std::size_t v = 1; v < visual.size(); ++v)
    for (const Word* w : visual[v]) own[column(find_index(xs, (w->box.x0 + w->box.x1) / 2))].push_back(w);
  // Every column under a group has a label of its own; else the line is a cell that spans.
  auto same = [&](std::size_t a, std::size_t b) {
    return !head[a].empty() && !head[b].empty() && head[a] == head[b];
  };
  for (std::size_t c = 0; c < n_cols; ++c)
    if (((c > 0 && same(c - 1, c)) || (c + 1 < n_cols && same(c, c + 1))) && own[c].empty())
      return std::nullopt;
  for (std::size_t c = 0; c < n_cols; ++c) head[c].insert(head[c].end(), own[c].begin(), own[c].end());
  return head;
}

// The same ruled apart: a first row with a cell across columns that the second row
// splits, and a cell that reaches down through both (a label of one level only). Both
// rows become one header row, the spanning label before each label under it.
bool two_level_header(std::vector<std::vector<CellWords>>& rows, Joins& cells, std::size_t n_cols) {
  bool splits = false, through = false;
  for (std::size_t c = 0; c < n_cols; ++c) {
    const std::size_t top = cells.root(c), below = cells.root(n_cols + c);
    if (top / n_cols != 0 || below / n_cols > 1 || cells.root(2 * n_cols + c) / n_cols < 2) return false;
    through = through || below == top;
    if (c + 1 < n_cols && cells.root(c + 1) == top && below != top && cells.root(n_cols + c + 1) != below)
      splits = true;
    // Under a label across columns, each column has a label of its own.
    const bool under = (c > 0 && cells.root(c - 1) == top) || (c + 1 < n_cols && cells.root(c + 1) == top);
    if (under && (below == top || rows[0][top % n_cols].empty() || rows[1][below % n_cols].empty()))
      return false;
  }
  if (!splits || !through) return false;
  // Labels, not figures: a figure up there makes the rows a record, not a header.
  auto figure = [](const Word* w) {
    return std::all_of(w->text.begin(), w->text.end(), [](unsigned char ch) {
      return std::isdigit(ch) || ch == ',' || ch == '.' || ch == '%';
    });
  };
  for (std::size_t r = 0; r < 2; ++r)
    for (const CellWords& cell : rows[r])
      if (!cell.empty() && std::all_of(cell.begin(), cell.end(), figure)) return false;
  std::vector<CellWords> head(n_cols);
  for (std::size_t c = 0; c < n_cols; ++c) {
    const std::size_t top = cells.root(c), below = cells.root(n_cols + c);
    head[c] = rows[0][top % n_cols];
    if (below != top)
      head[c].insert(head[c].end(), rows[1][below % n_cols].begin(), rows[1][below % n_cols].end());
  }
  rows[0] = std::move(head);
  rows[1].assign(n_cols, {});
  return true;
}
}  // namespace

std::vector<TableRegion> find_ruled_tables(const PageText& page, std::vector<bool>& usable) {
  std::vector<TableRegion> out;
  std::vector<const Rule*> hs, vs;
  for (const Rule& r : page.rules) (r.horizontal ? hs : vs).push_back(&r);
  if (hs.size() < 2 || vs.size() < 2 || hs.size() * vs.size() > MAX_CROSSINGS) return out;

  Joins joins(hs.size() + vs.size());
  for (std::size_t i = 0; i < hs.size(); ++i)
    for (std::size_t j = 0; j < vs.size(); ++j)
      if (cross(*hs[i], *vs[j])) joins.join(i, hs.size() + j);
  // The rules of each group that crosses itself, in one pass.
  std::vector<std::vector<const Rule*>> group_h(joins.parent.size()), group_v(joins.parent.size());
  for (std::size_t i = 0; i < hs.size(); ++i) group_h[joins.root(i)].push_back(hs[i]);
  for (std::size_t j = 0; j < vs.size(); ++j) group_v[joins.root(hs.size() + j)].push_back(vs[j]);

  for (std::size_t root = 0; root < joins.parent.size(); ++root) {
    const std::vector<const Rule*>& gh = group_h[root];
    const std::vector<const Rule*>& gv = group_v[root];
    if (gh.size() < 2 || gv.size() < 2) continue;
    std::vector<float> ys, xs;
    for (const Rule* r : gh) ys.push_back(r->pos);
    for (const Rule* r : gv) xs.push_back(r->pos);
    ys = positions(std::move(ys));
    xs = positions(std::move(xs));
    // One box is a frame around text, not a table.
    if (xs.size() < 3 || ys.size() < 2 || xs.size() > MAX_GRID_COLUMNS + 1 || ys.size() > MAX_GRID_ROWS + 1)
      continue;
    const std::vector<Cover> across = covers(gv, xs);
    auto inner_ruled = [&](float y) {
      for (std::size_t k = 1; k + 1 < xs.size(); ++k)
        if (ruled(across[k], y)) return true;
      return false;
    };
    // A box across the whole grid at its top, over rows ruled into columns, holds a title
    // over the table, not a cell.
    if (ys.size() > 3 && !inner_ruled((ys[0] + ys[1]) / 2) && inner_ruled((ys[1] + ys[2]) / 2))
      ys.erase(ys.begin());
    const std::size_t n_rows = ys.size() - 1, n_cols = xs.size() - 1;
    const std::vector<Cover> down = covers(gh, ys);
    // Box rows across the whole grid under a row ruled into columns (a ruled header over
    // a body ruled only across, or a frame under it) keep those columns when their lines
    // are set in them: the rules of the row above are asked for them instead.
    std::vector<float> ask_at(n_rows);
    std::vector<bool> carried(n_rows, false);
    for (std::size_t r = 0; r < n_rows; ++r) ask_at[r] = (ys[r] + ys[r + 1]) / 2;
    for (std::size_t r = 1; r < n_rows;) {
      if (inner_ruled(ask_at[r]) || !inner_ruled(ask_at[r - 1])) {
        ++r;
        continue;
      }
      std::size_t end = r;
      while (end < n_rows && !inner_ruled(ask_at[end])) ++end;
      if (set_in_columns(page, usable, xs, across, ask_at[r - 1], ys[r], ys[end]))
        for (std::size_t k = r; k < end; ++k) {
          ask_at[k] = ask_at[r - 1];
          carried[k] = true;
        }
      r = end;
    }

    // Boxes without a rule between them are one cell, owned by its top-left box.
    Joins cells(n_rows * n_cols);
    for (std::size_t r = 0; r < n_rows; ++r)
      for (std::size_t c = 0; c < n_cols; ++c) {
        const float mid_x = (xs[c] + xs[c + 1]) / 2;
        if (c + 1 < n_cols && !ruled(across[c + 1], ask_at[r]))
          cells.join(r * n_cols + c, r * n_cols + c + 1);
        if (r + 1 < n_rows && !ruled(down[r + 1], mid_x)) cells.join(r * n_cols + c, (r + 1) * n_cols + c);
      }

    // The lines whose middle is inside the grid, top to bottom.
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
      if (!usable[i]) continue;
      const Rect& b = page.lines[i].box;
      const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
      if (cx > xs.front() && cx < xs.back() && cy > ys.front() && cy < ys.back()) inside.push_back(i);
    }
    if (inside.empty()) continue;
    std::vector<std::size_t> order = inside;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return page.lines[a].box.y0 < page.lines[b].box.y0;
    });

    TableRegion t;
    t.kind = TableRegion::Kind::table;
    t.lines = inside;
    t.rows.assign(n_rows, std::vector<CellWords>(n_cols));
    // A box row that spans no cell into another may hold several rows of text that the
    // grid does not rule apart (a frame ruled only around its columns): each of its visual
    // lines with two cells or more starts a row; the others go on the row above.
    std::vector<std::vector<std::vector<CellWords>>> split(n_rows);
    bool header = false;  // the first row is a header made of labels over several levels
    std::vector<std::vector<const Word*>> row_words(n_rows);
    for (std::size_t i : order) {
      std::size_t last_r = n_rows, last_c = 0;
      for (std::size_t k = 0; k < page.lines[i].words.size(); ++k) {
        const Word& w = page.lines[i].words[k];
        const std::size_t r = find_index(ys, (w.box.y0 + w.box.y1) / 2);
        std::size_t c = find_index(xs, (w.box.x0 + w.box.x1) / 2);
        // No rule parts the columns carried down: a word a word space after the one
        // before it, in the same row, goes on in that word's cell.
        if (carried[r] && last_r == r && last_c < c &&
            w.box.x0 - page.lines[i].words[k - 1].box.x1 < 0.6f * std::max(w.size, 1.0f))
          c = last_c;
        last_r = r, last_c = c;
        const std::size_t owner = cells.root(r * n_cols + c);
        t.rows[owner / n_cols][owner % n_cols].push_back(&w);
        if (owner / n_cols == r) row_words[r].push_back(&w);
      }
    }
    // A cell across several columns that holds lines of its own is a frame around text
    // aligned in columns, not a cell: such a grid is left to the column finder.
    bool framed = false;
    for (std::size_t r = 0; r < n_rows && !framed; ++r)
      for (std::size_t c = 0; c < n_cols && !framed; ++c) {
        const std::size_t owner = r * n_cols + c;
        if (cells.root(owner) != owner) continue;
        const bool wide = c + 1 < n_cols && cells.root(owner + 1) == owner;
        const CellWords& words = t.rows[r][c];
        if (!wide || words.size() < 6) continue;
        std::vector<float> mids;
        for (const Word* w : words) mids.push_back((w->box.y0 + w->box.y1) / 2);
        std::sort(mids.begin(), mids.end());
        std::size_t bands = 1;
        for (std::size_t k = 1; k < mids.size(); ++k)
          if (mids[k] - mids[k - 1] > 0.5f * std::max(words.front()->size, 1.0f)) ++bands;
        framed = bands >= 3;
      }
    if (framed) continue;
    // Visual lines of each box row, word by word.
    std::vector<std::vector<std::vector<const Word*>>> visuals(n_rows);
    std::size_t with_text = 0, one_line = 0;
    for (std::size_t r = 0; r < n_rows; ++r) {
      std::vector<const Word*> ws = row_words[r];
      std::stable_sort(ws.begin(), ws.end(), [](const Word* a, const Word* b) {
        return a->box.y0 + a->box.y1 < b->box.y0 + b->box.y1;
      });
      std::vector<std::vector<const Word*>>& visual = visuals[r];
      float band0 = 0, band1 = 0;
      for (const Word* w : ws) {
        const float h = std::min(band1 - band0, w->box.height());
        if (!visual.empty() && h > 0 && std::min(band1, w->box.y1) - std::max(band0, w->box.y0) >= 0.5f * h) {
          visual.back().push_back(w);
          continue;
        }
        visual.push_back({w});
        band0 = w->box.y0, band1 = w->box.y1;
      }
      with_text += !visual.empty();
      one_line += visual.size() == 1;
    }
    // A grid that rules most of its rows apart, one line each, rules every row: a box of
    // several lines there holds cells of wrapped text (a head over each column), not rows.
    const bool rows_ruled = with_text >= 4 && 3 * one_line >= 2 * with_text;
    for (std::size_t r = 0; r < n_rows; ++r) {
      bool alone = true;
      for (std::size_t c = 0; c < n_cols && alone; ++c) {
        alone = cells.root(r * n_cols + c) / n_cols == r;
        if (alone && r + 1 < n_rows) alone = cells.root((r + 1) * n_cols + c) / n_cols != r;
      }
      if (!alone || row_words[r].size() < 2) continue;
      std::vector<std::vector<const Word*>>& visual = visuals[r];
      if (visual.size() < 2) continue;
      if (r == 0) {
        std::optional<std::vector<CellWords>> head =
            labels_over_columns(visual, xs, across, [&](std::size_t c) { return cells.root(c) % n_cols; });
        if (head) {
          split[0] = {std::move(*head)};
          header = true;
          continue;
        }
      }
      if (rows_ruled) continue;
      std::vector<std::vector<CellWords>> rows;
      for (auto& line : visual) {
        std::stable_sort(line.begin(), line.end(),
                         [](const Word* a, const Word* b) { return a->box.x0 < b->box.x0; });
        std::vector<CellWords> cells_here(n_cols);
        std::size_t last = n_cols;
        for (std::size_t k = 0; k < line.size(); ++k) {
          const Word* w = line[k];
          std::size_t c = cells.root(r * n_cols + find_index(xs, (w->box.x0 + w->box.x1) / 2)) % n_cols;
          // No rule parts the columns carried down from the header: text that runs on past
          // where one would stand, a word space after the word before, stays in its cell.
          if (carried[r] && last < c && w->box.x0 - line[k - 1]->box.x1 < 0.6f * std::max(w->size, 1.0f))
            c = last;
          cells_here[c].push_back(w);
          last = c;
        }
        const auto filled = std::count_if(cells_here.begin(), cells_here.end(),
                                          [](const CellWords& c) { return !c.empty(); });
        // Among many box rows, a box is one row of the table: a line in it that leaves the
        // first column empty goes on the row above (a cell's text wrapped beside others'),
        // and lines over the first with a label on the row that label starts (cells set
        // in the middle of their box, beside text of several lines).
        const bool many = with_text >= 4;
        const bool labelled = !cells_here[0].empty();
        if (many && labelled && rows.size() == 1 && rows[0][0].empty()) {
          for (std::size_t c = 0; c < n_cols; ++c)
            rows[0][c].insert(rows[0][c].end(), cells_here[c].begin(), cells_here[c].end());
          continue;
        }
        // A figure under a figure is a row of its own, not wrapped text (names listed
        // under one entry, each with its amount).
        auto figure = [](const CellWords& cell) {
          bool digit = false;
          for (const Word* w : cell)
            for (unsigned char ch : w->text) {
              if (std::isdigit(ch))
                digit = true;
              else if (!std::strchr(",.%$()-", ch))
                return false;
            }
          return digit;
        };
        bool figures = false;
        for (std::size_t c = 0; c < n_cols && !rows.empty() && !figures; ++c)
          figures = figure(cells_here[c]) && figure(rows.back()[c]);
        if (rows.empty() || (filled >= 2 && (!many || labelled || figures))) {
          rows.push_back(std::move(cells_here));
          continue;
        }
        for (std::size_t c = 0; c < n_cols; ++c)
          rows.back()[c].insert(rows.back()[c].end(), cells_here[c].begin(), cells_here[c].end());
      }
      if (rows.size() >= 2) split[r] = std::move(rows);
    }
    if (!header && n_rows >= 3 && split[0].empty() && split[1].empty())
      header = two_level_header(t.rows, cells, n_cols);
    {
      std::vector<std::vector<CellWords>> all;
      for (std::size_t r = 0; r < n_rows; ++r) {
        if (split[r].empty()) {
          all.push_back(std::move(t.rows[r]));
          continue;
        }
        for (auto& row : split[r]) all.push_back(std::move(row));
      }
      t.rows = std::move(all);
    }
    // Rows left empty (a spanning cell's lower part, spacing) are dropped.
    std::vector<std::vector<CellWords>> kept;
    for (auto& row : t.rows)
      if (std::any_of(row.begin(), row.end(), [](const CellWords& c) { return !c.empty(); }))
        kept.push_back(std::move(row));
    if (kept.size() < 1) continue;
    // Text in one column only: a drawing's grid (a chart's axes and ticks) or a frame
    // around lines, not a table.
    std::size_t used_columns = 0;
    for (std::size_t c = 0; c < n_cols; ++c)
      used_columns += std::any_of(kept.begin(), kept.end(), [&](const auto& row) { return !row[c].empty(); });
    if (used_columns < 2) continue;
    // A grid whose boxes are nearly all empty is a drawing (a chart's grid lines with its
    // axis labels), not a table.
    std::size_t filled_cells = 0;
    for (const auto& row : kept)
      filled_cells += static_cast<std::size_t>(
          std::count_if(row.begin(), row.end(), [](const CellWords& c) { return !c.empty(); }));
    if (n_cols >= 3 && 4 * filled_cells < kept.size() * n_cols) continue;
    // A grid of a chart's panels, their labels over the series drawn in them.
    {
      std::vector<float> sizes;
      for (const auto& row : kept)
        for (const CellWords& c : row)
          for (const Word* w : c) sizes.push_back(w->size);
      std::nth_element(sizes.begin(), sizes.begin() + static_cast<long>(sizes.size() / 2), sizes.end());
      const Rect grid = {xs.front(), ys.front(), xs.back(), ys.back()};
      if (!sizes.empty() && among_drawing(page, grid, std::max(sizes[sizes.size() / 2], 1.0f))) continue;
    }
    t.rows = std::move(kept);
    // A header set apart by its font: every word of the first row bold, and the next not.
    auto bold_row = [](const std::vector<CellWords>& row) {
      bool any = false;
      for (const CellWords& c : row)
        for (const Word* w : c) {
          if (!w->bold) return false;
          any = true;
        }
      return any;
    };
    if (header || (t.rows.size() > 1 && bold_row(t.rows[0]) && !bold_row(t.rows[1]))) t.header_rows = 1;
    for (std::size_t c = 0; c < n_cols; ++c) t.columns.emplace_back(xs[c], xs[c + 1]);
    for (std::size_t i : inside) usable[i] = false;
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace vellumo::pdf
