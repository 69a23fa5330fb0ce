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
  if (b.kind != TextBlock::Kind::paragraph || b.upright || b.lines > 4 || b.chars > MAX_HEADING_CHARS ||
      b.chars == 0)
    return false;
  // A sign alone (a warning's "!" set large) heads nothing.
  for (const Run& r : b.runs)
    for (unsigned char c : r.text)
      if (std::isalnum(c) || c >= 0x80) return true;
  return false;
}

bool is_roman(std::string_view s) {
  return !s.empty() && s.size() <= 6 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c == 'I' || c == 'V' || c == 'X' || c == 'L'; });
}

// The parts of a leading section number: 2 for "1.1 Texture", 1 for "IV. Results", 2 for
// "B. Design" (a lettered subsection), 0 for none.
int number_depth(std::string_view text) {
  if (const std::size_t dot = text.find(". "); dot != std::string_view::npos && dot > 0 && dot <= 6) {
    const std::string_view label = text.substr(0, dot);
    if (is_roman(label)) return 1;
    if (label.size() == 1 && std::isupper(static_cast<unsigned char>(label[0]))) return 2;
  }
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

// Every letter after a section number is a capital (small capitals), and there are a few.
bool in_capitals(std::string_view text) {
  std::size_t capitals = 0;
  for (unsigned char c : text.substr(std::min(text.size(), text.find(' ')))) {
    if (std::islower(c)) return false;
    capitals += std::isupper(c) ? 1 : 0;
  }
  return capitals >= 3;
}

// Parts of a paper that are headings whatever their type.
bool names_a_part(std::string_view key) {
  for (std::string_view name : {"abstract", "references", "bibliography", "acknowledgments",
                                "acknowledgements", "acknowledgment", "acknowledgement"})
    if (key == name) return true;
  return false;
}

// The label of a statement or of a step in one: "Theorem 2.", "Proof:", "Lemma 1 (Bound).".
bool states_a_label(std::string_view text) {
  std::string first;
  for (char c : text) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    first += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (std::string_view word :
       {"proof",    "theorem",   "lemma",      "corollary", "proposition", "definition",  "remark",
        "example",  "claim",     "conjecture", "axiom",     "assumption",  "observation", "note",
        "case",     "step",      "problem",    "exercise",  "solution",    "fact",        "hypothesis",
        "property", "algorithm", "notation",   "question",  "answer"})
    if (first == word) return true;
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A head's own number before its name: "1)", "a)", "B.", "IV.".
bool numbers_a_head(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos || space < 2 || space + 1 >= text.size()) return false;
  const std::string_view label = text.substr(0, space - 1), close = text.substr(space - 1, 1);
  if (close == ")")
    return (label.size() <= 2 &&
            std::all_of(label.begin(), label.end(), [](unsigned char c) { return std::isdigit(c); })) ||
           (label.size() == 1 && std::islower(static_cast<unsigned char>(label[0])));
  if (close != ".") return false;
  return (label.size() == 1 && std::isupper(static_cast<unsigned char>(label[0]))) || is_roman(label);
}

}  // namespace

void split_run_in_heads(TextBlocks& blocks) {
  TextBlocks out;
  for (TextBlock& b : blocks) {
    // A bold head followed, on its line, by text in another type (roman, or bold where the
    // head is bold italic).
    // Or, as IEEE sets its third level, a numbered head in italic: "1) Field Tests:".
    const bool italic_head = !b.runs.empty() && b.runs.front().italic && !b.runs.front().bold;
    std::size_t head = 0;
    auto same_type = [&](const Run& r) {
      if (r.note_ref || !r.link.empty()) return false;
      return italic_head ? r.italic && !r.bold : r.bold && r.italic == b.runs.front().italic;
    };
    while (head < b.runs.size() && same_type(b.runs[head])) ++head;
    std::string text;
    for (std::size_t k = 0; k < head; ++k) text += b.runs[k].text;
    // Its closing mark may be set in the text's type.
    std::size_t mark_in_next = 0;
    if (head < b.runs.size()) {
      const std::string& next = b.runs[head].text;
      for (std::string_view m : {".", "\xE2\x80\x94", ":"})
        if (next.starts_with(m)) mark_in_next = m.size();
    }
    const std::size_t last = text.find_last_not_of(' ');
    text.resize(last == std::string::npos ? 0 : last + 1);
    const std::string full = mark_in_next ? text + b.runs[head].text.substr(0, mark_in_next) : text;
    std::string name = full;
    bool named = false, dotted = false, marked = false;
    for (std::string_view m : {".", "\xE2\x80\x94", ":"})
      if (name.ends_with(m)) {
        name.resize(name.size() - m.size());
        dotted = m != ":";
        marked = true;
        named = names_a_part(title_key(name));
        break;
      }
    const std::size_t words = static_cast<std::size_t>(std::count(name.begin(), name.end(), ' ')) + 1;
    // A head starts a sentence: in small letters it is the end of one ("... expires.").
    const bool is_head =
        b.kind == TextBlock::Kind::paragraph && head > 0 && head < b.runs.size() && b.lines >= 2 &&
        !name.empty() && name.size() <= 60 && words <= 6 &&
        !std::islower(static_cast<unsigned char>(name.front())) &&
        (italic_head ? marked && numbers_a_head(name) : named || (dotted && !states_a_label(name)));
    // Or a head in capitals (small capitals) opening the paragraph in its own type:
    // "EXPERIMENTAL SETUP. The robots ...".
    std::size_t in_capitals = 0;  // the bytes of the head and its mark, in the first run
    if (!is_head && b.kind == TextBlock::Kind::paragraph && b.lines >= 2 && !b.runs.empty() &&
        !b.runs.front().note_ref && b.runs.front().link.empty()) {
      const std::string& t = b.runs.front().text;
      const std::size_t stop = t.find(". ");
      if (stop != std::string::npos && stop > 0 && stop <= 60 && stop + 2 < t.size() &&
          std::isupper(static_cast<unsigned char>(t[stop + 2]))) {
        const std::string_view cand(t.data(), stop);
        std::size_t letters = 0;
        bool capitals = true;
        for (unsigned char c : cand) {
          capitals = capitals && !std::islower(c) && !std::isdigit(c);
          letters += std::isupper(c) ? 1 : 0;
        }
        const auto spaces = static_cast<std::size_t>(std::count(cand.begin(), cand.end(), ' '));
        if (capitals && letters >= 4 && spaces < 6 && !states_a_label(cand)) {
          name = std::string(cand);
          in_capitals = stop + 2;
        }
      }
    }
    if (!is_head && in_capitals == 0) {
      out.push_back(std::move(b));
      continue;
    }
    TextBlock h;
    h.kind = TextBlock::Kind::paragraph;
    h.run_in = true;
    h.size = b.size;
    h.all_bold = !italic_head && (in_capitals == 0 || b.runs.front().bold);
    h.all_italic = italic_head && in_capitals == 0;
    h.lines = 1;
    h.page = b.page;
    h.starts_flow = b.starts_flow;
    h.chars = name.size();
    Run r;
    r.text = name;
    r.bold = h.all_bold;
    r.italic = h.all_italic;
    h.runs.push_back(std::move(r));
    if (in_capitals) {
      b.runs.front().text.erase(0, in_capitals);
    } else {
      b.runs.erase(b.runs.begin(), b.runs.begin() + static_cast<long>(head));
      std::string& rest = b.runs.front().text;
      rest.erase(0, mark_in_next);
      rest.erase(0, std::min(rest.size(), rest.find_first_not_of(' ')));
    }
    b.starts_flow = false;
    out.push_back(std::move(h));
    out.push_back(std::move(b));
  }
  blocks = std::move(out);
}

void split_title_blocks(TextBlocks& blocks, float body) {
  TextBlocks out;
  for (TextBlock& b : blocks) {
    const bool title = b.kind == TextBlock::Kind::lines && b.by_hand && b.rows.size() >= 2 &&
                       b.size >= body * 0.95f && (b.all_bold || b.size >= body * LARGER) &&
                       std::all_of(b.rows.begin(), b.rows.end(), [](const std::vector<Runs>& row) {
                         return row.size() == 1 && runs_text(row.front()).size() <= MAX_HEADING_CHARS / 2;
                       });
    if (!title) {
      out.push_back(std::move(b));
      continue;
    }
    TextBlock first;
    first.kind = TextBlock::Kind::paragraph;
    first.runs = std::move(b.rows.front().front());
    first.size = b.size;
    first.all_bold = b.all_bold;
    first.all_italic = b.all_italic;
    first.lines = 1;
    first.chars = runs_text(first.runs).size();
    first.page = b.page;
    b.rows.erase(b.rows.begin());
    b.lines = static_cast<int>(b.rows.size());
    b.chars -= std::min(b.chars, first.chars);
    out.push_back(std::move(first));
    out.push_back(std::move(b));
  }
  blocks = std::move(out);
}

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
    // Four lines only for a title set far larger than the text.
    if (b.size >= body * LARGER && !sentence && (b.lines <= 3 || b.size >= 1.5f * body)) {
      by_size[i] = true;
      sizes.insert(rounded(b.size));
      numbered_by_size = numbered_by_size || depth[i] > 0;
    }
  }
  // Bold or italic at body size, followed by body text: a heading when the outline says
  // so, or when it is numbered like the headings set large; bold alone also where there
  // is no outline to ask.
  // So are the parts of a paper ("Abstract", "References") and, in a paper's small
  // capitals, a section numbered in roman numerals ("IV. RESULTS"); never the label of a
  // statement ("Proof:").
  std::vector<bool> part(blocks.size(), false);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const TextBlock& b = blocks[i];
    if (by_size[i] || !may_be_heading(b) || b.lines > 2) continue;
    const std::string text = runs_text(b.runs);
    const bool capitals = depth[i] > 0 && in_capitals(text);
    // Small capitals are smaller than the text's capitals; a scanned block's size is
    // measured, to within a few percent.
    if (b.size < body * (capitals ? 0.7f : b.scanned ? 0.88f : 0.95f)) continue;
    part[i] = b.lines == 1 && names_a_part(title_key(text));
    if (!b.all_bold && !b.all_italic && !capitals && !part[i]) continue;
    if (text.ends_with('.') || text.ends_with(',') || text.ends_with(';')) continue;
    if (states_a_label(text) && depth[i] == 0 && text.ends_with(':')) continue;
    const bool followed = i + 1 < blocks.size() && blocks[i + 1].kind != TextBlock::Kind::table &&
                          !(blocks[i + 1].all_bold && blocks[i + 1].all_italic == b.all_italic &&
                            blocks[i + 1].all_bold == b.all_bold && depth[i + 1] == 0);
    const bool numbered = depth[i] > 0 && (numbered_by_size || depth[i] > 1 || capitals) && followed;
    if (outline_level[i] > 0 || numbered || part[i] || (b.all_bold && !have_outline)) by_weight[i] = true;
    if (part[i] || capitals) depth[i] = std::max(depth[i], 1);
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
      else if (by_weight[i] && depth[i] > 0 && (numbered_by_size || depth[i] > 1 || part[i]))
        levels[i] = numbered_level(depth[i]);
      else
        levels[i] = by_size[i] ? rank[rounded(blocks[i].size)] : weight_rank;
    }
  }
  // Three lines or more of one type, each a heading of its own by its looks, one after
  // the other, are one title block: its first line (not numbered) is the heading.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    auto plain_title = [&](std::size_t k) {
      return levels[k] > 0 && blocks[k].lines == 1 && !blocks[k].run_in && outline_level[k] == 0 && !part[k];
    };
    if (!plain_title(i) || depth[i] > 0) continue;
    std::size_t j = i + 1;
    while (j < blocks.size() && plain_title(j) && levels[j] == levels[i] &&
           blocks[j].page == blocks[i].page && rounded(blocks[j].size) == rounded(blocks[i].size) &&
           blocks[j].all_bold == blocks[i].all_bold && blocks[j].all_italic == blocks[i].all_italic)
      ++j;
    if (j - i >= 3)
      for (std::size_t k = i + 1; k < j; ++k) levels[k] = -1;
    i = j - 1;
  }
  // On a paper's first pages, what stands between its title and its abstract (authors,
  // their places) is no heading.
  for (std::size_t t = 0; t < blocks.size() && blocks[t].page <= 1; ++t) {
    if (levels[t] <= 0) continue;
    for (std::size_t a = t + 1; a < blocks.size() && a <= t + 12 && blocks[a].page <= 1; ++a)
      if (levels[a] > 0 && part[a] && title_key(runs_text(blocks[a].runs)) == "abstract") {
        for (std::size_t k = t + 1; k < a; ++k) levels[k] = std::min(levels[k], 0);
        break;
      }
    break;
  }
  // Numbering tells what type may not: "1.1" and "1.1.1" set alike are two levels, each
  // depth of numbering below the one before.
  for (int d = 2; d <= 6; ++d) {
    int above = 0, here = MAX_HEADING_LEVEL + 1;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (levels[i] <= 0 || outline_level[i] > 0) continue;
      if (depth[i] == d - 1) above = std::max(above, levels[i]);
      if (depth[i] == d) here = std::min(here, levels[i]);
    }
    if (above == 0 || here > above) continue;
    for (std::size_t i = 0; i < blocks.size(); ++i)
      if (levels[i] > 0 && outline_level[i] == 0 && depth[i] >= d)
        levels[i] = std::min(levels[i] + above + 1 - here, MAX_HEADING_LEVEL);
  }
  // A head run into its paragraph sits below every other heading; one naming a part of
  // the paper sits with the sections.
  int deepest = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (!blocks[i].run_in) deepest = std::max(deepest, levels[i]);
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].run_in)
      levels[i] = names_a_part(title_key(runs_text(blocks[i].runs)))
                      ? numbered_level(1)
                      : std::min(std::max(deepest, weight_rank) + 1, MAX_HEADING_LEVEL);
  return levels;
}

}  // namespace vellumo::pdf
