// Tables found in a page's lines: runs of rows whose pieces (words parted by wide gaps)
// line up in the same columns. Doubtful cases are left alone, to be read as paragraphs.
#pragma once

#include <cstddef>
#include <vector>

#include "converter/readers/pdf/page_text.hpp"

namespace vellumo::pdf {

struct TableRegion {
  std::size_t first = 0, last = 0;  // the lines [first, last)
  // rows of cells of the words in them
  std::vector<std::vector<std::vector<const Word*>>> rows;
};

// `usable[i]` false keeps line i out of any table (already taken by footnotes).
std::vector<TableRegion> find_tables(const std::vector<Line>& lines, const std::vector<bool>& usable);

// Words of a line grouped where the gap between them is wide, as [begin, end) indexes.
std::vector<std::pair<std::size_t, std::size_t>> line_segments(const Line& line);

}  // namespace vellumo::pdf
