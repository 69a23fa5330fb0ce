#include "converter/readers/pdf/list_markers.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace vellumo::pdf {
namespace {

int roman_value(std::string_view s) {
  int total = 0, prev = 0;
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    int v = 0;
    switch (*it) {
      case 'i':
        v = 1;
        break;
      case 'v':
        v = 5;
        break;
      case 'x':
        v = 10;
        break;
      case 'l':
        v = 50;
        break;
      case 'c':
        v = 100;
        break;
      default:
        return 0;
    }
    total += v < prev ? -v : v;
    prev = std::max(prev, v);
  }
  return total;
}

}  // namespace

std::optional<ListMarker> list_marker(std::string_view w) {
  for (std::string_view bullet :
       {"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xAA", "\xE2\x97\x8F", "\xE2\x97\x8B", "\xE2\x96\xA0",
        "\xE2\x96\xA1", "\xE2\x80\xA3", "\xE2\x81\x83", "\xC2\xB7", "\xEF\x82\xB7", "\xEF\x82\xA7",
        "\xE2\x9E\xA2", "\xE2\x9C\x93",
        // Dingbats, as the symbol fonts' bullets read once mapped: ⚫ ◆ ❖ ✔ ► ➤
        "\xE2\x9A\xAB", "\xE2\x97\x86", "\xE2\x9D\x96", "\xE2\x9C\x94", "\xE2\x96\xBA", "\xE2\x9E\xA4"})
    if (w == bullet) return ListMarker{false, 1, true};
  // Symbol fonts put their bullets in the private use area (U+F000-U+F0FF).
  if (w.size() == 3 && static_cast<unsigned char>(w[0]) == 0xEF &&
      (static_cast<unsigned char>(w[1]) == 0x80 || static_cast<unsigned char>(w[1]) == 0x81 ||
       static_cast<unsigned char>(w[1]) == 0x82 || static_cast<unsigned char>(w[1]) == 0x83))
    return ListMarker{false, 1, true};
  if (w == "-" || w == "*" || w == "\xE2\x80\x93" || w == "\xE2\x80\x94") return ListMarker{false, 1, false};
  if (w.size() < 2 || w.size() > 12) return std::nullopt;
  auto digits = [](std::string_view d) {
    return !d.empty() && d.size() <= 3 &&
           std::all_of(d.begin(), d.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  auto ordered = [&](int number, bool plain, int depth = 1) {
    ListMarker m{true, number, false};
    m.label = std::string(w);
    m.plain = plain;
    m.depth = depth;
    return m;
  };
  // Legal numbering: "3.1", "3.1.1", "3.1.1." (a single number needs its closing mark).
  {
    std::string_view rest = w.ends_with('.') ? w.substr(0, w.size() - 1) : w;
    int parts = 0, last = 0;
    bool ok = true;
    while (ok && !rest.empty()) {
      const std::size_t dot = rest.find('.');
      const std::string_view part = rest.substr(0, dot);
      ok = digits(part);
      if (ok) last = std::stoi(std::string(part)), ++parts;
      rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
      if (dot != std::string_view::npos && rest.empty()) ok = false;
    }
    if (ok && parts >= 2 && parts <= 6) return ordered(last, false, parts);
  }
  if (w.size() > 6) return std::nullopt;
  const char close = w.back();
  if (close != '.' && close != ')') return std::nullopt;
  std::string_view body = w.substr(0, w.size() - 1);
  const bool paren = close == ')' && body.starts_with('(');
  if (paren) body.remove_prefix(1);
  if (body.empty()) return std::nullopt;
  if (std::all_of(body.begin(), body.end(), [](unsigned char c) { return std::isdigit(c); })) {
    if (body.size() > 3) return std::nullopt;
    return ordered(std::stoi(std::string(body)), !paren);
  }
  if (body.size() == 1 && std::islower(static_cast<unsigned char>(body[0])) && body[0] != 'i')
    return ordered(body[0] - 'a' + 1, false);
  if (body.size() == 1 && std::isupper(static_cast<unsigned char>(body[0])) && body[0] != 'I')
    return ordered(body[0] - 'A' + 1, false);
  if (int v = roman_value(body); v > 0) return ordered(v, false);
  std::string lower(body);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Capital roman numerals, but not a mixed "Iv.".
  if (lower != body && std::all_of(body.begin(), body.end(), [](unsigned char c) { return std::isupper(c); }))
    if (int v = roman_value(lower); v > 0) return ordered(v, false);
  return std::nullopt;
}

}  // namespace vellumo::pdf
