// What a reader of the Markdown sees, for the fidelity tests of PDFs: tokens,
// headings with their rank, list items, links and table cells of the rendered HTML,
// and the scores comparing an original with what came back.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "markdown_render.hpp"

namespace vellumo::test::fidelity {

// What a reader of the rendered HTML sees.
struct Seen {
  std::vector<std::string> tokens;
  std::vector<std::string> headings;  // "rank|text", rank among the levels used
  std::vector<std::string> items, links, cells;
};

inline std::string unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (auto [from, to] : entities)
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += std::string_view(to).size())
      s.replace(p, std::string_view(from).size(), to);
  return s;
}

inline std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

inline Seen see(const std::string& html) {
  Seen seen;
  std::string text_all;
  std::vector<std::string> li_stack;
  std::string heading, cell, link_text, href;
  int heading_level = 0;
  bool in_cell = false, in_link = false;
  std::vector<std::pair<int, std::string>> heads;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      std::size_t end = html.find('>', i);
      if (end == std::string::npos) break;
      std::string tag = html.substr(i + 1, end - i - 1);
      i = end + 1;
      // "li", "/li", "a" of "a href=...", "br" of "br /".
      std::string name = tag.substr(0, tag.find_first_of(" \n", 1));
      if (name.size() > 1 && name.back() == '/') name.pop_back();
      text_all += ' ';
      if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        heading_level = name[1] - '0';
        heading.clear();
      } else if (name.size() == 3 && name[0] == '/' && name[1] == 'h' && heading_level) {
        heads.emplace_back(heading_level, squeeze(unescape(heading)));
        heading_level = 0;
      } else if (name == "li") {
        li_stack.emplace_back();
      } else if (name == "/li" && !li_stack.empty()) {
        seen.items.push_back(squeeze(unescape(li_stack.back())));
        li_stack.pop_back();
      } else if (name == "td" || name == "th") {
        in_cell = true;
        cell.clear();
      } else if ((name == "/td" || name == "/th") && in_cell) {
        seen.cells.push_back(squeeze(unescape(cell)));
        in_cell = false;
      } else if (name == "a") {
        std::size_t h = tag.find("href=\"");
        href = h == std::string::npos ? "" : tag.substr(h + 6, tag.find('"', h + 6) - h - 6);
        in_link = !href.empty() && href[0] != '#';
        link_text.clear();
      } else if (name == "/a" && in_link) {
        seen.links.push_back(unescape(href) + "|" + squeeze(unescape(link_text)));
        in_link = false;
      }
      continue;
    }
    std::size_t end = html.find('<', i);
    if (end == std::string::npos) end = html.size();
    std::string t = html.substr(i, end - i);
    i = end;
    text_all += t;
    if (heading_level) heading += t;
    if (!li_stack.empty()) li_stack.back() += t;
    if (in_cell) cell += t;
    if (in_link) link_text += t;
  }
  std::set<int> levels;
  for (auto& [l, t] : heads) levels.insert(l);
  for (auto& [l, t] : heads)
    seen.headings.push_back(fmt::format("{}|{}", std::distance(levels.begin(), levels.find(l)), t));
  std::string word;
  for (char c : unescape(text_all) + " ") {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) seen.tokens.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return seen;
}

inline double f1(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  if (want.empty() && got.empty()) return 1;
  std::map<std::string, int> count;
  for (const auto& w : want) ++count[w];
  std::size_t hit = 0;
  for (const auto& g : got)
    if (count[g]-- > 0) ++hit;
  if (hit == 0) return 0;
  const double p = static_cast<double>(hit) / static_cast<double>(got.size());
  const double r = static_cast<double>(hit) / static_cast<double>(want.size());
  return 2 * p * r / (p + r);
}

// The share of tokens that stand in the original order: the longest increasing run of
// positions, each token matched to the next unused occurrence of it in the original.
inline double in_order(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::map<std::string, std::vector<std::size_t>> where;
  for (std::size_t i = 0; i < want.size(); ++i) where[want[i]].push_back(i);
  std::map<std::string, std::size_t> used;
  std::vector<std::size_t> positions;
  for (const auto& g : got) {
    auto it = where.find(g);
    if (it == where.end() || used[g] >= it->second.size()) continue;
    positions.push_back(it->second[used[g]++]);
  }
  std::vector<std::size_t> tails;
  for (std::size_t p : positions) {
    auto t = std::lower_bound(tails.begin(), tails.end(), p);
    if (t == tails.end())
      tails.push_back(p);
    else
      *t = p;
  }
  return want.empty() ? 1 : static_cast<double>(tails.size()) / static_cast<double>(want.size());
}

struct Scores {
  double tokens, order, headings, items, links, cells;
};

inline Scores score(const std::string& original_md, const std::string& ours_md) {
  Seen want = see(render_gfm(original_md));
  Seen got = see(render_gfm(ours_md));
  return {f1(want.tokens, got.tokens), in_order(want.tokens, got.tokens), f1(want.headings, got.headings),
          f1(want.items, got.items),   f1(want.links, got.links),         f1(want.cells, got.cells)};
}

}  // namespace vellumo::test::fidelity
