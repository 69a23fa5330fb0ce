#include "converter/readers/pdf/ocr_type.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

namespace vellumo::pdf {
namespace {

// Heights of letters as a share of the type's size (Latin, Greek and Cyrillic type agree
// within a few percent): small letters without ascenders, capitals and figures.
constexpr float X_HEIGHT = 0.53f;
constexpr float CAP_HEIGHT = 0.71f;
// A line without such letters (another script): its words' height, as a share of the size;
// Arabic letters' heights vary too much for that, the band they join in does not.
constexpr float WORD_HEIGHT = 1.2f;
constexpr float ARABIC_CORE = 0.3f;
constexpr std::size_t MIN_LETTERS = 3;
constexpr float ROUGHLY_SAME_SIZE = 0.3f;  // the same for sizes of scripts measured roughly
constexpr float SAME_SIZE = 0.08f;         // sizes this close (relative) on a page were set alike
constexpr float SAME_PARAGRAPH = 0.1f;     // a line this close to its paragraph's size has it
constexpr float BOLD = 1.2f;               // of the page's stroke width for its size, at least
constexpr float ITALIC = 0.12f;            // lean beyond the page's own
constexpr float LINE_SHARE = 0.6f;         // of a line's measured letters: the whole line is so
// A word alone in another weight than its line, only when plainly so: one word measures
// too few strokes to tell a slant or a small difference of weight.
constexpr float SURELY_BOLD = 1.6f;
constexpr std::size_t MIN_BOLD_WORD = 4;
constexpr std::size_t MIN_GRID_SYMBOLS = 8;
constexpr float ON_GRID = 0.85f;         // how closely characters keep to a grid (1: exactly)
constexpr float LOOSELY_ON_GRID = 0.6f;  // proportional type fits a grid at 0.3 or less

float median(std::vector<float> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The value below which `share` of the weight lies.
float weighted_quantile(std::vector<std::pair<float, float>> v, float share) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  float total = 0;
  for (auto& [x, w] : v) total += w;
  float seen = 0;
  for (auto& [x, w] : v) {
    seen += w;
    if (seen >= share * total) return x;
  }
  return v.back().first;
}

std::size_t letters_of(const OcrWord& w) {
  std::size_t n = 0;
  for (unsigned char c : w.text) n += (c & 0xC0) != 0x80 && (c >= 0x80 || std::isalnum(c));
  return n;
}

// Scripts whose type is measured alike: Latin, Greek and Cyrillic (their letters' heights
// say the size, their slant says italics, code is written in them), and the others, each
// measured against itself.
enum class Script { latin, arabic, hebrew, cjk, other };

Script script_of(const OcrLine& line) {
  std::map<Script, std::size_t> count;
  for (const OcrWord& w : line.words)
    for (std::size_t i = 0; i < w.text.size();) {
      const auto c = static_cast<unsigned char>(w.text[i]);
      const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
      for (int k = 1; k < n && i + static_cast<std::size_t>(k) < w.text.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(w.text[i + static_cast<std::size_t>(k)]) & 0x3F);
      i += static_cast<std::size_t>(n);
      if (cp < 0x80 ? std::isalpha(static_cast<int>(cp)) != 0 : (cp >= 0xC0 && cp < 0x530))
        ++count[Script::latin];
      else if ((cp >= 0x600 && cp < 0x800) || (cp >= 0xFB50 && cp < 0xFE00) || (cp >= 0xFE70 && cp < 0xFF00))
        ++count[Script::arabic];
      else if ((cp >= 0x590 && cp < 0x600) || (cp >= 0xFB1D && cp < 0xFB50))
        ++count[Script::hebrew];
      else if ((cp >= 0x3040 && cp < 0xA000) || (cp >= 0xAC00 && cp < 0xD7B0))
        ++count[Script::cjk];
      else if (cp >= 0x530 && !(cp >= 0x2000 && cp < 0x3040))
        ++count[Script::other];
    }
  Script best = Script::latin;
  std::size_t most = 0;
  for (auto [script, n] : count)
    if (n > most) most = n, best = script;
  return best;
}

// A line of a script whose letters say nothing of the size: the height of its words.
float word_size_of(const OcrLine& line) {
  std::vector<float> heights;
  for (const OcrWord& w : line.words)
    if (letters_of(w) >= 2) heights.push_back(w.box.height());
  return median(heights) / WORD_HEIGHT;
}

// Lines of one paragraph have one size, but for a line far from it (a title the engine
// took into the paragraph below it): a short line has few letters to measure, and the
// sizes of scripts measured roughly are as near as their rough measure can tell.
void settle_paragraphs(std::vector<LineType>& types, const std::vector<OcrLine>& lines,
                       const std::vector<Script>& scripts) {
  std::map<int, std::vector<std::pair<float, float>>> sizes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t n = 0;
    for (const OcrWord& w : lines[i].words) n += letters_of(w);
    if (types[i].size > 0) sizes[lines[i].paragraph].emplace_back(types[i].size, static_cast<float>(n + 1));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float size = weighted_quantile(sizes[lines[i].paragraph], 0.5f);
    const float near = scripts[i] == Script::latin ? SAME_PARAGRAPH : ROUGHLY_SAME_SIZE;
    if (size > 0 && std::abs(types[i].size - size) <= near * size) types[i].size = size;
  }
}

// Sizes that differ by a little were set alike: each gathers with the most used size near
// it, the heaviest first. Each size (with its weight) becomes its group's size.
void gather(std::vector<std::pair<float, float>>& sizes, float near) {
  std::vector<std::size_t> order(sizes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a].second > sizes[b].second; });
  std::vector<bool> done(sizes.size(), false);
  for (std::size_t k : order) {
    if (done[k] || sizes[k].first <= 0) continue;
    const float centre = sizes[k].first;
    std::vector<std::size_t> members;
    std::vector<std::pair<float, float>> group;
    for (std::size_t i = 0; i < sizes.size(); ++i)
      if (!done[i] && sizes[i].first > 0 && std::abs(sizes[i].first - centre) <= near * centre) {
        members.push_back(i);
        group.push_back(sizes[i]);
      }
    const float size = weighted_quantile(group, 0.5f);
    for (std::size_t i : members) sizes[i].first = size, done[i] = true;
  }
}

// Latin lines' sizes are measured closely; other scripts' only roughly, so that only a
// size far from another (a title's) stands apart.
void gather_sizes(std::vector<LineType>& types, const std::vector<OcrLine>& lines,
                  const std::vector<Script>& scripts) {
  for (bool latin : {true, false}) {
    std::vector<std::pair<float, float>> sizes;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < types.size(); ++i) {
      if ((scripts[i] == Script::latin) != latin) continue;
      std::size_t n = 0;
      for (const OcrWord& w : lines[i].words) n += letters_of(w);
      sizes.emplace_back(types[i].size, static_cast<float>(std::max<std::size_t>(n, 1)));
      which.push_back(i);
    }
    gather(sizes, latin ? SAME_SIZE : ROUGHLY_SAME_SIZE);
    for (std::size_t k = 0; k < which.size(); ++k) types[which[k]].size = sizes[k].first;
  }
}

// Weight against the page's own type of the same script; slant only where letters stand
// upright unless italic (Latin, Greek, Cyrillic).
void set_styles(std::vector<LineType>& types, const std::vector<OcrLine>& lines,
                const std::vector<Script>& scripts) {
  std::map<Script, std::vector<std::pair<float, float>>> strokes, slants;
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (const OcrWord& w : lines[i].words) {
      const std::size_t n = letters_of(w);
      if (n < 3 || w.stroke <= 0 || types[i].size <= 0) continue;
      strokes[scripts[i]].emplace_back(w.stroke / types[i].size, static_cast<float>(n));
      slants[scripts[i]].emplace_back(w.slant, static_cast<float>(n));
    }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const OcrLine& line = lines[i];
    LineType& type = types[i];
    const float body_stroke = weighted_quantile(strokes[scripts[i]], 0.5f);
    const float body_slant = weighted_quantile(slants[scripts[i]], 0.5f);
    if (body_stroke <= 0 || type.size <= 0) continue;
    const bool slanting = scripts[i] == Script::latin;
    float measured = 0, heavy = 0, leaning = 0;
    for (const OcrWord& w : line.words) {
      const auto n = static_cast<float>(letters_of(w));
      if (n < 3 || w.stroke <= 0) continue;
      measured += n;
      if (w.stroke / type.size >= BOLD * body_stroke) heavy += n;
      if (slanting && w.slant - body_slant >= ITALIC) leaning += n;
    }
    const bool all_bold = measured > 0 && heavy >= LINE_SHARE * measured;
    const bool all_italic = measured > 0 && leaning >= LINE_SHARE * measured;
    for (std::size_t k = 0; k < line.words.size(); ++k) {
      const OcrWord& w = line.words[k];
      const bool sized = letters_of(w) >= MIN_BOLD_WORD && w.stroke > 0;
      type.words[k].bold = all_bold || (sized && w.stroke / type.size >= SURELY_BOLD * body_stroke);
      type.words[k].italic = all_italic;
    }
  }
}

// Sizes of a script other than Latin are measured by a rule of thumb of their own: its
// lines are scaled so that its most used size is the page's body size, which the Latin
// lines give when there are any, the most used script otherwise.
void scale_scripts(std::vector<LineType>& types, const std::vector<OcrLine>& lines,
                   const std::vector<Script>& scripts) {
  std::map<Script, std::vector<std::pair<float, float>>> sizes;
  std::map<Script, std::size_t> letters;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t n = 0;
    for (const OcrWord& w : lines[i].words) n += letters_of(w);
    if (types[i].size > 0) sizes[scripts[i]].emplace_back(types[i].size, static_cast<float>(n + 1));
    letters[scripts[i]] += n;
  }
  if (sizes.size() < 2 && !sizes.contains(Script::latin)) return;  // one script: its own scale
  Script reference = Script::latin;
  if (!sizes.contains(Script::latin)) {
    std::size_t most = 0;
    for (auto [script, n] : letters)
      if (n > most) most = n, reference = script;
  }
  const float body = weighted_quantile(sizes[reference], 0.5f);
  for (auto& [script, list] : sizes) {
    const float own = weighted_quantile(list, 0.5f);
    if (script == reference || own <= 0 || body <= 0) continue;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (scripts[i] == script) types[i].size *= body / own;
  }
}

// Centres of a line's characters, left to right, with the word each is in.
std::vector<std::pair<float, std::size_t>> centres(const OcrLine& line) {
  std::vector<std::pair<float, std::size_t>> out;
  for (std::size_t k = 0; k < line.words.size(); ++k)
    for (const OcrSymbol& s : line.words[k].symbols) out.emplace_back((s.box.x0 + s.box.x1) / 2, k);
  std::sort(out.begin(), out.end());
  return out;
}

// How closely the centres keep to a grid of `pitch` (1: exactly; about 0.3 for proportional
// type), and the grid's phase.
float grid_fit(const std::vector<std::pair<float, std::size_t>>& at, float pitch) {
  double c = 0, s = 0;
  for (auto& [x, k] : at) {
    const double a = 2 * std::numbers::pi * x / pitch;
    c += std::cos(a), s += std::sin(a);
  }
  return at.empty() ? 0 : static_cast<float>(std::hypot(c, s) / static_cast<double>(at.size()));
}

bool on_grid_of(const OcrLine& line, const OcrLine& neighbour, float pitch) {
  auto mine = centres(line);
  if (mine.empty()) return false;
  // A long line misread in part keeps to the grid loosely; proportional type does not at all.
  if (mine.size() >= MIN_GRID_SYMBOLS) return grid_fit(mine, pitch) >= LOOSELY_ON_GRID;
  const auto theirs = centres(neighbour);
  mine.insert(mine.end(), theirs.begin(), theirs.end());
  return grid_fit(mine, pitch) >= ON_GRID;
}

bool in_cells(const OcrLine& line, float pitch) {
  for (std::size_t k = 0; k < line.words.size(); ++k) {
    const OcrWord& w = line.words[k];
    std::size_t n = 0;
    for (unsigned char c : w.text) n += (c & 0xC0) != 0x80;
    const float cells = static_cast<float>(n) * pitch;
    // A word may hold two the engine did not part ("=i" for "= i").
    if (n >= 2 && (w.box.width() < 0.8f * cells || w.box.width() > 1.6f * cells)) return false;
    if (k > 0 && w.box.x0 - line.words[k - 1].box.x1 < 0.75f * pitch) return false;
  }
  return !line.words.empty();
}

}  // namespace

float letter_size(const OcrLine& line) {
  std::vector<float> sizes;
  for (const OcrWord& w : line.words)
    for (const OcrSymbol& s : w.symbols) {
      if (s.text.size() != 1 || s.box.height() <= 0) continue;
      const auto c = static_cast<unsigned char>(s.text[0]);
      if (std::strchr("acemnorsuvwxz", c))
        sizes.push_back(s.box.height() / X_HEIGHT);
      else if (std::isupper(c) || std::isdigit(c) || std::strchr("bdfhkl", c))
        sizes.push_back(s.box.height() / CAP_HEIGHT);
    }
  if (sizes.size() < MIN_LETTERS) return 0;
  // A letter's box the engine placed badly takes in a neighbour's ascender or descender:
  // too tall far more often than too short. A low share of the letters, the few far below
  // the rest (a dot's box) left out.
  const float middle = median(sizes);
  std::erase_if(sizes, [&](float s) { return s < 0.6f * middle; });
  std::vector<std::pair<float, float>> weighted;
  for (float s : sizes) weighted.emplace_back(s, 1.0f);
  return weighted_quantile(weighted, 0.3f);
}

float fixed_pitch(const OcrLine& line) {
  const auto at = centres(line);
  if (at.size() < MIN_GRID_SYMBOLS) return 0;
  // Listings and fixed-width reports are written in ASCII; some scripts (Hebrew) are set
  // nearly fixed-pitch in any type.
  std::size_t ascii = 0, all = 0;
  for (const OcrWord& w : line.words)
    for (const OcrSymbol& s : w.symbols) ++all, ascii += s.text.size() == 1;
  if (5 * ascii < 4 * all) return 0;
  std::vector<float> steps;
  for (std::size_t i = 1; i < at.size(); ++i)
    if (at[i].second == at[i - 1].second) steps.push_back(at[i].first - at[i - 1].first);
  const float guess = median(steps);
  if (guess <= 0) return 0;
  // The engine's character boxes are a little off: the pitch that fits best near the guess.
  float best = 0, best_fit = 0;
  for (int k = -6; k <= 6; ++k) {
    const float pitch = guess * (1 + 0.005f * static_cast<float>(k));
    const float fit = grid_fit(at, pitch);
    if (fit > best_fit) best_fit = fit, best = pitch;
  }
  return best_fit >= ON_GRID ? best : 0;
}

void settle_scanned_sizes(TextBlocks& blocks, float& body) {
  std::vector<std::pair<float, float>> sizes;
  for (const TextBlock& b : blocks)
    if (b.scanned && b.size > 0)
      sizes.emplace_back(b.size, static_cast<float>(std::max<std::size_t>(b.chars, 1)));
  if (sizes.empty()) return;
  // The body's own size is the heaviest of all.
  sizes.emplace_back(body, 1e9f);
  gather(sizes, SAME_SIZE);
  std::size_t k = 0;
  for (TextBlock& b : blocks)
    if (b.scanned && b.size > 0) b.size = std::round(sizes[k++].first * 2) / 2;
  body = std::round(sizes.back().first * 2) / 2;
}

std::vector<LineType> type_lines(const std::vector<OcrLine>& lines) {
  std::vector<LineType> types(lines.size());
  std::vector<Script> scripts(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const OcrLine& l = lines[i];
    types[i].words.resize(l.words.size());
    scripts[i] = script_of(l);
    float size = scripts[i] == Script::latin    ? letter_size(l)
                 : scripts[i] == Script::arabic ? l.core / ARABIC_CORE
                                                : 0;
    if (size <= 0) size = word_size_of(l);
    types[i].size = size;  // 0 for a line of marks only, sized below
    types[i].pitch = fixed_pitch(l);
    types[i].mono = types[i].pitch > 0;
  }
  // Marks alone ("—", "* * *") are of the page's usual size: their height says nothing.
  std::vector<std::pair<float, float>> all;
  for (const LineType& t : types)
    if (t.size > 0) all.emplace_back(t.size, 1.0f);
  const float usual = all.empty() ? 0 : weighted_quantile(all, 0.5f);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (types[i].size <= 0) types[i].size = usual > 0 ? usual : lines[i].size;
  settle_paragraphs(types, lines, scripts);
  scale_scripts(types, lines, scripts);
  gather_sizes(types, lines, scripts);
  set_styles(types, lines, scripts);
  // A line beside lines of fixed pitch ("}", "return x;", a line whose character boxes
  // the engine placed badly) is of their type when its characters keep to their grid, or
  // its words are as wide as so many cells and stand a cell apart.
  auto close_to = [&](std::size_t i, std::size_t j) {
    if (j >= lines.size() || !types[j].mono) return false;
    const float gap = std::max(lines[i].box.y0 - lines[j].box.y1, lines[j].box.y0 - lines[i].box.y1);
    return gap <= 2.5f * std::max(types[j].size, 1.0f);
  };
  // Down the page and back up, so that a line takes the type from one beyond its neighbour.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::size_t i = pass == 0 ? k : lines.size() - 1 - k;
      if (types[i].mono) continue;
      const bool above = close_to(i, i - 1), below = close_to(i, i + 1);
      for (std::size_t j : {i - 1, i + 1}) {
        if (!close_to(i, j)) continue;
        // Between two such lines, it is one of them.
        if ((above && below) || on_grid_of(lines[i], lines[j], types[j].pitch) ||
            in_cells(lines[i], types[j].pitch)) {
          types[i].mono = true;
          types[i].pitch = types[j].pitch;
          break;
        }
      }
    }
  return types;
}

}  // namespace vellumo::pdf
