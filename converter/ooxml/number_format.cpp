#include "converter/ooxml/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace vellumo::ooxml {

namespace {

enum class Kind : std::uint8_t {
  literal,
  digit,  // '0', '#' or '?' in `placeholder`
  point,
  comma,
  percent,
  exponent,           // `text` is "E" or "e", `plus` when the sign is always shown
  slash,              // a fraction bar, or a literal "/" in dates
  fixed_denominator,  // `count` is the denominator
  text,               // '@'
  general,
  year,
  month,
  month_or_minute,  // "m"/"mm" until its neighbours decide
  minute,
  day,
  hour,
  second,
  subsecond,  // `count` digits after the seconds
  ampm,
  elapsed_hour,
  elapsed_minute,
  elapsed_second,
};

enum class Role : std::uint8_t { none, integer, fraction, exponent, numerator, denominator };

struct Token {
  Kind kind = Kind::literal;
  char placeholder = 0;
  bool plus = false;
  Role role = Role::none;
  int count = 0;  // run length of date letters; position from the right of an integer digit
  std::string text;
};

constexpr int MAX_DIGITS = 30;  // decimals honoured; more are noise
constexpr std::size_t MAX_CODE_BYTES = 1024;

bool is_date_kind(Kind k) { return k >= Kind::year; }

// Value = 0.d1d2d3... x 10^point, at the 15 significant digits a spreadsheet keeps.
struct Decimal {
  std::string digits;  // no trailing zeros; empty for zero
  int point = 0;
};

Decimal to_decimal(double v) {
  Decimal d;
  if (v == 0 || !std::isfinite(v)) return d;
  char buf[40];
  const auto result = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
  const std::string_view s(buf, static_cast<std::size_t>(result.ptr - buf));  // "d.ddddddddddddddde+XX"
  d.digits.push_back(s[0]);
  std::size_t i = 2;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) d.digits.push_back(s[i]);
  int exponent = 0;
  if (i < s.size() && s[i] == 'e') {
    const char* from = s.data() + i + 1;
    if (*from == '+') ++from;
    std::from_chars(from, s.data() + s.size(), exponent);
  }
  d.point = exponent + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Rounds half away from zero to `decimals` places after the point.
void round_to(Decimal& d, int decimals) {
  const long keep = static_cast<long>(d.point) + decimals;
  if (keep >= static_cast<long>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    d.point = 0;
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    std::size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[i - 1];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
}

std::string integer_digits(const Decimal& d) {
  if (d.digits.empty() || d.point <= 0) return {};
  std::string s =
      d.digits.substr(0, std::min<std::size_t>(d.digits.size(), static_cast<std::size_t>(d.point)));
  s.append(static_cast<std::size_t>(d.point) - s.size(), '0');
  return s;
}

std::string fraction_digits(const Decimal& d, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const long at = static_cast<long>(d.point) + i;
    s.push_back(at >= 0 && at < static_cast<long>(d.digits.size()) ? d.digits[static_cast<std::size_t>(at)]
                                                                   : '0');
  }
  return s;
}

std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return std::min(n, s.size() - i);
}

bool starts_with_ci(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    char a = s[i + k];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != word[k]) return false;
  }
  return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits at ";" outside quotes, brackets and escapes.
std::vector<std::string_view> split_sections(std::string_view code) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool quoted = false, bracket = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
    } else if (bracket) {
      bracket = c != ']';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == ';') {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(code.substr(start));
  return out;
}

}  // namespace

struct NumberFormat::Section {
  enum class Type { number, date, time_pattern, text, literal };
  std::vector<Token> tokens;
  Type type = Type::literal;
  bool has_condition = false;
  std::string op;
  double operand = 0;
  // numbers
  int integer_count = 0, fraction_count = 0, exponent_count = 0;
  int numerator_count = 0, denominator_count = 0, fixed_denominator = 0;
  bool integer_has_hash = false, exponent_form = false, fraction_form = false, grouping = false;
  bool has_general = false;
  int scale = 0, percent = 0;
  // dates
  bool has_date = false, has_time = false, has_second = false;
  int subsecond = 0;

  bool matches(double v) const {
    if (op == "<") return v < operand;
    if (op == "<=") return v <= operand;
    if (op == ">") return v > operand;
    if (op == ">=") return v >= operand;
    if (op == "<>") return v != operand;
    return v == operand;
  }
  // A condition that only negative numbers meet makes the section show them unsigned,
  // as the second section of an unconditional format does.
  bool takes_negatives_only() const {
    return has_condition && ((op == "<" && operand <= 0) || (op == "<=" && operand < 0));
  }
};

namespace {

using Section = NumberFormat::Section;

void add_literal(std::vector<Token>& tokens, std::string_view text) {
  if (text.empty()) return;
  if (!tokens.empty() && tokens.back().kind == Kind::literal) {
    tokens.back().text += text;
    return;
  }
  Token t;
  t.text = std::string(text);
  tokens.push_back(std::move(t));
}

void add(std::vector<Token>& tokens, Kind kind, int count = 0) {
  Token t;
  t.kind = kind;
  t.count = count;
  tokens.push_back(std::move(t));
}

void parse_bracket(std::string_view content, Section& sec) {
  if (content.empty()) return;
  const char first = content[0];
  if (first == '<' || first == '>' || first == '=') {
    std::size_t n = 1;
    if (content.size() > 1 && (content[1] == '=' || (first == '<' && content[1] == '>'))) n = 2;
    sec.op = std::string(content.substr(0, n));
    std::string number(content.substr(n));
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    if (end != number.c_str()) {
      sec.has_condition = true;
      sec.operand = v;
    }
    return;
  }
  if (first == '$') {
    std::string_view symbol = content.substr(1);
    symbol = symbol.substr(0, symbol.find('-'));
    add_literal(sec.tokens, symbol);
    return;
  }
  const char l = lower(first);
  if (l == 'h' || l == 'm' || l == 's') {
    for (char c : content)
      if (lower(c) != l) return;  // a colour or a calendar, not an elapsed time
    add(sec.tokens,
        l == 'h'   ? Kind::elapsed_hour
        : l == 'm' ? Kind::elapsed_minute
                   : Kind::elapsed_second,
        static_cast<int>(content.size()));
  }
  // Colours, [DBNum1] and the like change nothing in the text.
}

void tokenize(std::string_view s, Section& sec) {
  std::vector<Token>& tokens = sec.tokens;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    switch (c) {
      case '"': {
        std::size_t j = s.find('"', i + 1);
        if (j == std::string_view::npos) j = s.size();
        add_literal(tokens, s.substr(i + 1, j - i - 1));
        i = j + 1;
        continue;
      }
      case '\\':
        if (i + 1 < s.size()) {
          const std::size_t n = utf8_length(s, i + 1);
          add_literal(tokens, s.substr(i + 1, n));
          i += 1 + n;
        } else {
          ++i;
        }
        continue;
      case '_':  // the width of the next character: a space
        add_literal(tokens, " ");
        i += 1 + (i + 1 < s.size() ? utf8_length(s, i + 1) : 0);
        continue;
      case '*':  // fill to the column width: nothing in text
        i += 1 + (i + 1 < s.size() ? utf8_length(s, i + 1) : 0);
        continue;
      case '[': {
        const std::size_t j = s.find(']', i);
        if (j == std::string_view::npos) {
          add_literal(tokens, s.substr(i));
          i = s.size();
        } else {
          parse_bracket(s.substr(i + 1, j - i - 1), sec);
          i = j + 1;
        }
        continue;
      }
      case '0':
      case '#':
      case '?': {
        Token t;
        t.kind = Kind::digit;
        t.placeholder = c;
        tokens.push_back(std::move(t));
        ++i;
        continue;
      }
      case '.':
        add(tokens, Kind::point);
        ++i;
        continue;
      case ',':
        add(tokens, Kind::comma);
        ++i;
        continue;
      case '%':
        add(tokens, Kind::percent);
        add_literal(tokens, "%");
        ++i;
        continue;
      case '@':
        add(tokens, Kind::text);
        ++i;
        continue;
      case '/': {
        add(tokens, Kind::slash);
        ++i;
        if (i < s.size() && s[i] >= '1' && s[i] <= '9') {
          int den = 0;
          while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (den < 100000) den = den * 10 + (s[i] - '0');
            ++i;
          }
          add(tokens, Kind::fixed_denominator, den);
        }
        continue;
      }
      default:
        break;
    }
    if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      Token t;
      t.kind = Kind::exponent;
      t.text = std::string(1, c);
      t.plus = s[i + 1] == '+';
      tokens.push_back(std::move(t));
      i += 2;
      continue;
    }
    if (starts_with_ci(s, i, "general")) {
      add(tokens, Kind::general);
      i += 7;
      continue;
    }
    if (starts_with_ci(s, i, "am/pm")) {
      add(tokens, Kind::ampm);
      i += 5;
      continue;
    }
    if (starts_with_ci(s, i, "a/p")) {
      add(tokens, Kind::ampm);
      i += 3;
      continue;
    }
    const char l = lower(c);
    if (l == 'y' || l == 'e' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
      std::size_t j = i;
      while (j < s.size() && lower(s[j]) == l) ++j;
      const int run = static_cast<int>(j - i);
      const Kind kind = l == 'y' || l == 'e' ? Kind::year
                        : l == 'm'           ? (run >= 3 ? Kind::month : Kind::month_or_minute)
                        : l == 'd'           ? Kind::day
                        : l == 'h'           ? Kind::hour
                                             : Kind::second;
      add(tokens, kind, run);
      i = j;
      continue;
    }
    const std::size_t n = utf8_length(s, i);
    add_literal(tokens, s.substr(i, n));
    i += n;
  }
}

// Dates: "m" is minutes right after hours or right before seconds; fractional seconds;
// every number token is literal text.
void classify_date(Section& sec) {
  std::vector<Token>& t = sec.tokens;
  auto neighbour = [&](std::size_t i, int step) -> Kind {
    for (long j = static_cast<long>(i) + step; j >= 0 && j < static_cast<long>(t.size()); j += step)
      if (is_date_kind(t[static_cast<std::size_t>(j)].kind)) return t[static_cast<std::size_t>(j)].kind;
    return Kind::literal;
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != Kind::month_or_minute) continue;
    const Kind before = neighbour(i, -1), after = neighbour(i, 1);
    const bool minute = before == Kind::hour || before == Kind::elapsed_hour || after == Kind::second ||
                        after == Kind::elapsed_second;
    t[i].kind = minute ? Kind::minute : Kind::month;
  }
  std::vector<Token> out;
  bool elapsed = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    Token& tok = t[i];
    if (tok.kind == Kind::point && i + 1 < t.size() && t[i + 1].kind == Kind::digit &&
        t[i + 1].placeholder == '0') {
      int n = 0;
      while (i + 1 < t.size() && t[i + 1].kind == Kind::digit && t[i + 1].placeholder == '0') ++n, ++i;
      Token sub;
      sub.kind = Kind::subsecond;
      sub.count = std::min(n, 3);
      sec.subsecond = std::max(sec.subsecond, sub.count);
      out.push_back(std::move(sub));
      continue;
    }
    switch (tok.kind) {
      case Kind::digit:
        add_literal(out, std::string(1, tok.placeholder));
        continue;
      case Kind::point:
        add_literal(out, ".");
        continue;
      case Kind::comma:
        add_literal(out, ",");
        continue;
      case Kind::slash:
        add_literal(out, "/");
        continue;
      case Kind::fixed_denominator:
        add_literal(out, std::to_string(tok.count));
        continue;
      case Kind::percent:
      case Kind::text:
      case Kind::general:
      case Kind::exponent:
        continue;
      case Kind::literal:
        add_literal(out, tok.text);
        continue;
      case Kind::year:
      case Kind::month:
      case Kind::day:
        sec.has_date = true;
        break;
      case Kind::hour:
      case Kind::ampm:
        sec.has_time = true;
        break;
      case Kind::second:
        sec.has_second = true;
        break;
      case Kind::elapsed_hour:
      case Kind::elapsed_minute:
      case Kind::elapsed_second:
        elapsed = true;
        break;
      default:
        break;
    }
    out.push_back(std::move(tok));
  }
  t = std::move(out);
  // A date or a time of day shows in ISO form; durations and bare minutes and seconds
  // ("[h]:mm", "mm:ss") are shown as the pattern says.
  sec.type = !elapsed && (sec.has_date || sec.has_time) ? Section::Type::date : Section::Type::time_pattern;
  if (sec.type == Section::Type::date && sec.has_second) sec.has_time = true;
}

void classify_number(Section& sec) {
  std::vector<Token>& t = sec.tokens;
  std::size_t exponent_at = t.size();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].kind == Kind::exponent) {
      exponent_at = i;
      break;
    }
  sec.exponent_form = exponent_at < t.size();

  // A fraction: placeholders right before a slash and placeholders or a number after it.
  std::size_t slash_at = t.size();
  if (!sec.exponent_form) {
    for (std::size_t i = 1; i + 1 < t.size(); ++i)
      if (t[i].kind == Kind::slash && t[i - 1].kind == Kind::digit &&
          (t[i + 1].kind == Kind::digit || t[i + 1].kind == Kind::fixed_denominator)) {
        slash_at = i;
        break;
      }
  }
  sec.fraction_form = slash_at < t.size();

  std::size_t point_at = t.size();
  std::size_t last_digit = t.size();
  for (std::size_t i = 0; i < std::min(exponent_at, t.size()); ++i) {
    if (t[i].kind == Kind::point && point_at == t.size() && !sec.fraction_form) point_at = i;
    if (t[i].kind == Kind::digit) last_digit = i;
  }

  if (sec.fraction_form) {
    std::size_t numerator_begin = slash_at;
    while (numerator_begin > 0 && t[numerator_begin - 1].kind == Kind::digit) --numerator_begin;
    for (std::size_t i = numerator_begin; i < slash_at; ++i) t[i].role = Role::numerator;
    sec.numerator_count = static_cast<int>(slash_at - numerator_begin);
    std::size_t i = slash_at + 1;
    if (t[i].kind == Kind::fixed_denominator) {
      sec.fixed_denominator = std::max(t[i].count, 1);
    } else {
      for (; i < t.size() && t[i].kind == Kind::digit; ++i) t[i].role = Role::denominator;
      sec.denominator_count = static_cast<int>(i - slash_at - 1);
    }
    for (std::size_t k = 0; k < numerator_begin; ++k)
      if (t[k].kind == Kind::digit) t[k].role = Role::integer;
    // Any placeholder after the denominator is literal noise.
    for (std::size_t k = slash_at + 1; k < t.size(); ++k)
      if (t[k].kind == Kind::digit && t[k].role == Role::none) t[k].kind = Kind::literal, t[k].text = "";
  } else {
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i].kind != Kind::digit) continue;
      t[i].role = i > exponent_at ? Role::exponent : i > point_at ? Role::fraction : Role::integer;
    }
  }

  // Commas between integer placeholders group thousands; commas after the last
  // placeholder of the mantissa divide by a thousand each.
  bool seen_integer = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Kind::digit && t[i].role == Role::integer) seen_integer = true;
    if (t[i].kind != Kind::comma) continue;
    if (last_digit < t.size() && i > last_digit && i < exponent_at) {
      ++sec.scale;
    } else if (seen_integer && i < point_at && i < exponent_at) {
      sec.grouping = true;
    } else {
      t[i].kind = Kind::literal;
      t[i].text = ",";
    }
  }

  int integer_position = 0;
  for (auto it = t.rbegin(); it != t.rend(); ++it) {
    if (it->kind != Kind::digit) continue;
    switch (it->role) {
      case Role::integer:
        it->count = integer_position++;
        if (it->placeholder == '#') sec.integer_has_hash = true;
        break;
      case Role::fraction:
        ++sec.fraction_count;
        break;
      case Role::exponent:
        if (it->placeholder == '0') ++sec.exponent_count;
        break;
      default:
        break;
    }
  }
  sec.integer_count = integer_position;
  sec.fraction_count = std::min(sec.fraction_count, MAX_DIGITS);
  sec.exponent_count = std::min(sec.exponent_count, 5);
  sec.numerator_count = std::min(sec.numerator_count, 9);
  sec.denominator_count = std::min(sec.denominator_count, 9);
  for (const Token& tok : t) {
    if (tok.kind == Kind::percent) ++sec.percent;
    if (tok.kind == Kind::general) sec.has_general = true;
  }
  sec.percent = std::min(sec.percent, 8);
  sec.scale = std::min(sec.scale, 8);
}

Section parse_section(std::string_view code) {
  Section sec;
  tokenize(code, sec);
  bool date = false, digits = false, text = false;
  for (const Token& t : sec.tokens) {
    if (is_date_kind(t.kind)) date = true;
    if (t.kind == Kind::digit || t.kind == Kind::general) digits = true;
    if (t.kind == Kind::text) text = true;
  }
  if (date) {
    classify_date(sec);
  } else if (text && !digits) {
    sec.type = Section::Type::text;
  } else if (digits) {
    sec.type = Section::Type::number;
    classify_number(sec);
  } else {
    sec.type = Section::Type::literal;
  }
  return sec;
}

// --- rendering ---------------------------------------------------------------------

void append_integer_part(std::string& out, const Token& t, const std::string& digits, int count,
                         bool grouping) {
  const int len = static_cast<int>(digits.size());
  const int pos = t.count;
  auto emit = [&](int p, char filler) {
    if (p < len) {
      out += digits[static_cast<std::size_t>(len - 1 - p)];
    } else if (filler == '0') {
      out += '0';
    } else {
      if (filler == '?') out += ' ';
      return;
    }
    if (grouping && p > 0 && p % 3 == 0) out += ',';
  };
  if (pos == count - 1)  // the leftmost placeholder takes every extra digit
    for (int p = len - 1; p > pos; --p) emit(p, '0');
  emit(pos, t.placeholder);
}

// Fraction digits, trailing zeros dropped under '#' and blanked under '?'.
std::vector<std::string> fraction_texts(const Section& sec, const std::string& digits) {
  std::vector<char> placeholders;
  for (const Token& t : sec.tokens)
    if (t.kind == Kind::digit && t.role == Role::fraction) placeholders.push_back(t.placeholder);
  std::vector<std::string> out(placeholders.size());
  bool trimming = true;
  for (std::size_t k = placeholders.size(); k-- > 0;) {
    const char d = k < digits.size() ? digits[k] : '0';
    if (trimming && d == '0' && placeholders[k] != '0') {
      out[k] = placeholders[k] == '?' ? " " : "";
      continue;
    }
    trimming = false;
    out[k] = std::string(1, d);
  }
  return out;
}

double pow10i(int n) { return std::pow(10.0, n); }

// Best fraction p/q of x with q <= max_den (continued fractions).
void best_fraction(double x, long max_den, long& p, long& q) {
  long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double r = x;
  for (int iter = 0; iter < 64; ++iter) {
    const double a = std::floor(r);
    if (a > 1e12) break;
    const auto ai = static_cast<long>(a);
    if (q0 + ai * q1 > max_den) {
      // The best semiconvergent within the bound, if it beats the last convergent.
      if (q1 > 0) {
        const long k = (max_den - q0) / q1;
        const long ps = p0 + k * p1, qs = q0 + k * q1;
        if (qs > 0 && std::fabs(x - static_cast<double>(ps) / static_cast<double>(qs)) <
                          std::fabs(x - static_cast<double>(p1) / static_cast<double>(q1)))
          p1 = ps, q1 = qs;
      }
      break;
    }
    const long p2 = p0 + ai * p1, q2 = q0 + ai * q1;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    const double frac = r - a;
    if (frac < 1e-12) break;
    r = 1 / frac;
  }
  if (q1 == 0) p1 = 0, q1 = 1;
  p = p1, q = q1;
}

void render_fraction(const Section& sec, double v, std::string& out) {
  const bool has_integer = sec.integer_count > 0;
  double whole = has_integer ? std::floor(v) : 0;
  const double rest = v - whole;
  long num = 0, den = 1;
  if (sec.fixed_denominator > 0) {
    den = sec.fixed_denominator;
    num = std::lround(rest * static_cast<double>(den));
  } else {
    const long max_den = static_cast<long>(pow10i(std::max(sec.denominator_count, 1))) - 1;
    best_fraction(rest, std::max(max_den, 1L), num, den);
  }
  if (has_integer && num >= den && num > 0) {
    const long carried = num / den;  // a fraction that rounded up to a whole
    whole += static_cast<double>(carried);
    num %= den;
  }
  const std::string whole_digits = whole >= 1 ? fmt::format("{:.0f}", whole) : std::string();
  const bool blank_fraction = has_integer && num == 0;
  const std::string num_digits = std::to_string(num), den_digits = std::to_string(den);
  int numerator_seen = 0, denominator_seen = 0;
  bool integer_done = false;
  for (const Token& t : sec.tokens) {
    switch (t.kind) {
      case Kind::literal:
        // Literal text between the whole number and the fraction goes with the fraction.
        if (!(blank_fraction && integer_done)) out += t.text;
        break;
      case Kind::digit:
        if (t.role == Role::integer) {
          std::string digits = whole_digits;
          if (digits.empty() && num == 0 && t.count == 0) digits = "0";
          append_integer_part(out, t, digits, sec.integer_count, sec.grouping);
          if (t.count == 0) integer_done = true;
        } else if (t.role == Role::numerator && !blank_fraction) {
          const int from_right = sec.numerator_count - 1 - numerator_seen++;
          if (from_right == sec.numerator_count - 1)
            for (int p = static_cast<int>(num_digits.size()) - 1; p > from_right; --p)
              out += num_digits[num_digits.size() - 1 - static_cast<std::size_t>(p)];
          if (from_right < static_cast<int>(num_digits.size()))
            out += num_digits[num_digits.size() - 1 - static_cast<std::size_t>(from_right)];
          else if (t.placeholder == '0')
            out += '0';
          else if (t.placeholder == '?')
            out += ' ';
        } else if (t.role == Role::denominator && !blank_fraction) {
          const int at = denominator_seen++;
          if (at == 0) {
            out += den_digits;
          } else if (at >= static_cast<int>(den_digits.size()) && t.placeholder == '?') {
            out += ' ';
          }
        }
        break;
      case Kind::slash:
        if (!blank_fraction) out += '/';
        break;
      case Kind::fixed_denominator:
        if (!blank_fraction) out += den_digits;
        break;
      case Kind::point:
        out += '.';
        break;
      default:
        break;
    }
  }
}

void render_number(const Section& sec, double v, std::string& out) {
  v *= pow10i(2 * sec.percent);
  v /= pow10i(3 * sec.scale);
  if (sec.fraction_form) {
    render_fraction(sec, v, out);
    return;
  }
  Decimal d = to_decimal(v);
  int exponent = 0;
  if (sec.exponent_form && !d.digits.empty()) {
    const int e10 = d.point - 1;
    const int width = std::max(sec.integer_count, 1);
    const bool engineering = sec.integer_has_hash && width > 1;
    auto floor_div = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    exponent = engineering ? floor_div(e10, width) * width : e10 - (width - 1);
    Decimal m = d;
    m.point = d.point - exponent;
    round_to(m, sec.fraction_count);
    if (static_cast<int>(integer_digits(m).size()) > width) {
      exponent += engineering ? width : 1;
      m = d;
      m.point = d.point - exponent;
      round_to(m, sec.fraction_count);
    }
    d = m;
  } else {
    round_to(d, sec.fraction_count);
  }
  const std::string int_digits = integer_digits(d);
  const std::vector<std::string> frac = fraction_texts(sec, fraction_digits(d, sec.fraction_count));
  std::size_t frac_index = 0;
  bool integer_written = sec.integer_count > 0;
  auto write_integer_without_placeholders = [&] {
    if (!integer_written) out += int_digits;
    integer_written = true;
  };
  for (const Token& t : sec.tokens) {
    switch (t.kind) {
      case Kind::literal:
        out += t.text;
        break;
      case Kind::general:
        append_general(out, v);
        break;
      case Kind::point:
        write_integer_without_placeholders();
        out += '.';
        break;
      case Kind::exponent: {
        write_integer_without_placeholders();
        out += t.text;
        if (exponent < 0)
          out += '-';
        else if (t.plus)
          out += '+';
        std::string e = std::to_string(std::abs(exponent));
        if (static_cast<int>(e.size()) < sec.exponent_count)
          e.insert(0, static_cast<std::size_t>(sec.exponent_count) - e.size(), '0');
        out += e;
        break;
      }
      case Kind::digit:
        if (t.role == Role::integer) {
          append_integer_part(out, t, int_digits, sec.integer_count, sec.grouping);
        } else if (t.role == Role::fraction) {
          write_integer_without_placeholders();
          if (frac_index < frac.size()) out += frac[frac_index++];
        }
        break;
      default:
        break;
    }
  }
}

// days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

constexpr long long DAYS_1899_12_30 = -25569;  // days from 1970-01-01
constexpr long long DAYS_1904_01_01 = -24107;
constexpr double LAST_SERIAL_1900 = 2958466;  // 10000-01-01
constexpr double LAST_SERIAL_1904 = LAST_SERIAL_1900 - 1462;

long long units_per_day(int subsecond) {
  long long u = 86400;
  for (int i = 0; i < subsecond; ++i) u *= 10;
  return u;
}

// False when the serial is no date (negative or past the year 9999).
bool render_date(const Section& sec, double v, DateSystem system, std::string& out) {
  const double last = system == DateSystem::d1900 ? LAST_SERIAL_1900 : LAST_SERIAL_1904;
  if (!(v >= 0 && v < last)) return false;
  const long long upd = units_per_day(sec.subsecond);
  const long long total = std::llround(v * static_cast<double>(upd));
  const long long days = total / upd, rem = total % upd;
  if (sec.has_date) {
    long long y = 1900;
    unsigned m = 1, d = 0;
    if (system == DateSystem::d1904) {
      civil_from_days(DAYS_1904_01_01 + days, y, m, d);
    } else if (days == 60) {  // the 29 February 1900 that the 1900 system counts
      m = 2, d = 29;
    } else if (days > 0) {
      civil_from_days(DAYS_1899_12_30 + days + (days < 60 ? 1 : 0), y, m, d);
    }  // day 0 shows as 1900-01-00
    if (y > 9999) return false;
    out += fmt::format("{:04}-{:02}-{:02}", y, m, d);
  }
  if (sec.has_time) {
    if (sec.has_date) out += ' ';
    const long long per_second = upd / 86400;
    const long long seconds = rem / per_second;
    out += fmt::format("{:02}:{:02}", seconds / 3600, seconds / 60 % 60);
    if (sec.has_second) out += fmt::format(":{:02}", seconds % 60);
    if (sec.subsecond > 0) out += fmt::format(".{:0{}}", rem % per_second, sec.subsecond);
  }
  return true;
}

// Durations and minutes-and-seconds formats, as their pattern says.
bool render_time_pattern(const Section& sec, double v, std::string& out) {
  if (!(v >= 0 && v < 1e9)) return false;
  const long long upd = units_per_day(sec.subsecond);
  const long long per_second = upd / 86400;
  const long long total = std::llround(v * static_cast<double>(upd));
  const long long seconds = total / per_second;
  auto padded = [&](long long n, int width) { out += fmt::format("{:0{}}", n, std::clamp(width, 1, 2)); };
  for (const Token& t : sec.tokens) {
    switch (t.kind) {
      case Kind::literal:
        out += t.text;
        break;
      case Kind::elapsed_hour:
        out += fmt::format("{:0{}}", seconds / 3600, std::clamp(t.count, 1, 10));
        break;
      case Kind::elapsed_minute:
        out += fmt::format("{:0{}}", seconds / 60, std::clamp(t.count, 1, 10));
        break;
      case Kind::elapsed_second:
        out += fmt::format("{:0{}}", seconds, std::clamp(t.count, 1, 10));
        break;
      case Kind::hour:
        padded(seconds / 3600 % 24, t.count);
        break;
      case Kind::minute:
        padded(seconds / 60 % 60, t.count);
        break;
      case Kind::second:
        padded(seconds % 60, t.count);
        break;
      case Kind::subsecond:
        out += fmt::format(".{:0{}}", total % per_second, t.count);
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

std::string_view builtin_format_code(unsigned id) {
  switch (id) {
    case 0:
      return "General";
    case 1:
      return "0";
    case 2:
      return "0.00";
    case 3:
      return "#,##0";
    case 4:
      return "#,##0.00";
    case 5:
      return "$#,##0_);($#,##0)";
    case 6:
      return "$#,##0_);[Red]($#,##0)";
    case 7:
      return "$#,##0.00_);($#,##0.00)";
    case 8:
      return "$#,##0.00_);[Red]($#,##0.00)";
    case 9:
      return "0%";
    case 10:
      return "0.00%";
    case 11:
      return "0.00E+00";
    case 12:
      return "# ?/?";
    case 13:
      return "# ?\?/??";
    case 14:
      return "mm-dd-yy";
    case 15:
      return "d-mmm-yy";
    case 16:
      return "d-mmm";
    case 17:
      return "mmm-yy";
    case 18:
      return "h:mm AM/PM";
    case 19:
      return "h:mm:ss AM/PM";
    case 20:
      return "h:mm";
    case 21:
      return "h:mm:ss";
    case 22:
      return "m/d/yy h:mm";
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 34:
    case 35:
    case 36:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 57:
    case 58:
      return "yyyy-mm-dd";  // East Asian date forms
    case 32:
    case 55:
      return "h:mm";
    case 33:
    case 56:
      return "h:mm:ss";
    case 37:
      return "#,##0 ;(#,##0)";
    case 38:
      return "#,##0 ;[Red](#,##0)";
    case 39:
      return "#,##0.00;(#,##0.00)";
    case 40:
      return "#,##0.00;[Red](#,##0.00)";
    case 41:
      return R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))";
    case 42:
      return R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))";
    case 43:
      return R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))";
    case 44:
      return R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))";
    case 45:
      return "mm:ss";
    case 46:
      return "[h]:mm:ss";
    case 47:
      return "mmss.0";
    case 48:
      return "##0.0E+0";
    case 49:
      return "@";
    default:
      return {};
  }
}

NumberFormat::NumberFormat() = default;
NumberFormat::NumberFormat(const NumberFormat&) = default;
NumberFormat::NumberFormat(NumberFormat&&) noexcept = default;
NumberFormat& NumberFormat::operator=(const NumberFormat&) = default;
NumberFormat& NumberFormat::operator=(NumberFormat&&) noexcept = default;
NumberFormat::~NumberFormat() = default;

NumberFormat::NumberFormat(std::string_view code) {
  // Longer codes than any spreadsheet writes would only make every cell slow.
  if (code.empty() || code.size() > MAX_CODE_BYTES ||
      (code.size() == 7 && starts_with_ci(code, 0, "general")))
    return;
  _general = false;
  std::vector<std::string_view> parts = split_sections(code);
  if (parts.size() > 4) parts.resize(4);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Section sec = parse_section(parts[i]);
    if (sec.type == Section::Type::text || (i == 3 && sec.type == Section::Type::literal)) {
      if (_text_section < 0) _text_section = static_cast<int>(_sections.size());
    }
    _sections.push_back(std::move(sec));
  }
  if (parts.size() == 4) _text_section = 3;
}

bool NumberFormat::is_date() const {
  return !_sections.empty() && _sections[0].type != Section::Type::text &&
         (_sections[0].type == Section::Type::date || _sections[0].type == Section::Type::time_pattern);
}

void NumberFormat::append_number(std::string& out, double value, DateSystem system) const {
  if (!std::isfinite(value)) {
    out += "#NUM!";
    return;
  }
  // Sections for numbers: all but the text one.
  const Section* numeric[3] = {nullptr, nullptr, nullptr};
  int count = 0;
  for (int i = 0; i < static_cast<int>(_sections.size()) && count < 3; ++i)
    if (i != _text_section) numeric[count++] = &_sections[static_cast<std::size_t>(i)];
  if (_general || count == 0) {
    append_general(out, value);
    return;
  }
  const Section* sec = nullptr;
  bool show_sign = value < 0;
  if (numeric[0]->has_condition) {
    if (numeric[0]->matches(value)) {
      sec = numeric[0];
    } else if (count >= 2 && (!numeric[1]->has_condition || numeric[1]->matches(value))) {
      sec = numeric[1];
    } else if (count >= 3) {
      sec = numeric[2];
    }
    if (!sec) {
      append_general(out, value);
      return;
    }
    if (sec->takes_negatives_only()) show_sign = false;
  } else if (count == 1 || value > 0) {
    sec = numeric[0];
  } else if (value < 0) {
    sec = numeric[1];
    show_sign = false;
  } else {
    sec = count >= 3 ? numeric[2] : numeric[0];
  }
  const double magnitude = std::fabs(value);
  std::string body;
  switch (sec->type) {
    case Section::Type::date:
      if (show_sign || !render_date(*sec, magnitude, system, body)) {
        append_general(out, value);
        return;
      }
      break;
    case Section::Type::time_pattern:
      if (show_sign || !render_time_pattern(*sec, magnitude, body)) {
        append_general(out, value);
        return;
      }
      break;
    case Section::Type::number:
      render_number(*sec, magnitude, body);
      break;
    case Section::Type::text:
    case Section::Type::literal:
      for (const Token& t : sec->tokens)
        if (t.kind == Kind::literal) body += t.text;
      break;
  }
  if (show_sign) out += '-';
  out += body;
}

void NumberFormat::append_text(std::string& out, std::string_view text) const {
  if (_text_section < 0) {
    out += text;
    return;
  }
  for (const Token& t : _sections[static_cast<std::size_t>(_text_section)].tokens) {
    if (t.kind == Kind::literal)
      out += t.text;
    else if (t.kind == Kind::text)
      out += text;
  }
}

void append_general(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "#NUM!";
    return;
  }
  Decimal d = to_decimal(value);
  if (d.digits.empty()) {
    out += '0';
    return;
  }
  const int e10 = d.point - 1;
  if (value < 0) out += '-';
  // Fixed notation when it fits 11 characters with some precision left.
  if (e10 >= -4 && e10 <= 10) {
    Decimal f = d;
    round_to(f, e10 >= 0 ? std::max(0, 9 - e10) : 9);
    const std::string whole = integer_digits(f);
    if (whole.size() <= 11) {
      out += whole.empty() ? "0" : whole;
      const int decimals = std::max(0, static_cast<int>(f.digits.size()) - f.point);
      if (decimals > 0) {
        out += '.';
        out += fraction_digits(f, decimals);
      }
      return;
    }
  }
  Decimal m = d;
  int exponent = e10;
  m.point = 1;
  round_to(m, 5);
  if (m.point > 1) {  // 9.999999 rounded up to 10
    ++exponent;
    m.point = 1;
  }
  out += m.digits.substr(0, 1);
  if (m.digits.size() > 1) {
    out += '.';
    out += m.digits.substr(1);
  }
  out += fmt::format("E{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
}

}  // namespace vellumo::ooxml
