#include "converter/ooxml/omml_latex.hpp"

#include <algorithm>
#include <string_view>

#include "converter/ooxml/package.hpp"

namespace vellumo::ooxml {
namespace {

constexpr int MAX_DEPTH = 64;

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
    {U'≤', "\\leq"},
    {U'≥', "\\geq"},
    {U'≠', "\\neq"},
    {U'≈', "\\approx"},
    {U'≡', "\\equiv"},
    {U'∼', "\\sim"},
    {U'≃', "\\simeq"},
    {U'≅', "\\cong"},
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
    {U'∅', "\\emptyset"},
    {U'∀', "\\forall"},
    {U'∃', "\\exists"},
    {U'¬', "\\neg"},
    {U'∧', "\\wedge"},
    {U'∨', "\\vee"},
    {U'→', "\\rightarrow"},
    {U'←', "\\leftarrow"},
    {U'↔', "\\leftrightarrow"},
    {U'⇒', "\\Rightarrow"},
    {U'⇐', "\\Leftarrow"},
    {U'⇔', "\\Leftrightarrow"},
    {U'↦', "\\mapsto"},
    {U'…', "\\ldots"},
    {U'⋯', "\\cdots"},
    {U'⋮', "\\vdots"},
    {U'⋱', "\\ddots"},
    {U'∘', "\\circ"},
    {U'ℏ', "\\hbar"},
    {U'ℓ', "\\ell"},
    {U'⊕', "\\oplus"},
    {U'⊗', "\\otimes"},
    {U'⊥', "\\perp"},
    {U'∥', "\\parallel"},
    {U'∠', "\\angle"},
    {U'∣', "\\mid"},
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
    {U'−', "-"},
    {U'°', "^{\\circ}"},
    {U'\u00A0', "~"},
    {U'⌊', "\\lfloor"},
    {U'⌋', "\\rfloor"},
    {U'⌈', "\\lceil"},
    {U'⌉', "\\rceil"},
    {U'‖', "\\|"},
    {U'↑', "\\uparrow"},
    {U'↓', "\\downarrow"},
};

constexpr Symbol NARY[] = {
    {U'∑', "\\sum"},       {U'∏', "\\prod"},    {U'∐', "\\coprod"},   {U'∫', "\\int"},
    {U'∬', "\\iint"},      {U'∭', "\\iiint"},   {U'∮', "\\oint"},     {U'⋃', "\\bigcup"},
    {U'⋂', "\\bigcap"},    {U'⋁', "\\bigvee"},  {U'⋀', "\\bigwedge"}, {U'⨁', "\\bigoplus"},
    {U'⨂', "\\bigotimes"}, {U'⨀', "\\bigodot"}, {U'⨄', "\\biguplus"},
};

constexpr Symbol ACCENTS[] = {
    {U'\u0300', "\\grave"}, {U'\u0301', "\\acute"},    {U'\u0302', "\\hat"},   {U'\u0303', "\\tilde"},
    {U'\u0304', "\\bar"},   {U'\u0305', "\\overline"}, {U'\u0306', "\\breve"}, {U'\u0307', "\\dot"},
    {U'\u0308', "\\ddot"},  {U'\u030C', "\\check"},    {U'\u20D7', "\\vec"},   {U'\u20DB', "\\dddot"},
    {U'^', "\\hat"},        {U'~', "\\tilde"},         {U'¯', "\\bar"},        {U'‾', "\\bar"},
    {U'→', "\\vec"},
};

// Names that TeX sets upright as operators.
constexpr std::string_view FUNCTIONS[] = {
    "arccos", "arcsin", "arctan", "arg", "cos", "cosh", "cot",  "coth", "csc",    "deg",    "det",
    "dim",    "exp",    "gcd",    "hom", "inf", "ker",  "lg",   "lim",  "liminf", "limsup", "ln",
    "log",    "max",    "min",    "Pr",  "sec", "sin",  "sinh", "sup",  "tan",    "tanh",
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

char32_t first_code(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = 0;
  return next_code(s, i);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Appends a piece, keeping a command ("\alpha") from running into a following letter.
void put(std::string& out, std::string_view piece) {
  if (piece.empty()) return;
  if (is_letter(piece.front()) && !out.empty() && is_letter(out.back())) {
    std::size_t k = out.size();
    while (k > 0 && is_letter(out[k - 1])) --k;
    if (k > 0 && out[k - 1] == '\\') out += ' ';
  }
  out += piece;
}

std::string val(const pugi::xml_node& node, std::string_view property) {
  pugi::xml_node p = child(node, property);
  if (!p) return {};
  pugi::xml_attribute a = attribute(p, "val");
  return a ? a.value() : std::string();
}

bool flag_on(const pugi::xml_node& props, std::string_view property) {
  pugi::xml_node p = child(props, property);
  if (!p) return false;
  std::string_view v = attribute(p, "val").value();
  return v.empty() || v == "1" || v == "on" || v == "true";
}

class Converter {
 public:
  std::string node(const pugi::xml_node& n, int depth) {
    if (depth > MAX_DEPTH) return {};
    const std::string_view name = local_name(n);
    if (name == "r") return run(n);
    if (name == "f") return fraction(n, depth);
    if (name == "sSup") return script(n, "", "sup", depth);
    if (name == "sSub") return script(n, "sub", "", depth);
    if (name == "sSubSup") return script(n, "sub", "sup", depth);
    if (name == "sPre")
      return "{}_{" + arg(n, "sub", depth) + "}^{" + arg(n, "sup", depth) + "}" + arg(n, "e", depth);
    if (name == "rad") return radical(n, depth);
    if (name == "nary") return nary(n, depth);
    if (name == "d") return delimiter(n, depth);
    if (name == "m") return matrix(n, depth);
    if (name == "acc") return accent(n, depth);
    if (name == "bar") {
      const bool top = val(child(n, "barPr"), "pos") == "top";
      return std::string(top ? "\\overline{" : "\\underline{") + arg(n, "e", depth) + "}";
    }
    if (name == "func") return function(n, depth);
    if (name == "limLow" || name == "limUpp") return limit(n, name == "limLow", depth);
    if (name == "groupChr") return group(n, depth);
    if (name == "borderBox") return "\\boxed{" + arg(n, "e", depth) + "}";
    if (name == "eqArr") return rows(n, "aligned", depth);
    if (name == "phant") return "\\phantom{" + arg(n, "e", depth) + "}";
    if (name == "oMath") return children(n, depth);
    if (name.ends_with("Pr") || name == "argPr") return {};  // properties, not content
    if (name == "t" || name == "delText" || name == "instrText") return {};
    return children(n, depth);  // box, e, num, ...: their content
  }

  std::string children(const pugi::xml_node& n, int depth) {
    std::string out;
    for (pugi::xml_node c : n.children())
      if (c.type() == pugi::node_element) put(out, node(c, depth + 1));
    return out;
  }

 private:
  // The content of the named argument (`e`, `num`, `sub`, ...).
  std::string arg(const pugi::xml_node& n, std::string_view name, int depth) {
    pugi::xml_node a = child(n, name);
    return a ? children(a, depth + 1) : std::string();
  }

  static std::string braced_base(std::string base) {
    std::size_t i = 0;
    if (!base.empty()) next_code(base, i);
    bool single =
        i == base.size() || (base.front() == '\\' && std::all_of(base.begin() + 1, base.end(), is_letter));
    return single && !base.empty() ? base : "{" + base + "}";
  }

  std::string script(const pugi::xml_node& n, std::string_view sub, std::string_view sup, int depth) {
    std::string out = braced_base(arg(n, "e", depth));
    if (!sub.empty()) out += "_{" + arg(n, sub, depth) + "}";
    if (!sup.empty()) out += "^{" + arg(n, sup, depth) + "}";
    return out;
  }

  std::string fraction(const pugi::xml_node& n, int depth) {
    const std::string type = val(child(n, "fPr"), "type");
    const std::string num = arg(n, "num", depth), den = arg(n, "den", depth);
    if (type == "lin") return num + "/" + den;
    if (type == "noBar") return "{" + num + " \\atop " + den + "}";
    return "\\frac{" + num + "}{" + den + "}";
  }

  std::string radical(const pugi::xml_node& n, int depth) {
    const std::string degree = arg(n, "deg", depth);
    const bool hidden = flag_on(child(n, "radPr"), "degHide");
    if (hidden || degree.empty()) return "\\sqrt{" + arg(n, "e", depth) + "}";
    return "\\sqrt[" + degree + "]{" + arg(n, "e", depth) + "}";
  }

  std::string nary(const pugi::xml_node& n, int depth) {
    pugi::xml_node props = child(n, "naryPr");
    std::string chr = val(props, "chr");
    std::string out;
    if (chr.empty()) {
      out = "\\int";  // the default operator
    } else {
      std::string_view cmd = lookup(std::begin(NARY), std::end(NARY), first_code(chr));
      out = cmd.empty() ? chr : std::string(cmd);
    }
    if (!flag_on(props, "subHide")) {
      std::string sub = arg(n, "sub", depth);
      if (!sub.empty()) out += "_{" + sub + "}";
    }
    if (!flag_on(props, "supHide")) {
      std::string sup = arg(n, "sup", depth);
      if (!sup.empty()) out += "^{" + sup + "}";
    }
    std::string body = arg(n, "e", depth);
    if (!body.empty()) {
      out += body.front() == '\\' || body.front() == '{' ? "" : " ";
      out += body;
    }
    return out;
  }

  static std::string fence(const pugi::xml_node& props, std::string_view property,
                           std::string_view fallback) {
    pugi::xml_node p = child(props, property);
    std::string c = p ? std::string(attribute(p, "val").value()) : std::string(fallback);
    if (c.empty()) return ".";
    if (c == "{") return "\\{";
    if (c == "}") return "\\}";
    std::string_view cmd = lookup(std::begin(SYMBOLS), std::end(SYMBOLS), first_code(c));
    return cmd.empty() || cmd.front() != '\\' ? c : std::string(cmd);
  }

  std::string delimiter(const pugi::xml_node& n, int depth) {
    pugi::xml_node props = child(n, "dPr");
    std::string open = fence(props, "begChr", "("), close = fence(props, "endChr", ")");
    std::string sep = fence(props, "sepChr", "|");
    std::string out = "\\left" + open;
    bool first = true;
    for (pugi::xml_node e : n.children()) {
      if (local_name(e) != "e") continue;
      if (!first) out += sep == "." ? "" : sep == "|" ? "\\mid " : sep;
      first = false;
      put(out, children(e, depth + 1));
    }
    put(out, "\\right" + close);
    return out;
  }

  std::string rows(const pugi::xml_node& n, std::string_view env, int depth) {
    std::string out = "\\begin{" + std::string(env) + "}";
    bool first = true;
    for (pugi::xml_node e : n.children()) {
      if (local_name(e) != "e") continue;
      if (!first) out += " \\\\ ";
      first = false;
      out += children(e, depth + 1);
    }
    return out + "\\end{" + std::string(env) + "}";
  }

  std::string matrix(const pugi::xml_node& n, int depth) {
    std::string out = "\\begin{matrix}";
    bool first_row = true;
    for (pugi::xml_node row : n.children()) {
      if (local_name(row) != "mr") continue;
      if (!first_row) out += " \\\\ ";
      first_row = false;
      bool first_cell = true;
      for (pugi::xml_node e : row.children()) {
        if (local_name(e) != "e") continue;
        if (!first_cell) out += " & ";
        first_cell = false;
        out += children(e, depth + 1);
      }
    }
    return out + "\\end{matrix}";
  }

  std::string accent(const pugi::xml_node& n, int depth) {
    pugi::xml_node props = child(n, "accPr");
    pugi::xml_node chr = child(props, "chr");
    std::string_view cmd = "\\hat";  // the default accent is the circumflex
    if (chr) {
      cmd = lookup(std::begin(ACCENTS), std::end(ACCENTS), first_code(attribute(chr, "val").value()));
      if (cmd.empty())
        return "\\overset{" + std::string(attribute(chr, "val").value()) + "}{" + arg(n, "e", depth) + "}";
    }
    return std::string(cmd) + "{" + arg(n, "e", depth) + "}";
  }

  std::string function(const pugi::xml_node& n, int depth) {
    std::string name = arg(n, "fName", depth);
    std::string body = arg(n, "e", depth);
    if (body.empty()) return name;
    if (body.front() == '\\' && body.starts_with("\\left")) return name + body;
    return name + "{" + body + "}";
  }

  std::string limit(const pugi::xml_node& n, bool lower, int depth) {
    std::string base = arg(n, "e", depth), lim = arg(n, "lim", depth);
    const bool op = base.starts_with('\\') && std::all_of(base.begin() + 1, base.end(), is_letter);
    if (op) return base + (lower ? "_{" : "^{") + lim + "}";
    return std::string(lower ? "\\underset{" : "\\overset{") + lim + "}{" + base + "}";
  }

  std::string group(const pugi::xml_node& n, int depth) {
    pugi::xml_node props = child(n, "groupChrPr");
    pugi::xml_node chr = child(props, "chr");
    const char32_t c = chr ? first_code(attribute(chr, "val").value()) : U'\u23DF';
    const bool top = val(props, "pos") == "top";
    const std::string body = arg(n, "e", depth);
    if (c == U'\u23DF') return "\\underbrace{" + body + "}";
    if (c == U'\u23DE') return "\\overbrace{" + body + "}";
    std::string mark = chr ? std::string(attribute(chr, "val").value()) : std::string();
    std::string_view cmd = lookup(std::begin(SYMBOLS), std::end(SYMBOLS), c);
    if (!cmd.empty()) mark = cmd;
    return std::string(top ? "\\overset{" : "\\underset{") + mark + "}{" + body + "}";
  }

  static std::string escaped_text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t start = i;
      const char32_t c = next_code(text, i);
      std::string_view cmd = lookup(std::begin(SYMBOLS), std::end(SYMBOLS), c);
      if (!cmd.empty()) {
        put(out, cmd);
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
          put(out, "\\backslash");
          break;
        default:
          put(out, text.substr(start, i - start));
      }
    }
    return out;
  }

  std::string run(const pugi::xml_node& r) {
    std::string text;
    for (pugi::xml_node c : r.children())
      if (local_name(c) == "t") text += c.text().get();
    if (text.empty()) return {};
    pugi::xml_node props = child(r, "rPr");
    if (flag_on(props, "nor")) return "\\text{" + escaped_text(text) + "}";
    const std::string sty = val(props, "sty"), scr = val(props, "scr");
    if (sty == "p" && std::find(std::begin(FUNCTIONS), std::end(FUNCTIONS), text) != std::end(FUNCTIONS))
      return "\\" + text;
    std::string body = escaped_text(text);
    const bool word = text.size() > 1 && std::all_of(text.begin(), text.end(), is_letter);
    if (scr == "double-struck") return "\\mathbb{" + body + "}";
    if (scr == "script") return "\\mathcal{" + body + "}";
    if (scr == "fraktur") return "\\mathfrak{" + body + "}";
    if (sty == "b") return "\\mathbf{" + body + "}";
    if (sty == "bi") return "\\boldsymbol{" + body + "}";
    if (sty == "p" && word) return "\\mathrm{" + body + "}";
    return body;
  }
};

}  // namespace

std::string omml_to_latex(const pugi::xml_node& math) {
  Converter c;
  if (local_name(math) != "oMathPara") return c.children(math, 0);
  std::string out;
  for (pugi::xml_node m : math.children()) {
    if (local_name(m) != "oMath") continue;
    if (!out.empty()) out += " \\\\ ";
    out += c.children(m, 0);
  }
  return out;
}

}  // namespace vellumo::ooxml
