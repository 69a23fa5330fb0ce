// From glyphs to words and lines: word breaks from spaces and from gaps between glyph
// boxes, ligatures expanded, superscripts marked, and Poppler's line fragments that sit
// on one baseline (a raised note number, a cell of the same row) joined again.
#pragma once

#include <string>

#include "converter/readers/pdf/page_text.hpp"

namespace vellumo::pdf {

PageText build_lines(const RawPage& raw);

// Appends the code point as UTF-8, with ligatures spelled out ("ﬁ" gives "fi").
// Control characters and code points that are not characters are dropped.
void append_expanded(std::string& out, char32_t code);

}  // namespace vellumo::pdf
