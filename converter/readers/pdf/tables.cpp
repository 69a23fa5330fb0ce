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

bool is_typed_rule(const std::string& word) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < word.size();) {
    if (word[i] == '-' || word[i] == '=' || word[i] == '_') {
      ++n, ++i;
    } else if (word.compare(i, 3, "\xE2\x94\x80") == 0 || word.compare(i, 3, "\xE2\x95\x90") == 0) {  // ─ ═
      ++n, i += 3;
    } else {
      return false;
    }
  }
  return n >= 5;
}

bool is_leader(const std::string& word) {
  if (word.empty()) return false;
  if (is_typed_rule(word)) return true;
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

bool evenly_spaced(const Line& line) {
  if (line.words.size() < 3) return false;
  float low = 1e9f, high = 0;
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    low = std::min(low, line.words[i].gap_before);
    high = std::max(high, line.words[i].gap_before);
  }
  return high - low < 0.15f * line.size && high < 2 * line.size;
}

std::vector<std::pair<std::size_t, std::size_t>> line_segments(const Line& line) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (evenly_spaced(line)) return {{0, line.words.size()}};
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
  // Word by word: a line of the engine may hold pieces of two rows (cells of unequal
  // height side by side), and a row may come in several lines (read column by column).
  struct Placed {
    const Word* word;
    std::size_t line;
  };
  std::vector<Placed> words;
  for (std::size_t i : which)
    for (const Word& w : lines[i].words) words.push_back({&w, i});
  std::stable_sort(words.begin(), words.end(), [](const Placed& a, const Placed& b) {
    return a.word->box.y0 + a.word->box.y1 < b.word->box.y0 + b.word->box.y1;
  });
  std::vector<VisualRow> rows;
  std::vector<Rect> bands;  // the first word's height: the row's baseline band
  for (const Placed& p : words) {
    const Rect& b = p.word->box;
    bool placed = false;
    // The row is one of the last few: superscripts and words of other sizes sort nearby.
    for (std::size_t k = rows.size(); k-- > 0 && k + 3 >= rows.size();) {
      const Rect& band = bands[k];
      const float h = std::min(band.height(), b.height());
      const float shared = std::min(band.y1, b.y1) - std::max(band.y0, b.y0);
      if (h > 0 && shared >= 0.5f * h) {
        VisualRow& r = rows[k];
        r.words.push_back(p.word);
        r.lines.push_back(p.line);
        r.box = {std::min(r.box.x0, b.x0), std::min(r.box.y0, b.y0), std::max(r.box.x1, b.x1),
                 std::max(r.box.y1, b.y1)};
        r.size = std::max(r.size, p.word->size);
        placed = true;
        break;
      }
    }
    if (placed) continue;
    VisualRow r;
    r.words.push_back(p.word);
    r.lines.push_back(p.line);
    r.box = b;
    r.size = p.word->size;
    rows.push_back(std::move(r));
    bands.push_back(b);
  }
  for (VisualRow& r : rows) {
    std::stable_sort(r.words.begin(), r.words.end(),
                     [](const Word* a, const Word* b) { return a->box.x0 < b->box.x0; });
    std::sort(r.lines.begin(), r.lines.end());
    r.lines.erase(std::unique(r.lines.begin(), r.lines.end()), r.lines.end());
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const VisualRow& a, const VisualRow& b) { return a.box.y0 < b.box.y0; });
  return rows;
}

std::vector<TableRegion> find_regions(const PageText& page, const std::vector<bool>& usable) {
  std::vector<bool> free = usable;
  std::vector<TableRegion> out = find_listings(page, free);
  for (TableRegion& r : find_ruled_tables(page, free)) out.push_back(std::move(r));
  for (TableRegion& r : find_record_tables(page, free)) out.push_back(std::move(r));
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
            // The line as printed, but for its leader dots.
            Runs& runs = cells.back();
            for (const Word* w : cell) {
              if (is_leader(w->text)) continue;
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
