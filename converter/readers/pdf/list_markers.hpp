// List markers at the start of a line: bullets (•, ◦, ▪, –, -, *) and labels (1., 1),
// (12), a), (b), i., (iv), A., legal numbering 3.1.1), with the number they stand for
// and the label as printed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumo::pdf {

struct ListMarker {
  bool ordered = false;
  int number = 1;
  bool strong = false;  // a bullet glyph, which never starts ordinary text
  std::string label;    // an ordered marker as printed ("(a)", "3.1.1")
  bool plain = false;   // "3." or "3)": a number a Markdown list can give itself
  int depth = 1;        // parts of a legal number: 3 for "3.1.1"
};

std::optional<ListMarker> list_marker(std::string_view word);

}  // namespace vellumo::pdf
