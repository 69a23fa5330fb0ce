#include "converter/markdown_flanking.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vellumo::markdown {
namespace {

bool is_ascii_punct(char32_t c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

CharClass mark_class(char mark) { return mark == '~' ? CharClass::tilde : CharClass::star; }

// A neighbour or an edge as the rules see it. Our delimiters of the same mark count as the
// letter they may hide (the runs merge). cmark-gfm's strikethrough makes a `~` beside a run
// of `*` read as a letter, where CommonMark reads punctuation: taken at its worst, that is
// a letter outside the run and punctuation inside it.
CharClass seen(CharClass c, char mark, bool inside) {
  if (c == mark_class(mark)) return CharClass::other;
  if (c == CharClass::tilde) return inside ? CharClass::punct : CharClass::other;
  if (c == CharClass::star) return CharClass::punct;
  return c;
}

}  // namespace

std::pair<char32_t, std::size_t> first_char(std::string_view s) {
  if (s.empty()) return {0, 0};
  int32_t i = 0;
  UChar32 c = 0;
  const auto length = static_cast<int32_t>(std::min<std::size_t>(s.size(), 4));
  U8_NEXT(s.data(), i, length, c);
  if (c < 0) return {U'\uFFFD', 1};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(i)};
}

std::pair<char32_t, std::size_t> last_char(std::string_view s) {
  if (s.empty()) return {0, 0};
  const std::string_view end = s.substr(s.size() - std::min<std::size_t>(s.size(), 4));
  auto i = static_cast<int32_t>(end.size());
  UChar32 c = 0;
  U8_PREV(end.data(), 0, i, c);
  if (c < 0) return {U'\uFFFD', 1};
  return {static_cast<char32_t>(c), end.size() - static_cast<std::size_t>(i)};
}

CharClass char_class(char32_t c) {
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') return CharClass::space;
  if (c < 0x80) return is_ascii_punct(c) ? CharClass::punct : CharClass::other;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_SPACE_SEPARATOR:
      return CharClass::space;
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
      return CharClass::punct;
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
      return CharClass::symbol;
    default:
      return CharClass::other;
  }
}

CharClass first_char_class(std::string_view text, CharClass fallback) {
  return text.empty() ? fallback : char_class(first_char(text).first);
}

CharClass last_char_class(std::string_view text, CharClass fallback) {
  return text.empty() ? fallback : char_class(last_char(text).first);
}

CharClass first_written_class(std::string_view markdown, CharClass fallback) {
  if (markdown.empty()) return fallback;
  if (markdown.front() == '*') return CharClass::star;
  if (markdown.front() == '~') return CharClass::tilde;
  return char_class(first_char(markdown).first);
}

CharClass last_written_class(std::string_view markdown, CharClass fallback) {
  if (markdown.empty()) return fallback;
  const char c = markdown.back();
  if (c == '*' || c == '~') {
    std::size_t slashes = 0;
    for (std::size_t i = markdown.size() - 1; i > 0 && markdown[i - 1] == '\\'; --i) ++slashes;
    if (slashes % 2 == 1) return CharClass::punct;
    return c == '*' ? CharClass::star : CharClass::tilde;
  }
  return char_class(last_char(markdown).first);
}

bool can_open(CharClass before, CharClass first, char mark) {
  // A run of the same mark right inside belongs to a wrapper that made its own content open.
  if (first == mark_class(mark)) return true;
  before = seen(before, mark, false);
  switch (seen(first, mark, true)) {
    case CharClass::other:
      return true;
    case CharClass::punct:
      return before == CharClass::space || before == CharClass::punct;
    case CharClass::symbol:  // a letter to the older rules, punctuation to the newer
      return before != CharClass::other;
    default:
      return false;
  }
}

bool can_close(CharClass last, CharClass after, char mark) {
  if (last == mark_class(mark)) return true;
  after = seen(after, mark, false);
  switch (seen(last, mark, true)) {
    case CharClass::other:
      return true;
    case CharClass::punct:
      return after == CharClass::space || after == CharClass::punct;
    case CharClass::symbol:
      return after != CharClass::other;
    default:
      return false;
  }
}

}  // namespace vellumo::markdown
