#include "converter/readers/pdf/tables.hpp"

#include <algorithm>

#include "converter/readers/pdf/list_markers.hpp"

namespace vellumo::pdf {
namespace {

constexpr float CELL_GAP = 1.2f;       // of the font size: a wider gap parts two cells
constexpr float WRAPPED_LINE = 0.35f;  // of the font size: a closer line goes on the cell above
constexpr std::size_t MAX_COLUMNS = 40;
constexpr std::size_t MAX_WRAPPED_LINES = 8;  // in one row; more is running text, and bounds the search

struct Column {
  float x0, x1;
};

struct Piece {
  float x0, x1;
  std::size_t begin, end;
};

std::vector<Piece> pieces(const Line& line) {
  std::vector<Piece> out;
  for (auto [b, e] : line_segments(line))
    out.push_back({line.words[b].box.x0, line.words[e - 1].box.x1, b, e});
  return out;
}

// The column of each piece, or an empty result when the pieces do not fit the columns.
std::vector<std::size_t> fit(const std::vector<Piece>& ps, const std::vector<Column>& cols, float slack) {
  std::vector<std::size_t> at;
  std::size_t next = 0;
  for (const Piece& p : ps) {
    std::size_t found = cols.size();
    for (std::size_t c = next; c < cols.size(); ++c) {
      if (p.x1 > cols[c].x0 - slack && p.x0 < cols[c].x1 + slack) {
        found = c;
        break;
      }
    }
    if (found == cols.size()) return {};
    // Cells line up by their left edges, right edges (figures) or centres.
    const Column& c = cols[found];
    const float tol = slack * 2;
    if (std::abs(p.x0 - c.x0) > tol && std::abs(p.x1 - c.x1) > tol &&
        std::abs((p.x0 + p.x1) / 2 - (c.x0 + c.x1) / 2) > tol && !(p.x0 >= c.x0 - tol && p.x1 <= c.x1 + tol))
      return {};
    // A piece may not reach into the column after its own.
    if (found + 1 < cols.size() && p.x1 > cols[found + 1].x0 + slack) return {};
    at.push_back(found);
    next = found + 1;
  }
  return at;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> line_segments(const Line& line) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  // Justified text spreads every gap of a line alike; cells leave gaps of any width.
  if (line.words.size() >= 3) {
    float low = 1e9f, high = 0;
    for (std::size_t i = 1; i < line.words.size(); ++i) {
      low = std::min(low, line.words[i].gap_before);
      high = std::max(high, line.words[i].gap_before);
    }
    if (high - low < 0.15f * line.size) return {{0, line.words.size()}};
  }
  std::size_t begin = 0;
  for (std::size_t i = 1; i <= line.words.size(); ++i) {
    if (i == line.words.size() || line.words[i].gap_before > CELL_GAP * line.size) {
      out.emplace_back(begin, i);
      begin = i;
    }
  }
  return out;
}

std::vector<TableRegion> find_tables(const std::vector<Line>& lines, const std::vector<bool>& usable) {
  std::vector<TableRegion> out;
  std::size_t i = 0;
  while (i < lines.size()) {
    const Line& head = lines[i];
    std::vector<Piece> hp = usable[i] ? pieces(head) : std::vector<Piece>{};
    if (hp.size() < 2 || hp.size() > MAX_COLUMNS || list_marker(head.words.front().text)) {
      ++i;
      continue;
    }
    std::vector<Column> cols;
    for (const Piece& p : hp) cols.push_back({p.x0, p.x1});
    const float slack = 0.5f * head.size;
    TableRegion region;
    region.first = i;
    auto add_row = [&](const Line& l, const std::vector<Piece>& ps, const std::vector<std::size_t>& at,
                       bool wrapped) {
      if (!wrapped) region.rows.emplace_back(cols.size());
      auto& row = region.rows.back();
      for (std::size_t k = 0; k < ps.size(); ++k) {
        for (std::size_t w = ps[k].begin; w < ps[k].end; ++w) row[at[k]].push_back(&l.words[w]);
        cols[at[k]].x0 = std::min(cols[at[k]].x0, ps[k].x0);
        cols[at[k]].x1 = std::max(cols[at[k]].x1, ps[k].x1);
      }
    };
    std::vector<std::size_t> all(hp.size());
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
    add_row(head, hp, all, false);
    std::size_t full_rows = 1, wrapped_lines = 0;
    std::size_t j = i + 1;
    for (; j < lines.size() && usable[j]; ++j) {
      const Line& l = lines[j];
      const Line& above = lines[j - 1];
      if (l.box.y0 < above.box.y0) break;  // moved up: another column or flow
      if (l.box.y0 - above.box.y1 > 3 * head.size) break;
      std::vector<Piece> ps = pieces(l);
      std::vector<std::size_t> at = fit(ps, cols, slack);
      if (at.empty()) break;
      const bool wrapped = l.box.y0 - above.box.y1 < WRAPPED_LINE * l.size && ps.size() < cols.size();
      if (!wrapped && ps.size() < 2 && region.rows.size() >= 1) {
        // A lone piece starts a row only in the first column with the rest empty; that
        // reads just as well as a paragraph, so it ends the table.
        break;
      }
      wrapped_lines = wrapped ? wrapped_lines + 1 : 0;
      if (wrapped_lines > MAX_WRAPPED_LINES) break;
      add_row(l, ps, at, wrapped);
      if (!wrapped && ps.size() >= 2) ++full_rows;
    }
    const bool enough = full_rows >= 3 || (full_rows == 2 && cols.size() >= 3);
    if (enough) {
      region.last = j;
      out.push_back(std::move(region));
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace vellumo::pdf
