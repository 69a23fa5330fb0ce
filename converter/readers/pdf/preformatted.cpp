// Listings: runs of lines set wholly in a monospaced font. Their spacing is part of their
// meaning (aligned columns, indentation), so they are kept character for character, the
// blanks measured from the glyphs' positions.
#include <algorithm>
#include <cmath>

#include "converter/readers/pdf/tables.hpp"

namespace vellumo::pdf {
namespace {

// Collects runs of neighbouring usable monospaced lines and rebuilds each as plain text on a
// character grid. find_listings grows a run, has visual_rows regroup its lines into rows, and
// hands these to spaced_text, which turns x positions into columns and y steps into line breaks.
// Lines taken for a listing are cleared in the caller's usable flags, which need an entry for each
// page line; shorter runs keep theirs.
constexpr std::size_t MIN_LINES = 2;
constexpr int MAX_BLANK_LINES = 2;
constexpr int MAX_COLUMN = 400;  // blanks put before a word, at most

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte "é" fills one
// column.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool monospaced(const Line& l) {
  return !l.words.empty() &&
         std::all_of(l.words.begin(), l.words.end(), [](const Word& w) { return w.mono; });
}

}  // namespace

// Rows must not be empty: the fallbacks read rows.front(). Column 0 is the leftmost row edge, so
// indentation shared by all rows is dropped.
std::string spaced_text(const std::vector<VisualRow>& rows) {
  // The advance of one character: the median over words of a few letters.
  std::vector<float> advances;
  float left = 1e9f;
  for (const VisualRow& r : rows) {
    left = std::min(left, r.box.x0);
    for (const Word* w : r.words) {
      const std::size_t n = code_points(w->text);
      if (n >= 2) advances.push_back(w->box.width() / static_cast<float>(n));
    }
  }
  float advance = 0;
  if (!advances.empty()) {
    std::nth_element(advances.begin(), advances.begin() + static_cast<long>(advances.size() / 2),
                     advances.end());
    advance = advances[advances.size() / 2];
  }
  // Without a word of two characters, or with near-zero widths, the advance is guessed from the
  // font size; this also keeps the division below away from zero.
  if (advance <= 0.1f) advance = std::max(rows.front().size * 0.6f, 1.0f);
  std::vector<float> pitches;
  for (std::size_t i = 1; i < rows.size(); ++i) pitches.push_back(rows[i].box.y0 - rows[i - 1].box.y0);
  float pitch = rows.front().size * 1.2f;
  if (!pitches.empty()) {
    std::nth_element(pitches.begin(), pitches.begin() + static_cast<long>(pitches.size() / 2), pitches.end());
    pitch = std::max(pitches[pitches.size() / 2], 1.0f);
  }
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      const float step = rows[i].box.y0 - rows[i - 1].box.y0;
      // With a pitch of 12, a step of 36 gives 3 - 1 = 2 blank lines, hence three newlines; a step
      // of 60 is also held to 2.
      const int blanks = std::clamp(static_cast<int>(std::lround(step / pitch)) - 1, 0, MAX_BLANK_LINES);
      out.append(static_cast<std::size_t>(blanks) + 1, '\n');
    }
    std::size_t column = 0;
    bool first = true;
    for (const Word* w : rows[i].words) {
      const long at = std::lround((w->box.x0 - left) / advance);
      std::size_t target = static_cast<std::size_t>(std::clamp(at, 0L, static_cast<long>(MAX_COLUMN)));
      // Words stay at least one blank apart even when rounding or overlong text has used up the
      // gap: at column 10, a target of 9 becomes 11.
      if (!first && target <= column) target = column + 1;
      if (target > column) out.append(target - column, ' ');
      column = std::max(column, target);
      out += w->text;
      column += code_points(w->text);
      first = false;
    }
  }
  return out;
}

std::vector<TableRegion> find_listings(const PageText& page, std::vector<bool>& usable) {
  std::vector<TableRegion> out;
  const std::vector<Line>& lines = page.lines;
  for (std::size_t i = 0; i < lines.size();) {
    if (!usable[i] || !monospaced(lines[i])) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    float size = std::max(lines[i].size, 1.0f);
    for (; j < lines.size() && usable[j] && monospaced(lines[j]); ++j) {
      // A wide gap, or a step back up the page, ends the listing.
      const float gap = lines[j].box.y0 - lines[j - 1].box.y1;
      if (gap > 3.5f * size && lines[j].box.y0 > lines[j - 1].box.y0) break;
      // Measured against the run's first line, so pieces of one row may come in any order.
      if (lines[j].box.y1 < lines[i].box.y0 - 0.5f * size) break;
      size = std::max(size, lines[j].size);
    }
    std::vector<std::size_t> which;
    for (std::size_t k = i; k < j; ++k) which.push_back(k);
    std::vector<VisualRow> rows = visual_rows(lines, which);
    if (rows.size() >= MIN_LINES) {
      TableRegion r;
      r.kind = TableRegion::Kind::code;
      r.lines = which;
      r.text = spaced_text(rows);
      for (std::size_t k : which) usable[k] = false;
      out.push_back(std::move(r));
    }
    // The line that ended the run is tried next as the start of another.
    i = j;
  }
  return out;
}

}  // namespace vellumo::pdf
