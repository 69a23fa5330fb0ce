#include "converter/readers/docx/direct_headings.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace vellumo::docx {
namespace {

constexpr double LARGER = 1.12;  // of the body size, at least: as the PDF reader has it
constexpr std::size_t MAX_HEADING_CHARS = 200;
constexpr int MAX_LEVEL = 6;

}  // namespace

void DirectHeadings::styled(bool title) {
  if (title) {
    title_ = true;
  } else {
    styled_ = true;
  }
}

void DirectHeadings::paragraph(std::size_t block, int smallest, std::string_view text, bool standalone) {
  if (styled_ || smallest <= 0) return;
  const std::size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
  if (b == std::string_view::npos) return;
  text = text.substr(b, e - b + 1);
  chars_by_size_[smallest] += text.size();
  if (!standalone || text.size() > MAX_HEADING_CHARS) return;
  const bool sentence = text.ends_with('.') || text.ends_with(',') || text.ends_with(';');
  const bool words = std::any_of(text.begin(), text.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80;
  });
  if (!sentence && words) candidates_.push_back({block, smallest});
}

std::vector<std::pair<std::size_t, int>> DirectHeadings::levels() const {
  std::vector<std::pair<std::size_t, int>> out;
  if (styled_ || chars_by_size_.empty()) return out;
  // The body's size is the one most of the text has.
  const int body = std::max_element(chars_by_size_.begin(), chars_by_size_.end(), [](auto& a, auto& b) {
                     return a.second < b.second;
                   })->first;
  std::set<int, std::greater<>> sizes;
  for (const Candidate& c : candidates_)
    if (c.size >= body * LARGER) sizes.insert(c.size);
  std::map<int, int> rank;
  int level = title_ ? 1 : 0;
  for (int size : sizes) rank[size] = std::min(++level, MAX_LEVEL);
  for (const Candidate& c : candidates_)
    if (auto it = rank.find(c.size); it != rank.end()) out.emplace_back(c.block, it->second);
  return out;
}

}  // namespace vellumo::docx
