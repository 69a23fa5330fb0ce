// Listings of records: each record a row of short fields in columns (a date, a place, a
// type, a count), followed by a paragraph about it set across the listing's width (an
// accident listing, a case register). Between the paragraphs each row stands alone, so no
// table of aligned rows is seen there; read together they are one table, each paragraph a
// row of its own in the first column, under the record it belongs to.
#include <algorithm>
#include <cmath>

#include "converter/readers/pdf/tables.hpp"

namespace vellumo::pdf {
namespace {

constexpr std::size_t MIN_RECORDS = 3;      // with a paragraph each, at least
constexpr std::size_t MAX_PARAGRAPH = 12;   // visual lines of one record's paragraph
constexpr float ROW_GAP = 1.5f;             // of the font size: a wider gap ends the listing
constexpr float PARAGRAPH_WIDTH = 0.6f;     // of the listing's width: a paragraph's widest line
constexpr std::size_t MAX_FIELD_WORDS = 5;  // words per field of a record, on average
constexpr std::size_t MIN_PARAGRAPH_WORDS = 7;

struct Record {
  std::size_t row;                   // the record's fields
  std::size_t text_begin, text_end;  // its paragraph's rows, [begin, end)
};

bool is_record(const PageText& page, const VisualRow& r) {
  const std::size_t pieces = piece_count(r);
  if (pieces < 3 || r.words.size() > MAX_FIELD_WORDS * pieces) return false;
  return std::none_of(r.lines.begin(), r.lines.end(),
                      [&](std::size_t l) { return prose_like(page.lines[l]); });
}

}  // namespace

std::vector<TableRegion> find_record_tables(const PageText& page, std::vector<bool>& usable) {
  std::vector<TableRegion> out;
  std::vector<std::size_t> which;
  std::size_t prose = 0;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    if (!usable[i] || page.lines[i].words.empty() || page.lines[i].upright()) continue;
    which.push_back(i);
    prose += prose_like(page.lines[i]);
  }
  if (prose < MIN_RECORDS) return out;  // no paragraphs to go between records
  const std::vector<VisualRow> rows = visual_rows(page.lines, which);
  std::vector<bool> record(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) record[i] = is_record(page, rows[i]);

  for (std::size_t i = 0; i < rows.size();) {
    if (!record[i]) {
      ++i;
      continue;
    }
    const float size = std::max(rows[i].size, 1.0f);
    const float left = rows[i].box.x0;
    float right = rows[i].box.x1;
    std::vector<Record> chain;
    std::size_t k = i;
    while (k < rows.size() && record[k] && std::abs(rows[k].box.x0 - left) < size &&
           std::abs(rows[k].size - size) < 0.25f * size) {
      if (!chain.empty() && rows[k].box.y0 - rows[k - 1].box.y1 > ROW_GAP * size) break;
      right = std::max(right, rows[k].box.x1);
      Record rec{k, k + 1, k + 1};
      // Its paragraph: lines of one piece from the listing's left edge, close under it, then
      // each a line's pitch under the last in the same type (a note under the listing is not).
      auto goes_on = [&](std::size_t e) {
        if (e >= rows.size() || record[e] || e - k > MAX_PARAGRAPH || piece_count(rows[e]) != 1 ||
            std::abs(rows[e].box.x0 - left) >= size)
          return false;
        const VisualRow& above = rows[e - 1];
        if (e == k + 1)
          return rows[e].box.y0 - above.box.y1 < ROW_GAP * size &&
                 std::abs(rows[e].size - size) < 0.25f * size;
        return rows[e].box.y0 - above.box.y0 <= 1.5f * above.size &&
               std::abs(rows[e].size - above.size) < 0.1f * above.size;
      };
      std::size_t e = k + 1;
      while (goes_on(e)) ++e;
      rec.text_end = e;
      chain.push_back(rec);
      k = e;
      if (e > rec.text_begin && (e >= rows.size() || !record[e])) break;  // the paragraph ends the listing
    }
    const std::size_t next = std::max(k, i + 1);
    // A paragraph must read as one across the listing's width, never a row or two of text.
    std::size_t described = 0;
    for (Record& rec : chain) {
      if (rec.text_end == rec.text_begin) continue;
      float widest = 0;
      std::size_t words = 0;
      for (std::size_t e = rec.text_begin; e < rec.text_end; ++e) {
        widest = std::max(widest, rows[e].box.x1 - left);
        words = std::max(words, rows[e].words.size());
      }
      if (widest < PARAGRAPH_WIDTH * (right - left) || words < MIN_PARAGRAPH_WORDS) {
        described = 0;
        break;
      }
      ++described;
    }
    // Records without paragraphs may lead (a head) or trail; a paragraph follows most of them.
    if (described < MIN_RECORDS || 2 * described < chain.size()) {
      i = next;
      continue;
    }
    std::vector<VisualRow> fields;
    for (const Record& rec : chain) fields.push_back(rows[rec.row]);
    const std::vector<std::pair<float, float>> cols = aligned_columns(fields, size);
    // Every record fills most columns, each field its own.
    bool agreed = cols.size() >= 3;
    for (std::size_t r = 0; r < fields.size() && agreed; ++r) {
      std::vector<std::size_t> at = columns_of_words(fields[r], cols, size);
      std::sort(at.begin(), at.end());
      const auto filled = static_cast<std::size_t>(std::unique(at.begin(), at.end()) - at.begin());
      agreed = 3 * filled >= 2 * cols.size() && filled + 1 >= piece_count(fields[r]);
    }
    // Every word of the lines taken must be in the rows, or it would be lost.
    TableRegion region;
    std::size_t held = 0;
    for (std::size_t r = chain.front().row; r < chain.back().text_end; ++r) {
      held += rows[r].words.size();
      region.lines.insert(region.lines.end(), rows[r].lines.begin(), rows[r].lines.end());
    }
    std::sort(region.lines.begin(), region.lines.end());
    region.lines.erase(std::unique(region.lines.begin(), region.lines.end()), region.lines.end());
    std::size_t wanted = 0;
    for (std::size_t l : region.lines) wanted += page.lines[l].words.size();
    if (!agreed || held != wanted) {
      i = next;
      continue;
    }
    region.kind = TableRegion::Kind::table;
    region.columns = cols;
    for (std::size_t r = 0; r < chain.size(); ++r) {
      const Record& rec = chain[r];
      const std::vector<std::size_t> at = columns_of_words(fields[r], cols, size);
      std::vector<CellWords> cells(cols.size());
      for (std::size_t w = 0; w < fields[r].words.size(); ++w) cells[at[w]].push_back(fields[r].words[w]);
      region.rows.push_back(std::move(cells));
      if (rec.text_end == rec.text_begin) continue;
      std::vector<CellWords> text(cols.size());
      for (std::size_t e = rec.text_begin; e < rec.text_end; ++e)
        text.front().insert(text.front().end(), rows[e].words.begin(), rows[e].words.end());
      region.rows.push_back(std::move(text));
    }
    // A first record with no paragraph, over records that have one, is the listing's head.
    if (chain.front().text_end == chain.front().text_begin) region.header_rows = 1;
    for (std::size_t l : region.lines) usable[l] = false;
    out.push_back(std::move(region));
    i = next;
  }
  return out;
}

}  // namespace vellumo::pdf
