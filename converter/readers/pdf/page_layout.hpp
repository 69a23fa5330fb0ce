// One page's lines laid out as blocks in reading order: paragraphs (lines rejoined,
// hyphenation undone), list items with their marker's indentation, tables, and the
// footnotes at the page's foot with the raised numbers that refer to them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/readers/pdf/page_text.hpp"
#include "converter/readers/pdf/text_block.hpp"

namespace vellumo::pdf {

// `page` has its running headers and footers removed already.
std::vector<TextBlock> lay_out_page(const PageText& page, int page_index);

// Before `next` is added after the end of `prev` on a new line: undoes a hyphenation
// (removing the hyphen) and says whether the two join without a space.
bool rejoin(std::string& prev, std::string_view next);
bool ends_sentence(std::string_view text);
bool starts_lower(std::string_view text);

// Appends a word to runs, after a space unless `glue`.
void append_word(Runs& runs, const Word& word, const std::string& link, bool glue);

}  // namespace vellumo::pdf
