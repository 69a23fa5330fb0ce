#include "converter/readers/pdf/form_fields.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace vellumo::pdf {
namespace {

constexpr float DEFAULT_SIZE = 10;
constexpr std::size_t MAX_PLACED_LINES = 2000;  // of a page: each is matched against its lines
constexpr std::size_t MIN_FORM_FIELDS = 4;

float overlap(float a0, float a1, float b0, float b1) { return std::min(a1, b1) - std::max(a0, b0); }

// Counts the bytes that do not continue a UTF-8 sequence: "é" has two bytes and counts once.
std::size_t code_points(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One line of a placed text as words, spread over the box from its left edge.
Line words_of(const std::string& text, const Rect& box, float size) {
  Line line;
  const float advance = 0.5f * size;
  float x = box.x0 + std::min(2.0f, box.width() / 4);
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t end = std::min(text.find(' ', i), text.size());
    if (end == i) break;
    Word w;
    w.text = text.substr(i, end - i);
    w.size = size;
    const float width = advance * static_cast<float>(code_points(w.text));
    w.box = {x, box.y0, x + width, box.y0 + size * 1.2f};
    w.gap_before = line.words.empty() ? -1 : advance;
    w.spaced = !line.words.empty();
    w.field = true;
    x += width + advance;
    line.words.push_back(std::move(w));
    i = end;
  }
  if (line.words.empty()) return line;
  line.size = size;
  line.box = {line.words.front().box.x0, box.y0, line.words.back().box.x1, box.y0 + size * 1.2f};
  return line;
}

float height_shared(const Rect& a, const Rect& b) {
  const float h = std::min(a.height(), b.height());
  return h > 0 ? overlap(a.y0, a.y1, b.y0, b.y1) / h : 0;
}

void refit(Line& l) {
  l.box = l.words.front().box;
  for (const Word& w : l.words)
    l.box = {std::min(l.box.x0, w.box.x0), std::min(l.box.y0, w.box.y0), std::max(l.box.x1, w.box.x1),
             std::max(l.box.y1, w.box.y1)};
}

bool is_tick(const std::string& text) { return text == "\xE2\x98\x92" || text == "\xE2\x98\x90"; }

// A tick box's label stands right of it: the mark goes before that word.
bool before_its_label(PageText& page, Line& value, const Rect& box) {
  for (Line& l : page.lines) {
    if (l.rtl || height_shared(l.box, box) < 0.3f) continue;
    for (std::size_t k = 0; k < l.words.size(); ++k) {
      const Word& w = l.words[k];
      const float gap = w.box.x0 - box.x1;
      if (gap < -1 || gap > 1.5f * std::max(w.size, 1.0f) || height_shared(w.box, box) < 0.3f) continue;
      Word mark = value.words.front();
      mark.box = {box.x0, w.box.y0, box.x1, w.box.y1};
      mark.size = w.size;
      mark.gap_before = k == 0 ? -1 : std::max(0.0f, box.x0 - l.words[k - 1].box.x1);
      mark.spaced = k > 0;
      l.words[k].gap_before = std::max(gap, 0.0f);
      l.words[k].spaced = true;
      l.words.insert(l.words.begin() + static_cast<long>(k), std::move(mark));
      refit(l);
      return true;
    }
  }
  return false;
}

// A label set just over the top of the value's box, starting near its left edge: the
// value goes after that label on the label's line (among other labels of the row).
bool after_label_above(PageText& page, Line& value, const Rect& box) {
  for (Line& l : page.lines) {
    if (l.rtl || l.words.empty()) continue;
    const float size = std::max(l.size, 1.0f);
    const float below = box.y0 - l.box.y1;
    if (below < -0.5f * size || below > 1.5f * size) continue;
    // The label's words: from the first one that starts within the box, up to a wide gap.
    std::size_t from = l.words.size();
    for (std::size_t k = 0; k < l.words.size(); ++k)
      if (!l.words[k].field && l.words[k].box.x0 >= box.x0 - 0.5f * size &&
          l.words[k].box.x0 < box.x0 + 0.5f * box.width()) {
        from = k;
        break;
      }
    if (from == l.words.size()) continue;
    if (from > 0 && l.words[from - 1].box.x1 > box.x0 - 0.5f * size)
      continue;  // a label across the box's edge
    std::size_t to = from + 1;
    while (to < l.words.size() && !l.words[to].field && l.words[to].gap_before < 1.5f * size &&
           l.words[to].box.x1 <= box.x1)
      ++to;
    // The value's words, fitted between the label and what comes next on the line.
    const float start = l.words[to - 1].box.x1 + 0.5f * size;
    const float room = (to < l.words.size() ? l.words[to].box.x0 - 0.5f * size : box.x1) - start;
    float width = 0;
    for (const Word& w : value.words) width += w.box.width() + 0.3f * size;
    const float scale = width > room && room > 0 ? room / width : 1;
    float x = start;
    std::vector<Word> words;
    for (Word w : value.words) {
      const float wide = w.box.width() * scale;
      w.box = {x, l.box.y0, x + wide, l.box.y1};
      w.gap_before = words.empty() ? 0.5f * size : 0.3f * size * scale;
      w.spaced = true;
      x += wide + 0.3f * size * scale;
      words.push_back(std::move(w));
    }
    if (to < l.words.size()) l.words[to].gap_before = std::max(0.0f, l.words[to].box.x0 - x);
    l.words.insert(l.words.begin() + static_cast<long>(to), words.begin(), words.end());
    refit(l);
    return true;
  }
  return false;
}

bool has_value(const Line& l) {
  return std::any_of(l.words.begin(), l.words.end(), [](const Word& w) { return w.field; });
}

// The pieces of a form's rows, on one baseline and not far apart, are one line each, left
// to right: the engine reads a form's boxes column by column. Only pieces with a value
// in them join (text beside a form stays as it was read).
void join_rows(PageText& page) {
  std::vector<Line>& lines = page.lines;
  std::vector<bool> gone(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (gone[i] || lines[i].rtl || lines[i].upright()) continue;
    for (bool joined = true; joined;) {
      joined = false;
      Line& a = lines[i];
      const float size = std::max(a.size, 1.0f);
      std::size_t best = lines.size();
      float best_gap = 12 * size;
      for (std::size_t j = 0; j < lines.size(); ++j) {
        if (j == i || gone[j] || lines[j].rtl || lines[j].upright() || lines[j].words.empty()) continue;
        const Line& b = lines[j];
        const float gap = b.box.x0 - a.box.x1;
        const bool value = has_value(a) || has_value(b);
        if (value && gap >= -1 && gap < best_gap && height_shared(a.box, b.box) >= 0.6f &&
            std::abs(a.size - b.size) <= 1.5f)
          best = j, best_gap = gap;
      }
      if (best == lines.size()) break;
      Line& b = lines[best];
      b.words.front().gap_before = std::max(best_gap, 0.0f);
      b.words.front().spaced = true;
      for (Word& w : b.words) a.words.push_back(std::move(w));
      b.words.clear();
      refit(a);
      gone[best] = true;
      joined = true;
    }
  }
  std::erase_if(lines, [](const Line& l) { return l.words.empty(); });  // the pieces joined to others
}

}  // namespace

bool form_page(const PageText& page) {
  return page.fields.size() >= MIN_FORM_FIELDS &&
         std::none_of(page.lines.begin(), page.lines.end(), [](const Line& l) { return l.rtl; });
}

PageText form_rows(const PageText& page) {
  PageText out = page;
  out.lines.clear();
  std::vector<std::size_t> flat;
  std::vector<const Line*> upright;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    if (page.lines[i].words.empty()) continue;
    if (page.lines[i].upright())
      upright.push_back(&page.lines[i]);
    else
      flat.push_back(i);
  }
  for (const VisualRow& row : visual_rows(page.lines, flat)) {
    Line l;
    std::map<float, std::size_t> sizes;
    for (const Word* w : row.words) {
      Word word = *w;
      if (!l.words.empty()) {
        const Word& before = l.words.back();
        word.gap_before = std::max(0.0f, word.box.x0 - before.box.x1);
        // Pieces the engine read apart are apart, and so is a value (its width is guessed).
        if (w->gap_before < 0 || w->field || before.field ||
            word.gap_before > 0.15f * std::max(word.size, 1.0f))
          word.spaced = true;
      } else {
        word.gap_before = -1;
      }
      sizes[std::round(word.size * 2) / 2] += word.text.size();
      l.words.push_back(std::move(word));
    }
    std::size_t most = 0;
    for (auto [size, n] : sizes)
      if (n > most) most = n, l.size = size;
    refit(l);
    out.lines.push_back(std::move(l));
  }
  for (const Line* u : upright) {
    auto at =
        std::find_if(out.lines.begin(), out.lines.end(), [&](const Line& l) { return l.box.y0 > u->box.y0; });
    out.lines.insert(at, *u);
  }
  return out;
}

FieldBand field_band(const std::vector<Rect>& fields, float top, float bottom) {
  std::vector<Rect> within;
  for (const Rect& f : fields) {
    const float y = (f.y0 + f.y1) / 2;
    if (y >= top && y <= bottom) within.push_back(f);
  }
  if (within.empty()) return FieldBand::none;
  std::sort(within.begin(), within.end(),
            [](const Rect& a, const Rect& b) { return a.y0 + a.y1 < b.y0 + b.y1; });
  std::size_t rows = 0, wide = 0;
  for (std::size_t i = 0; i < within.size();) {
    std::size_t j = i + 1;
    while (j < within.size() && (within[j].y0 + within[j].y1) - (within[i].y0 + within[i].y1) <= 6) ++j;
    // Boxes that touch are one value (dollars and cents, the parts of a number).
    std::sort(within.begin() + static_cast<long>(i), within.begin() + static_cast<long>(j),
              [](const Rect& a, const Rect& b) { return a.x0 < b.x0; });
    std::size_t values = 1;
    for (std::size_t k = i + 1; k < j; ++k) values += within[k].x0 > within[k - 1].x1 + 2 ? 1 : 0;
    ++rows;
    wide += values >= 2 ? 1 : 0;
    i = j;
  }
  return wide >= 3 && 2 * wide >= rows ? FieldBand::grid : FieldBand::boxes;
}

void place_texts(PageText& page, const std::vector<PlacedText>& placed) {
  std::size_t budget = MAX_PLACED_LINES;
  for (const PlacedText& p : placed) {
    const float height = std::max(p.box.height(), 1.0f);
    float size = p.size > 0 ? p.size : std::clamp(height * 0.7f, 4.0f, DEFAULT_SIZE);
    if (p.size <= 0 && p.text.find('\n') != std::string::npos) size = DEFAULT_SIZE;
    size = std::min(size, 72.0f);
    Rect row = p.box;
    // One line of text sits in the middle of its box.
    if (p.text.find('\n') == std::string::npos) row.y0 = (p.box.y0 + p.box.y1) / 2 - 0.6f * size;
    std::size_t from = 0;
    while (from <= p.text.size() && budget > 0) {
      --budget;
      const std::size_t end = std::min(p.text.find('\n', from), p.text.size());
      const std::string piece = p.text.substr(from, end - from);
      from = end + 1;
      Line line = words_of(piece, row, size);
      row.y0 += size * 1.2f;
      if (line.words.empty()) continue;
      if (is_tick(piece) && p.box.width() < 3 * size && before_its_label(page, line, p.box)) continue;
      // Beside a line, to its right: the value after its label; close beside it, or else
      // under a label over its box, or else further off.
      std::size_t beside = page.lines.size();
      float best = page.width * 0.5f;
      for (std::size_t i = 0; i < page.lines.size(); ++i) {
        const Line& l = page.lines[i];
        const float h = std::min(l.box.height(), line.box.height());
        const float gap = line.box.x0 - l.box.x1;
        // A line in type far larger than the value's (a form's title) is no label of it.
        if (h > 0 && overlap(l.box.y0, l.box.y1, line.box.y0, line.box.y1) >= 0.3f * h && gap >= -1 &&
            gap < best && l.size <= 2 * size)
          best = gap, beside = i;
      }
      const bool close = beside < page.lines.size() && best < 6 * size;
      if (!close && p.text.find('\n') == std::string::npos && after_label_above(page, line, p.box)) continue;
      if (beside < page.lines.size()) {
        Line& l = page.lines[beside];
        line.words.front().gap_before = std::max(best, 0.0f);
        line.words.front().spaced = true;
        for (Word& w : line.words) l.words.push_back(std::move(w));
        l.box = {std::min(l.box.x0, line.box.x0), std::min(l.box.y0, line.box.y0),
                 std::max(l.box.x1, line.box.x1), std::max(l.box.y1, line.box.y1)};
        continue;
      }
      // Otherwise before the first line below it in the same column.
      std::size_t at = page.lines.size();
      for (std::size_t i = 0; i < page.lines.size(); ++i) {
        const Line& l = page.lines[i];
        if (l.box.y0 >= line.box.y0 && overlap(l.box.x0, l.box.x1, line.box.x0, line.box.x1) > 0) {
          at = i;
          break;
        }
      }
      page.lines.insert(page.lines.begin() + static_cast<long>(at), std::move(line));
    }
  }
  if (!placed.empty()) join_rows(page);
}

}  // namespace vellumo::pdf
