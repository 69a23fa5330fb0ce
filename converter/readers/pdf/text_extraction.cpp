#include "converter/readers/pdf/text_extraction.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

#include "converter/readers/pdf/bidi.hpp"
#include "converter/readers/pdf/form_fields.hpp"
#include "converter/readers/pdf/list_markers.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::pdf {
namespace {

constexpr std::size_t MAX_GLYPH_LINKS = 64;

bool is_blank(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x3000 || c == 0x202F ||
         c == 0x205F;
}

float overlap(float a0, float a1, float b0, float b1) { return std::min(a1, b1) - std::max(a0, b0); }

Rect unite(const Rect& a, const Rect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

constexpr std::size_t LEADER_DOTS = 4;  // so many dots in a row are a leader, a word of their own

struct WordBuilder {
  Word word;
  std::size_t glyphs = 0;
  Rect last;
  float last_size = 0;
  std::size_t dots = 0;  // trailing '.' glyphs
  Rect before_dots, dot_box;
};

// The size most characters of the line have, and the bottom those characters share.
void finish_line(Line& line) {
  std::map<float, std::size_t> sizes;
  for (const Word& w : line.words) sizes[w.size] += w.text.size();
  std::size_t best = 0;
  for (auto [size, count] : sizes)
    if (count > best) best = count, line.size = size;
  float bottom = 0;
  std::size_t n = 0;
  for (const Word& w : line.words)
    if (std::abs(w.size - line.size) < 0.01f) bottom += w.box.y1, ++n;
  if (n) bottom /= static_cast<float>(n);
  for (Word& w : line.words) {
    w.superscript = w.size < line.size * 0.85f && w.box.y1 < bottom - 0.2f * line.size && w.text.size() <= 6;
  }
  line.box = line.words.front().box;
  for (const Word& w : line.words) line.box = unite(line.box, w.box);
}

bool is_marker(const std::string& w) {
  if (list_marker(w)) return true;
  return !w.empty() && w.size() <= 3 &&
         std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the lines marked gone, keeping the others in order.
void drop_gone(std::vector<Line>& lines, const std::vector<bool>& gone) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!gone[i]) {
      if (out != i) lines[out] = std::move(lines[i]);
      ++out;
    }
  lines.resize(out);
}

// Vertical rules by their place across: text on either side of one stands in two cells.
class VerticalRules {
 public:
  explicit VerticalRules(const std::vector<Rule>& rules) {
    for (const Rule& r : rules)
      if (!r.horizontal) _rules.push_back(&r);
    std::sort(_rules.begin(), _rules.end(), [](const Rule* a, const Rule* b) { return a->pos < b->pos; });
  }
  // Whether one runs between x0 and x1 at height y.
  bool between(float x0, float x1, float y) const {
    auto it =
        std::lower_bound(_rules.begin(), _rules.end(), x0, [](const Rule* r, float x) { return r->pos < x; });
    for (; it != _rules.end() && (*it)->pos <= x1; ++it)
      if ((*it)->from <= y && (*it)->to >= y) return true;
    return false;
  }

 private:
  std::vector<const Rule*> _rules;
};

// A bullet, number or note label that Poppler read as a line of its own goes to the
// front of the line it stands beside, unless a rule parts them (a figure in the last
// column of one ruled table, beside the next table's row label).
// `visual`: the labels' characters are in drawing order.
void attach_markers(std::vector<Line>& lines, bool visual, const VerticalRules& rules) {
  constexpr std::size_t NEAR = 40;
  // The engine may read a whole column between a section's number at a column's foot and
  // its title beside it ("6.3" ... "Trace Recording"): so many lone labels of a page are
  // looked for over all its lines, the rest only near.
  constexpr std::size_t FAR_LABELS = 100;
  std::size_t far_left = FAR_LABELS;
  std::vector<bool> gone(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line& m = lines[i];
    if (m.words.size() != 1) continue;
    // Beside right-to-left text a number label is drawn the other way round (".1").
    const std::string rtl_text = visual ? rtl_reading(m.words[0].text) : m.words[0].text;
    const bool marker = is_marker(m.words[0].text), rtl_marker = is_marker(rtl_text);
    if (!marker && !rtl_marker) continue;
    std::size_t best = lines.size();
    float best_gap = 6 * std::max(m.size, 1.0f);
    auto look = [&](std::size_t from, std::size_t to) {
      for (std::size_t j = from; j < to; ++j) {
        if (j == i || gone[j]) continue;
        const Line& t = lines[j];
        const float h = std::min(m.box.height(), t.box.height());
        // A right-to-left line has its marker at its right.
        const float gap = t.rtl ? m.box.x0 - t.box.x1 : t.box.x0 - m.box.x1;
        if ((t.rtl ? rtl_marker : marker) && h > 0 && !t.upright() &&
            overlap(m.box.y0, m.box.y1, t.box.y0, t.box.y1) >= 0.3f * h && gap >= -0.5f && gap < best_gap &&
            !rules.between(t.rtl ? t.box.x1 : m.box.x1, t.rtl ? m.box.x0 : t.box.x0,
                           (m.box.y0 + m.box.y1) / 2)) {
          best = j;
          best_gap = gap;
        }
      }
    };
    const std::size_t near_from = i > NEAR ? i - NEAR : 0, near_to = std::min(lines.size(), i + NEAR);
    look(near_from, near_to);
    // Only a section's number ("6.3", "IV.", "B."), not a figure of a table's column.
    const std::optional<ListMarker> label = list_marker(m.words[0].text);
    const bool numbers_a_section = label && label->ordered && m.words[0].text.find('.') != std::string::npos;
    if (best == lines.size() && far_left > 0 && numbers_a_section) {
      --far_left;
      look(0, near_from);
      look(near_to, lines.size());
      // Beside a title: words in capitals or capitalised.
      if (best != lines.size() &&
          !std::isupper(static_cast<unsigned char>(lines[best].words.front().text[0])))
        best = lines.size();
    }
    if (best == lines.size()) continue;
    Line& t = lines[best];
    if (t.rtl) m.words[0].text = rtl_text;
    t.words.front().gap_before = best_gap;
    t.words.insert(t.words.begin(), std::move(m.words[0]));
    t.words.front().gap_before = -1;
    finish_line(t);
    gone[i] = true;
  }
  drop_gone(lines, gone);
}

std::size_t code_points(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The code point at byte `i` of well-formed UTF-8, and its length.
std::pair<char32_t, std::size_t> code_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  char32_t v = n == 1 ? c : c & (0x7F >> n);
  for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
    v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {v, n};
}

// How many bytes of a word are a list label drawn right against the item's text: a
// bullet before a letter, or a number and its mark before a right-to-left letter or
// before a capitalised word ("1.\u05D0...", "2)Apply"). 0 when there is none.
std::size_t glued_label(std::string_view w) {
  if (w.size() < 2) return 0;
  const std::size_t n = code_at(w, 0).second;
  if (n < w.size()) {
    const std::optional<ListMarker> m = list_marker(w.substr(0, n));
    const char32_t next = code_at(w, n).first;
    if (m && m->strong && (is_rtl_letter(next) || std::isalpha(static_cast<int>(next < 0x80 ? next : 0))))
      return n;
  }
  std::size_t digits = 0;
  while (digits < w.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(w[digits]))) ++digits;
  if (digits == 0 || digits + 1 >= w.size() || (w[digits] != '.' && w[digits] != ')')) return 0;
  const std::string_view rest = w.substr(digits + 1);
  if (is_rtl_letter(code_at(rest, 0).first)) return digits + 1;
  const bool word =
      rest.size() >= 3 && std::isupper(static_cast<unsigned char>(rest[0])) &&
      std::all_of(rest.begin() + 1, rest.end(), [](unsigned char c) { return std::islower(c); });
  return word ? digits + 1 : 0;
}

// A label glued to its item's first word becomes a word of its own, with the room a
// label usually leaves; it stands at the line's start side (the right, read right to left).
void split_glued_labels(std::vector<Line>& lines) {
  for (Line& l : lines) {
    if (l.words.empty()) continue;
    const std::size_t cut = glued_label(l.words.front().text);
    if (cut == 0) continue;
    Word& label = l.words.front();
    Word text = label;
    text.text = label.text.substr(cut);
    label.text.resize(cut);
    const float share = static_cast<float>(code_points(label.text)) /
                        static_cast<float>(code_points(label.text) + code_points(text.text));
    const float width = label.box.width() * share;
    if (l.rtl) {
      label.box.x0 = label.box.x1 - width;
      text.box.x1 = label.box.x0;
    } else {
      label.box.x1 = label.box.x0 + width;
      text.box.x0 = label.box.x1;
    }
    text.gap_before = 0.6f * std::max(text.size, 1.0f);
    text.spaced = true;
    l.words.insert(l.words.begin() + 1, std::move(text));
  }
}

// Right-to-left text goes on leftwards: a fragment on the same baseline to the left of a
// right-to-left line (the next cell of a row, a number) continues it.
void join_rtl_fragments(std::vector<Line>& lines) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (out > 0) {
      Line& prev = lines[out - 1];
      Line& l = lines[i];
      const float h = std::min(prev.box.height(), l.box.height());
      if (prev.rtl && h > 0 && overlap(prev.box.y0, prev.box.y1, l.box.y0, l.box.y1) >= 0.3f * h &&
          l.box.x1 <= prev.box.x0 + 1.0f && (l.rtl || !has_ltr_letters(l))) {
        l.words.front().gap_before = prev.box.x0 - l.box.x1;
        l.words.front().spaced = true;
        for (Word& w : l.words) prev.words.push_back(std::move(w));
        finish_line(prev);
        continue;
      }
    }
    if (out != i) lines[out] = std::move(lines[i]);
    ++out;
  }
  lines.resize(out);
}

// Text set at a small angle comes in fragments, each a little higher or lower than the
// one before, and for rising text in reverse order: a fragment that starts where another
// ends, beside it, continues it (the cut may fall inside a word).
void join_skewed(std::vector<Line>& lines) {
  constexpr std::size_t NEAR = 4;
  std::vector<bool> gone(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (gone[i] || lines[i].rtl) continue;
    bool any = false;
    for (bool joined = true; joined;) {
      joined = false;
      Line& a = lines[i];
      const float size = std::max(a.size, 1.0f);
      for (std::size_t j = i > NEAR ? i - NEAR : 0; j < std::min(lines.size(), i + NEAR + 1); ++j) {
        if (j == i || gone[j] || lines[j].rtl) continue;
        Line& b = lines[j];
        const float h = std::min(a.box.height(), b.box.height());
        const float gap = b.box.x0 - a.box.x1;
        if (std::abs(a.size - b.size) > 0.6f || h <= 0 || gap < -0.5f || gap > 0.3f * size ||
            overlap(a.box.y0, a.box.y1, b.box.y0, b.box.y1) < 0.3f * h)
          continue;
        b.words.front().gap_before = std::max(gap, 0.0f);
        for (Word& w : b.words) a.words.push_back(std::move(w));
        a.box = unite(a.box, b.box);  // the rest once the chain is whole
        gone[j] = true;
        joined = any = true;
        break;
      }
    }
    if (any) finish_line(lines[i]);
  }
  drop_gone(lines, gone);
}

}  // namespace

void append_expanded(std::string& out, char32_t c) {
  switch (c) {
    case 0xFB00:
      out += "ff";
      return;
    case 0xFB01:
      out += "fi";
      return;
    case 0xFB02:
      out += "fl";
      return;
    case 0xFB03:
      out += "ffi";
      return;
    case 0xFB04:
      out += "ffl";
      return;
    case 0xFB05:
    case 0xFB06:
      out += "st";
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ||
      c == 0xFFFE || c == 0xFFFF || c == 0xFEFF)
    return;
  // Direction marks and embeddings only steered how the page was drawn; the lines are
  // put into reading order from the letters themselves.
  if (c == 0x61C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
      (c >= 0x2066 && c <= 0x2069))
    return;
  append_utf8(out, c);
}

PageText build_lines(const RawPage& raw) {
  PageText page;
  page.width = raw.width;
  page.scanned = raw.scanned;
  page.height = raw.height;
  for (const LinkArea& link : raw.links) page.links.push_back(link.uri);
  page.rules = raw.rules;
  page.shapes = raw.shapes;
  page.fields = raw.fields;

  const VerticalRules downs(raw.rules);
  Line line;
  WordBuilder current;
  bool space_pending = false;
  auto end_word = [&] {
    if (current.glyphs && !current.word.text.empty()) {
      if (!line.words.empty()) current.word.gap_before = current.word.box.x0 - line.words.back().box.x1;
      line.words.push_back(std::move(current.word));
    }
    current = WordBuilder{};
  };
  auto add_line = [&](Line l, bool may_join) {
    finish_line(l);
    // A fragment on the same baseline, to the right of the line before, belongs to it,
    // unless a rule parts them.
    if (may_join && !page.lines.empty()) {
      Line& prev = page.lines.back();
      const float h = std::min(prev.box.height(), l.box.height());
      if (h > 0 && overlap(prev.box.y0, prev.box.y1, l.box.y0, l.box.y1) >= 0.3f * h &&
          l.box.x0 >= prev.box.x1 - 1.0f &&
          !downs.between(prev.box.x1, l.box.x0, (l.box.y0 + l.box.y1) / 2)) {
        l.words.front().gap_before = l.words.front().box.x0 - prev.words.back().box.x1;
        for (Word& w : l.words) prev.words.push_back(std::move(w));
        finish_line(prev);
        return;
      }
    }
    page.lines.push_back(std::move(l));
  };
  // Whether a word stands upright (1), lies flat (-1), or is too short to tell (0).
  auto stance = [](const Word& w) {
    const float h = w.box.height(), wide = w.box.width();
    // Three letters or more, stacked: a short word (a raised "2") can be narrow and tall.
    std::size_t letters = 0;
    for (unsigned char c : w.text) letters += (c & 0xC0) != 0x80;
    if (letters >= 3 && h >= 2 * wide && h > 1.5f * std::max(w.size, 1.0f)) return 1;
    return wide >= 1.5f * h ? -1 : 0;
  };
  // Text set upright (a page's label turned along its edge) is a line of its own, never
  // part of the line beside it.
  auto end_line = [&] {
    end_word();
    if (line.words.empty()) return;
    Line piece;
    piece.words.reserve(line.words.size());
    int piece_stance = 0;
    bool first = true;
    for (Word& w : line.words) {
      const int here = stance(w);
      if (here != 0 && piece_stance != 0 && here != piece_stance) {
        add_line(std::move(piece), first);
        first = false;
        piece = Line{};
        piece_stance = 0;
        w.gap_before = -1;
      }
      if (here != 0) piece_stance = here;
      piece.words.push_back(std::move(w));
    }
    add_line(std::move(piece), first);
    // The next line's words go where this one's were, without growing a vector again.
    std::vector<Word> room = std::move(line.words);
    room.clear();
    line = Line{};
    line.words = std::move(room);
  };

  // Links are told per glyph, so that a full stop after a link stays outside it.
  const bool glyph_links = !raw.links.empty() && raw.links.size() <= MAX_GLYPH_LINKS;
  auto link_of = [&](const Rect& b) {
    const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    for (std::size_t i = 0; i < raw.links.size(); ++i) {
      const Rect& r = raw.links[i].box;
      if (cx >= r.x0 && cx <= r.x1 && cy >= r.y0 - 1 && cy <= r.y1 + 1) return static_cast<int>(i);
    }
    return -1;
  };
  for (const Glyph& g : raw.glyphs) {
    if (g.code == U'\n' || g.code == U'\r') {
      end_line();
      space_pending = false;
      continue;
    }
    if (is_blank(g.code)) {
      end_word();
      space_pending = true;
      continue;
    }
    const FontStyle& font = raw.fonts[g.font < raw.fonts.size() ? g.font : 0];
    const float size = font.size > 0 ? font.size : std::max(g.box.height(), 1.0f);
    if (current.glyphs) {
      const float gap = g.box.x0 - current.last.x1;
      const float bigger = std::max(size, current.last_size);
      const bool size_jump = std::abs(size - current.last_size) > 0.2f * bigger &&
                             std::abs((g.box.y1 - current.last.y1)) > 0.15f * bigger;
      const bool restyled = font.bold != current.word.bold || font.italic != current.word.italic ||
                            (glyph_links && link_of(g.box) != current.word.link);
      if (gap > 0.15f * bigger || g.box.x0 < current.last.x0 - 0.5f * bigger || size_jump || restyled)
        end_word();
    }
    // Leader dots glued to a label ("dealers......441") part it from its figure.
    const bool dot = g.code == U'.';
    if (current.glyphs && !dot && current.dots >= LEADER_DOTS) end_word();
    if (!current.glyphs) {
      current.word.box = g.box;
      current.word.size = size;
      current.word.bold = font.bold;
      current.word.italic = font.italic;
      current.word.mono = font.mono;
      current.word.spaced = space_pending;
      current.word.link = glyph_links ? link_of(g.box) : -1;
      space_pending = false;
    }
    if (dot) {
      if (current.dots == 0) {
        current.before_dots = current.word.box;
        current.dot_box = g.box;
      }
      current.dot_box = unite(current.dot_box, g.box);
      ++current.dots;
    } else {
      current.dots = 0;
    }
    append_expanded(current.word.text, g.code);
    current.word.box = unite(current.word.box, g.box);
    current.last = g.box;
    current.last_size = size;
    ++current.glyphs;
    if (current.dots == LEADER_DOTS && current.glyphs > current.dots) {
      WordBuilder leader = current;
      leader.word.text.assign(current.dots, '.');
      leader.word.box = current.dot_box;
      leader.word.spaced = false;
      leader.glyphs = current.dots;
      current.word.text.erase(current.word.text.size() - current.dots);
      current.word.box = current.before_dots;
      current.glyphs -= current.dots;
      end_word();
      current = std::move(leader);
    }
  }
  end_line();

  // OCR gives its words in logical order already: only their direction is told.
  if (raw.scanned)
    for (Line& l : page.lines) set_logical_direction(l);
  else
    to_logical_order(page.lines);
  join_rtl_fragments(page.lines);
  join_skewed(page.lines);
  split_glued_labels(page.lines);
  attach_markers(page.lines, !raw.scanned, downs);
  place_texts(page, raw.placed);
  if (!raw.links.empty() && !glyph_links) {
    for (Line& l : page.lines)
      for (Word& w : l.words) w.link = link_of(w.box);
  }

  return page;
}

}  // namespace vellumo::pdf
