#include "converter/readers/pdf/page_layout.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "converter/readers/pdf/bidi.hpp"
#include "converter/readers/pdf/form_fields.hpp"
#include "converter/readers/pdf/hand_breaks.hpp"
#include "converter/readers/pdf/list_markers.hpp"
#include "converter/readers/pdf/tables.hpp"

namespace vellumo::pdf {
namespace {

constexpr float FOOTNOTE_SIZE = 0.92f;  // of the page's body size, at most

char32_t first_code(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return c;
  int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  char32_t v = c & (0x3F >> n);
  for (int i = 1; i <= n && i < static_cast<int>(s.size()); ++i)
    v = (v << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return v;
}

char32_t last_code(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
  return i > 0 ? first_code(s.substr(i - 1)) : 0;
}

bool is_cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xAC00 && c <= 0xD7AF);
}

bool is_lower_start(std::string_view s) {
  char32_t c = first_code(s);
  if (c < 0x80) return c >= 'a' && c <= 'z';
  // Latin, Greek and Cyrillic small letters are enough to tell a sentence going on.
  return (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9) || (c >= 0x430 && c <= 0x45F);
}

bool is_letter_code(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F);
}

bool only_marks(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80 && !std::isalnum(c); });
}

bool note_label(std::string_view s) {
  if (s.empty() || s.size() > 4) return false;
  if (s == "*" || s == "\xE2\x80\xA0" || s == "\xE2\x80\xA1") return true;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

float dominant_size(const std::vector<Line>& lines) {
  std::map<float, std::size_t> sizes;
  for (const Line& l : lines)
    for (const Word& w : l.words) sizes[std::round(w.size * 2) / 2] += w.text.size();
  float best_size = 0;
  std::size_t best = 0;
  for (auto [s, n] : sizes)
    if (n > best) best = n, best_size = s;
  return best_size;
}

// How far a line starts from the page's edge on the side it reads from.
float start_of(const Line& l, float page_width) { return l.rtl ? page_width - l.box.x1 : l.box.x0; }

// 1 bold, 2 italic, 3 both when every word from `from` on is so; 0 otherwise.
int style_of(const Line& l, std::size_t from) {
  bool bold = true, italic = true, any = false;
  for (std::size_t i = from; i < l.words.size(); ++i) {
    const Word& w = l.words[i];
    if (only_marks(w.text)) continue;
    any = true;
    bold = bold && w.bold;
    italic = italic && w.italic;
  }
  return any ? (bold ? 1 : 0) | (italic ? 2 : 0) : 0;
}

// A line holding a form's labels with the values filled in after them.
bool labelled(const Line& l) {
  bool value = false, label = false;
  for (const Word& w : l.words) (w.field ? value : label) = true;
  return value && label;
}

// Every letter of the words from `from` on is a capital, and there are a few of them.
bool in_capitals(const Line& l, std::size_t from) {
  std::size_t capitals = 0;
  for (std::size_t i = from; i < l.words.size(); ++i)
    for (unsigned char c : l.words[i].text) {
      if (std::islower(c)) return false;
      capitals += std::isupper(c) ? 1 : 0;
    }
  return capitals >= 3;
}

// Joins a line's words to the block's runs; `first` says whether it opens the block.
struct BlockBuilder {
  TextBlock block;
  std::vector<Runs> rows;  // lines broken by hand before the one in `block.runs`
  bool wrapped = false;    // a line of it wraps onto the next
  std::map<float, std::size_t> sizes;
  bool any_word = false;
  bool all_bold = true, all_italic = true;
  float left = 1e9f, right = 0;
  const Line* last = nullptr;

  void add_line(const Line& line, std::size_t from, const std::vector<std::string>& links,
                const std::set<std::string>& labels) {
    bool glue_first = false;
    if (last && !block.runs.empty() && from < line.words.size())
      glue_first = rejoin(block.runs.back().text, line.words[from].text);
    for (std::size_t i = from; i < line.words.size(); ++i) {
      const Word& w = line.words[i];
      const std::string& link =
          w.link >= 0 && static_cast<std::size_t>(w.link) < links.size() ? links[w.link] : "";
      if (w.superscript && note_label(w.text) && labels.contains(w.text)) {
        Run r;
        r.text = w.text;
        r.note_ref = true;
        block.runs.push_back(std::move(r));
        continue;
      }
      // A raised mark or a closing sign sits right against the word before it.
      const bool glue = (i == from && glue_first) || (i > from && !w.spaced && w.gap_before >= 0 &&
                                                      w.gap_before < 0.05f * w.size && !block.runs.empty());
      append_word(block.runs, w, link, glue || (i == from && block.runs.empty()));
      sizes[std::round(w.size * 2) / 2] += w.text.size();
      block.chars += w.text.size();
      if (!only_marks(w.text)) {
        any_word = true;
        all_bold = all_bold && w.bold;
        all_italic = all_italic && w.italic;
      }
    }
    left = std::min(left, line.box.x0);
    right = std::max(right, line.box.x1);
    if (block.lines == 0) block.rtl = line.rtl;
    block.upright = (block.lines == 0 || block.upright) && line.upright();
    ++block.lines;
    last = &line;
  }

  // The next line starts a line of its own.
  void break_line() {
    rows.push_back(std::move(block.runs));
    block.runs.clear();
  }

  TextBlock finish() {
    if (!rows.empty()) {
      rows.push_back(std::move(block.runs));
      block.runs.clear();
      block.kind = TextBlock::Kind::lines;
      block.by_hand = true;
      for (Runs& r : rows) block.rows.push_back({std::move(r)});
    }
    std::size_t best = 0;
    for (auto [s, n] : sizes)
      if (n > best) best = n, block.size = s;
    block.all_bold = any_word && all_bold;
    block.all_italic = any_word && all_italic;
    const float slack = 2 * std::max(block.size, 1.0f);
    if (last) block.last_line_full = block.rtl ? last->box.x0 <= left + slack : last->box.x1 >= right - slack;
    // Blocks are kept until the whole document is read: no spare room in them.
    for (Run& r : block.runs) r.text.shrink_to_fit();
    block.runs.shrink_to_fit();
    return std::move(block);
  }
};

}  // namespace

bool rejoin(std::string& prev, std::string_view next) {
  if (prev.ends_with("\xC2\xAD")) {
    prev.erase(prev.size() - 2);
    return true;
  }
  // A range of figures broken at its dash ("105-" and "114") keeps the dash, and no space.
  const std::size_t dash = prev.ends_with('-') ? 1 : prev.ends_with("\xE2\x80\x93") ? 3 : 0;
  if (dash && prev.size() > dash && !next.empty() && std::isdigit(static_cast<unsigned char>(next.front())) &&
      std::isdigit(static_cast<unsigned char>(prev[prev.size() - dash - 1])))
    return true;
  const std::size_t mark = prev.ends_with('-') ? 1 : prev.ends_with("\xE2\x80\x90") ? 3 : 0;
  if (mark && prev.size() > mark &&
      is_letter_code(last_code(std::string_view(prev).substr(0, prev.size() - mark)))) {
    // A word broken by hyphenation loses the hyphen; a compound whose next part is
    // capitalised ("Stress-" and "Engineered") keeps it, without a space.
    if (is_lower_start(next)) prev.erase(prev.size() - mark);
    return is_lower_start(next) || is_letter_code(first_code(next));
  }
  return is_cjk(last_code(prev)) && is_cjk(first_code(next));
}

bool ends_sentence(std::string_view s) {
  while (!s.empty() && (s.back() == '"' || s.back() == ')' || s.back() == '\'')) s.remove_suffix(1);
  if (s.ends_with("\xE2\x80\x9D") || s.ends_with("\xE2\x80\x99")) s.remove_suffix(3);
  return !s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == '?' || s.back() == ':' ||
                        s.ends_with("\xE3\x80\x82"));
}

bool starts_lower(std::string_view s) { return is_lower_start(s); }

void append_word(Runs& runs, const Word& w, const std::string& link, bool glue) {
  if (!runs.empty() && !runs.back().note_ref && runs.back().bold == w.bold &&
      runs.back().italic == w.italic && runs.back().link == link) {
    if (!glue) runs.back().text += ' ';
    runs.back().text += w.text;
    return;
  }
  Run r;
  r.bold = w.bold;
  r.italic = w.italic;
  r.link = link;
  // The space goes to whichever side is plain, so that emphasis hugs its words.
  if (!glue && !runs.empty()) {
    Run& prev = runs.back();
    if (!prev.bold && !prev.italic && prev.link.empty() && !prev.note_ref)
      prev.text += ' ';
    else
      r.text += ' ';
  }
  r.text += w.text;
  runs.push_back(std::move(r));
}

std::vector<TextBlock> lay_out_page(const PageText& read, int page_index) {
  std::vector<TextBlock> out;
  const bool form = form_page(read);
  PageText rows;
  if (form) rows = form_rows(read);
  const PageText& page = form ? rows : read;
  const std::vector<Line>& lines = page.lines;
  if (lines.empty()) return out;
  const float body = dominant_size(lines);
  std::vector<bool> usable(lines.size(), true);

  // Footnotes: smaller lines below the last line of body size, each opened by a label.
  float body_bottom = 0;
  for (const Line& l : lines)
    if (l.size >= body * 0.97f) body_bottom = std::max(body_bottom, l.box.y1);
  std::vector<TextBlock> notes;
  std::set<std::string> labels;
  {
    // Raised labels in the text above, which a note at the foot may answer.
    std::set<std::string> raised;
    BlockBuilder* open = nullptr;
    float open_y = 0;
    std::vector<BlockBuilder> builders;
    builders.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      const Word& first = l.words.front();
      const bool lower_half = l.box.y0 >= page.height * 0.5f;
      const bool starts_note = lower_half && note_label(first.text) && l.words.size() > 1 &&
                               ((first.superscript && raised.contains(first.text)) ||
                                (l.size <= body * FOOTNOTE_SIZE && l.box.y0 >= body_bottom - 1));
      if (starts_note) {
        builders.emplace_back();
        open = &builders.back();
        open_y = l.box.y0;
        open->block.kind = TextBlock::Kind::footnote;
        open->block.label = first.text;
        open->block.page = page_index;
        labels.insert(first.text);
        open->add_line(l, 1, page.links, {});
        usable[i] = false;
        continue;
      }
      if (open && l.box.y0 >= open_y && l.size <= open->last->size + 0.5f && !list_marker(first.text)) {
        open->add_line(l, 0, page.links, {});
        open_y = l.box.y0;
        usable[i] = false;
        continue;
      }
      open = nullptr;
      for (std::size_t k = 1; k < l.words.size(); ++k)
        if (l.words[k].superscript && note_label(l.words[k].text)) raised.insert(l.words[k].text);
    }
    for (BlockBuilder& b : builders) notes.push_back(b.finish());
  }

  // Tables, listings and aligned lines take their lines out of the running text; each
  // stands where its first line stood. They are found in visual order, left to right: a
  // right-to-left table's columns and words are then put back into reading order (the
  // cells point into `visual`, which therefore lives as long as the regions).
  PageText visual;
  std::vector<bool> table_usable;
  if (std::any_of(lines.begin(), lines.end(), [](const Line& l) { return l.rtl; })) {
    visual = page;
    table_usable = usable;
    for (std::size_t k = 0; k < visual.lines.size(); ++k) {
      Line& l = visual.lines[k];
      if (!l.rtl) continue;
      // A list item's marker would look like a column of its own once at the right.
      if (l.words.size() > 1 && list_marker(l.words.front().text)) table_usable[k] = false;
      std::stable_sort(l.words.begin(), l.words.end(),
                       [](const Word& a, const Word& b) { return a.box.x0 < b.box.x0; });
      for (std::size_t w = 0; w < l.words.size(); ++w)
        l.words[w].gap_before = w == 0 ? -1 : l.words[w].box.x0 - l.words[w - 1].box.x1;
    }
  }
  std::vector<TableRegion> regions =
      table_usable.empty() ? find_regions(page, usable) : find_regions(visual, table_usable);
  // The boxes of a form, each holding a label and the value filled in after it, are no
  // table, nor lines to keep as aligned (each is a line of its own); a grid of values
  // alone (figures in a form's columns) is a table.
  std::erase_if(regions, [](const TableRegion& t) {
    if (t.kind == TableRegion::Kind::code) return false;
    std::size_t cells = 0, labelled = 0;
    for (const auto& row : t.rows)
      for (const CellWords& cell : row) {
        if (cell.empty()) continue;
        ++cells;
        const bool value = std::any_of(cell.begin(), cell.end(), [](const Word* w) { return w->field; });
        const bool label = std::any_of(cell.begin(), cell.end(), [](const Word* w) { return !w->field; });
        labelled += value && label ? 1 : 0;
      }
    return labelled > 0 && 2 * labelled >= cells;
  });
  // Nor are a form's lines, each with its box or two (empty or filled): they read one
  // visual line each, left to right.
  if (!page.fields.empty())
    for (TableRegion& t : regions) {
      if (t.kind != TableRegion::Kind::table || t.lines.empty()) continue;
      float top = lines[t.lines.front()].box.y0, bottom = lines[t.lines.front()].box.y1;
      for (std::size_t k : t.lines)
        top = std::min(top, lines[k].box.y0), bottom = std::max(bottom, lines[k].box.y1);
      if (field_band(page.fields, top, bottom) != FieldBand::boxes) continue;
      t.kind = TableRegion::Kind::lines;
      t.rows.clear();
      for (const VisualRow& row : visual_rows(lines, t.lines)) t.rows.push_back({row.words});
      t.header_rows = -1;
    }
  for (TableRegion& t : regions) {
    if (t.kind != TableRegion::Kind::table || t.lines.empty()) continue;
    // Lines of figures alone (a column of numbers read apart) say nothing of the direction.
    std::size_t rtl = 0, ltr = 0;
    for (std::size_t k : t.lines) {
      if (lines[k].rtl)
        ++rtl;
      else if (has_ltr_letters(lines[k]))
        ++ltr;
    }
    if (rtl <= ltr) continue;
    for (auto& row : t.rows) {
      std::reverse(row.begin(), row.end());
      for (CellWords& cell : row)
        if (std::any_of(cell.begin(), cell.end(), [](const Word* w) { return has_rtl_letters(w->text); }))
          std::reverse(cell.begin(), cell.end());
    }
  }
  std::vector<int> region_at(lines.size(), -1);
  std::vector<bool> in_region(lines.size(), false);
  for (std::size_t r = 0; r < regions.size(); ++r) {
    region_at[regions[r].lines.front()] = static_cast<int>(r);
    for (std::size_t i : regions[r].lines) in_region[i] = true;
  }

  std::vector<float> gaps;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const float g = lines[i].box.y0 - lines[i - 1].box.y1;
    if (g > -0.5f * body && g < body && std::abs(lines[i].size - body) < 0.6f) gaps.push_back(g);
  }
  float line_gap = 0;
  if (!gaps.empty()) {
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 3), gaps.end());
    line_gap = gaps[gaps.size() / 3];
  }

  std::vector<LineEnd> ends = line_ends(page);
  // A form's rows are broken where they are, by whoever laid it out.
  if (form)
    for (LineEnd& e : ends) e.by_hand = true;
  std::optional<BlockBuilder> open;
  bool flow_start = true;
  float item_text = 0;                       // where the open list item's text starts
  bool item_text_set = false;                // by a line after the first
  float first_start = 0, second_start = -1;  // where the open block's first two lines start
  auto close = [&](bool ends_flow) {
    if (!open) return;
    // A short line alone says nothing of the column's width: it does not run on.
    const bool short_alone = open->block.lines == 1 && open->right - open->left < 0.4f * page.width;
    TextBlock b = open->finish();
    if (short_alone) b.last_line_full = false;
    b.ends_flow = ends_flow;
    b.page = page_index;
    out.push_back(std::move(b));
    open.reset();
  };
  const Line* prev = nullptr;
  std::size_t prev_index = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (region_at[i] >= 0) {
      close(false);
      TextBlock block = region_block(regions[static_cast<std::size_t>(region_at[i])], page, page_index);
      block.starts_flow = flow_start;
      flow_start = false;
      out.push_back(std::move(block));
      prev = nullptr;
      continue;
    }
    if (in_region[i]) continue;
    if (!usable[i]) continue;
    const Line& l = lines[i];
    bool new_block = !open;
    bool new_flow = false;
    const bool in_item = open && open->block.kind == TextBlock::Kind::list_item;
    bool prev_short = false;
    if (prev && open) {
      const float gap = l.box.y0 - prev->box.y1;
      const float size = std::max(l.size, 1.0f);
      if (l.box.y0 < prev->box.y0 - 0.5f * size || gap > 4 * size) new_flow = true;
      if (gap > line_gap + 0.35f * size) new_block = true;
      if (std::abs(l.size - prev->size) > 0.6f) new_block = true;
      // A block ends where a short line ends a sentence, or where a short line is set in
      // another style than the next (a heading on a line of its own is never run into
      // the text after it); an item also at a label or a line left of its text.
      const float right = std::max(open->right, l.box.x1), left = std::min(open->left, l.box.x0);
      const float slack = 0.15f * (right - left);
      prev_short = prev->rtl ? prev->box.x0 > left + slack : prev->box.x1 < right - slack;
      if (ends_sentence(prev->words.back().text) && prev_short) new_block = true;
      const int before = style_of(*prev, in_item && open->block.lines == 1 ? 1 : 0), after = style_of(l, 0);
      if (before != after && (prev_short || (before != 0 && list_marker(prev->words.front().text))))
        new_block = true;
    }
    if (new_flow) new_block = true;
    // A form's row of labels with their values reads on its own, whatever the room
    // between its rows.
    if (prev && (labelled(*prev) || labelled(l))) new_block = true, new_flow = false;
    // A line broken by hand ends a list item, or a paragraph whose lines wrap (but a
    // sentence going on in small letters goes on); lines broken by hand one after the other stay
    // lines of one block (an address), until one of them wraps onto the next (the
    // paragraph they head).
    bool new_row = false;
    if (prev && open && !new_block) {
      const bool by_hand = prev_index + 1 == i && ends[prev_index].by_hand;
      const bool ends_there = in_item || open->wrapped;
      // A line opened in another type than the line before (a bold label) starts anew.
      const bool restyled = l.words.front().bold != prev->words.front().bold ||
                            l.words.front().italic != prev->words.front().italic;
      if (by_hand && starts_lower(l.words.front().text))
        open->wrapped = true;
      else if (by_hand && (ends_there || restyled || (ends[i].run_on && !ends[i].by_hand)))
        new_block = true;
      else if (by_hand)
        new_row = true;
      else
        open->wrapped = true;
    }
    std::optional<ListMarker> marker = l.words.size() > 1 ? list_marker(l.words.front().text) : std::nullopt;
    if (marker) {
      const ListMarker& m = *marker;
      const float gap = l.words[1].gap_before;
      // "1. Introduction" set large is a numbered heading, not a list; so is "1.1 Texture"
      // set in bold or italic, its number too.
      // So is "IV. RESULTS" in capitals (small capitals at body size, as papers set them).
      bool heading_number = (!m.strong && l.size > body * 1.1f) || (m.ordered && style_of(l, 0) != 0) ||
                            (m.ordered && !m.plain && in_capitals(l, 1));
      bool run_in =
          (!m.strong && !new_block && !in_item && gap < 0.5f * l.size) || (m.ordered && gap < 0.15f * l.size);
      // "1) Field Tests:" in italic, run into roman text, is a head (IEEE's third level)
      // opening its paragraph, not an item.
      if (m.ordered && l.words[0].italic && !l.words[0].bold) {
        std::size_t k = 1;
        while (k < l.words.size() && l.words[k].italic && !l.words[k].bold) ++k;
        const std::string& end = l.words[k - 1].text;
        if (k >= 2 && k < l.words.size() && k <= 7 && (end.ends_with(':') || end.ends_with('.'))) {
          run_in = true;
          if (prev && ends_sentence(prev->words.back().text)) new_block = true;
        }
      }
      if (heading_number || run_in) marker.reset();
    }
    if (!marker && in_item && !new_block) {
      // An item's lines go on under its text or, without a hanging indent, under its
      // marker (or a little left of it, where only the first line is indented); the
      // first of them sets where the rest start. A line left of that ends the item.
      const float start = start_of(l, page.width);
      const bool left_of_text = start < item_text - 0.5f * l.size;
      if (start < open->block.marker_x - 2 * l.size || (item_text_set && left_of_text))
        new_block = true;
      else if (!item_text_set)
        item_text = std::min(item_text, start), item_text_set = true;
    }
    // Entries set with hanging indents (references): a line back at the first line's
    // start, after a line under the indent, opens the next entry.
    if (!new_block && !marker && open && open->block.kind == TextBlock::Kind::paragraph && prev &&
        open->block.lines >= 2) {
      // The entry before ends as entries do: a full stop, a figure (a year, a page), a bracket.
      const std::string& end = prev->words.back().text;
      const bool entry_end = ends_sentence(end) || std::isdigit(static_cast<unsigned char>(end.back())) ||
                             end.back() == ')' || end.back() == ']';
      const float size = std::max(l.size, 1.0f), start = start_of(l, page.width);
      if (entry_end && second_start - first_start >= 0.8f * size &&
          std::abs(start - first_start) < 0.4f * size &&
          std::abs(start_of(*prev, page.width) - second_start) < 0.4f * size)
        new_block = true;
    }
    // So does a reference's number in brackets ("[3]") after a sentence's end.
    if (!new_block && !marker && open && prev && ends_sentence(prev->words.back().text)) {
      const std::string& w = l.words.front().text;
      if (w.size() >= 3 && w.size() <= 5 && w.front() == '[' && w.back() == ']' &&
          std::all_of(w.begin() + 1, w.end() - 1, [](unsigned char c) { return std::isdigit(c); }))
        new_block = true;
    }
    if (marker) new_block = true;
    if (new_block) {
      close(new_flow);
      open.emplace();
      open->block.starts_flow = flow_start || new_flow;
      flow_start = false;
      if (marker) {
        open->block.kind = TextBlock::Kind::list_item;
        open->block.ordered = marker->ordered;
        open->block.number = marker->number;
        open->block.marker_x = start_of(l, page.width);
        open->block.marker_label = marker->ordered ? marker->label : std::string();
        open->block.marker_plain = marker->plain;
        const Word& text = l.words[1];
        item_text = l.rtl ? page.width - text.box.x1 : text.box.x0;
        item_text_set = false;
      }
    }
    if (new_row && !marker && !new_block) open->break_line();
    open->add_line(l, marker ? 1 : 0, page.links, labels);
    if (open->block.lines == 1)
      first_start = start_of(l, page.width), second_start = -1;
    else if (open->block.lines == 2)
      second_start = start_of(l, page.width);
    prev = &l;
    prev_index = i;
  }
  close(true);
  if (!out.empty()) out.back().ends_flow = true;
  for (TextBlock& n : notes) out.push_back(std::move(n));
  for (TextBlock& b : out) b.scanned = page.scanned;
  return out;
}

std::string runs_text(const Runs& runs) {
  std::string out;
  for (const Run& r : runs) out += r.text;
  return out;
}

}  // namespace vellumo::pdf
