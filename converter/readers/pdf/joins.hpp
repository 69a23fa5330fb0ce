// Groups of things joined pair by pair (a union-find): the table finders join lines that
// stand together and rules that cross, then read each group's root.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace vellumo::pdf {

struct Joins {
  std::vector<std::size_t> parent;
  explicit Joins(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  std::size_t root(std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  // The smaller index stays the root, so a group's root is its first member.
  void join(std::size_t a, std::size_t b) {
    a = root(a), b = root(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

}  // namespace vellumo::pdf
