/*
 * Turns texts that come with a box of their own into lines of the page, so that they read among
 * the text already there. Each text is cut at its newlines, and words_of gives every piece words
 * with estimated boxes. A piece then joins the nearest line to its left or, failing that, goes in
 * as a line of its own. The page's lines change in place, so a text placed earlier can be the
 * neighbour of a later one.
 */
#include "converter/readers/pdf/form_fields.hpp"

#include <algorithm>
#include <cmath>

namespace vellumo::pdf {
namespace {

constexpr float DEFAULT_SIZE = 10;
constexpr std::size_t MAX_PLACED_LINES = 2000;  // of a page: each is matched against its lines

float overlap(float a0, float a1, float b0, float b1) { return std::min(a1, b1) - std::max(a0, b0); }

// Counts the bytes that do not continue a UTF-8 sequence: "é" has two bytes and counts once.
std::size_t code_points(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One line of a placed text as words, spread over the box from its left edge.
Line words_of(const std::string& text, const Rect& box, float size) {
  Line line;
  // No glyph widths are at hand, so each character is taken as half the font size: at size 10,
  // "Name" is 20 wide and the next word starts 5 further on.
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
    x += width + advance;
    line.words.push_back(std::move(w));
    i = end;
  }
  // A blank piece has no front or back word to take a box from; the caller skips a line without
  // words.
  if (line.words.empty()) return line;
  line.size = size;
  line.box = {line.words.front().box.x0, box.y0, line.words.back().box.x1, box.y0 + size * 1.2f};
  return line;
}

}  // namespace

void place_texts(PageText& page, const std::vector<PlacedText>& placed) {
  // Shared by all the texts; blank pieces use it up too, and at zero the remaining pieces are left
  // out.
  std::size_t budget = MAX_PLACED_LINES;
  for (const PlacedText& p : placed) {
    const float height = std::max(p.box.height(), 1.0f);
    float size = p.size > 0 ? p.size : std::clamp(height * 0.7f, 4.0f, DEFAULT_SIZE);
    // The height of a box of several lines says nothing about the size of one.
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
      // Moved on before the blank check, so an empty line keeps its height.
      row.y0 += size * 1.2f;
      if (line.words.empty()) continue;
      // Beside a line, to its right: the value after its label.
      std::size_t beside = page.lines.size();
      // The widest gap still taken as beside.
      float best = page.width * 0.5f;
      for (std::size_t i = 0; i < page.lines.size(); ++i) {
        const Line& l = page.lines[i];
        const float h = std::min(l.box.height(), line.box.height());
        const float gap = line.box.x0 - l.box.x1;
        if (h > 0 && overlap(l.box.y0, l.box.y1, line.box.y0, line.box.y1) >= 0.3f * h && gap >= -1 &&
            gap < best)
          best = gap, beside = i;
      }
      if (beside < page.lines.size()) {
        Line& l = page.lines[beside];
        // Replaces the -1 of a line's first word; a slight overlap counts as no gap.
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
        // The first match in reading order wins; with none, the line goes last.
        if (l.box.y0 >= line.box.y0 && overlap(l.box.x0, l.box.x1, line.box.x0, line.box.x1) > 0) {
          at = i;
          break;
        }
      }
      page.lines.insert(page.lines.begin() + static_cast<long>(at), std::move(line));
    }
  }
}

}  // namespace vellumo::pdf
