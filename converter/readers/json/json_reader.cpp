// JSON becomes a fenced "json" block. The text is checked by our own strict parser so
// that numbers and strings stay exactly as written and a mistake is reported with its
// line, column and reason; minified text is laid out, JSON Lines are kept line by line.
#include <fmt/format.h>
#include <unicode/uchar.h>

#include "converter/markdown_writer.hpp"
#include "converter/readers.hpp"
#include "converter/source_file.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {
namespace {

constexpr int MAX_DEPTH = 512;
// A one-line document longer than this is taken as minified and laid out.
constexpr std::size_t MINIFIED_WIDTH = 80;

struct _SyntaxError {
  std::size_t offset;
  std::string reason;
};

bool _is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool _is_digit(char c) { return c >= '0' && c <= '9'; }
bool _is_hex(char c) { return _is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool _starts_value(char c) {
  return c == '"' || c == '{' || c == '[' || c == '-' || _is_digit(c) || c == 't' || c == 'f' || c == 'n';
}

// Checks that text[begin, end) is exactly one JSON value, white space around it allowed.
class _JsonChecker {
 public:
  _JsonChecker(std::string_view text, std::size_t begin, std::size_t end) : _t(text), _p(begin), _end(end) {}

  void document() {
    const std::size_t begin = _p;
    _ws();
    if (_p == _end) _fail(begin, "the file is empty");
    _value(1);
    _ws();
    if (_p != _end) _fail(_p, "extra data after value");
  }

 private:
  [[noreturn]] void _fail(std::size_t at, std::string reason) { throw _SyntaxError{at, std::move(reason)}; }

  [[noreturn]] void _unexpected(std::size_t at) {
    if (at >= _end) _fail(at, "unexpected end of file");
    auto c = static_cast<unsigned char>(_t[at]);
    if (c < 0x20 || c == 0x7F) _fail(at, fmt::format("unexpected character U+{:04X}", c));
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    _fail(at, fmt::format("unexpected character '{}'", _t.substr(at, len)));
  }

  void _ws() {
    while (_p < _end && _is_ws(_t[_p])) ++_p;
  }

  // After a member or an element: a comma, the closing bracket, or a mistake.
  // Returns true when another member or element follows.
  bool _after_item(char close) {
    _ws();
    if (_p == _end) _unexpected(_p);
    char c = _t[_p];
    if (c == close) {
      ++_p;
      return false;
    }
    if (c == ',') {
      std::size_t comma = _p++;
      _ws();
      if (_p < _end && _t[_p] == close) _fail(comma, "trailing comma");
      return true;
    }
    if (_starts_value(c)) _fail(_p, "missing comma");
    _unexpected(_p);
  }

  void _value(int depth) {
    _ws();
    if (_p == _end) _unexpected(_p);
    switch (_t[_p]) {
      case '{':
        return _object(depth);
      case '[':
        return _array(depth);
      case '"':
        return _string();
      case 't':
        return _literal("true");
      case 'f':
        return _literal("false");
      case 'n':
        return _literal("null");
      default:
        if (_t[_p] == '-' || _is_digit(_t[_p])) return _number();
        _unexpected(_p);
    }
  }

  void _object(int depth) {
    if (depth > MAX_DEPTH) _fail(_p, "nesting too deep");
    ++_p;
    _ws();
    if (_p < _end && _t[_p] == '}') {
      ++_p;
      return;
    }
    do {
      _ws();
      if (_p == _end || _t[_p] != '"') _unexpected(_p);
      _string();
      _ws();
      if (_p == _end) _unexpected(_p);
      if (_t[_p] != ':') _fail(_p, "missing colon");
      ++_p;
      _value(depth + 1);
    } while (_after_item('}'));
  }

  void _array(int depth) {
    if (depth > MAX_DEPTH) _fail(_p, "nesting too deep");
    ++_p;
    _ws();
    if (_p < _end && _t[_p] == ']') {
      ++_p;
      return;
    }
    do _value(depth + 1);
    while (_after_item(']'));
  }

  void _string() {
    const std::size_t open = _p++;
    while (true) {
      while (_p < _end && _t[_p] != '"' && _t[_p] != '\\' && static_cast<unsigned char>(_t[_p]) >= 0x20) ++_p;
      if (_p == _end) _fail(open, "unterminated string");
      char c = _t[_p];
      if (c == '"') {
        ++_p;
        return;
      }
      // A line end inside a string nearly always means its closing quote is missing.
      if (c == '\n' || c == '\r') _fail(_p, "unterminated string");
      if (c != '\\') _fail(_p, "control character in string");
      if (_p + 1 == _end) _fail(open, "unterminated string");
      switch (_t[_p + 1]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          _p += 2;
          break;
        case 'u':
          for (std::size_t i = 2; i < 6; ++i)
            if (_p + i >= _end || !_is_hex(_t[_p + i])) _fail(_p, "invalid escape");
          _p += 6;
          break;
        default:
          _fail(_p, "invalid escape");
      }
    }
  }

  void _digits(std::size_t start) {
    if (_p == _end || !_is_digit(_t[_p])) _fail(start, "invalid number");
    while (_p < _end && _is_digit(_t[_p])) ++_p;
  }

  void _number() {
    const std::size_t start = _p;
    if (_t[_p] == '-') ++_p;
    if (_p < _end && _t[_p] == '0') {
      ++_p;
      if (_p < _end && _is_digit(_t[_p])) _fail(start, "invalid number (leading zero)");
    } else {
      _digits(start);
    }
    if (_p < _end && _t[_p] == '.') {
      ++_p;
      _digits(start);
    }
    if (_p < _end && (_t[_p] == 'e' || _t[_p] == 'E')) {
      ++_p;
      if (_p < _end && (_t[_p] == '+' || _t[_p] == '-')) ++_p;
      _digits(start);
    }
  }

  void _literal(std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i)
      if (_p + i >= _end || _t[_p + i] != word[i]) _unexpected(_p + i);
    _p += word.size();
  }

  std::string_view _t;
  std::size_t _p;
  std::size_t _end;
};

// 1-based line and column (in characters) of a byte offset.
std::string _message(std::string_view text, const _SyntaxError& e) {
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < e.offset && i < text.size(); ++i)
    if (text[i] == '\n') ++line, line_start = i + 1;
  std::size_t column = 1;
  for (std::size_t i = line_start; i < e.offset && i < text.size(); ++i)
    column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return fmt::format("invalid JSON at line {}, column {}: {}", line, column, e.reason);
}

// Lays out checked JSON: two-space indent, one member per line, empty containers kept
// compact. Strings, numbers and literals are copied as written. No recursion.
std::string _pretty(std::string_view t) {
  std::string out;
  out.reserve(t.size() * 2);
  int indent = 0;
  auto new_line = [&] {
    out += '\n';
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
  };
  auto next_token = [&](std::size_t i) {
    while (i < t.size() && _is_ws(t[i])) ++i;
    return i;
  };
  for (std::size_t i = 0; i < t.size();) {
    char c = t[i];
    if (_is_ws(c)) {
      ++i;
    } else if (c == '{' || c == '[') {
      std::size_t j = next_token(i + 1);
      if (j < t.size() && t[j] == (c == '{' ? '}' : ']')) {
        out += c;
        out += t[j];
        i = j + 1;
      } else {
        out += c;
        ++indent;
        new_line();
        ++i;
      }
    } else if (c == '}' || c == ']') {
      --indent;
      new_line();
      out += c;
      ++i;
    } else if (c == ',') {
      out += ',';
      new_line();
      ++i;
    } else if (c == ':') {
      out += ": ";
      ++i;
    } else if (c == '"') {
      std::size_t j = i + 1;
      while (t[j] != '"') j += t[j] == '\\' ? 2 : 1;
      out.append(t.substr(i, j + 1 - i));
      i = j + 1;
    } else {
      std::size_t j = i;
      while (j < t.size() && !_is_ws(t[j]) && t[j] != ',' && t[j] != '}' && t[j] != ']') ++j;
      out.append(t.substr(i, j - i));
      i = j;
    }
  }
  out += '\n';
  return out;
}

// Several values one per line, with nothing else but blank lines. Throws the error of
// the first bad line when the first line holds a value of its own; returns false
// when the text is not laid out as lines at all.
bool _is_json_lines(std::string_view text) {
  bool first = true;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t eol = text.find('\n', start);
    if (eol == std::string_view::npos) eol = text.size();
    std::size_t p = start;
    while (p < eol && _is_ws(text[p])) ++p;
    if (p < eol) {
      try {
        _JsonChecker(text, start, eol).document();
      } catch (const _SyntaxError&) {
        if (first) return false;
        throw;
      }
      first = false;
    }
    start = eol + 1;
  }
  return true;
}

// Blank lines before the value and white space after it carry nothing.
std::string_view _trimmed(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && _is_ws(text[first])) ++first;
  std::size_t line_start = text.rfind('\n', first == 0 ? 0 : first - 1);
  std::size_t begin = first == 0 || line_start == std::string_view::npos ? 0 : line_start + 1;
  std::size_t end = text.size();
  while (end > begin && _is_ws(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

int _hex_value(std::string_view four) {
  int v = 0;
  for (char c : four) v = v * 16 + (_is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  return v;
}

// Whether `\uXXXX` of this code point may be written as the character itself: what a
// reader can see. Controls, line and paragraph separators, invisible format characters
// (bidirectional overrides above all), unassigned and non-characters stay escaped; the
// joiners stay readable as part of emoji and Indic script.
bool _readable(char32_t cp) {
  if (cp == '"' || cp == '\\') return false;
  if (cp == 0x200C || cp == 0x200D) return true;
  if (u_isISOControl(static_cast<UChar32>(cp)) || U_IS_UNICODE_NONCHAR(cp)) return false;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_UNASSIGNED:
    case U_SURROGATE:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
      return false;
    default:
      return true;
  }
}

// Checked JSON with the `\u` escapes of readable characters written as those characters
// (a surrogate pair as one); everything else, numbers above all, stays as written.
std::string _unescaped(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  bool in_string = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (!in_string) {
      in_string = c == '"';
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      continue;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // Checked text: every backslash in a string starts a whole escape.
    if (t[i + 1] != 'u') {
      out.append(t.substr(i, 2));
      ++i;
      continue;
    }
    char32_t cp = static_cast<char32_t>(_hex_value(t.substr(i + 2, 4)));
    std::size_t length = 6;
    if (cp >= 0xD800 && cp <= 0xDBFF && t.substr(i + 6, 2) == "\\u") {
      const auto low = static_cast<char32_t>(_hex_value(t.substr(i + 8, 4)));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        length = 12;
      }
    }
    if (_readable(cp)) {
      append_utf8(out, cp);
    } else {
      out.append(t.substr(i, length));
    }
    i += length - 1;
  }
  return out;
}

}  // namespace

std::string read_json(const std::string& path, const ConverterOptions&) {
  std::string text = decode_to_utf8(read_source_file(path));
  to_unix_line_ends(text);
  std::string_view body = _trimmed(text);
  std::string out;
  try {
    _JsonChecker(text, 0, text.size()).document();
  } catch (const _SyntaxError& e) {
    bool lines = false;
    try {
      lines = e.reason == "extra data after value" && _is_json_lines(text);
    } catch (const _SyntaxError& line_error) {
      throw ConversionError(_message(text, line_error));
    }
    if (!lines) throw ConversionError(_message(text, e));
    markdown::append_code_block(out, _unescaped(body), "json");
    return out;
  }
  if (body.size() > MINIFIED_WIDTH && body.find('\n') == std::string_view::npos)
    markdown::append_code_block(out, _pretty(_unescaped(body)), "json");
  else
    markdown::append_code_block(out, _unescaped(body), "json");
  return out;
}

}  // namespace vellumo::readers
