// Form field values and free-text notes become words on the page's lines: a value goes
// at the end of the line it stands beside (after its label), or as a line of its own
// where it sits in the reading order.
#pragma once

#include <vector>

#include "converter/readers/pdf/page_text.hpp"

namespace vellumo::pdf {

void place_texts(PageText& page, const std::vector<PlacedText>& placed);

}  // namespace vellumo::pdf
