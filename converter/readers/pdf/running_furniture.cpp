#include "converter/readers/pdf/running_furniture.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace vellumo::pdf {
namespace {

constexpr float EDGE_ZONE = 0.10f;     // of the page height, for any line
// On a page 800 high, a line centred 70 from the edge is taken outright. One centred 120 is taken
// only if it is outermost and either has the gap or is a page number, and one centred 170 never
// is.
constexpr float ISOLATED_ZONE = 0.2f;  // for the outermost line when a gap sets it apart
constexpr std::size_t MAX_EDGE_LINES = 3;
constexpr float SAME_PLACE = 5.0f;  // points

// Looks only at which letters occur, and only in lower case, so the caller has to lower the text
// first.
bool is_roman(std::string_view s) {
  if (s.empty() || s.size() > 7) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::string_view("ivxlc").find(c) != std::string_view::npos; });
}

// Spaces around a dropped number collapse into one: "Page 3 of 9" gives "page of" without digits
// and "page 3 of 9" with them. Text made of digits alone gives an empty key, which furniture_lines
// does not compare.
std::string edge_key(const std::string& text, bool keep_digits) {
  std::string key;
  for (unsigned char c : text) {
    if (std::isdigit(c) && !keep_digits) continue;
    if (std::isspace(c)) {
      if (!key.empty() && key.back() != ' ') key += ' ';
      continue;
    }
    key += static_cast<char>(std::tolower(c));
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

}  // namespace

std::string line_text(const Line& line) {
  std::string out;
  for (const Word& w : line.words) {
    if (!out.empty()) out += ' ';
    out += w.text;
  }
  return out;
}

bool is_page_number(std::string_view text) {
  std::string s;
  for (unsigned char c : text)
    if (!std::isspace(c)) s += static_cast<char>(std::tolower(c));
  // Dashes and brackets around the number: "- 3 -", "[3]", "— 3 —".
  auto strip = [&](std::string_view mark) {
    while (s.starts_with(mark)) s.erase(0, mark.size());
    while (s.ends_with(mark)) s.erase(s.size() - mark.size());
  };
  // The second pass is for nested marks. In "(-3-)" the dashes are tried before the brackets are
  // gone, so the first pass leaves "-3-" and the second leaves "3".
  for (int i = 0; i < 2; ++i)
    for (std::string_view mark : {"-", "\xE2\x80\x93", "\xE2\x80\x94", "[", "]", "(", ")", "|", "."})
      strip(mark);
  if (s.starts_with("page"))
    s.erase(0, 4);
  else if (s.starts_with("p."))
    s.erase(0, 2);
  // Spaces are gone by now, so "Page 3 of 9" has become "3of9": `first` is "3" and the rest, "9",
  // must be all digits. With no separator `of` stays npos and `first` is the whole string.
  std::size_t of = s.find("of");
  if (of == std::string::npos) of = s.find('/');
  std::string first = s.substr(0, of);
  if (of != std::string::npos) {
    std::string rest = s.substr(of + (s[of] == '/' ? 1 : 2));
    if (rest.empty() ||
        !std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isdigit(c); }))
      return false;
  }
  // The word "page" alone leaves nothing here and is refused.
  if (first.empty() || first.size() > 6) return false;
  return std::all_of(first.begin(), first.end(), [](unsigned char c) { return std::isdigit(c); }) ||
         is_roman(first);
}

namespace {

// Between a rule just above it and one just below, across it: a cell of a ruled table
// ("1 2 3" heading a grid at the top of the page), never a page number or running line.
bool boxed(const PageText& page, const Line& l) {
  bool above = false, below = false;
  const float reach = 1.5f * l.box.height();
  for (const Rule& r : page.rules) {
    if (!r.horizontal || r.from > l.box.x0 + 1 || r.to < l.box.x1 - 1) continue;
    above = above || (r.pos <= l.box.y0 + 1 && r.pos >= l.box.y0 - reach);
    below = below || (r.pos >= l.box.y1 - 1 && r.pos <= l.box.y1 + reach);
    if (above && below) return true;
  }
  return false;
}

}  // namespace

std::vector<EdgeLine> edge_lines(const PageText& page) {
  std::vector<EdgeLine> out;
  if (page.lines.empty() || page.height <= 0) return out;
  std::map<float, std::size_t> sizes;
  for (const Line& l : page.lines)
    for (const Word& w : l.words) sizes[w.size] += w.text.size();
  float body = 0;
  std::size_t most = 0;
  for (auto [s, n] : sizes)
    if (n > most) most = n, body = s;
  // The lines in order of their place on the page, top first.
  std::vector<std::size_t> order(page.lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return page.lines[a].box.y0 < page.lines[b].box.y0; });
  auto consider = [&](std::size_t rank, bool top) {
    const std::size_t i = order[rank];
    const Line& l = page.lines[i];
    const float centre = (l.box.y0 + l.box.y1) / 2;
    const float from_edge = top ? centre : page.height - centre;
    bool near = from_edge < EDGE_ZONE * page.height;
    if (!near && from_edge < ISOLATED_ZONE * page.height && (rank == 0 || rank + 1 == order.size())) {
      // The outermost line, set apart from the next by a gap twice its own height.
      if (order.size() > 1) {
        const Line& next = page.lines[order[top ? 1 : order.size() - 2]];
        const float gap = top ? next.box.y0 - l.box.y1 : l.box.y0 - next.box.y1;
        near = gap > 2 * l.box.height();
      }
      // A bare page number there ("-2-", "xii", "Page 3 of 9") needs no gap.
      near = near || is_page_number(line_text(l));
    }
    if (!near || boxed(page, l)) return false;
    EdgeLine e;
    e.line = i;
    std::string text = line_text(l);
    // On the outermost line, or beside it on the same band (a number between a footer's
    // left and right parts).
    const Line& outer = page.lines[order[top ? 0 : order.size() - 1]];
    const float band = std::min(outer.box.height(), l.box.height());
    const bool beside_outer =
        band > 0 && std::min(outer.box.y1, l.box.y1) - std::max(outer.box.y0, l.box.y0) >= 0.5f * band;
    e.page_number = (rank == 0 || rank + 1 == order.size() || beside_outer) && is_page_number(text);
    if (text.size() > 200) text.resize(200);
    e.key = edge_key(text, false);
    e.exact = edge_key(text, true);
    // A page number set off by dashes or brackets ("-17-") beside the title marks the
    // line as a running one, whatever its type.
    const bool marked_number = std::any_of(l.words.begin(), l.words.end(), [](const Word& w) {
      return w.text.size() > 2 && std::isdigit(static_cast<unsigned char>(w.text[1])) &&
             !std::isdigit(static_cast<unsigned char>(w.text.front())) && is_page_number(w.text);
    });
    // So does "Page 8" in it, bold or not.
    bool names_page = false;
    for (std::size_t k = 0; k + 1 < l.words.size() && !names_page; ++k)
      names_page = edge_key(l.words[k].text, true) == "page" &&
                   std::isdigit(static_cast<unsigned char>(l.words[k + 1].text.front()));
    e.loose = marked_number || names_page ||
              (l.size <= body * 1.05f &&
               !std::all_of(l.words.begin(), l.words.end(), [](const Word& w) { return w.bold; }));
    e.y = from_edge;
    e.top = top;
    // A title is set in the page's largest type (nothing below outranks it).
    const bool largest = std::none_of(page.lines.begin(), page.lines.end(),
                                      [&](const Line& o) { return &o != &l && o.size > l.size + 0.5f; });
    e.title = top && rank == 0 && largest && !e.page_number && !marked_number &&
              (l.size >= body * 1.1f ||
               std::all_of(l.words.begin(), l.words.end(), [](const Word& w) { return w.bold; }));
    e.size = l.size;
    if ((rank == 0 || rank + 1 == order.size()) && order.size() > 1 && l.size <= body * 1.05f) {
      const Line& next = page.lines[order[top ? 1 : order.size() - 2]];
      const float gap = top ? next.box.y0 - l.box.y1 : l.box.y0 - next.box.y1;
      e.apart = gap > 1.5f * l.box.height() || (l.size < body * 0.95f && gap > 0.5f * l.box.height());
    }
    out.push_back(std::move(e));
    return true;
  };
  std::size_t taken_top = 0;
  for (std::size_t r = 0; r < order.size() && taken_top < MAX_EDGE_LINES; ++r, ++taken_top)
    if (!consider(r, true)) break;
  for (std::size_t k = 0; k < MAX_EDGE_LINES && k + taken_top < order.size(); ++k)
    if (!consider(order.size() - 1 - k, false)) break;
  return out;
}

std::vector<std::size_t> furniture_lines(const std::vector<std::vector<EdgeLine>>& pages, std::size_t at,
                                         bool first_page) {
  std::vector<std::size_t> drop;
  if (at >= pages.size()) return drop;
  const std::size_t others = pages.size() - 1;
  const std::size_t needed = std::max<std::size_t>(1, (others + 1) / 2);
  // Headers that alternate between even and odd pages are compared with their own side.
  std::size_t same_side = 0;
  for (std::size_t p = 0; p < pages.size(); ++p)
    if (p != at && (p - at) % 2 == 0) ++same_side;
  const std::size_t needed_same = std::max<std::size_t>(2, (same_side + 1) / 2);
  for (const EdgeLine& e : pages[at]) {
    bool repeated = false;
    if (!e.key.empty() && others > 0) {
      std::size_t matches = 0, matches_same = 0;
      for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p == at) continue;
        for (const EdgeLine& o : pages[p])
          if (o.top == e.top && std::abs(o.y - e.y) <= SAME_PLACE &&
              (o.exact == e.exact || (e.loose && o.loose && o.key == e.key) ||
               (e.page_number && o.page_number) ||
               (e.apart && o.apart && std::abs(o.y - e.y) <= 1.0f && std::abs(o.size - e.size) < 0.3f))) {
            ++matches;
            if ((p - at) % 2 == 0) ++matches_same;
            break;
          }
      }
      repeated = matches >= needed || (same_side >= 2 && matches_same >= needed_same);
    }
    if ((repeated && !(first_page && e.title)) || e.page_number) drop.push_back(e.line);
  }
  return drop;
}

}  // namespace vellumo::pdf
