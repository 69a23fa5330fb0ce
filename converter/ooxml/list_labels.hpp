// Numbers as Office writes them in list labels: "iv", "aa", "Twenty-first", "①", "כז"
// (Word's numbering formats; PowerPoint's automatic numbers map onto them).
#pragma once

#include <string>
#include <string_view>

namespace vellumo::ooxml {

// `number` in the number format named by `format` (the values of w:numFmt). A format this
// reader does not know, and a number a format cannot show, are written in decimal.
std::string format_number(int number, std::string_view format);

}  // namespace vellumo::ooxml
