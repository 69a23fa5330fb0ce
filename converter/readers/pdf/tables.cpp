#include "converter/readers/pdf/tables.hpp"

#include <algorithm>

#include "converter/readers/pdf/page_layout.hpp"

namespace vellumo::pdf {
namespace {

constexpr float CELL_GAP = 1.2f;  // of the font size: a wider gap parts two cells

Runs cell_runs(const CellWords& words, const PageText& page) {
  Runs runs;
  for (const Word* w : words) {
    if (is_leader(w->text)) continue;
    const std::string& link =
        w->link >= 0 && static_cast<std::size_t>(w->link) < page.links.size() ? page.links[w->link] : "";
    Word trimmed = *w;
    // "dealers......" keeps its word and loses its leader.
    std::size_t dots = 0;
    while (dots < trimmed.text.size() && trimmed.text[trimmed.text.size() - 1 - dots] == '.') ++dots;
    if (dots >= 3 && dots < trimmed.text.size()) trimmed.text.erase(trimmed.text.size() - dots);
    append_word(runs, trimmed, link, runs.empty());
  }
  for (Run& r : runs) r.text.shrink_to_fit();
  return runs;
}

}  // namespace

bool is_leader(const std::string& word) {
  if (word.empty()) return false;
  std::size_t dots = 0;
  for (std::size_t i = 0; i < word.size();) {
    if (word[i] == '.') {
      ++dots, ++i;
    } else if (word.compare(i, 3, "\xE2\x80\xA6") == 0) {  // …
      dots += 3, i += 3;
    } else if (word.compare(i, 2, "\xC2\xB7") == 0) {  // ·
      ++dots, i += 2;
    } else {
      return false;
    }
  }
  return dots >= 1;
}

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

std::vector<VisualRow> visual_rows(const std::vector<Line>& lines, const std::vector<std::size_t>& which) {
  std::vector<std::size_t> order = which;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const float ca = lines[a].box.y0 + lines[a].box.y1, cb = lines[b].box.y0 + lines[b].box.y1;
    return ca != cb ? ca < cb : lines[a].box.x0 < lines[b].box.x0;
  });
  std::vector<VisualRow> rows;
  for (std::size_t i : order) {
    const Line& l = lines[i];
    if (l.words.empty()) continue;
    if (!rows.empty()) {
      VisualRow& r = rows.back();
      const float h = std::min(r.box.height(), l.box.height());
      const float shared = std::min(r.box.y1, l.box.y1) - std::max(r.box.y0, l.box.y0);
      if (h > 0 && shared >= 0.5f * h) {
        for (const Word& w : l.words) r.words.push_back(&w);
        r.lines.push_back(i);
        r.box = {std::min(r.box.x0, l.box.x0), std::min(r.box.y0, l.box.y0), std::max(r.box.x1, l.box.x1),
                 std::max(r.box.y1, l.box.y1)};
        r.size = std::max(r.size, l.size);
        continue;
      }
    }
    VisualRow r;
    for (const Word& w : l.words) r.words.push_back(&w);
    r.lines.push_back(i);
    r.box = l.box;
    r.size = l.size;
    rows.push_back(std::move(r));
  }
  for (VisualRow& r : rows) {
    std::stable_sort(r.words.begin(), r.words.end(),
                     [](const Word* a, const Word* b) { return a->box.x0 < b->box.x0; });
    std::sort(r.lines.begin(), r.lines.end());
  }
  return rows;
}

std::vector<TableRegion> find_regions(const PageText& page, const std::vector<bool>& usable) {
  std::vector<bool> free = usable;
  std::vector<TableRegion> out = find_listings(page, free);
  for (TableRegion& r : find_ruled_tables(page, free)) out.push_back(std::move(r));
  for (TableRegion& r : find_column_tables(page, free)) out.push_back(std::move(r));
  std::sort(out.begin(), out.end(),
            [](const TableRegion& a, const TableRegion& b) { return a.lines.front() < b.lines.front(); });
  return out;
}

TextBlock region_block(const TableRegion& region, const PageText& page, int page_index) {
  TextBlock b;
  b.page = page_index;
  switch (region.kind) {
    case TableRegion::Kind::code:
      b.kind = TextBlock::Kind::code;
      b.text = region.text;
      b.chars = b.text.size();
      break;
    case TableRegion::Kind::lines:
    case TableRegion::Kind::table:
      b.kind = region.kind == TableRegion::Kind::table ? TextBlock::Kind::table : TextBlock::Kind::lines;
      for (const auto& row : region.rows) {
        std::vector<Runs> cells;
        for (const CellWords& cell : row) {
          cells.push_back(region.kind == TableRegion::Kind::table ? cell_runs(cell, page) : Runs{});
          if (region.kind == TableRegion::Kind::lines) {
            // The line as printed, leaders and all.
            Runs& runs = cells.back();
            for (const Word* w : cell) {
              const std::string& link = w->link >= 0 && static_cast<std::size_t>(w->link) < page.links.size()
                                            ? page.links[w->link]
                                            : "";
              append_word(runs, *w, link, runs.empty());
            }
          }
          for (const Run& r : cells.back()) b.chars += r.text.size();
        }
        b.rows.push_back(std::move(cells));
      }
      b.header_rows = region.header_rows;
      b.columns = region.columns;
      b.lines = static_cast<int>(region.rows.size());
      break;
  }
  return b;
}

}  // namespace vellumo::pdf
