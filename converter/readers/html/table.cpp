#include "converter/readers/html/table.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace vellumo::readers {
namespace {

constexpr std::size_t MAX_COLSPAN = 1000;  // the limit browsers apply
constexpr std::size_t MAX_ROWSPAN = 65534;
// A grid larger than this (rows times columns, spanned positions included) would make the
// Markdown explode; its content is given as blocks instead.
constexpr std::size_t MAX_GRID_CELLS = std::size_t{1} << 22;

Inline line_break() { return Inline{Inline::Type::line_break, {}, {}, {}, {}}; }

bool is_blank_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
    if (s.compare(i, 2, "\xC2\xA0") == 0) {  // no-break space
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

void append_line(Inlines& out, Inlines line) {
  if (!has_visible(line)) return;
  if (!out.empty()) out.push_back(line_break());
  for (Inline& in : line) out.push_back(std::move(in));
}

void flatten_into(Inlines& out, const Blocks& blocks);

// A nested table's rows, each row's cells separated by blanks.
void flatten_table(Inlines& out, const Block& table) {
  for (const TableRow& row : table.rows) {
    Inlines line;
    for (const Inlines& cell : row.cells) {
      if (!has_visible(cell)) continue;
      if (!line.empty()) line.push_back(Inline::plain(" "));
      line.insert(line.end(), cell.begin(), cell.end());
    }
    append_line(out, std::move(line));
  }
}

void flatten_block(Inlines& out, const Block& b) {
  switch (b.type) {
    case Block::Type::heading:
    case Block::Type::paragraph:
      append_line(out, b.inlines);
      return;
    case Block::Type::list: {
      int number = b.start;
      for (const Blocks& item : b.items) {
        Inlines line{Inline::plain(b.ordered ? std::to_string(number++) + ". " : "- ")};
        Inlines body;
        flatten_into(body, item);
        if (!has_visible(body)) continue;
        line.insert(line.end(), body.begin(), body.end());
        append_line(out, std::move(line));
      }
      return;
    }
    case Block::Type::table:
      flatten_table(out, b);
      return;
    case Block::Type::code_block: {
      std::size_t pos = 0;
      while (pos < b.text.size()) {
        std::size_t eol = b.text.find('\n', pos);
        std::string line = b.text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (!line.empty()) append_line(out, {Inline{Inline::Type::code, line, {}, {}, {}}});
        if (eol == std::string::npos) break;
        pos = eol + 1;
      }
      return;
    }
    case Block::Type::block_quote:
      flatten_into(out, b.children);
      return;
    case Block::Type::raw:
      append_line(out, {Inline::plain(b.text)});
      return;
    case Block::Type::thematic_break:
      return;
  }
}

void flatten_into(Inlines& out, const Blocks& blocks) {
  for (const Block& b : blocks) flatten_block(out, b);
}

// A cell that holds whole sections (headings, or several blocks) marks a table used for
// page layout. A table of its own alone does not: data tables nest small tables.
bool is_sectional(const HtmlCell& cell) {
  if (cell.blocks.size() >= 3) return true;
  return std::any_of(cell.blocks.begin(), cell.blocks.end(),
                     [](const Block& b) { return b.type == Block::Type::heading; });
}

}  // namespace

bool has_visible(const Inlines& inlines) {
  for (const Inline& in : inlines) {
    switch (in.type) {
      case Inline::Type::text:
        if (!is_blank_text(in.text)) return true;
        break;
      case Inline::Type::strong:
      case Inline::Type::emphasis:
      case Inline::Type::strikethrough:
      case Inline::Type::link:
        if (has_visible(in.children)) return true;
        break;
      case Inline::Type::code:
      case Inline::Type::image:
      case Inline::Type::footnote_ref:
        return true;
      case Inline::Type::raw:
        // A formula ("$x$") shows; the tags around sub- and superscripts do not.
        if (in.text.starts_with('$')) return true;
        break;
      case Inline::Type::line_break:
        break;
    }
  }
  return false;
}

Inlines blocks_to_inlines(const Blocks& blocks) {
  Inlines out;
  flatten_into(out, blocks);
  return out;
}

Blocks table_to_blocks(HtmlTable table, const ConverterOptions& options) {
  Blocks out;
  if (has_visible(table.caption)) out.push_back(Block::paragraph(std::move(table.caption)));

  if (table.rows.empty()) return out;
  std::size_t columns = 0;
  bool sectional = false;
  for (const HtmlRow& row : table.rows) {
    std::size_t width = 0;
    for (const HtmlCell& cell : row.cells) {
      width += std::clamp<std::size_t>(cell.colspan, 1, MAX_COLSPAN);
      sectional = sectional || is_sectional(cell);
    }
    columns = std::max(columns, width);
  }
  const bool oversized = columns > MAX_GRID_CELLS / table.rows.size() / 2;
  if (columns <= 1 || sectional || table.presentation || oversized) {
    for (HtmlRow& row : table.rows)
      for (HtmlCell& cell : row.cells)
        for (Block& b : cell.blocks) out.push_back(std::move(b));
    return out;
  }

  Block grid;
  grid.type = Block::Type::table;
  std::vector<std::size_t> carry;  // rows each column is still covered for, by a rowspan above
  for (HtmlRow& row : table.rows) {
    TableRow r;
    std::size_t col = 0;
    auto skip_covered = [&] {
      while (col < carry.size() && carry[col] > 0) {
        --carry[col++];
        r.cells.emplace_back();
      }
    };
    for (HtmlCell& cell : row.cells) {
      skip_covered();
      std::size_t colspan = std::clamp<std::size_t>(cell.colspan, 1, MAX_COLSPAN);
      std::size_t rowspan = std::clamp<std::size_t>(cell.rowspan, 1, MAX_ROWSPAN);
      if (carry.size() < col + colspan) carry.resize(col + colspan, 0);
      r.cells.push_back(blocks_to_inlines(cell.blocks));
      for (std::size_t k = 0; k < colspan; ++k) {
        if (k > 0) r.cells.emplace_back();
        carry[col + k] = rowspan - 1;
      }
      col += colspan;
    }
    // Columns covered from above to the right of the row's own cells.
    for (std::size_t c = col; c < carry.size(); ++c) {
      if (carry[c] == 0) continue;
      while (r.cells.size() < c) r.cells.emplace_back();
      r.cells.emplace_back();
      --carry[c];
    }
    grid.rows.push_back(std::move(r));
  }

  const HtmlRow& first = table.rows.front();
  bool all_th = !first.cells.empty() && std::all_of(first.cells.begin(), first.cells.end(),
                                                    [](const HtmlCell& c) { return c.header; });
  grid.rows.front().header = first.in_head || all_th || options.table_infer_header;
  out.push_back(std::move(grid));
  return out;
}

}  // namespace vellumo::readers
