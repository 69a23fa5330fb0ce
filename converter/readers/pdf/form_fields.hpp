// Form field values and free-text notes become words on the page's lines, each after
// its label: at the end of the line it stands beside, after the label over its box (a
// box's label set at its top), or before the word right of a tick box; otherwise as a
// line of its own where it sits in the reading order. The pieces of a form's row are
// then one line, read left to right.
#pragma once

#include <vector>

#include "converter/readers/pdf/page_text.hpp"

namespace vellumo::pdf {

void place_texts(PageText& page, const std::vector<PlacedText>& placed);

}  // namespace vellumo::pdf
