#include "converter/ooxml/omml_latex.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "converter/latex.hpp"
#include "converter/ooxml/package.hpp"

namespace vellumo::ooxml {
namespace {

// Deeper than any formula a person writes (a level of Office Math costs two or three).
constexpr int MAX_DEPTH = 128;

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

bool is_letters(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// The characters of the runs directly inside `n` when it holds nothing but runs.
std::string plain_runs(const pugi::xml_node& n) {
  std::string text;
  for (pugi::xml_node c : n.children()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view name = local_name(c);
    if (name.ends_with("Pr")) continue;
    if (name != "r") return {};
    for (pugi::xml_node t : c.children())
      if (local_name(t) == "t") text += t.text().get();
  }
  return text;
}

// The characters of every run below `n`, in order, walked without recursion: what is kept
// of nesting deeper than the structure is followed.
std::string flat_runs(const pugi::xml_node& n) {
  std::string out;
  pugi::xml_node c = n.first_child();
  while (c && c != n) {
    const std::string_view name = local_name(c);
    if (name == "t" && local_name(c.parent()) == "r") out += c.text().get();
    const bool descend = c.type() == pugi::node_element && !name.ends_with("Pr") && name != "t";
    if (descend && c.first_child()) {
      c = c.first_child();
      continue;
    }
    while (c != n && !c.next_sibling()) c = c.parent();
    if (c == n) break;
    c = c.next_sibling();
  }
  return out;
}

class Converter {
 public:
  std::string node(const pugi::xml_node& n, int depth) {
    if (depth > MAX_DEPTH) return latex::text(flat_runs(n));
    const std::string_view name = local_name(n);
    if (name == "r") return run(n);
    // "&" marks alignment points only in the rows of an equation array themselves.
    if (in_array_ && name != "box" && name != "e") {
      in_array_ = false;
      std::string out = structure(n, name, depth);
      in_array_ = true;
      return out;
    }
    return structure(n, name, depth);
  }

  std::string children(const pugi::xml_node& n, int depth) {
    std::string out;
    for (pugi::xml_node c : n.children())
      if (c.type() == pugi::node_element) latex::append(out, node(c, depth + 1));
    return out;
  }

 private:
  std::string structure(const pugi::xml_node& n, std::string_view name, int depth) {
    if (name == "f") return fraction(n, depth);
    if (name == "sSup") return latex::scripts(arg(n, "e", depth), {}, arg(n, "sup", depth));
    if (name == "sSub") return latex::scripts(arg(n, "e", depth), arg(n, "sub", depth), {});
    if (name == "sSubSup")
      return latex::scripts(arg(n, "e", depth), arg(n, "sub", depth), arg(n, "sup", depth));
    if (name == "sPre")
      return latex::prescripts(arg(n, "sub", depth), arg(n, "sup", depth), arg(n, "e", depth));
    if (name == "rad") {
      const bool hidden = flag_on(child(n, "radPr"), "degHide");
      return latex::root(arg(n, "e", depth), hidden ? std::string() : arg(n, "deg", depth));
    }
    if (name == "nary") return nary(n, depth);
    if (name == "d") return delimiter(n, depth);
    if (name == "m") return latex::matrix(cells(n, "mr", depth));
    if (name == "acc") {
      pugi::xml_node chr = child(child(n, "accPr"), "chr");
      return latex::accent(chr ? std::string(attribute(chr, "val").value()) : std::string("\u0302"),
                           arg(n, "e", depth));
    }
    if (name == "bar") {
      const bool top = val(child(n, "barPr"), "pos") == "top";
      return top ? latex::overline(arg(n, "e", depth)) : latex::underline(arg(n, "e", depth));
    }
    if (name == "func") return function(n, depth);
    if (name == "limLow") return latex::under(arg(n, "e", depth), arg(n, "lim", depth));
    if (name == "limUpp") return latex::over(arg(n, "e", depth), arg(n, "lim", depth));
    if (name == "groupChr") return group(n, depth);
    if (name == "borderBox") return latex::boxed(arg(n, "e", depth));
    if (name == "eqArr") {
      latex::Rows rows;
      for (pugi::xml_node e : n.children()) {
        if (local_name(e) != "e") continue;
        in_array_ = true;
        rows.push_back({children(e, depth + 1)});
        in_array_ = false;
      }
      return latex::aligned(rows);
    }
    if (name == "phant") return latex::phantom(arg(n, "e", depth));
    if (name == "oMath") return children(n, depth);
    if (name.ends_with("Pr") || name == "argPr") return {};  // properties, not content
    if (name == "t" || name == "delText" || name == "instrText") return {};
    return children(n, depth);  // box, e, num, ...: their content
  }

  // The content of the named argument (`e`, `num`, `sub`, ...).
  std::string arg(const pugi::xml_node& n, std::string_view name, int depth) {
    pugi::xml_node a = child(n, name);
    return a ? children(a, depth + 1) : std::string();
  }

  latex::Rows cells(const pugi::xml_node& n, std::string_view row_name, int depth) {
    latex::Rows rows;
    for (pugi::xml_node row : n.children()) {
      if (local_name(row) != row_name) continue;
      rows.emplace_back();
      for (pugi::xml_node e : row.children())
        if (local_name(e) == "e") rows.back().push_back(children(e, depth + 1));
    }
    return rows;
  }

  std::string fraction(const pugi::xml_node& n, int depth) {
    const std::string type = val(child(n, "fPr"), "type");
    const std::string num = arg(n, "num", depth), den = arg(n, "den", depth);
    if (type == "lin") return latex::linear_fraction(num, den);
    if (type == "noBar") return latex::fraction_without_bar(num, den);
    return latex::fraction(num, den);
  }

  std::string nary(const pugi::xml_node& n, int depth) {
    pugi::xml_node props = child(n, "naryPr");
    const std::string lower = flag_on(props, "subHide") ? std::string() : arg(n, "sub", depth);
    const std::string upper = flag_on(props, "supHide") ? std::string() : arg(n, "sup", depth);
    return latex::big_operator(val(props, "chr"), lower, upper, arg(n, "e", depth));
  }

  // A fence property: the default when absent, none when present and empty.
  static std::string fence(const pugi::xml_node& props, std::string_view property,
                           std::string_view fallback) {
    pugi::xml_node p = child(props, property);
    return p ? std::string(attribute(p, "val").value()) : std::string(fallback);
  }

  std::string delimiter(const pugi::xml_node& n, int depth) {
    pugi::xml_node props = child(n, "dPr");
    std::vector<std::string> parts;
    for (pugi::xml_node e : n.children())
      if (local_name(e) == "e") parts.push_back(children(e, depth + 1));
    return latex::delimited(fence(props, "begChr", "("), fence(props, "endChr", ")"), parts,
                            fence(props, "sepChr", "|"));
  }

  std::string function(const pugi::xml_node& n, int depth) {
    pugi::xml_node name_node = child(n, "fName");
    const std::string plain = plain_runs(name_node);
    std::string name = is_letters(plain) ? latex::operator_name(plain) : arg(n, "fName", depth);
    return latex::function(name, arg(n, "e", depth));
  }

  std::string group(const pugi::xml_node& n, int depth) {
    pugi::xml_node props = child(n, "groupChrPr");
    pugi::xml_node chr = child(props, "chr");
    const std::string mark = chr ? std::string(attribute(chr, "val").value()) : std::string("\u23DF");
    const bool top = val(props, "pos") == "top";
    const std::string body = arg(n, "e", depth);
    if (mark == "\u23DF") return latex::underbrace(body);
    if (mark == "\u23DE") return latex::overbrace(body);
    return top ? latex::over(body, latex::text(mark)) : latex::under(body, latex::text(mark));
  }

  std::string run(const pugi::xml_node& r) {
    std::string text;
    for (pugi::xml_node c : r.children())
      if (local_name(c) == "t") text += c.text().get();
    if (text.empty()) return {};
    pugi::xml_node props = child(r, "rPr");
    if (!in_array_ || text.find('&') == std::string::npos) return run_text(text, props);
    std::string out;
    for (std::size_t start = 0;;) {
      const std::size_t amp = text.find('&', start);
      latex::append(out, run_text(std::string_view(text).substr(start, amp - start), props));
      if (amp == std::string::npos) return out;
      out += '&';
      start = amp + 1;
    }
  }

  std::string run_text(std::string_view text, const pugi::xml_node& props) {
    if (text.empty()) return {};
    if (flag_on(props, "nor")) return latex::upright_text(text);
    const std::string sty = val(props, "sty"), scr = val(props, "scr");
    if (sty == "p" && latex::has_operator_command(text)) return "\\" + std::string(text);
    using latex::Style;
    if (scr == "double-struck") return latex::styled(text, Style::DoubleStruck);
    if (scr == "script") return latex::styled(text, Style::Script);
    if (scr == "fraktur") return latex::styled(text, Style::Fraktur);
    if (scr == "sans-serif") return latex::styled(text, sty == "b" ? Style::Bold : Style::SansSerif);
    if (scr == "monospace") return latex::styled(text, Style::Monospace);
    if (sty == "b") return latex::styled(text, Style::Bold);
    if (sty == "bi") return latex::styled(text, Style::BoldItalic);
    if (sty == "p" && is_letters(text)) return latex::styled(text, Style::Upright);
    return latex::text(text);
  }

  bool in_array_ = false;  // converting the runs of an equation array's row
};

}  // namespace

std::string omml_to_latex(const pugi::xml_node& math) {
  Converter c;
  if (local_name(math) != "oMathPara") return c.children(math, 0);
  std::vector<std::string> equations;
  for (pugi::xml_node m : math.children())
    if (local_name(m) == "oMath") equations.push_back(c.children(m, 0));
  return latex::lines(equations);
}

}  // namespace vellumo::ooxml
