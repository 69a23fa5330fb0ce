#include "converter/readers/pdf/headings.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace vellumo::pdf {
namespace {

constexpr float LARGER = 1.12f;  // of the body size: a heading's size at least
constexpr std::size_t MAX_HEADING_CHARS = 200;

float rounded(float size) { return std::round(size * 2) / 2; }

bool may_be_heading(const TextBlock& b) {
  return b.kind == TextBlock::Kind::paragraph && !b.upright && b.lines <= 3 && b.chars <= MAX_HEADING_CHARS &&
         b.chars > 0;
}

// The parts of a leading section number: 2 for "1.1 Texture", 0 for none.
int number_depth(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - from < 3) ++i;
    if (i == from) return 0;
    ++parts;
    if (i < text.size() && text[i] == '.') ++i;
    if (i >= text.size() || text[i] == ' ') return i < text.size() ? parts : 0;
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
  }
  return 0;
}

}  // namespace

std::string title_key(std::string_view text) {
  std::string key;
  for (unsigned char c : text) {
    if (std::isspace(c)) {
      if (!key.empty() && key.back() != ' ') key += ' ';
      continue;
    }
    key += static_cast<char>(std::tolower(c));
  }
  while (!key.empty() && (key.back() == ' ' || key.back() == '.' || key.back() == ':')) key.pop_back();
  return key;
}

std::vector<int> heading_levels(const TextBlocks& blocks, float body,
                                const std::vector<OutlineEntry>& outline) {
  std::vector<int> levels(blocks.size(), 0);
  // Outline titles by key; each may confirm one block, near its page when that is known.
  std::multimap<std::string, const OutlineEntry*> titles;
  for (const OutlineEntry& e : outline)
    if (e.title.size() <= MAX_HEADING_CHARS) titles.emplace(title_key(e.title), &e);
  std::vector<int> outline_level(blocks.size(), 0);
  for (std::size_t i = 0; i < blocks.size() && !titles.empty(); ++i) {
    if (!may_be_heading(blocks[i])) continue;
    auto [from, to] = titles.equal_range(title_key(runs_text(blocks[i].runs)));
    for (auto it = from; it != to; ++it) {
      if (it->second->page >= 0 && std::abs(it->second->page - blocks[i].page) > 1) continue;
      outline_level[i] = it->second->level;
      titles.erase(it);
      break;
    }
  }
  const bool have_outline = !outline.empty();

  // Sizes of the headings found by type, largest first.
  std::vector<bool> by_size(blocks.size(), false), by_weight(blocks.size(), false);
  std::vector<int> depth(blocks.size(), 0);
  std::set<float, std::greater<>> sizes;
  bool numbered_by_size = false;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const TextBlock& b = blocks[i];
    if (!may_be_heading(b)) continue;
    const std::string text = runs_text(b.runs);
    depth[i] = number_depth(text);
    const bool sentence = text.ends_with('.') || text.ends_with(',') || text.ends_with(';');
    if (b.size >= body * LARGER && !sentence) {
      by_size[i] = true;
      sizes.insert(rounded(b.size));
      numbered_by_size = numbered_by_size || depth[i] > 0;
    }
  }
  // Bold or italic at body size, followed by body text: a heading when the outline says
  // so, or when it is numbered like the headings set large; bold alone also where there
  // is no outline to ask.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const TextBlock& b = blocks[i];
    // A scanned block's size is measured, to within a few percent.
    if (by_size[i] || !may_be_heading(b) || b.lines > 2 || b.size < body * (b.scanned ? 0.88f : 0.95f))
      continue;
    if (!b.all_bold && !b.all_italic) continue;
    const std::string text = runs_text(b.runs);
    if (text.ends_with('.') || text.ends_with(',') || text.ends_with(';')) continue;
    const bool followed = i + 1 < blocks.size() && blocks[i + 1].kind != TextBlock::Kind::table &&
                          !(blocks[i + 1].all_bold && blocks[i + 1].all_italic == b.all_italic &&
                            blocks[i + 1].all_bold == b.all_bold && depth[i + 1] == 0);
    const bool numbered = depth[i] > 0 && (numbered_by_size || depth[i] > 1) && followed;
    if (outline_level[i] > 0 || numbered || (b.all_bold && !have_outline)) by_weight[i] = true;
  }
  std::map<float, int> rank;
  int r = 0;
  for (float s : sizes) rank[s] = std::min(++r, MAX_HEADING_LEVEL);
  const int weight_rank = std::min(r + 1, MAX_HEADING_LEVEL);
  // The level each depth of numbering has among the headings set large.
  std::map<int, int> level_of_depth;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (by_size[i] && depth[i] > 0) level_of_depth.try_emplace(depth[i], rank[rounded(blocks[i].size)]);
  auto numbered_level = [&](int d) {
    if (auto it = level_of_depth.find(d); it != level_of_depth.end()) return it->second;
    auto below = level_of_depth.lower_bound(d);
    if (below != level_of_depth.begin()) {
      --below;
      return std::min(below->second + (d - below->first), MAX_HEADING_LEVEL);
    }
    return std::min(weight_rank + d - 1, MAX_HEADING_LEVEL);
  };

  // Where the outline speaks, its levels win; sizes it confirmed lend theirs to the rest.
  std::map<float, int> outline_for_size;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (outline_level[i] > 0) outline_for_size.try_emplace(rounded(blocks[i].size), outline_level[i]);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (outline_level[i] > 0) {
      levels[i] = std::min(outline_level[i], MAX_HEADING_LEVEL);
    } else if (by_size[i] || by_weight[i]) {
      auto it = outline_for_size.find(rounded(blocks[i].size));
      if (have_outline && it != outline_for_size.end() && !by_weight[i])
        levels[i] = std::min(it->second, MAX_HEADING_LEVEL);
      else if (by_weight[i] && depth[i] > 0 && (numbered_by_size || depth[i] > 1))
        levels[i] = numbered_level(depth[i]);
      else
        levels[i] = by_size[i] ? rank[rounded(blocks[i].size)] : weight_rank;
    }
  }
  return levels;
}

}  // namespace vellumo::pdf
