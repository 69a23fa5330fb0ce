// The one Markdown writer: CommonMark with GitHub tables. Escaping, blank lines, list
// indentation and table layout are decided here, so every reader gets them right.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "converter/document.hpp"

namespace vellumo::markdown {

// The whole document; blocks separated by one empty line, ending with one "\n"
// (empty when the document has no blocks).
std::string render(const Document& doc);

// Appends `text` so that it renders back to exactly `text`. `line_start` says that the
// text begins a line (so "# x", "- x", "1. x" need guarding); `in_table` escapes "|".
// A line feed in the text stays a line feed (a soft break), except in tables.
void append_escaped(std::string& out, std::string_view text, bool line_start, bool in_table = false);

// Table pieces for readers that stream large tables instead of building a model.
// Cells are plain text: escaped, "|" guarded, line breaks written as "<br>".
void append_table_row(std::string& out, std::span<const std::string_view> cells);
// `align` marks the columns it covers (":---", ":---:", "---:").
void append_table_delimiter(std::string& out, std::size_t columns, std::span<const Align> align = {});

// A fenced code block whose fence is longer than any backtick run inside `text`.
void append_code_block(std::string& out, std::string_view text, std::string_view language);

}  // namespace vellumo::markdown
