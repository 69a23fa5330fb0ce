#include "converter/readers/pdf/ocr_readings.hpp"

#include <algorithm>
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

void insert_in_reading_order(std::vector<OcrLine>& lines, OcrLine line) {
  const float middle = (line.box.y0 + line.box.y1) / 2;
  auto it = std::find_if(lines.begin(), lines.end(), [&](const OcrLine& l) {
    return (l.box.y0 + l.box.y1) / 2 > middle && shared(l.box.x0, l.box.x1, line.box.x0, line.box.x1) > 0;
  });
  lines.insert(it, std::move(line));
}

}  // namespace vellumo::pdf
