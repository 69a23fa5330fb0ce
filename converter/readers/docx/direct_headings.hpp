// Headings made by direct formatting: a document that uses no heading styles may still
// set its headings apart by size alone ("Quarterly Operations Review" in 20 pt bold above
// 11 pt text). Short standalone paragraphs of the body whose text is all clearly larger
// than the body text's become headings, the largest size level 1.
#pragma once

#include <unordered_map>

#include <pugixml.hpp>

#include "converter/readers/docx/numbering.hpp"
#include "converter/readers/docx/styles.hpp"

namespace vellumo::docx {

// The heading level (1-6) of each such paragraph of `body`, by its element; none at all
// when any paragraph has a heading style or outline level.
std::unordered_map<const void*, int> direct_headings(const pugi::xml_node& body, const Styles& styles,
                                                     const Numbering& numbering);

}  // namespace vellumo::docx
