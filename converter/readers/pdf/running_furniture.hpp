// Running headers, footers and page numbers: lines at the top or bottom edge of a page
// that are bare page numbers, or that recur at the same place on most nearby pages.
// Only a few pages around each one are compared, so memory stays bounded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/readers/pdf/page_text.hpp"

namespace vellumo::pdf {

// One line near a page's edge, as the comparison sees it.
struct EdgeLine {
  std::size_t line = 0;  // index into PageText::lines
  std::string key;       // lower case, digits dropped, spaces collapsed
  std::string exact;     // lower case, spaces collapsed
  // Set in body size or smaller and not bold: may differ from page to page in its
  // numbers alone. A title that only shares words ("Step 1", "Step 2") must match exactly.
  bool loose = false;
  float y = 0;  // centre, measured from the nearer edge
  float size = 0;
  // The outermost line, in body size or smaller, set apart from the text by a gap: a
  // header whose words change (by chapter) still sits at the same place on every page.
  bool apart = false;
  bool top = false;
  bool page_number = false;
  bool title = false;  // the topmost line, set larger than the page's text or in bold
};

std::vector<EdgeLine> edge_lines(const PageText& page);

// "12", "- 12 -", "Page 12", "12 of 40", "xii".
bool is_page_number(std::string_view text);

// Which lines of `pages[at]` to drop, given the edge lines of the pages around it
// (`pages` holds the edge lines of consecutive pages; `at` indexes the page decided). On
// the document's first page a title that runs on as the header of the pages after it
// stays there.
std::vector<std::size_t> furniture_lines(const std::vector<std::vector<EdgeLine>>& pages, std::size_t at,
                                         bool first_page = false);

// The text of a line, words joined by single spaces.
std::string line_text(const Line& line);

}  // namespace vellumo::pdf
