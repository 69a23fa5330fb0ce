// Regions of a page that are not running text: tables (from ruling lines, or from text
// aligned in columns), lines whose layout matters but that are not surely a table (kept
// one visual line each), and preformatted listings (kept verbatim). Doubtful cases are
// left alone, to be read as paragraphs.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "converter/readers/pdf/page_text.hpp"
#include "converter/readers/pdf/text_block.hpp"

namespace vellumo::pdf {

using CellWords = std::vector<const Word*>;

struct TableRegion {
  enum class Kind { table, lines, code };
  Kind kind = Kind::table;
  std::vector<std::size_t> lines;            // the page's lines it takes, ascending; it stands at the first
  std::vector<std::vector<CellWords>> rows;  // a table's cells; one cell per visual line otherwise
  int header_rows = -1;                      // known from the page (a rule, a font); -1: not known
  std::vector<std::pair<float, float>> columns;  // the columns' extents, to match a table's next page
  std::string text;                              // a listing, spaced as printed
};

// A visual line: the words that share a baseline, whichever of Poppler's lines they came in.
struct VisualRow {
  std::vector<const Word*> words;  // left to right
  std::vector<std::size_t> lines;  // the page's lines it holds
  Rect box;
  float size = 0;
};

// Groups lines that sit side by side (a table read column by column) into visual rows,
// top to bottom.
std::vector<VisualRow> visual_rows(const std::vector<Line>& lines, const std::vector<std::size_t>& which);

// Pieces of a visual row: words parted by gaps wider than a word space, leaders left out.
std::size_t piece_count(const VisualRow& row);

// The columns that the rows of several pieces agree on (gaps empty down the rows), left
// to right, for text of size `size`; and the column of each word of `row` among them.
std::vector<std::pair<float, float>> aligned_columns(const std::vector<VisualRow>& rows, float size);
std::vector<std::size_t> columns_of_words(const VisualRow& row,
                                          const std::vector<std::pair<float, float>>& columns, float size);

// Visual rows as printed, the blanks measured from the words' positions.
std::string spaced_text(const std::vector<VisualRow>& rows);

// Every region of the page, ordered by the line each stands at. `usable[i]` false keeps
// line i out of them all (taken by footnotes already).
std::vector<TableRegion> find_regions(const PageText& page, const std::vector<bool>& usable);

// Tables drawn with ruling lines (a grid), spanning cells included: their text goes to
// the spanning cell's top-left. Marks the lines they take in `usable`.
std::vector<TableRegion> find_ruled_tables(const PageText& page, std::vector<bool>& usable);

// Listings of records, each a row of short fields followed by a paragraph about it.
std::vector<TableRegion> find_record_tables(const PageText& page, std::vector<bool>& usable);

// Tables of text aligned in columns, and aligned lines that are not surely a table.
std::vector<TableRegion> find_column_tables(const PageText& page, std::vector<bool>& usable);

// A line of running text: many words in one piece, or spread evenly across a wide line.
bool prose_like(const Line& line);

// The page's usable lines that may hold tables, grouped by where they lie on the page (not
// by the order the engine reads them in); each group's lines ascending.
std::vector<std::vector<std::size_t>> table_areas(const PageText& page, const std::vector<bool>& usable);

// Monospaced listings. Marks the lines they take in `usable`.
std::vector<TableRegion> find_listings(const PageText& page, std::vector<bool>& usable);

// Words of a line grouped where the gap between them is wide, as [begin, end) indexes.
std::vector<std::pair<std::size_t, std::size_t>> line_segments(const Line& line);
// Three words or more with every gap alike and none of several ems: justified text, not
// cells (cells leave gaps of any width, and evenly spread ones far apart).
bool evenly_spaced(const Line& line);

// Short rules (a chart's tick marks) within `box` or close around it, `size` the text's size.
std::size_t ticks_within(const PageText& page, const Rect& box, float size);
constexpr std::size_t MIN_TICKS = 6;  // so many make the text among them a chart's labels

// Whether shapes are drawn over or right around `box`, the text's size `size`, that are not
// specks and hold no text: a chart's series, or its bars and its legend's swatches. A
// table's shading holds its words, or touches shading of the table's size that does (a
// column shaded line by line); a drawn tick box is smaller than a line is high.
bool among_drawing(const PageText& page, const Rect& box, float size);

// A region as a block of the page.
TextBlock region_block(const TableRegion& region, const PageText& page, int page_index);

// Leader dots ("....", ". . .") between a label and its figure, or a rule typed out
// ("-----", "=====") under or between rows: no text of any cell.
bool is_leader(const std::string& word);
bool is_typed_rule(const std::string& word);

}  // namespace vellumo::pdf
