#include "converter/latex.hpp"

#include <algorithm>
#include <iterator>

namespace vellumo::latex {
namespace {

struct Symbol {
  char32_t code;
  std::string_view latex;
};

// Characters that LaTeX writes as commands. Greek variants follow the usual TeX
// reading (\epsilon is U+03F5, \varepsilon U+03B5, \phi U+03D5, \varphi U+03C6).
constexpr Symbol SYMBOLS[] = {
    {U'α', "\\alpha"},
    {U'β', "\\beta"},
    {U'γ', "\\gamma"},
    {U'δ', "\\delta"},
    {U'ϵ', "\\epsilon"},
    {U'ε', "\\varepsilon"},
    {U'ζ', "\\zeta"},
    {U'η', "\\eta"},
    {U'θ', "\\theta"},
    {U'ϑ', "\\vartheta"},
    {U'ι', "\\iota"},
    {U'κ', "\\kappa"},
    {U'λ', "\\lambda"},
    {U'μ', "\\mu"},
    {U'ν', "\\nu"},
    {U'ξ', "\\xi"},
    {U'π', "\\pi"},
    {U'ϖ', "\\varpi"},
    {U'ρ', "\\rho"},
    {U'ϱ', "\\varrho"},
    {U'σ', "\\sigma"},
    {U'ς', "\\varsigma"},
    {U'τ', "\\tau"},
    {U'υ', "\\upsilon"},
    {U'ϕ', "\\phi"},
    {U'φ', "\\varphi"},
    {U'χ', "\\chi"},
    {U'ψ', "\\psi"},
    {U'ω', "\\omega"},
    {U'Γ', "\\Gamma"},
    {U'Δ', "\\Delta"},
    {U'Θ', "\\Theta"},
    {U'Λ', "\\Lambda"},
    {U'Ξ', "\\Xi"},
    {U'Π', "\\Pi"},
    {U'Σ', "\\Sigma"},
    {U'Υ', "\\Upsilon"},
    {U'Φ', "\\Phi"},
    {U'Ψ', "\\Psi"},
    {U'Ω', "\\Omega"},
    {U'±', "\\pm"},
    {U'∓', "\\mp"},
    {U'×', "\\times"},
    {U'÷', "\\div"},
    {U'·', "\\cdot"},
    {U'⋅', "\\cdot"},
    {U'∗', "\\ast"},
    {U'⋆', "\\star"},
    {U'∙', "\\bullet"},
    {U'≤', "\\leq"},
    {U'≥', "\\geq"},
    {U'≦', "\\leqq"},
    {U'≧', "\\geqq"},
    {U'≠', "\\neq"},
    {U'≈', "\\approx"},
    {U'≡', "\\equiv"},
    {U'∼', "\\sim"},
    {U'≃', "\\simeq"},
    {U'≅', "\\cong"},
    {U'≺', "\\prec"},
    {U'≻', "\\succ"},
    {U'∝', "\\propto"},
    {U'≪', "\\ll"},
    {U'≫', "\\gg"},
    {U'∞', "\\infty"},
    {U'∂', "\\partial"},
    {U'∇', "\\nabla"},
    {U'∈', "\\in"},
    {U'∉', "\\notin"},
    {U'∋', "\\ni"},
    {U'⊂', "\\subset"},
    {U'⊃', "\\supset"},
    {U'⊆', "\\subseteq"},
    {U'⊇', "\\supseteq"},
    {U'∪', "\\cup"},
    {U'∩', "\\cap"},
    {U'∖', "\\setminus"},
    {U'∅', "\\emptyset"},
    {U'∀', "\\forall"},
    {U'∃', "\\exists"},
    {U'∄', "\\nexists"},
    {U'¬', "\\neg"},
    {U'∧', "\\wedge"},
    {U'∨', "\\vee"},
    {U'⊢', "\\vdash"},
    {U'⊨', "\\models"},
    {U'⊤', "\\top"},
    {U'∴', "\\therefore"},
    {U'∵', "\\because"},
    {U'→', "\\rightarrow"},
    {U'←', "\\leftarrow"},
    {U'↔', "\\leftrightarrow"},
    {U'⇒', "\\Rightarrow"},
    {U'⇐', "\\Leftarrow"},
    {U'⇔', "\\Leftrightarrow"},
    {U'⟶', "\\longrightarrow"},
    {U'⟹', "\\Longrightarrow"},
    {U'⟺', "\\Longleftrightarrow"},
    {U'↦', "\\mapsto"},
    {U'↑', "\\uparrow"},
    {U'↓', "\\downarrow"},
    {U'…', "\\ldots"},
    {U'⋯', "\\cdots"},
    {U'⋮', "\\vdots"},
    {U'⋱', "\\ddots"},
    {U'∘', "\\circ"},
    {U'ℏ', "\\hbar"},
    {U'ℓ', "\\ell"},
    {U'ℵ', "\\aleph"},
    {U'ℜ', "\\Re"},
    {U'ℑ', "\\Im"},
    {U'℘', "\\wp"},
    {U'⊕', "\\oplus"},
    {U'⊖', "\\ominus"},
    {U'⊗', "\\otimes"},
    {U'⊙', "\\odot"},
    {U'⊥', "\\perp"},
    {U'∥', "\\parallel"},
    {U'∠', "\\angle"},
    {U'∣', "\\mid"},
    {U'†', "\\dagger"},
    {U'⟨', "\\langle"},
    {U'⟩', "\\rangle"},
    {U'ℝ', "\\mathbb{R}"},
    {U'ℕ', "\\mathbb{N}"},
    {U'ℤ', "\\mathbb{Z}"},
    {U'ℚ', "\\mathbb{Q}"},
    {U'ℂ', "\\mathbb{C}"},
    {U'∑', "\\sum"},
    {U'∏', "\\prod"},
    {U'∫', "\\int"},
    {U'′', "'"},
    {U'″', "''"},
    {U'‴', "'''"},
    {U'−', "-"},
    {U'°', "^{\\circ}"},
    {U'\u00A0', "~"},
    {U'⌊', "\\lfloor"},
    {U'⌋', "\\rfloor"},
    {U'⌈', "\\lceil"},
    {U'⌉', "\\rceil"},
    {U'‖', "\\|"},
};

constexpr Symbol BIG_OPERATORS[] = {
    {U'∑', "\\sum"},       {U'∏', "\\prod"},    {U'∐', "\\coprod"},   {U'∫', "\\int"},
    {U'∬', "\\iint"},      {U'∭', "\\iiint"},   {U'∮', "\\oint"},     {U'⋃', "\\bigcup"},
    {U'⋂', "\\bigcap"},    {U'⋁', "\\bigvee"},  {U'⋀', "\\bigwedge"}, {U'⨁', "\\bigoplus"},
    {U'⨂', "\\bigotimes"}, {U'⨀', "\\bigodot"}, {U'⨄', "\\biguplus"}, {U'⨆', "\\bigsqcup"},
};

constexpr Symbol ACCENTS[] = {
    {U'\u0300', "\\grave"}, {U'\u0301', "\\acute"},    {U'\u0302', "\\hat"},   {U'\u0303', "\\tilde"},
    {U'\u0304', "\\bar"},   {U'\u0305', "\\overline"}, {U'\u0306', "\\breve"}, {U'\u0307', "\\dot"},
    {U'\u0308', "\\ddot"},  {U'\u030C', "\\check"},    {U'\u20D7', "\\vec"},   {U'\u20DB', "\\dddot"},
    {U'^', "\\hat"},        {U'ˆ', "\\hat"},           {U'~', "\\tilde"},      {U'˜', "\\tilde"},
    {U'¯', "\\bar"},        {U'‾', "\\bar"},           {U'→', "\\vec"},        {U'˙', "\\dot"},
    {U'¨', "\\ddot"},       {U'ˇ', "\\check"},         {U'˘', "\\breve"},      {U'`', "\\grave"},
    {U'´', "\\acute"},      {U'\u02D9', "\\dot"},
};

// Names that TeX sets upright as operators with a command of their own.
constexpr std::string_view OPERATORS[] = {
    "arccos", "arcsin", "arctan", "arg", "cos", "cosh", "cot",  "coth", "csc",    "deg",    "det",
    "dim",    "exp",    "gcd",    "hom", "inf", "ker",  "lg",   "lim",  "liminf", "limsup", "ln",
    "log",    "max",    "min",    "Pr",  "sec", "sin",  "sinh", "sup",  "tan",    "tanh",
};

// Commands after which a formula is tall enough to want growing fences.
constexpr std::string_view TALL[] = {
    "\\frac",     "\\genfrac",  "\\binom",     "\\begin",      "\\sum",      "\\prod",     "\\coprod",
    "\\int",      "\\iint",     "\\iiint",     "\\oint",       "\\bigcup",   "\\bigcap",   "\\bigvee",
    "\\bigwedge", "\\bigoplus", "\\bigotimes", "\\bigodot",    "\\biguplus", "\\bigsqcup", "\\left",
    "\\overset",  "\\underset", "\\overbrace", "\\underbrace", "\\stackrel", "\\substack",
};

std::string_view lookup(const Symbol* begin, const Symbol* end, char32_t code) {
  for (const Symbol* s = begin; s != end; ++s)
    if (s->code == code) return s->latex;
  return {};
}

// Decodes one UTF-8 character at `i`, advancing it; malformed bytes read as U+FFFD.
char32_t next_code(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return U'\uFFFD';
  }
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  i += len;
  return c;
}

// The only character of `s`, or 0 when it has none or several.
char32_t only_code(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = 0;
  const char32_t c = next_code(s, i);
  return i == s.size() ? c : 0;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

std::size_t atom_end(std::string_view s, std::size_t i, int depth);

// The end of a balanced group opening at `i` with `open` and closing with `close`.
std::size_t group_end(std::string_view s, std::size_t i, char open, char close) {
  int level = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == open) ++level;
    if (s[i] == close && --level == 0) return i + 1;
  }
  return s.size();
}

// The name of the control word at `i` (which holds a backslash), else empty.
std::string_view control_word(std::string_view s, std::size_t i) {
  std::size_t k = i + 1;
  while (k < s.size() && is_letter(s[k])) ++k;
  return s.substr(i + 1, k - i - 1);
}

// One delimiter after \left or \right: "(", "\{", "\langle", ".".
std::size_t delimiter_end(std::string_view s, std::size_t i) {
  i = skip_space(s, i);
  if (i >= s.size()) return i;
  if (s[i] != '\\') {
    next_code(s, i);
    return i;
  }
  const std::string_view word = control_word(s, i);
  if (!word.empty()) return i + 1 + word.size();
  std::size_t k = i + 1;
  if (k < s.size()) next_code(s, k);
  return k;
}

// The end of the atom that starts at `i`: a group, a command with its arguments, a
// \left…\right or \begin…\end pair, a number, or one character. Nesting beyond a bound
// reads as the rest of the string.
std::size_t atom_end(std::string_view s, std::size_t i, int depth) {
  if (depth > 64) return s.size();
  if (i >= s.size()) return i;
  const char c = s[i];
  if (c == '{') return group_end(s, i, '{', '}');
  if (is_digit(c)) {
    while (i < s.size() && (is_digit(s[i]) || (s[i] == '.' && i + 1 < s.size() && is_digit(s[i + 1])))) ++i;
    return i;
  }
  if (c != '\\') {
    next_code(s, i);
    return i;
  }
  const std::string_view word = control_word(s, i);
  if (word.empty()) {  // a control symbol: \{ \| \,
    std::size_t k = i + 1;
    if (k < s.size()) next_code(s, k);
    return k;
  }
  std::size_t k = i + 1 + word.size();
  if (word == "left") {
    k = delimiter_end(s, k);
    while (k < s.size()) {
      k = skip_space(s, k);
      if (k < s.size() && s[k] == '\\' && control_word(s, k) == "right") return delimiter_end(s, k + 6);
      k = atom_end(s, k, depth + 1);
    }
    return k;
  }
  if (word == "begin") {
    const std::size_t name_end = group_end(s, k, '{', '}');
    const std::string end_tag = "\\end" + std::string(s.substr(k, name_end - k));
    int level = 1;
    const std::string begin_tag = "\\begin" + std::string(s.substr(k, name_end - k));
    for (std::size_t j = name_end; j < s.size();) {
      if (s.compare(j, begin_tag.size(), begin_tag) == 0) {
        ++level;
        j += begin_tag.size();
      } else if (s.compare(j, end_tag.size(), end_tag) == 0) {
        if (--level == 0) return j + end_tag.size();
        j += end_tag.size();
      } else {
        ++j;
      }
    }
    return s.size();
  }
  // The command's arguments: the groups that follow it directly.
  while (k < s.size() && (s[k] == '{' || s[k] == '['))
    k = s[k] == '{' ? group_end(s, k, '{', '}') : group_end(s, k, '[', ']');
  return k;
}

bool is_one_atom(std::string_view s) {
  s = trim(s);
  return !s.empty() && atom_end(s, 0, 0) == s.size();
}

// Content in fences that enclose all of it: "(a+b)", "[x]", "\{a\}", "|x|".
bool is_fenced(std::string_view s) {
  s = trim(s);
  if (s.size() < 2) return false;
  const char open = s.front(), close = s.back();
  if (open == '|' && close == '|') return s.substr(1, s.size() - 2).find('|') == std::string_view::npos;
  if (!((open == '(' && close == ')') || (open == '[' && close == ']'))) return false;
  int level = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == open) ++level;
    if (s[i] == close && --level == 0) return i + 1 == s.size();
  }
  return false;
}

bool is_tall(std::string_view s) {
  for (std::string_view cmd : TALL) {
    for (std::size_t at = s.find(cmd); at != std::string_view::npos; at = s.find(cmd, at + 1)) {
      const std::size_t after = at + cmd.size();
      if (after >= s.size() || !is_letter(s[after])) return true;
    }
  }
  return false;
}

// The command for a fence character; `.` for none when `growing`.
std::string fence(std::string_view utf8, bool growing) {
  if (utf8.empty()) return growing ? "." : "";
  if (utf8 == "{") return "\\{";
  if (utf8 == "}") return "\\}";
  if (utf8 == "(" || utf8 == ")" || utf8 == "[" || utf8 == "]" || utf8 == "|" || utf8 == "/")
    return std::string(utf8);
  const char32_t c = only_code(utf8);
  if (c == U'⟦') return "[\\![";
  std::string_view cmd = c ? symbol(c) : std::string_view();
  if (!cmd.empty() && cmd.front() == '\\') return std::string(cmd);
  return text(utf8);
}

// Vertical bars as fences, whichever character the source drew them with: "|" for a
// single one, "‖" for a double one; anything else as it is. (As fences LaTeX takes "|"
// and "\\|", never "\\mid".)
std::string_view bar_fence(std::string_view utf8) {
  static constexpr std::string_view SINGLE[] = {"|", "∣", "│", "｜", "❘", "⏐"};
  static constexpr std::string_view DOUBLE[] = {"‖", "∥", "‖"};
  if (std::find(std::begin(SINGLE), std::end(SINGLE), utf8) != std::end(SINGLE)) return "|";
  if (std::find(std::begin(DOUBLE), std::end(DOUBLE), utf8) != std::end(DOUBLE)) return "‖";
  return utf8;
}

std::string environment(std::string_view name, const Rows& rows, std::string_view columns = {}) {
  std::string out = "\\begin{" + std::string(name) + "}";
  if (!columns.empty()) out += "{" + std::string(columns) + "}";
  bool first_row = true;
  for (const auto& row : rows) {
    if (!first_row) out += " \\\\ ";
    first_row = false;
    bool first_cell = true;
    for (const std::string& cell : row) {
      if (!first_cell) out += " & ";
      first_cell = false;
      out += cell;
    }
  }
  return out + "\\end{" + std::string(name) + "}";
}

// The two groups of "\cmd{a}{b}" when `s` is exactly that, for `prefix` "\cmd".
bool two_arguments(std::string_view s, std::string_view prefix, std::string& a, std::string& b) {
  if (!s.starts_with(prefix)) return false;
  std::size_t i = prefix.size();
  if (i >= s.size() || s[i] != '{') return false;
  const std::size_t a_end = group_end(s, i, '{', '}');
  if (a_end >= s.size() || s[a_end] != '{') return false;
  const std::size_t b_end = group_end(s, a_end, '{', '}');
  if (b_end != s.size()) return false;
  a = std::string(s.substr(i + 1, a_end - i - 2));
  b = std::string(s.substr(a_end + 1, b_end - a_end - 2));
  return true;
}

// A single environment `name` spanning all of `s`; gives its body.
bool whole_environment(std::string_view s, std::string_view name, std::string& body) {
  const std::string begin = "\\begin{" + std::string(name) + "}", end = "\\end{" + std::string(name) + "}";
  if (!s.starts_with(begin) || !s.ends_with(end) || atom_end(s, 0, 0) != s.size()) return false;
  body = std::string(s.substr(begin.size(), s.size() - begin.size() - end.size()));
  return true;
}

std::string command_with(std::string_view command, std::string_view argument) {
  return std::string(command) + "{" + std::string(argument) + "}";
}

}  // namespace

void append(std::string& out, std::string_view piece) {
  if (piece.empty()) return;
  if (is_letter(piece.front()) && !out.empty() && is_letter(out.back())) {
    // Only a command's name can run on into the piece, and names are short: looking back
    // no further keeps a row of a million letters linear.
    constexpr std::size_t LONGEST_NAME = 64;
    std::size_t k = out.size();
    while (k > 0 && out.size() - k <= LONGEST_NAME && is_letter(out[k - 1])) --k;
    if (k > 0 && out[k - 1] == '\\') out += ' ';
  }
  out += piece;
}

std::string_view symbol(char32_t c) { return lookup(std::begin(SYMBOLS), std::end(SYMBOLS), c); }

std::string text(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const char32_t c = next_code(utf8, i);
    std::string_view cmd = symbol(c);
    if (!cmd.empty()) {
      append(out, cmd);
      continue;
    }
    switch (c) {
      case U'{':
      case U'}':
      case U'#':
      case U'%':
      case U'&':
      case U'_':
      case U'$':
        out += '\\';
        out += static_cast<char>(c);
        break;
      case U'\\':
        append(out, "\\backslash");
        break;
      default:
        append(out, utf8.substr(start, i - start));
    }
  }
  return out;
}

std::string upright_text(std::string_view utf8) {
  std::string out = "\\text{";
  for (char c : utf8) {
    switch (c) {
      case '{':
      case '}':
      case '#':
      case '%':
      case '&':
      case '_':
      case '$':
        out += '\\';
        out += c;
        break;
      case '\\':
        out += "\\textbackslash{}";
        break;
      case '^':
        out += "\\^{}";
        break;
      case '~':
        out += "\\~{}";
        break;
      default:
        out += c;
    }
  }
  return out + "}";
}

std::string styled(std::string_view utf8, Style style) {
  const std::string body = text(utf8);
  switch (style) {
    case Style::Italic:
      return body;
    case Style::Upright:
      return only_code(utf8) != 0 || body.empty() ? body : command_with("\\mathrm", body);
    case Style::Bold:
      return command_with("\\mathbf", body);
    case Style::BoldItalic:
      return command_with("\\boldsymbol", body);
    case Style::DoubleStruck:
      return command_with("\\mathbb", body);
    case Style::Script:
      return command_with("\\mathcal", body);
    case Style::Fraktur:
      return command_with("\\mathfrak", body);
    case Style::SansSerif:
      return command_with("\\mathsf", body);
    case Style::Monospace:
      return command_with("\\mathtt", body);
  }
  return body;
}

bool has_operator_command(std::string_view name) {
  return std::find(std::begin(OPERATORS), std::end(OPERATORS), name) != std::end(OPERATORS);
}

std::string operator_name(std::string_view name) {
  name = trim(name);
  if (has_operator_command(name)) return "\\" + std::string(name);
  return command_with("\\operatorname", text(name));
}

std::string function(std::string_view name, std::string_view argument) {
  argument = trim(argument);
  std::string out(name);
  if (argument.empty()) return out;
  const char first = argument.front();
  if (first != '\\' && first != '(' && first != '[' && first != '{' && !out.empty() && out.back() != ' ')
    out += ' ';
  out += argument;
  return out;
}

std::string scripts(std::string_view base, std::string_view sub, std::string_view sup) {
  base = trim(base);
  std::string out;
  if (sub.empty() && sup.empty()) return std::string(base);
  if (base.empty()) {
    out = "{}";
  } else if (is_one_atom(base) || is_fenced(base)) {
    out = base;
  } else {
    out = "{" + std::string(base) + "}";
  }
  if (!sub.empty()) out += "_{" + std::string(sub) + "}";
  if (!sup.empty()) out += "^{" + std::string(sup) + "}";
  return out;
}

std::string prescripts(std::string_view sub, std::string_view sup, std::string_view base) {
  std::string out = "{}";
  if (!sub.empty()) out += "_{" + std::string(sub) + "}";
  if (!sup.empty()) out += "^{" + std::string(sup) + "}";
  append(out, base);
  return out;
}

std::string fraction(std::string_view numerator, std::string_view denominator) {
  return "\\frac{" + std::string(numerator) + "}{" + std::string(denominator) + "}";
}

std::string fraction_without_bar(std::string_view top, std::string_view bottom) {
  return "\\genfrac{}{}{0pt}{}{" + std::string(top) + "}{" + std::string(bottom) + "}";
}

std::string binom(std::string_view top, std::string_view bottom) {
  return "\\binom{" + std::string(top) + "}{" + std::string(bottom) + "}";
}

std::string linear_fraction(std::string_view numerator, std::string_view denominator) {
  return std::string(numerator) + "/" + std::string(denominator);
}

std::string root(std::string_view radicand, std::string_view index) {
  index = trim(index);
  if (index.empty()) return command_with("\\sqrt", radicand);
  return "\\sqrt[" + std::string(index) + "]{" + std::string(radicand) + "}";
}

std::string big_operator(std::string_view operator_utf8, std::string_view lower, std::string_view upper,
                         std::string_view operand) {
  std::string out;
  const char32_t c = only_code(operator_utf8);
  if (operator_utf8.empty()) {
    out = "\\int";
  } else {
    std::string_view cmd =
        c ? lookup(std::begin(BIG_OPERATORS), std::end(BIG_OPERATORS), c) : std::string_view();
    out = cmd.empty() ? text(operator_utf8) : std::string(cmd);
  }
  if (!lower.empty()) out += "_{" + std::string(lower) + "}";
  if (!upper.empty()) out += "^{" + std::string(upper) + "}";
  operand = trim(operand);
  if (!operand.empty()) {
    if (operand.front() != '\\' && operand.front() != '{') out += ' ';
    out += operand;
  }
  return out;
}

std::string accent(std::string_view mark_utf8, std::string_view base) {
  if (mark_utf8.empty()) return command_with("\\hat", base);
  const char32_t c = only_code(mark_utf8);
  std::string_view cmd = c ? lookup(std::begin(ACCENTS), std::end(ACCENTS), c) : std::string_view();
  if (cmd.empty()) return "\\overset{" + text(mark_utf8) + "}{" + std::string(base) + "}";
  return command_with(cmd, base);
}

namespace {
// A base that takes a limit as a script: an operator command ("\lim", "\max", "\sum").
bool takes_limits(std::string_view base) {
  base = trim(base);
  if (base.size() < 2 || base.front() != '\\') return false;
  const std::string_view word = control_word(base, 0);
  if (word.size() + 1 != base.size()) return false;
  if (has_operator_command(word)) return true;
  for (const Symbol& s : BIG_OPERATORS)
    if (s.latex.substr(1) == word) return true;
  return false;
}
}  // namespace

std::string over(std::string_view base, std::string_view mark_latex) {
  if (takes_limits(base)) return std::string(trim(base)) + "^{" + std::string(mark_latex) + "}";
  return "\\overset{" + std::string(mark_latex) + "}{" + std::string(base) + "}";
}

std::string under(std::string_view base, std::string_view mark_latex) {
  if (takes_limits(base)) return std::string(trim(base)) + "_{" + std::string(mark_latex) + "}";
  return "\\underset{" + std::string(mark_latex) + "}{" + std::string(base) + "}";
}

std::string overline(std::string_view base) { return command_with("\\overline", base); }
std::string underline(std::string_view base) { return command_with("\\underline", base); }
std::string overbrace(std::string_view base) { return command_with("\\overbrace", base); }
std::string underbrace(std::string_view base) { return command_with("\\underbrace", base); }

std::string delimited(std::string_view open_utf8, std::string_view close_utf8,
                      const std::vector<std::string>& parts, std::string_view separator_utf8) {
  open_utf8 = bar_fence(open_utf8);
  close_utf8 = bar_fence(close_utf8);
  if (parts.size() == 1) {
    const std::string_view only = trim(parts.front());
    std::string a, b;
    if (open_utf8 == "(" && close_utf8 == ")" && two_arguments(only, "\\genfrac{}{}{0pt}{}", a, b))
      return binom(a, b);
    std::string body;
    if (whole_environment(only, "matrix", body)) {
      const std::pair<std::string_view, std::string_view> fences[] = {
          {"(", "pmatrix"}, {"[", "bmatrix"}, {"{", "Bmatrix"}, {"|", "vmatrix"}, {"‖", "Vmatrix"}};
      for (const auto& [f, env] : fences) {
        const bool pair = (f == "(" && close_utf8 == ")") || (f == "[" && close_utf8 == "]") ||
                          (f == "{" && close_utf8 == "}") || (f == close_utf8 && (f == "|" || f == "‖"));
        if (open_utf8 == f && pair)
          return "\\begin{" + std::string(env) + "}" + body + "\\end{" + std::string(env) + "}";
      }
    }
    if (open_utf8 == "{" && close_utf8.empty() &&
        (whole_environment(only, "aligned", body) || whole_environment(only, "matrix", body)))
      return "\\begin{cases}" + body + "\\end{cases}";
  }
  std::string separator;
  if (separator_utf8 == "|") {
    separator = "\\mid ";
  } else if (!separator_utf8.empty()) {
    separator = fence(separator_utf8, false);
  }
  std::string inner;
  bool first = true;
  for (const std::string& part : parts) {
    if (!first) append(inner, separator);
    first = false;
    append(inner, trim(part));
  }
  const bool growing = is_tall(inner);
  std::string out;
  if (growing) {
    out = "\\left" + fence(open_utf8, true);
    append(out, inner);
    append(out, "\\right" + fence(close_utf8, true));
    return out;
  }
  out = fence(open_utf8, false);
  append(out, inner);
  append(out, fence(close_utf8, false));
  return out;
}

std::string matrix(const Rows& rows) { return environment("matrix", rows); }
std::string array(const Rows& rows, std::string_view columns) { return environment("array", rows, columns); }
std::string aligned(const Rows& rows) { return environment("aligned", rows); }
std::string cases(const Rows& rows) { return environment("cases", rows); }

std::string boxed(std::string_view content) { return command_with("\\boxed", content); }
std::string phantom(std::string_view content) { return command_with("\\phantom", content); }

std::string lines(const std::vector<std::string>& equations) {
  std::string out;
  for (const std::string& e : equations) {
    if (e.empty()) continue;
    if (!out.empty()) out += " \\\\ ";
    out += e;
  }
  return out;
}

}  // namespace vellumo::latex
