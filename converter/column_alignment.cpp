#include "converter/column_alignment.hpp"

namespace vellumo {

void ColumnAlignment::add(std::size_t column, Align align) {
  if (column >= state_.size()) {
    state_.resize(column + 1, State::unseen);
    align_.resize(column + 1, Align::none);
  }
  if (state_[column] == State::unseen) {
    state_[column] = State::agreed;
    align_[column] = align;
  } else if (align_[column] != align) {
    state_[column] = State::mixed;
  }
}

std::vector<Align> ColumnAlignment::columns() const {
  std::vector<Align> out(align_.size(), Align::none);
  for (std::size_t c = 0; c < out.size(); ++c)
    if (state_[c] == State::agreed) out[c] = align_[c];
  return out;
}

}  // namespace vellumo
