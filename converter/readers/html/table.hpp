// HTML tables in the document model: the grid with its spanned cells, the header row,
// cell content flattened to one line of inlines, and layout tables given back as blocks.
#pragma once

#include <cstddef>
#include <vector>

#include "converter/converter.hpp"
#include "converter/document.hpp"

namespace vellumo::readers {

struct HtmlCell {
  Blocks blocks;
  std::size_t colspan = 1;
  std::size_t rowspan = 1;
  bool header = false;  // a <th>
};

struct HtmlRow {
  std::vector<HtmlCell> cells;
  bool in_head = false;  // inside <thead>
};

struct HtmlTable {
  std::vector<HtmlRow> rows;
  Inlines caption;
  bool presentation = false;  // role="presentation" or "none"
};

// The table as blocks: its caption, then one table; or, for a layout table, the
// content of its cells in reading order.
Blocks table_to_blocks(HtmlTable table, const ConverterOptions& options);

// Blocks as inlines on one logical line, joined by line breaks (a cell's content).
Inlines blocks_to_inlines(const Blocks& blocks);

// True when the inlines hold anything visible (text other than blanks, code, images).
bool has_visible(const Inlines& inlines);

}  // namespace vellumo::readers
