#include "converter/ooxml/omml_latex.hpp"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

struct MathCase {
  const char* name;
  const char* omml;  // the inside of <m:oMath>
  const char* latex;
};

class OmmlLatex : public ::testing::TestWithParam<MathCase> {};

TEST_P(OmmlLatex, Converts) {
  pugi::xml_document doc;
  const std::string xml =
      std::string(R"(<m:oMath xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math">)") +
      GetParam().omml + "</m:oMath>";
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  EXPECT_EQ(ooxml::omml_to_latex(doc.document_element()), GetParam().latex);
}

#define R(t) "<m:r><m:t>" t "</m:t></m:r>"
#define E(x) "<m:e>" x "</m:e>"

INSTANTIATE_TEST_SUITE_P(
    Structures, OmmlLatex,
    ::testing::Values(
        MathCase{"fraction", "<m:f><m:num>" R("a") "</m:num><m:den>" R("b+1") "</m:den></m:f>",
                 "\\frac{a}{b+1}"},
        MathCase{"linear fraction",
                 "<m:f><m:fPr><m:type m:val=\"lin\"/></m:fPr><m:num>" R("a") "</m:num><m:den>" R(
                     "b") "</m:den></m:f>",
                 "a/b"},
        MathCase{"scripts",
                 "<m:sSubSup>" E(R("x")) "<m:sub>" R("i") "</m:sub><m:sup>" R("2") "</m:sup></m:sSubSup>",
                 "x_{i}^{2}"},
        MathCase{"script of a group", "<m:sSup>" E(R("ab")) "<m:sup>" R("n") "</m:sup></m:sSup>", "{ab}^{n}"},
        MathCase{"pre-scripts",
                 "<m:sPre><m:sub>" R("1") "</m:sub><m:sup>" R("2") "</m:sup>" E(R("X")) "</m:sPre>",
                 "{}_{1}^{2}X"},
        MathCase{"square root",
                 "<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>" E(R("x")) "</m:rad>",
                 "\\sqrt{x}"},
        MathCase{"cube root", "<m:rad><m:deg>" R("3") "</m:deg>" E(R("y")) "</m:rad>", "\\sqrt[3]{y}"},
        MathCase{"sum with limits",
                 "<m:nary><m:naryPr><m:chr m:val=\"∑\"/></m:naryPr><m:sub>" R("i=1") "</m:sub><m:sup>" R(
                     "n") "</m:sup>" E(R("i")) "</m:nary>",
                 "\\sum_{i=1}^{n} i"},
        MathCase{
            "integral by default, hidden limits",
            "<m:nary><m:naryPr><m:subHide m:val=\"1\"/><m:supHide m:val=\"1\"/></m:naryPr><m:sub/><m:sup/>" E(
                R("f")) "</m:nary>",
            "\\int f"},
        MathCase{"delimiters with separator",
                 "<m:d><m:dPr><m:begChr m:val=\"{\"/><m:endChr m:val=\"\"/></m:dPr>" E(R("a"))
                     E(R("b")) "</m:d>",
                 "\\{a\\mid b"},
        MathCase{"parentheses", "<m:d>" E(R("x")) "</m:d>", "(x)"},
        MathCase{"growing parentheses as a script base",
                 "<m:sSup>" E("<m:d>" E(R("1+") "<m:f><m:num>" R("1") "</m:num><m:den>" R(
                     "n") "</m:den></m:f>") "</m:d>") "<m:sup>" R("n") "</m:sup></m:sSup>",
                 "\\left(1+\\frac{1}{n}\\right)^{n}"},
        MathCase{"binomial",
                 "<m:d>" E("<m:f><m:fPr><m:type m:val=\"noBar\"/></m:fPr><m:num>" R("n") "</m:num><m:den>" R(
                     "k") "</m:den></m:f>") "</m:d>",
                 "\\binom{n}{k}"},
        MathCase{"accent as a script base",
                 "<m:sSub>" E("<m:acc>" E(R("β")) "</m:acc>") "<m:sub>" R("0") "</m:sub></m:sSub>",
                 "\\hat{\\beta}_{0}"},
        MathCase{"matrix in parentheses",
                 "<m:d>" E("<m:m><m:mr>" E(R("a")) E(R("b")) "</m:mr></m:m>") "</m:d>",
                 "\\begin{pmatrix}a & b\\end{pmatrix}"},
        MathCase{"name without a command",
                 "<m:func><m:fName><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>erf</m:t></m:r></m:fName>" E(
                     R("x")) "</m:func>",
                 "\\operatorname{erf} x"},
        MathCase{"matrix",
                 "<m:m><m:mr>" E(R("1")) E(R("0")) "</m:mr><m:mr>" E(R("0")) E(R("1")) "</m:mr></m:m>",
                 "\\begin{matrix}1 & 0 \\\\ 0 & 1\\end{matrix}"},
        MathCase{"accents",
                 "<m:acc><m:accPr><m:chr m:val=\"&#x20D7;\"/></m:accPr>" E(R("v")) "</m:acc><m:acc>" E(
                     R("a")) "</m:acc>",
                 "\\vec{v}\\hat{a}"},
        MathCase{"bar", "<m:bar><m:barPr><m:pos m:val=\"top\"/></m:barPr>" E(R("z")) "</m:bar>",
                 "\\overline{z}"},
        MathCase{"function",
                 "<m:func><m:fName><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>sin</m:t></m:r></m:fName>" E(
                     R("θ")) "</m:func>",
                 "\\sin\\theta"},
        MathCase{"limit",
                 "<m:limLow>" E("<m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>lim</m:t></m:r>") "<m:lim>" R(
                     "n→∞") "</m:lim></m:limLow>",
                 "\\lim_{n\\rightarrow\\infty}"},
        MathCase{"symbols and escapes", R("α≤β, 50% & a_b"), "\\alpha\\leq\\beta, 50\\% \\& a\\_b"},
        MathCase{"command before a letter", R("πr"), "\\pi r"},
        MathCase{"normal text", "<m:r><m:rPr><m:nor/></m:rPr><m:t>if x</m:t></m:r>", "\\text{if x}"},
        MathCase{"double-struck", "<m:r><m:rPr><m:scr m:val=\"double-struck\"/></m:rPr><m:t>R</m:t></m:r>",
                 "\\mathbb{R}"},
        MathCase{"unknown elements keep their text", "<m:box><m:unknown>" E(R("q")) "</m:unknown></m:box>",
                 "q"},
        MathCase{"group character", "<m:groupChr>" E(R("a+b")) "</m:groupChr>", "\\underbrace{a+b}"},
        // In an equation array "&" marks the alignment points, as in LaTeX.
        MathCase{"aligned equations", "<m:eqArr>" E(R("y&amp;=2x+1")) E(R("&amp;=3")) "</m:eqArr>",
                 "\\begin{aligned}y&=2x+1 \\\\ &=3\\end{aligned}"},
        MathCase{"cases",
                 "<m:d><m:dPr><m:begChr m:val=\"{\"/><m:endChr m:val=\"\"/></m:dPr>" E(
                     "<m:eqArr>" E("<m:sSup>" E(R("x")) "<m:sup>" R("2") "</m:sup></m:sSup>" R("&amp;x≥0"))
                         E(R("-x&amp;x&lt;0")) "</m:eqArr>") "</m:d>",
                 "\\begin{cases}x^{2}&x\\geq0 \\\\ -x&x<0\\end{cases}"},
        MathCase{"an ampersand in a matrix cell is text", "<m:m><m:mr>" E(R("a&amp;b")) "</m:mr></m:m>",
                 "\\begin{matrix}a\\&b\\end{matrix}"},
        // Word's determinant bars come as "|" or as U+2223 / U+2502; LaTeX takes "|" only.
        MathCase{"determinant of a matrix",
                 "<m:d><m:dPr><m:begChr m:val=\"∣\"/><m:endChr m:val=\"∣\"/></m:dPr>" E(
                     "<m:m><m:mr>" E(R("a")) E(R("b")) "</m:mr></m:m>") "</m:d>",
                 "\\begin{vmatrix}a & b\\end{vmatrix}"},
        MathCase{"bars around a tall expression",
                 "<m:d><m:dPr><m:begChr m:val=\"│\"/><m:endChr m:val=\"│\"/></m:dPr>" E(
                     "<m:f><m:num>" R("a") "</m:num><m:den>" R("b") "</m:den></m:f>") "</m:d>",
                 "\\left|\\frac{a}{b}\\right|"},
        MathCase{"double bars",
                 "<m:d><m:dPr><m:begChr m:val=\"‖\"/><m:endChr m:val=\"∥\"/></m:dPr>" E(R("v")) "</m:d>",
                 "\\|v\\|"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

std::string latex_of(const std::string& inside) {
  pugi::xml_document doc;
  const std::string xml = R"(<m:oMath xmlns:m="m">)" + inside + "</m:oMath>";
  if (!doc.load_string(xml.c_str())) return "<not XML>";
  return ooxml::omml_to_latex(doc.document_element());
}

TEST(OmmlLatexBounds, DeepNestingKeepsItsTextFlattened) {
  // Structure is followed as deep as formulas go; below that the text is kept as it stands.
  for (int depth : {40, 20000}) {
    SCOPED_TRACE(depth);
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<m:f><m:num>" R("u") "<m:sSup><m:e>";
    xml += R("x");
    for (int i = 0; i < depth; ++i)
      xml += "</m:e><m:sup>" R("2") "</m:sup></m:sSup></m:num><m:den>" R("w") "</m:den></m:f>";
    const std::string latex = latex_of(xml);
    EXPECT_TRUE(latex.starts_with("\\frac{u\\frac{u")) << latex.substr(0, 40);
    EXPECT_NE(latex.find("x"), std::string::npos);
    EXPECT_EQ(std::count(latex.begin(), latex.end(), 'u'), depth);
    EXPECT_EQ(std::count(latex.begin(), latex.end(), '2'), depth);
    EXPECT_EQ(std::count(latex.begin(), latex.end(), 'w'), depth);
    EXPECT_LT(latex.size(), 40u * static_cast<std::size_t>(depth));
  }
}

TEST(OmmlLatexBounds, AMillionRunsSideBySideAreLinear) {
  // Used to take minutes (every letter written looked back over all the letters before it).
  std::string xml;
  xml.reserve(30u << 20);
  for (int i = 0; i < 1'000'000; ++i) xml += "<m:r><m:t>x</m:t></m:r>";
  EXPECT_EQ(latex_of(xml), std::string(1'000'000, 'x'));
}

TEST(OmmlLatexBounds, EquationsOfAParagraphAreJoined) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      R"(<m:oMathPara xmlns:m="m"><m:oMath><m:r><m:t>a</m:t></m:r></m:oMath><m:oMath><m:r><m:t>b</m:t></m:r></m:oMath></m:oMathPara>)"));
  EXPECT_EQ(ooxml::omml_to_latex(doc.document_element()), "a \\\\ b");
}

}  // namespace
}  // namespace vellumo
