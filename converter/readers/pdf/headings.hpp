// Headings from type: blocks set larger than the body text (its most common size), or
// bold at body size, ranked by size into at most four levels. The document outline,
// when there is one, confirms headings and gives their levels.
#pragma once

#include <vector>

#include "converter/readers/pdf/page_text.hpp"
#include "converter/readers/pdf/text_block.hpp"

namespace vellumo::pdf {

constexpr int MAX_HEADING_LEVEL = 4;

// The heading level of each block (0: not a heading).
std::vector<int> heading_levels(const TextBlocks& blocks, float body_size,
                                const std::vector<OutlineEntry>& outline);

// Lower case, single spaces, no trailing punctuation: how titles are compared.
std::string title_key(std::string_view text);

}  // namespace vellumo::pdf
