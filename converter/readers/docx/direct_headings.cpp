#include "converter/readers/docx/direct_headings.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

void DirectHeadings::other_text(int smallest, std::size_t chars) {
  if (smallest > 0) chars_by_size_[smallest] += chars;
}

void DirectHeadings::paragraph(std::size_t block, int smallest, std::string_view text, bool standalone) {
  const std::size_t ordinal = paragraphs_++;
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
  // A line going on from the one before it, or a form's line of blanks to fill in.
  int32_t i = 0;
  UChar32 first = 0;
  U8_NEXT(text.data(), i, static_cast<int32_t>(std::min<std::size_t>(text.size(), 4)), first);
  const bool continues = first > 0 && u_islower(first);
  const bool blanks = text.find("\u3000\u3000") != std::string_view::npos;
  if (!sentence && words && !continues && !blanks) candidates_.push_back({block, smallest, ordinal});
}

std::vector<std::pair<std::size_t, int>> DirectHeadings::levels() const {
  std::vector<std::pair<std::size_t, int>> out;
  if (styled_ || chars_by_size_.empty()) return out;
  // The body's size is the one most of the text has.
  const int body = std::max_element(chars_by_size_.begin(), chars_by_size_.end(), [](auto& a, auto& b) {
                     return a.second < b.second;
                   })->first;
  // Paragraphs next to one another at one size are lines of one text (an address, prose
  // set a line at a time), not headings.
  std::vector<bool> alone(candidates_.size(), true);
  for (std::size_t i = 1; i < candidates_.size(); ++i) {
    const Candidate &a = candidates_[i - 1], &b = candidates_[i];
    if (b.ordinal == a.ordinal + 1 && a.size == b.size) alone[i - 1] = alone[i] = false;
  }
  std::set<int, std::greater<>> sizes;
  for (std::size_t i = 0; i < candidates_.size(); ++i)
    if (alone[i] && candidates_[i].size >= body * LARGER) sizes.insert(candidates_[i].size);
  std::map<int, int> rank;
  int level = title_ ? 1 : 0;
  for (int size : sizes) rank[size] = std::min(++level, MAX_LEVEL);
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    auto it = rank.find(candidates_[i].size);
    if (alone[i] && it != rank.end()) out.emplace_back(candidates_[i].block, it->second);
  }
  return out;
}

}  // namespace vellumo::docx
