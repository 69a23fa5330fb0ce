// List markers at the start of a line: bullets (•, ◦, ▪, –, -, *) and numbers
// (1., 1), a), i.), with the number they stand for.
#pragma once

#include <optional>
#include <string_view>

namespace vellumo::pdf {

struct ListMarker {
  bool ordered = false;
  int number = 1;
  bool strong = false;  // a bullet glyph, which never starts ordinary text
};

std::optional<ListMarker> list_marker(std::string_view word);

}  // namespace vellumo::pdf
