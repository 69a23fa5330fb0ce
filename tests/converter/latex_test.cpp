/*
 * Checks the helpers that assemble LaTeX formulas from strings. The pieces nest: the result of one
 * call, such as matrix or fraction_without_bar, is passed as content to delimited, whose spelling
 * depends on that content. One table covers the expected spellings, a second test covers joining
 * pieces through append, and the last feeds broken input that must still give a bounded result.
 */
#include "converter/latex.hpp"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

// One row of the table; got is computed while the table is built, so a throwing helper ends the
// test before any row is compared.
struct Spelling {
  const char* what;
  std::string got;
  const char* want;
};

TEST(Latex, SpellsFormulasAsAPersonWould) {
  using namespace latex;
  // Braces go around a base that is not a single unit: ab becomes {ab}^{n}, and (a)(b) is wrapped
  // because its first and last parentheses are not a pair, while (a+b) stays bare. Fences grow
  // with \left and \right around tall content such as a fraction, but a matrix or bar-less
  // fraction inside parentheses turns into pmatrix or \binom instead.
  const Spelling cases[] = {
      {"single base", scripts("x", "i", "2"), "x_{i}^{2}"},
      {"command base", scripts("\\alpha", {}, "2"), "\\alpha^{2}"},
      {"accent base", scripts("\\hat{\\beta}", "0", {}), "\\hat{\\beta}_{0}"},
      {"number base", scripts("10", {}, "3"), "10^{3}"},
      {"growing fences base", scripts("\\left(1+\\frac{1}{n}\\right)", {}, "n"),
       "\\left(1+\\frac{1}{n}\\right)^{n}"},
      {"plain fences base", scripts("(a+b)", {}, "2"), "(a+b)^{2}"},
      {"group base", scripts("ab", {}, "n"), "{ab}^{n}"},
      {"scripted base", scripts("x^{2}", "i", {}), "{x^{2}}_{i}"},
      {"two fenced groups", scripts("(a)(b)", {}, "2"), "{(a)(b)}^{2}"},
      {"empty base", scripts("", "1", {}), "{}_{1}"},
      {"no scripts", scripts("x", {}, {}), "x"},
      {"fraction", fraction("a", "b+1"), "\\frac{a}{b+1}"},
      {"binomial", delimited("(", ")", {fraction_without_bar("n", "k")}), "\\binom{n}{k}"},
      {"bar-less outside parentheses", delimited("[", "]", {fraction_without_bar("n", "k")}),
       "\\left[\\genfrac{}{}{0pt}{}{n}{k}\\right]"},
      {"square root", root("x"), "\\sqrt{x}"},
      {"root with index", root("8", "3"), "\\sqrt[3]{8}"},
      {"sum", big_operator("∑", "i=1", "n", "i"), "\\sum_{i=1}^{n} i"},
      {"integral by default", big_operator("", "0", "1", "f(x)dx"), "\\int_{0}^{1} f(x)dx"},
      {"union", big_operator("⋃", "k", {}, "A_{k}"), "\\bigcup_{k} A_{k}"},
      {"accent", accent("\u20D7", "v"), "\\vec{v}"},
      {"spacing accent", accent("^", "a"), "\\hat{a}"},
      {"unknown mark", accent("*", "x"), "\\overset{*}{x}"},
      {"limit", under("\\lim", "n\\rightarrow\\infty"), "\\lim_{n\\rightarrow\\infty}"},
      {"over a relation", over("=", "\\text{def}"), "\\overset{\\text{def}}{=}"},
      {"plain parentheses", delimited("(", ")", {"x"}), "(x)"},
      {"tall parentheses", delimited("(", ")", {"\\frac{a}{b}"}), "\\left(\\frac{a}{b}\\right)"},
      {"braces with a separator", delimited("{", "}", {"x", "x>0"}, "|"), "\\{x\\mid x>0\\}"},
      {"half-open tall", delimited("{", "", {"\\frac{1}{2}"}), "\\left\\{\\frac{1}{2}\\right."},
      {"angle brackets", delimited("⟨", "⟩", {"a", "b"}, ","), "\\langle a,b\\rangle"},
      {"pmatrix", delimited("(", ")", {matrix({{"1", "0"}, {"0", "1"}})}),
       "\\begin{pmatrix}1 & 0 \\\\ 0 & 1\\end{pmatrix}"},
      {"bmatrix", delimited("[", "]", {matrix({{"a"}})}), "\\begin{bmatrix}a\\end{bmatrix}"},
      {"vmatrix", delimited("|", "|", {matrix({{"a", "b"}})}), "\\begin{vmatrix}a & b\\end{vmatrix}"},
      {"cases", delimited("{", "", {aligned({{"1"}, {"0"}})}), "\\begin{cases}1 \\\\ 0\\end{cases}"},
      {"array", array({{"a", "b"}}, "lr"), "\\begin{array}{lr}a & b\\end{array}"},
      {"operator with a command", operator_name("sin"), "\\sin"},
      {"operator without a command", operator_name("erf"), "\\operatorname{erf}"},
      {"function of a letter", function("\\sin", "x"), "\\sin x"},
      {"function of a command", function("\\sin", "\\theta"), "\\sin\\theta"},
      {"function of fences", function("\\log", "(x)"), "\\log(x)"},
      {"symbols", text("α≤β → ∞"), "\\alpha\\leq\\beta \\rightarrow \\infty"},
      {"command before a letter", text("πr"), "\\pi r"},
      {"escapes", text("50% & a_b {c}"), "50\\% \\& a\\_b \\{c\\}"},
      {"text", upright_text("if x_1"), "\\text{if x\\_1}"},
      {"bold", styled("x", Style::Bold), "\\mathbf{x}"},
      {"upright letter", styled("d", Style::Upright), "d"},
      {"upright word", styled("max2", Style::Upright), "\\mathrm{max2}"},
      {"double-struck", styled("R", Style::DoubleStruck), "\\mathbb{R}"},
      {"lines", lines({"a", "", "b"}), "a \\\\ b"},
  };
  for (const Spelling& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Latex, AppendKeepsCommandsApartFromLetters) {
  std::string out = "\\alpha";
  // A letter right after \alpha would be read as part of the command name, so a space goes
  // between; a backslash or a digit ends the name by itself.
  latex::append(out, "x");
  latex::append(out, "\\beta");
  latex::append(out, "2");
  EXPECT_EQ(out, "\\alpha x\\beta2");
}

TEST(Latex, MalformedInputStaysBounded) {
  // Unbalanced groups and deep nesting must neither loop nor read past the end.
  std::string deep(100000, '{');
  // Six extra characters are the most allowed: two braces around the base and four for _{1}.
  EXPECT_LE(latex::scripts(deep, "1", {}).size(), deep.size() + 6);
  std::string lefts;
  for (int i = 0; i < 5000; ++i) lefts += "\\left(";
  // None of the 5000 \left has its \right, so looking for a partner can only run out of input.
  EXPECT_FALSE(latex::scripts(lefts, {}, "2").empty());
  EXPECT_FALSE(latex::delimited("(", ")", {"\\begin{matrix}x"}).empty());
  // The bytes ff and fe never occur in UTF-8, and e2 82 is a three-byte character cut short.
  EXPECT_FALSE(latex::text("\xff\xfe\xe2\x82").empty());
}

}  // namespace
}  // namespace vellumo
