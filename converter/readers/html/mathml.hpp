// MathML (a <math> element of a page or a book's chapter) to LaTeX. The TeX that the
// author wrote, kept as an annotation or in `alttext`, wins; otherwise the presentation
// elements are spelled through the shared LaTeX rules, so that a formula reads the same
// whether it came from Office Math or from MathML.
#pragma once

#include <gumbo.h>

#include <string>

namespace vellumo::readers {

// LaTeX for a <math> element, without the `$` delimiters; empty when it holds nothing.
// Nesting deeper than a fixed bound contributes its text only.
std::string mathml_to_latex(const GumboNode* math);

// Whether the element is a <math> element (of the MathML namespace, or written with a
// prefix, as in "m:math", which HTML parsing leaves as an unknown element).
bool is_math_element(const GumboNode* node);

// Whether the formula is set as a display of its own (display="block", or mode="display").
bool is_display_math(const GumboNode* math);

}  // namespace vellumo::readers
