#include "converter/readers/html/mathml.hpp"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "converter/latex.hpp"
#include "converter/markup_text.hpp"
#include "converter/readers/html/parse.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {
namespace {

// Deeper elements than this give their text: real formulas nest a few dozen levels.
constexpr int MAX_DEPTH = 128;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The element's local name in lower case: gumbo names the MathML elements it knows and
// leaves the others (and prefixed names) as written.
std::string name_of(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT) return {};
  std::string name;
  if (node->v.element.tag != GUMBO_TAG_UNKNOWN) {
    name = gumbo_normalized_tagname(node->v.element.tag);
  } else {
    GumboStringPiece piece = node->v.element.original_tag;
    gumbo_tag_from_original_text(&piece);
    name.assign(piece.data ? piece.data : "", piece.data ? piece.length : 0);
  }
  if (std::size_t colon = name.rfind(':'); colon != std::string::npos) name.erase(0, colon + 1);
  for (char& c : name) c = lower(c);
  return name;
}

std::vector<const GumboNode*> element_children(const GumboNode* node) {
  std::vector<const GumboNode*> out;
  const GumboVector& kids = node->v.element.children;
  for (unsigned k = 0; k < kids.length; ++k) {
    const auto* kid = static_cast<const GumboNode*>(kids.data[k]);
    if (kid->type == GUMBO_NODE_ELEMENT) out.push_back(kid);
  }
  return out;
}

// All text below `node` but the annotations of a <semantics>.
std::string text_without_annotations(const GumboNode* node) {
  return text_below(
      node, [](const GumboNode* n) { return name_of(n) == "annotation" || name_of(n) == "annotation-xml"; });
}

std::string trimmed_text(const GumboNode* node) { return collapse_blanks(text_without_annotations(node)); }

std::string attr(const GumboNode* node, const char* name) {
  const char* v = attribute_of(node, name);
  return v ? collapse_blanks(v) : std::string();
}

// Function application and the invisible operators separate nothing that LaTeX shows.
std::string without_invisible(std::string s) {
  for (std::string_view mark : {"\u2061", "\u2062", "\u2063", "\u2064", "\u200B"})
    for (std::size_t at; (at = s.find(mark)) != std::string::npos;) s.erase(at, mark.size());
  return s;
}

bool is_big_operator(std::string_view s) {
  static constexpr std::string_view OPS[] = {"∑", "∏", "∐", "∫", "∬", "∭", "∮", "⋃",
                                             "⋂", "⋁", "⋀", "⨁", "⨂", "⨀", "⨄", "⨆"};
  for (std::string_view op : OPS)
    if (s == op) return true;
  return false;
}

bool is_opening_fence(std::string_view s) {
  for (std::string_view f : {"(", "[", "{", "|", "‖", "⟨", "⌊", "⌈", "〈"})
    if (s == f) return true;
  return false;
}

bool is_closing_fence(std::string_view s) {
  for (std::string_view f : {")", "]", "}", "|", "‖", "⟩", "⌋", "⌉", "〉"})
    if (s == f) return true;
  return false;
}

latex::Style style_of(std::string_view variant) {
  if (variant == "normal") return latex::Style::Upright;
  if (variant == "bold") return latex::Style::Bold;
  if (variant == "bold-italic") return latex::Style::BoldItalic;
  if (variant == "double-struck") return latex::Style::DoubleStruck;
  if (variant == "script" || variant == "bold-script") return latex::Style::Script;
  if (variant == "fraktur" || variant == "bold-fraktur") return latex::Style::Fraktur;
  if (variant.starts_with("sans-serif")) return latex::Style::SansSerif;
  if (variant == "monospace") return latex::Style::Monospace;
  return latex::Style::Italic;
}

// A width in em, as MathML writes it ("0.167em", "1em", "thinmathspace"); 0 when unknown.
double em_of(std::string_view width) {
  if (width == "thinmathspace") return 0.167;
  if (width == "mediummathspace") return 0.222;
  if (width == "thickmathspace") return 0.278;
  std::string w(width);
  char* end = nullptr;
  double v = std::strtod(w.c_str(), &end);
  if (end == w.c_str()) return 0;
  std::string_view unit(end);
  if (unit == "ex") v *= 0.43;
  if (unit == "px" || unit == "pt") v /= 16;
  return v;
}

// TeX rather than prose: a command or script, or a short formula without a run of words.
bool looks_like_tex(std::string_view s) {
  if (s.empty()) return false;
  if (s.find_first_of("\\^_{}") != std::string_view::npos) return true;
  int words = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = i;
    while (j < s.size() && ((s[j] >= 'a' && s[j] <= 'z') || (s[j] >= 'A' && s[j] <= 'Z'))) ++j;
    if (j - i >= 3 && ++words >= 2) return false;
    i = j == i ? i + 1 : j;
  }
  return true;
}

class Converter {
 public:
  std::string math(const GumboNode* math) {
    // The author's TeX kept beside the presentation wins; so does `alttext` when it is
    // TeX, which tools often fill with a placeholder ("Alternative text not available").
    for (const GumboNode* kid : element_children(math))
      if (name_of(kid) == "semantics")
        if (std::string tex = tex_annotation(kid); !tex.empty()) return tex;
    const std::string alt = attr(math, "alttext");
    if (looks_like_tex(alt)) return alt;
    std::string out = row(element_children_and_text(math), 1);
    return out;
  }

 private:
  static std::vector<const GumboNode*> element_children_and_text(const GumboNode* node) {
    std::vector<const GumboNode*> out;
    const GumboVector& kids = node->v.element.children;
    for (unsigned k = 0; k < kids.length; ++k) {
      const auto* kid = static_cast<const GumboNode*>(kids.data[k]);
      if (kid->type == GUMBO_NODE_ELEMENT || kid->type == GUMBO_NODE_TEXT || kid->type == GUMBO_NODE_CDATA)
        out.push_back(kid);
    }
    return out;
  }

  // The operator text of an <mo>, or empty when the node is something else.
  static std::string operator_text(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT || name_of(node) != "mo") return {};
    return without_invisible(trimmed_text(node));
  }

  // A big operator at the base of scripts or limits: its character.
  static std::string big_operator_base(const GumboNode* node) {
    std::string op = operator_text(node);
    return is_big_operator(op) ? op : std::string();
  }

  // Whether the items `b` and `e - 1` of a row fence all between them, not "(a)+(b)" or
  // "|x|+|y|"; `ops` holds the operator text of each item.
  static bool encloses(const std::vector<std::string>& ops, std::size_t b, std::size_t e) {
    const std::string& open = ops[b];
    const std::string& close = ops[e - 1];
    int level = 1;
    for (std::size_t i = b + 1; i + 1 < e; ++i) {
      const std::string& op = ops[i];
      if (op.empty()) continue;
      if (op == close)
        --level;
      else if (op == open)
        ++level;
      if (level == 0) return false;
    }
    return true;
  }

  std::string row(const std::vector<const GumboNode*>& items, int depth) {
    std::vector<std::string> ops(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) ops[i] = operator_text(items[i]);
    // A row that is one fenced group, as pandoc and most tools write (a) and [M]; fences
    // around fences are peeled in turn, as many as formulas nest.
    std::size_t b = 0, e = items.size();
    std::vector<std::size_t> fences;  // the opening item of each peeled pair, outermost first
    while (e - b >= 2 && depth + static_cast<int>(fences.size()) <= MAX_DEPTH && is_opening_fence(ops[b]) &&
           is_closing_fence(ops[e - 1]) && encloses(ops, b, e))
      fences.push_back(b++), --e;
    std::string out;
    // A brace that opens cases, closed by nothing.
    if (e - b == 2 && ops[b] == "{" && name_of(items[e - 1]) == "mtable") {
      out = latex::delimited("{", "", {convert(items[e - 1], depth)});
    } else {
      for (std::size_t i = b; i < e; ++i) {
        const GumboNode* item = items[i];
        if (item->type != GUMBO_NODE_ELEMENT) {
          latex::append(out, latex::text(collapse_blanks(item->v.text.text)));
          continue;
        }
        latex::append(out, convert(item, depth));
      }
    }
    for (std::size_t k = fences.size(); k-- > 0;) {
      const std::size_t open = fences[k];
      out = latex::delimited(ops[open], ops[items.size() - 1 - open], {std::move(out)});
    }
    return out;
  }

  std::string children_row(const GumboNode* node, int depth) {
    return row(element_children_and_text(node), depth);
  }

  // The n-th element child converted, empty when missing.
  std::string arg(const std::vector<const GumboNode*>& kids, std::size_t n, int depth) {
    return n < kids.size() ? convert(kids[n], depth) : std::string();
  }

  static std::string tex_annotation(const GumboNode* semantics) {
    for (const GumboNode* kid : element_children(semantics)) {
      if (name_of(kid) != "annotation") continue;
      std::string encoding = attr(kid, "encoding");
      for (char& c : encoding) c = lower(c);
      if (encoding == "application/x-tex" || encoding == "tex" || encoding == "text/x-tex" ||
          encoding == "latex" || encoding == "application/x-latex" || encoding == "text/x-latex") {
        std::string tex = collapse_blanks(text_below_annotation(kid));
        if (!tex.empty()) return tex;
      }
    }
    return {};
  }

  static std::string text_below_annotation(const GumboNode* annotation) {
    std::string out;
    const GumboVector& kids = annotation->v.element.children;
    for (unsigned k = 0; k < kids.length; ++k) {
      const auto* kid = static_cast<const GumboNode*>(kids.data[k]);
      if (kid->type == GUMBO_NODE_TEXT || kid->type == GUMBO_NODE_WHITESPACE || kid->type == GUMBO_NODE_CDATA)
        out += kid->v.text.text;
    }
    return out;
  }

  std::string identifier(const GumboNode* node) {
    const std::string s = without_invisible(trimmed_text(node));
    if (s.empty()) return {};
    const std::string variant = attr(node, "mathvariant");
    if (variant.empty()) {
      // One character is italic, a name is upright; a function's name has its command.
      std::size_t chars = 0;
      for (char c : s) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      if (chars == 1) return latex::text(s);
      if (latex::has_operator_command(s)) return latex::operator_name(s);
      return latex::styled(s, latex::Style::Upright);
    }
    if (variant == "normal" && latex::has_operator_command(s)) return latex::operator_name(s);
    return latex::styled(s, style_of(variant));
  }

  std::string operator_(const GumboNode* node) {
    const std::string s = without_invisible(trimmed_text(node));
    if (s.empty()) return {};
    if (latex::has_operator_command(s)) return latex::operator_name(s);
    return latex::text(s);
  }

  std::string space(const GumboNode* node) {
    const double em = em_of(attr(node, "width"));
    if (em >= 1.9) return "\\qquad";
    if (em >= 0.9) return "\\quad";
    if (em >= 0.27) return "\\;";
    if (em >= 0.2) return "\\:";
    if (em > 0.1) return "\\,";
    if (em < 0) return "\\!";
    return {};
  }

  std::string scripted(const GumboNode* node, const std::string& name, int depth) {
    const std::vector<const GumboNode*> kids = element_children(node);
    if (kids.empty()) return {};
    const bool has_sub = name == "msub" || name == "msubsup";
    const bool has_sup = name == "msup" || name == "msubsup";
    const std::string sub = has_sub ? arg(kids, 1, depth) : std::string();
    const std::string sup = name == "msup" ? arg(kids, 1, depth)
                            : has_sup      ? arg(kids, 2, depth)
                                           : std::string();
    if (std::string op = big_operator_base(kids[0]); !op.empty())
      return latex::big_operator(op, sub, sup, {});
    return latex::scripts(convert(kids[0], depth), sub, sup);
  }

  static bool is_accent_attr(const GumboNode* node, const char* name) { return attr(node, name) == "true"; }

  std::string limits(const GumboNode* node, const std::string& name, int depth) {
    const std::vector<const GumboNode*> kids = element_children(node);
    if (kids.empty()) return {};
    const bool has_under = name == "munder" || name == "munderover";
    const bool has_over = name == "mover" || name == "munderover";
    const GumboNode* under_node = has_under && kids.size() > 1 ? kids[1] : nullptr;
    const GumboNode* over_node = name == "mover"               ? (kids.size() > 1 ? kids[1] : nullptr)
                                 : has_over && kids.size() > 2 ? kids[2]
                                                               : nullptr;
    if (std::string op = big_operator_base(kids[0]); !op.empty())
      return latex::big_operator(op, under_node ? convert(under_node, depth) : std::string(),
                                 over_node ? convert(over_node, depth) : std::string(), {});
    std::string base = convert(kids[0], depth);
    if (under_node) {
      const std::string mark = operator_text(under_node);
      if (mark == "⏟" || mark == "︸")
        base = latex::underbrace(base);
      else if ((mark == "_" || mark == "‾" || mark == "¯" || mark == "̲") &&
               is_accent_attr(node, "accentunder"))
        base = latex::underline(base);
      else
        base = latex::under(base, convert(under_node, depth));
    }
    if (over_node) {
      const std::string mark = operator_text(over_node);
      if (mark == "⏞" || mark == "︷") {
        base = latex::overbrace(base);
      } else if (mark == "‾" || mark == "¯" || mark == "―" || mark == "_") {
        base = latex::overline(base);
      } else if (!mark.empty() &&
                 (is_accent_attr(node, "accent") || is_accent_attr(over_node, "accent") || mark == "^" ||
                  mark == "ˆ" || mark == "~" || mark == "˜" || mark == "→" || mark == "˙" || mark == "¨" ||
                  mark == "\u20D7" || mark == "ˇ" || mark == "˘" || mark == "´" || mark == "`")) {
        base = latex::accent(mark, base);
      } else {
        base = latex::over(base, convert(over_node, depth));
      }
    }
    return base;
  }

  std::string table(const GumboNode* node, int depth) {
    latex::Rows rows;
    for (const GumboNode* tr : element_children(node)) {
      const std::string tr_name = name_of(tr);
      if (tr_name != "mtr" && tr_name != "mlabeledtr") continue;
      std::vector<std::string> cells;
      bool label = tr_name == "mlabeledtr";
      for (const GumboNode* td : element_children(tr)) {
        if (label) {  // an equation number
          label = false;
          continue;
        }
        cells.push_back(name_of(td) == "mtd" ? children_row(td, depth) : convert(td, depth));
      }
      rows.push_back(std::move(cells));
    }
    if (rows.empty()) return {};
    const std::string align = attr(node, "columnalign");
    if (align.starts_with("right left")) return latex::aligned(rows);
    return latex::matrix(rows);
  }

  std::string fenced(const GumboNode* node, int depth) {
    const char* open = attribute_of(node, "open");
    const char* close = attribute_of(node, "close");
    const char* separators = attribute_of(node, "separators");
    std::vector<std::string> parts;
    for (const GumboNode* kid : element_children(node)) parts.push_back(convert(kid, depth));
    std::string sep = separators ? collapse_blanks(separators) : std::string(",");
    // One separator between each pair (the first of a list; MathML repeats the last).
    std::size_t first_len = 1;
    if (!sep.empty()) {
      const auto c = static_cast<unsigned char>(sep[0]);
      first_len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    return latex::delimited(open ? collapse_blanks(open) : "(", close ? collapse_blanks(close) : ")", parts,
                            sep.substr(0, first_len));
  }

  std::string multiscripts(const GumboNode* node, int depth) {
    const std::vector<const GumboNode*> kids = element_children(node);
    if (kids.empty()) return {};
    std::string base = convert(kids[0], depth);
    std::string sub, sup, pre_sub, pre_sup;
    bool pre = false;
    std::size_t i = 1;
    while (i < kids.size()) {
      if (name_of(kids[i]) == "mprescripts") {
        pre = true;
        ++i;
        continue;
      }
      const std::string a = name_of(kids[i]) == "none" ? std::string() : convert(kids[i], depth);
      const std::string b =
          i + 1 < kids.size() && name_of(kids[i + 1]) != "none" ? convert(kids[i + 1], depth) : std::string();
      latex::append(pre ? pre_sub : sub, a);
      latex::append(pre ? pre_sup : sup, b);
      i += 2;
    }
    std::string out = latex::scripts(base, sub, sup);
    if (!pre_sub.empty() || !pre_sup.empty()) out = latex::prescripts(pre_sub, pre_sup, out);
    return out;
  }

  std::string convert(const GumboNode* node, int depth) {
    if (node->type != GUMBO_NODE_ELEMENT) return latex::text(collapse_blanks(node->v.text.text));
    if (depth > MAX_DEPTH) return latex::text(trimmed_text(node));
    ++depth;
    const std::string name = name_of(node);
    if (name == "mi") return identifier(node);
    if (name == "mn") return latex::text(trimmed_text(node));
    if (name == "mo") return operator_(node);
    if (name == "mtext") {
      // Its blanks at either end are spacing the author typed ("if ", " and ").
      const std::string raw = text_without_annotations(node);
      std::string s = collapse_blanks(raw);
      if (s.empty()) return {};
      if (raw.find_first_not_of(" \t\n\r") > 0) s.insert(s.begin(), ' ');
      if (raw.find_last_not_of(" \t\n\r") + 1 < raw.size()) s += ' ';
      return latex::upright_text(s);
    }
    if (name == "ms") return latex::upright_text("\"" + trimmed_text(node) + "\"");
    if (name == "mspace") return space(node);
    if (name == "mfrac") {
      const std::vector<const GumboNode*> kids = element_children(node);
      const std::string a = arg(kids, 0, depth), b = arg(kids, 1, depth);
      const std::string thickness = attr(node, "linethickness");
      if (thickness == "0" || thickness == "0px" || thickness == "0pt" || thickness == "0em")
        return latex::fraction_without_bar(a, b);
      if (attr(node, "bevelled") == "true") return latex::linear_fraction(a, b);
      return latex::fraction(a, b);
    }
    if (name == "msqrt") return latex::root(children_row(node, depth));
    if (name == "mroot") {
      const std::vector<const GumboNode*> kids = element_children(node);
      return latex::root(arg(kids, 0, depth), arg(kids, 1, depth));
    }
    if (name == "msub" || name == "msup" || name == "msubsup") return scripted(node, name, depth);
    if (name == "munder" || name == "mover" || name == "munderover") return limits(node, name, depth);
    if (name == "mmultiscripts") return multiscripts(node, depth);
    if (name == "mtable") return table(node, depth);
    if (name == "mtr" || name == "mlabeledtr" || name == "mtd") return children_row(node, depth);
    if (name == "mfenced") return fenced(node, depth);
    if (name == "mphantom") return latex::phantom(children_row(node, depth));
    if (name == "menclose") {
      const std::string inner = children_row(node, depth);
      const std::string notation = attr(node, "notation");
      if (notation.find("box") != std::string::npos || notation.find("roundedbox") != std::string::npos)
        return latex::boxed(inner);
      return inner;
    }
    if (name == "semantics") {
      if (std::string tex = tex_annotation(node); !tex.empty()) return tex;
      const std::vector<const GumboNode*> kids = element_children(node);
      return kids.empty() ? std::string() : convert(kids[0], depth);
    }
    if (name == "annotation" || name == "annotation-xml" || name == "none" || name == "mprescripts" ||
        name == "malignmark" || name == "maligngroup")
      return {};
    if (name == "maction") {
      const std::vector<const GumboNode*> kids = element_children(node);
      return kids.empty() ? std::string() : convert(kids[0], depth);
    }
    // mrow, mstyle, mpadded, merror and anything unknown: their content in a row.
    return children_row(node, depth);
  }
};

}  // namespace

std::string mathml_to_latex(const GumboNode* math) {
  Converter converter;
  std::string out = converter.math(math);
  std::size_t b = 0, e = out.size();
  while (b < e && out[b] == ' ') ++b;
  while (e > b && out[e - 1] == ' ') --e;
  // Gumbo writes a numeric reference past U+10FFFF as bytes that are not UTF-8.
  return replace_invalid_utf8(out.substr(b, e - b));
}

bool is_math_element(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT) return false;
  if (node->v.element.tag_namespace == GUMBO_NAMESPACE_MATHML) return node->v.element.tag == GUMBO_TAG_MATH;
  return node->v.element.tag == GUMBO_TAG_UNKNOWN && name_of(node) == "math";
}

bool is_display_math(const GumboNode* math) {
  return attr(math, "display") == "block" || attr(math, "mode") == "display";
}

}  // namespace vellumo::readers
