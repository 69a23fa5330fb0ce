#include "converter/readers/pdf/ocr_readings.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

namespace vellumo::pdf {
namespace {

float shared(float a0, float a1, float b0, float b1) { return std::min(a1, b1) - std::max(a0, b0); }

// Whether two boxes lie on one line: they share half the height of the lower one.
bool same_band(const Rect& a, const Rect& b) {
  return shared(a.y0, a.y1, b.y0, b.y1) >= 0.5f * std::min(a.height(), b.height());
}

float weighted_confidence(const std::vector<const OcrWord*>& words) {
  double sum = 0;
  std::size_t n = 0;
  for (const OcrWord* w : words) {
    sum += static_cast<double>(w->confidence) * static_cast<double>(w->text.size());
    n += w->text.size();
  }
  return n ? static_cast<float>(sum / static_cast<double>(n)) : 0;
}

}  // namespace

void fit_line_box(OcrLine& line) {
  if (line.words.empty()) return;
  Rect b = line.words.front().box;
  for (const OcrWord& w : line.words)
    b = {std::min(b.x0, w.box.x0), std::min(b.y0, w.box.y0), std::max(b.x1, w.box.x1),
         std::max(b.y1, w.box.y1)};
  line.box = b;
}

namespace {

// One line merged with the words of another reading that stand in its band.
void merge_line(OcrLine& line, const std::vector<const OcrWord*>& theirs, float margin) {
  const std::size_t n = line.words.size(), m = theirs.size();
  std::vector<std::size_t> group(n + m);
  std::iota(group.begin(), group.end(), 0);
  auto root = [&](std::size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  auto box_of = [&](std::size_t i) -> const Rect& { return i < n ? line.words[i].box : theirs[i - n]->box; };
  // Words of either reading that cover the same stretch of the line belong together.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < m; ++j) {
      const Rect& a = box_of(i);
      const Rect& b = box_of(n + j);
      if (shared(a.x0, a.x1, b.x0, b.x1) >= 0.3f * std::min(a.width(), b.width()))
        group[root(n + j)] = root(i);
    }
  std::vector<std::vector<const OcrWord*>> ours(n + m), others(n + m);
  for (std::size_t i = 0; i < n; ++i) ours[root(i)].push_back(&line.words[i]);
  for (std::size_t j = 0; j < m; ++j) others[root(n + j)].push_back(theirs[j]);
  std::vector<bool> take(n + m, false);
  for (std::size_t g = 0; g < n + m; ++g)
    take[g] = !ours[g].empty() && !others[g].empty() &&
              weighted_confidence(others[g]) >= weighted_confidence(ours[g]) + margin;
  if (std::none_of(take.begin(), take.end(), [](bool t) { return t; })) return;
  // The stretches go in the order of the reading surer of the whole line: a model of the
  // wrong script may even read the line in the wrong direction.
  std::vector<const OcrWord*> mine;
  for (const OcrWord& w : line.words) mine.push_back(&w);
  const bool their_order = weighted_confidence(theirs) > weighted_confidence(mine);
  std::vector<std::size_t> order;  // stretches, once each
  std::vector<bool> placed(n + m, false);
  auto walk = [&](bool theirs_first) {
    const std::size_t from = theirs_first ? n : 0, to = theirs_first ? n + m : n;
    for (std::size_t k = from; k < to; ++k) {
      const std::size_t g = root(k);
      if (!placed[g]) placed[g] = true, order.push_back(g);
    }
  };
  walk(their_order);
  // Stretches only the other reading has go after the one before them there.
  const std::size_t from = their_order ? 0 : n, to = their_order ? n : n + m;
  std::size_t after = 0;
  for (std::size_t k = from; k < to; ++k) {
    const std::size_t g = root(k);
    if (!placed[g]) {
      placed[g] = true;
      order.insert(order.begin() + static_cast<long>(after), g);
    }
    after = static_cast<std::size_t>(std::find(order.begin(), order.end(), g) - order.begin()) + 1;
  }
  std::vector<OcrWord> words;
  for (std::size_t g : order)  // words only the other reading has stay out
    for (const OcrWord* w : take[g] ? others[g] : ours[g]) words.push_back(*w);
  line.words = std::move(words);
  fit_line_box(line);
}

}  // namespace

std::size_t char_count(const OcrLine& line) {
  std::size_t n = 0;
  for (const OcrWord& w : line.words) n += w.text.size();
  return n;
}

float mean_confidence(const OcrLine& line) {
  std::vector<const OcrWord*> words;
  for (const OcrWord& w : line.words) words.push_back(&w);
  return weighted_confidence(words);
}

void merge_readings(std::vector<OcrLine>& lines, const std::vector<OcrLine>& other, float margin,
                    const std::vector<bool>& open) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!open.empty() && (i >= open.size() || !open[i])) continue;
    OcrLine& line = lines[i];
    std::vector<const OcrWord*> theirs;
    for (const OcrLine& o : other) {
      if (!same_band(o.box, line.box) || shared(o.box.x0, o.box.x1, line.box.x0, line.box.x1) <= 0) continue;
      for (const OcrWord& w : o.words)
        if (same_band(w.box, line.box) && shared(w.box.x0, w.box.x1, line.box.x0, line.box.x1) > 0)
          theirs.push_back(&w);
    }
    if (!theirs.empty()) merge_line(line, theirs, margin);
  }
}

bool stacked(const OcrLine& line) {
  if (line.words.size() < 2) return false;
  std::size_t apart = 0;
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    const Rect& a = line.words[i - 1].box;
    const Rect& b = line.words[i].box;
    if (shared(a.y0, a.y1, b.y0, b.y1) < 0.3f * std::min(a.height(), b.height())) ++apart;
  }
  return 2 * apart >= line.words.size() - 1;
}

bool right_to_left(const OcrLine& line) {
  std::size_t rtl = 0, other = 0;
  for (const OcrWord& w : line.words)
    for (std::size_t i = 0; i < w.text.size(); ++i) {
      const auto c = static_cast<unsigned char>(w.text[i]);
      if (c >= 0xD6 && c <= 0xDF)
        ++rtl;  // the lead bytes of U+0580-U+07FF
      else if ((c < 0x80 && std::isalpha(c)) || (c >= 0xC3 && c < 0xD6))
        ++other;
    }
  return rtl > other;
}

namespace {

constexpr std::size_t LABEL_REACH = 3;  // lines before and after a label looked at

// A number label as "12." or "3)": the number, and the mark after it (0 when it is none).
struct Label {
  int number = -1;
  char mark = 0;
};

Label label_of(const std::string& text) {
  Label l;
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (digits == 0 || digits > 3) return l;
  if (digits + 1 == text.size() && (text.back() == '.' || text.back() == ')'))
    l.mark = text.back();
  else if (digits != text.size())
    return l;
  l.number = std::stoi(text.substr(0, digits));
  return l;
}

// Where a line's first word starts, on the side its text starts from.
float label_edge(const OcrLine& line, bool rtl) {
  return rtl ? line.words.front().box.x1 : line.words.front().box.x0;
}

// The blank between a line's first word and its second.
float word_gap(const OcrLine& line) {
  const Rect& a = line.words[0].box;
  const Rect& b = line.words[1].box;
  return std::max(b.x0 - a.x1, a.x0 - b.x1);
}

// Whether another line stands on the same baseline beside line `i`, apart from it: a row
// of a table the engine read in pieces ("302 Sao Paulo" and "Q3 38603 several"), whose
// numbers count rows, not a list's items.
bool beside_another(const std::vector<OcrLine>& lines, std::size_t i) {
  const Rect& a = lines[i].box;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const Rect& b = lines[j].box;
    if (j == i || (b.x0 < a.x1 && a.x0 < b.x1)) continue;
    const float overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    if (overlap > 0.5f * std::min(a.height(), b.height())) return true;
  }
  return false;
}

}  // namespace

namespace {

// Whether a word holds letters of a right-to-left script, or Latin (and Greek, Cyrillic) ones.
bool rtl_letters(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xD6 && b <= 0xDF;
  });
}
bool ltr_letters(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x80 && std::isalpha(b)) || (b >= 0xC3 && b < 0xD6);
  });
}

}  // namespace

void logical_order(std::vector<OcrLine>& lines) {
  for (OcrLine& line : lines) {
    if (line.words.size() < 2 || !right_to_left(line)) continue;
    std::size_t forward = 0, back = 0;  // pairs of right-to-left words in drawing order, and the other way
    const OcrWord* last = nullptr;
    for (const OcrWord& w : line.words) {
      if (!rtl_letters(w.text)) continue;
      if (last) (w.box.x0 > last->box.x0 ? forward : back) += 1;
      last = &w;
    }
    if (forward <= back) continue;
    std::stable_sort(line.words.begin(), line.words.end(),
                     [](const OcrWord& a, const OcrWord& b) { return a.box.x0 > b.box.x0; });
    // Runs of words of no right-to-left letters, with a Latin one among them, read left to right.
    for (std::size_t i = 0; i < line.words.size();) {
      std::size_t j = i;
      bool latin = false;
      while (j < line.words.size() && !rtl_letters(line.words[j].text))
        latin |= ltr_letters(line.words[j++].text);
      if (j - i > 1 && latin)
        std::reverse(line.words.begin() + static_cast<long>(i), line.words.begin() + static_cast<long>(j));
      i = j == i ? i + 1 : j;
    }
  }
}

bool number_label(const std::string& text) {
  if (label_of(text).mark) return true;
  return text.size() >= 2 && (text.front() == '.' || text.front() == ')') &&
         label_of(text.substr(1) + text.front()).mark;
}

void mend_labels(std::vector<OcrLine>& lines) {
  for (OcrLine& line : lines) {
    if (line.words.size() < 2 || !right_to_left(line)) continue;
    std::string& t = line.words.front().text;
    if (number_label(t) && !label_of(t).mark) std::rotate(t.begin(), t.begin() + 1, t.end());
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    OcrLine& line = lines[i];
    if (line.words.size() < 2) continue;
    OcrWord& first = line.words.front();
    const Label own = label_of(first.text);
    if (own.mark) continue;
    const bool rtl = right_to_left(line);
    const float size = std::max(first.box.height(), 1.0f);
    // The labels of the lines around, at the same edge: the one before and the one after.
    struct Near {
      Label label;
      float gap = 0;  // between the label and the line's next word
    };
    auto neighbour = [&](bool after) {
      for (std::size_t k = 1; k <= LABEL_REACH; ++k) {
        if (after ? i + k >= lines.size() : i < k) break;
        const OcrLine& other = lines[after ? i + k : i - k];
        if (other.words.size() < 2 || std::abs(label_edge(other, rtl) - label_edge(line, rtl)) > size)
          continue;
        const Label l = label_of(other.words.front().text);
        if (l.mark) return Near{l, word_gap(other)};
      }
      return Near{};
    };
    const Near before = neighbour(false), after = neighbour(true);
    const Label& b = before.label;
    const Label& a = after.label;
    const int expected = b.mark ? b.number + 1 : a.mark ? a.number - 1 : -1;
    if (expected < 0 || (b.mark && a.mark && (a.number != expected + 1 || a.mark != b.mark))) continue;
    // A bare number that fits the count and stands as far from its text as the labels
    // lost its mark; a word read unsure between two labels counting on by two is the
    // label between them.
    const float gap = word_gap(line);
    const bool fits = own.number == expected &&
                      (b.mark && a.mark ? gap > 0 : gap >= 0.6f * (b.mark ? before.gap : after.gap));
    const bool between = b.mark && a.mark && first.confidence < UNSURE_LABEL && first.text.size() <= 6;
    if (!fits && !between) continue;
    first.text = std::to_string(expected) + (b.mark ? b.mark : a.mark);
  }
  // A run of lines that open with bare numbers counting on (1, 2, 3), each set apart from
  // its text as a list's label is and with no column after it: labels whose marks the
  // engine lost, every one of them.
  std::vector<int> bare(lines.size(), -1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const OcrLine& line = lines[i];
    if (line.words.size() < 3) continue;
    const Label own = label_of(line.words.front().text);
    if (own.number < 0 || own.mark) continue;
    std::vector<float> gaps;
    for (std::size_t k = 2; k < line.words.size(); ++k) {
      const Rect &a = line.words[k - 1].box, &b = line.words[k].box;
      gaps.push_back(std::max(b.x0 - a.x1, a.x0 - b.x1));
    }
    std::vector<float> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const float usual = std::max(sorted[(sorted.size() - 1) / 2], 0.1f * line.words.front().box.height());
    // A gap far wider than the usual, or wider than the line is high (a row whose every gap
    // is a column's, so that the usual is one too): columns, not running text.
    const bool columns = sorted.back() > 3 * usual || sorted.back() > 1.5f * line.box.height();
    if (!columns && word_gap(line) >= 1.5f * usual && !beside_another(lines, i)) bare[i] = own.number;
  }
  auto counts_on = [&](std::size_t i, std::size_t j) {
    const bool rtl = right_to_left(lines[i]);
    const float size = std::max(lines[i].words.front().box.height(), 1.0f);
    return bare[j] >= 0 && std::abs(label_edge(lines[j], rtl) - label_edge(lines[i], rtl)) <= size &&
           std::abs(bare[j] - bare[i]) == 1;
  };
  std::vector<bool> labels(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (bare[i] < 0) continue;
    for (std::size_t k = 1; k <= LABEL_REACH && i + k < lines.size(); ++k)
      if (counts_on(i, i + k) && bare[i + k] == bare[i] + 1) labels[i] = labels[i + k] = true;
  }
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (labels[i]) lines[i].words.front().text += '.';
}

namespace {

// The centre of `r` turned by the angle of cosine `c` and sine `s` about (cx, cy), its size kept.
Rect turned(const Rect& r, double c, double s, float cx, float cy) {
  const double x = (r.x0 + r.x1) / 2 - cx, y = (r.y0 + r.y1) / 2 - cy;
  const auto dx = static_cast<float>(cx + x * c - y * s - (r.x0 + r.x1) / 2);
  const auto dy = static_cast<float>(cy + x * s + y * c - (r.y0 + r.y1) / 2);
  return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

double radians(float degrees) { return static_cast<double>(degrees) * 3.14159265358979 / 180; }

// Where a line stands once the page is level: the union of its words' boxes, each turned.
Rect level_box(const OcrLine& line, float skew) {
  if (skew == 0 || line.words.empty()) return line.box;
  const double c = std::cos(radians(skew)), s = std::sin(radians(skew));
  Rect b = turned(line.words.front().box, c, s, 0, 0);
  for (const OcrWord& w : line.words) {
    const Rect t = turned(w.box, c, s, 0, 0);
    b = {std::min(b.x0, t.x0), std::min(b.y0, t.y0), std::max(b.x1, t.x1), std::max(b.y1, t.y1)};
  }
  return b;
}

}  // namespace

void straighten(std::vector<OcrLine>& lines, float degrees, float cx, float cy) {
  const double c = std::cos(radians(degrees)), s = std::sin(radians(degrees));
  for (OcrLine& line : lines) {
    for (OcrWord& w : line.words) {
      const Rect before = w.box;
      w.box = turned(w.box, c, s, cx, cy);
      // A word's characters move with it.
      for (OcrSymbol& sym : w.symbols) {
        sym.box.x0 += w.box.x0 - before.x0, sym.box.x1 += w.box.x0 - before.x0;
        sym.box.y0 += w.box.y0 - before.y0, sym.box.y1 += w.box.y0 - before.y0;
      }
    }
    fit_line_box(line);
  }
}

void insert_in_reading_order(std::vector<OcrLine>& lines, OcrLine line, float skew) {
  std::vector<Rect> level;
  for (const OcrLine& l : lines) level.push_back(level_box(l, skew));
  const Rect mine = level_box(line, skew);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    OcrLine& l = lines[i];
    const Rect& box = level[i];
    if (l.words.empty() || !same_band(box, mine)) continue;
    // Apart from it, a line just above or below must span both (a table's row, not the
    // next column of text).
    const float x0 = std::min(box.x0, mine.x0), x1 = std::max(box.x1, mine.x1);
    const Rect *above = nullptr, *below = nullptr;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const Rect& other = level[k];
      if (k == i || lines[k].words.empty() || same_band(other, box)) continue;
      if (other.y0 < box.y0 && (!above || other.y0 > above->y0)) above = &other;
      if (other.y0 > box.y0 && (!below || other.y0 < below->y0)) below = &other;
    }
    auto spans = [&](const Rect* k) { return k && k->x0 <= x0 + 1 && k->x1 >= x1 - 1; };
    if (shared(box.x0, box.x1, mine.x0, mine.x1) <= 0 && !spans(above) && !spans(below)) continue;
    // The line's order: its words' own when it has several, else its script's.
    const bool rtl = l.words.size() > 1 ? l.words.front().box.x0 > l.words.back().box.x0
                                        : right_to_left(l) || right_to_left(line);
    for (OcrWord& w : line.words) {
      const float middle = (w.box.x0 + w.box.x1) / 2;
      auto at = std::find_if(l.words.begin(), l.words.end(), [&](const OcrWord& k) {
        const float m = (k.box.x0 + k.box.x1) / 2;
        return rtl ? m < middle : m > middle;
      });
      l.words.insert(at, std::move(w));
    }
    fit_line_box(l);
    return;
  }
  const float middle = (mine.y0 + mine.y1) / 2;
  std::size_t at = 0;
  while (at < lines.size() && !((level[at].y0 + level[at].y1) / 2 > middle &&
                                shared(level[at].x0, level[at].x1, mine.x0, mine.x1) > 0))
    ++at;
  lines.insert(lines.begin() + static_cast<long>(at), std::move(line));
}

}  // namespace vellumo::pdf
