// Listings: runs of lines set wholly in a monospaced font. Their spacing is part of their
// meaning (aligned columns, indentation), so they are kept character for character, the
// blanks measured from the glyphs' positions.
#include <algorithm>
#include <cmath>
#include <set>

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

// Whether a line reads as program text: signs that prose seldom uses, a statement's end,
// a call, or a keyword first. 2: surely; 1: an assignment, which prose has too (n = 30).
int code_signs(const Line& l) {
  std::string text;
  for (const Word& w : l.words) text += (text.empty() ? "" : " ") + w.text;
  for (const char* sign : {"{",       "}",  "==", "!=", "->", "=>", "::", "//", "/*", "*/",  "#include",
                           "#define", "#!", "&&", "||", "+=", ":=", "</", "/>", "$ ", ">>> "})
    if (text.find(sign) != std::string::npos) return 2;
  if (text.ends_with(";") || text.ends_with("{") || text.ends_with("\\")) return 2;
  // A name right before its parenthesis: "SUM(units)", "printf(" (but "sample(s)").
  for (std::size_t k = 1; k + 1 < text.size(); ++k)
    if (text[k] == '(' && (std::isalnum(static_cast<unsigned char>(text[k - 1])) || text[k - 1] == '_') &&
        text.compare(k, 3, "(s)") != 0)
      return 2;
  static const std::set<std::string> KEYWORDS = {
      "SELECT", "FROM",   "WHERE",  "GROUP",   "ORDER",  "INSERT", "UPDATE", "DELETE", "CREATE",   "def",
      "class",  "import", "return", "if",      "for",    "while",  "else",   "elif",   "function", "var",
      "let",    "const",  "public", "private", "static", "void",   "int",    "char",   "print",    "printf",
      "echo",   "sudo",   "cd",     "try",     "catch",  "switch", "case",   "do",     "end",      "begin"};
  if (KEYWORDS.contains(l.words.front().text)) return 2;
  return text.find('=') != std::string::npos ? 1 : 0;
}

// A line of running text: several words, nearly all of letters.
bool prose_line(const Line& l) {
  if (l.words.size() < 5) return false;
  std::size_t wordy = 0;
  for (const Word& w : l.words) {
    std::size_t letters = 0;
    for (unsigned char c : w.text) letters += std::isalpha(c) || c >= 0x80;
    wordy += 2 * letters >= w.text.size();
  }
  return 4 * wordy >= 3 * l.words.size();
}

enum class Part { code, prose, other };

Part judge_part(const std::vector<VisualRow>& part, const std::vector<Line>& lines) {
  float signs = 0;
  std::size_t prose = 0;
  for (const VisualRow& r : part) {
    int most = 0;
    bool wordy = false;
    for (std::size_t l : r.lines) {
      most = std::max(most, code_signs(lines[l]));
      wordy = wordy || prose_line(lines[l]);
    }
    signs += most == 2 ? 1.0f : most == 1 ? 0.5f : 0.0f;
    prose += wordy && most < 2;
  }
  if (2 * prose >= part.size()) return Part::prose;
  return signs >= std::max(1.0f, static_cast<float>(part.size()) / 3) ? Part::code : Part::other;
}

// The listings of a run of monospaced rows: its parts (a blank line apart) that read as
// program text, each with the parts beside it that are neither code nor prose (what the
// program printed). Prose and tables set in a typewriter face are left to be read as any
// other text.
std::vector<std::vector<VisualRow>> code_parts(const std::vector<Line>& lines, std::vector<VisualRow> rows) {
  std::vector<float> steps;
  for (std::size_t k = 1; k < rows.size(); ++k) steps.push_back(rows[k].box.y0 - rows[k - 1].box.y0);
  float pitch = rows.empty() ? 0 : 1.2f * std::max(rows.front().size, 1.0f);
  if (!steps.empty()) {
    std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
    pitch = steps[steps.size() / 2];
  }
  std::vector<std::vector<VisualRow>> parts;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k == 0 || rows[k].box.y0 - rows[k - 1].box.y0 > 1.6f * pitch) parts.emplace_back();
    parts.back().push_back(std::move(rows[k]));
  }
  std::vector<Part> kinds;
  for (const auto& part : parts) kinds.push_back(judge_part(part, lines));
  // Output beside code goes with it, either way, until prose.
  std::vector<bool> fenced(parts.size(), false);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (kinds[k] != Part::code) continue;
    fenced[k] = true;
    for (std::size_t b = k; b-- > 0 && kinds[b] == Part::other;) fenced[b] = true;
    for (std::size_t a = k + 1; a < parts.size() && kinds[a] == Part::other; ++a) fenced[a] = true;
  }
  std::vector<std::vector<VisualRow>> out;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!fenced[k]) continue;
    if (k == 0 || !fenced[k - 1]) out.emplace_back();
    for (VisualRow& r : parts[k]) out.back().push_back(std::move(r));
  }
  return out;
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
      if (lines[j].box.y1 < lines[i].box.y0 - 0.5f * size) break;
      size = std::max(size, lines[j].size);
    }
    std::vector<std::size_t> which;
    for (std::size_t k = i; k < j; ++k) which.push_back(k);
    for (std::vector<VisualRow>& rows : code_parts(lines, visual_rows(lines, which))) {
      if (rows.size() < MIN_LINES) continue;
      TableRegion r;
      r.kind = TableRegion::Kind::code;
      for (const VisualRow& row : rows) r.lines.insert(r.lines.end(), row.lines.begin(), row.lines.end());
      std::sort(r.lines.begin(), r.lines.end());
      r.lines.erase(std::unique(r.lines.begin(), r.lines.end()), r.lines.end());
      r.text = spaced_text(rows);
      for (std::size_t k : r.lines) usable[k] = false;
      out.push_back(std::move(r));
    }
    i = j;
  }
  return out;
}

}  // namespace vellumo::pdf
