// A table column's alignment as its cells agree on it: every reader that knows how its
// cells line up (paragraph justification, a cell style) gives each cell with text its
// alignment, and a column takes the one they all share. A column whose cells differ, or
// that has no cell with text, stays Align::none.
#pragma once

#include <cstddef>
#include <vector>

#include "converter/document.hpp"

namespace vellumo {

class ColumnAlignment {
 public:
  // A cell with text in `column`.
  void add(std::size_t column, Align align);
  // One entry per column seen; trailing columns no cell reached are left out.
  std::vector<Align> columns() const;

 private:
  enum class State : unsigned char { unseen, agreed, mixed };
  std::vector<Align> align_;
  std::vector<State> state_;
};

}  // namespace vellumo
