// Headings from type: blocks set larger than the body text (its most common size), or
// bold at body size, ranked by size into at most four levels. The document outline,
// when there is one, confirms headings and gives their levels.
#pragma once

#include <vector>

#include "converter/readers/pdf/page_text.hpp"
#include "converter/readers/pdf/text_block.hpp"

namespace vellumo::pdf {

constexpr int MAX_HEADING_LEVEL = 4;

// A paragraph opened by a bold head of a few words ending in a full stop ("Setup. The
// robots..."), or by one in capitals, becomes that head and the paragraph after it; a label of a statement
// ("Theorem 1.", "Proof:", "Base case:") stays where it is.
void split_run_in_heads(TextBlocks& blocks);

// Lines broken by hand and all set as a heading (a title block) become their first line,
// to be the heading, and the rest as plain lines.
void split_title_blocks(TextBlocks& blocks, float body_size);

// The heading level of each block (0: not a heading; -1: a line of the title block
// whose heading is the block before, to be kept as a plain line with it).
std::vector<int> heading_levels(const TextBlocks& blocks, float body_size,
                                const std::vector<OutlineEntry>& outline);

// Lower case, single spaces, no trailing punctuation: how titles are compared.
std::string title_key(std::string_view text);

}  // namespace vellumo::pdf
