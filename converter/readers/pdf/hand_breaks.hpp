// Lines broken by hand (an address, a signature, the lines of a title, the end of a
// paragraph) rather than wrapped: the first word of the next line would have fitted into
// the room left at the end of the line, or the lines are centred on one another.
#pragma once

#include <vector>

#include "converter/readers/pdf/page_text.hpp"

namespace vellumo::pdf {

struct LineEnd {
  bool run_on = false;   // the next line (in the page's order) sits close below it, in its type
  bool by_hand = false;  // and the break before that line was made by hand
  bool centred = false;  // one of lines centred on one another
};

// One for each line of the page.
std::vector<LineEnd> line_ends(const PageText& page);

}  // namespace vellumo::pdf
