// Office Math (OMML, the m: elements of Word and PowerPoint) to LaTeX: fractions,
// scripts, radicals, n-ary operators, delimiters, matrices, accents, functions.
// Unknown elements contribute their content, so no text of an equation is lost.
#pragma once

#include <string>

#include <pugixml.hpp>

namespace vellumo::ooxml {

// LaTeX for an `oMath` or `oMathPara` element (without the `$` delimiters). Several
// equations of one `oMathPara` are joined by `\\`. Nesting deeper than a fixed bound
// is cut off rather than followed.
std::string omml_to_latex(const pugi::xml_node& math);

}  // namespace vellumo::ooxml
