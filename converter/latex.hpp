// One LaTeX spelling for formulas, whatever markup they come from (Office Math, MathML).
// Readers turn their structures into calls of these functions; the rules of how a person
// writes a formula live here only: no braces around a base that is one atom, \binom for a
// bar-less fraction in parentheses, pmatrix and its kin for a matrix in fences, \left…\right
// only around something tall, a command for a character that has one, \operatorname only
// for a name without a command of its own.
//
// Arguments are LaTeX already (the result of another call here, or of `text`), except where
// a parameter is named `*_utf8`: those are characters as the document has them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumo::latex {

// Appends `piece`, with a space where a control word ("\alpha") would otherwise run into a
// letter that follows it.
void append(std::string& out, std::string_view piece);

// The command LaTeX has for a character in math ("\alpha" for α, "\leq" for ≤), else empty.
std::string_view symbol(char32_t c);

// Math-mode LaTeX for characters: symbols become commands, TeX's special characters are
// escaped, everything else is kept as it is.
std::string text(std::string_view utf8);

// Text set as text inside a formula: "\text{if x}".
std::string upright_text(std::string_view utf8);

enum class Style { Italic, Upright, Bold, BoldItalic, DoubleStruck, Script, Fraktur, SansSerif, Monospace };

// Characters in a math alphabet: "\mathbf{x}", "\mathbb{R}"; Italic is plain `text`, and
// Upright keeps a single character as it is ("\mathrm" only for words).
std::string styled(std::string_view utf8, Style style);

// True when TeX has an operator command for the name ("sin", "lim", "det").
bool has_operator_command(std::string_view name);

// An operator's name set upright: "\sin", or "\operatorname{name}" without a command.
std::string operator_name(std::string_view name);

// A function applied to its argument: "\sin x", "\log\left(\frac{a}{b}\right)".
std::string function(std::string_view name, std::string_view argument);

// base_{sub}^{sup}: empty scripts are left out; the base is braced only when it is not one
// atom ("x", "\alpha", "\hat{\beta}", "\left(…\right)" need none; "ab", "x^{2}" do).
std::string scripts(std::string_view base, std::string_view sub, std::string_view sup);

// {}_{sub}^{sup}base, scripts before the base.
std::string prescripts(std::string_view sub, std::string_view sup, std::string_view base);

std::string fraction(std::string_view numerator, std::string_view denominator);  // \frac{a}{b}
// A fraction without a bar. Inside parentheses (see `delimited`) it becomes \binom.
std::string fraction_without_bar(std::string_view top, std::string_view bottom);
std::string binom(std::string_view top, std::string_view bottom);
std::string linear_fraction(std::string_view numerator, std::string_view denominator);  // a/b

// \sqrt{x}, \sqrt[n]{x} (no index when `index` is empty).
std::string root(std::string_view radicand, std::string_view index = {});

// A big operator (∑, ∏, ∫, ⋃, …; empty for ∫) with its limits and its operand:
// "\sum_{i=1}^{n} i".
std::string big_operator(std::string_view operator_utf8, std::string_view lower, std::string_view upper,
                         std::string_view operand);

// An accent over the base: "\hat{x}", "\vec{v}", "\overline{z}"; a mark without a command
// is set over the base ("\overset{*}{x}").
std::string accent(std::string_view mark_utf8, std::string_view base);

// A mark or an expression over/under a base: "\overline{z}", "\underbrace{a+b}",
// "\lim_{n\rightarrow\infty}" (an operator takes it as a limit), "\overset{def}{=}".
std::string over(std::string_view base, std::string_view mark_latex);
std::string under(std::string_view base, std::string_view mark_latex);
std::string overline(std::string_view base);
std::string underline(std::string_view base);
std::string overbrace(std::string_view base);
std::string underbrace(std::string_view base);

// Content between fences, as characters (`open_utf8` "(" "[" "{" "⟨" "|" "‖" …, empty for
// none). Parts are joined by the separator (empty for none). Parentheses around a single
// bar-less fraction give \binom, fences around a single matrix give pmatrix, bmatrix,
// Bmatrix, vmatrix or Vmatrix; \left…\right are used only when the content is tall.
std::string delimited(std::string_view open_utf8, std::string_view close_utf8,
                      const std::vector<std::string>& parts, std::string_view separator_utf8 = {});

using Rows = std::vector<std::vector<std::string>>;
std::string matrix(const Rows& rows);  // \begin{matrix}a & b \\ c & d\end{matrix}
// \begin{array}{lcr}…\end{array}; `columns` gives one of l, c, r per column.
std::string array(const Rows& rows, std::string_view columns);
// Equations aligned one under the other: \begin{aligned}…\end{aligned}; a cell boundary
// becomes the alignment point (&).
std::string aligned(const Rows& rows);
// Cases: \begin{cases}a & b \\ c & d\end{cases}.
std::string cases(const Rows& rows);

std::string boxed(std::string_view content);
std::string phantom(std::string_view content);

// Several equations of one display, one per line.
std::string lines(const std::vector<std::string>& equations);

}  // namespace vellumo::latex
