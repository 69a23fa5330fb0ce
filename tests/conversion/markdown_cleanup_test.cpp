#include "conversion/markdown_cleanup.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vellumo {
namespace {

struct CleanCase {
  const char* label;
  std::string input;
  bool embed_images;
  std::string suffix;
  std::string expected;
};

void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.label; }

class CleanMarkdown : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanMarkdown, GivesExpectedText) {
  const CleanCase& c = GetParam();
  EXPECT_EQ(_clean_markdown_output(c.input, c.embed_images, c.suffix), c.expected);
}

const std::string FFFD = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanMarkdown,
    ::testing::Values(
        // Emptiness and the final strip.
        CleanCase{"empty stays empty", "", false, "", ""},
        CleanCase{"only white space", " \t\n\r\n  \n", false, "", "\n"},
        CleanCase{"only replacement chars", FFFD + FFFD + FFFD, false, "", "\n"},
        CleanCase{"replacement chars removed inside", "a" + FFFD + "b" + FFFD, false, "", "ab\n"},
        CleanCase{"unicode white space stripped", "\u3000\u00A0 text \u2003\n\n\n", false, "", "text\n"},
        CleanCase{"zero-width space is no white space", "\u200Bx\u200B", false, "", "\u200Bx\u200B\n"},
        CleanCase{"trailing blank lines become one line feed", "a\n\n\n\n\n", false, "", "a\n"},
        CleanCase{"invalid UTF-8 passes through", "a\xFF\n\n\n\nb\xC3", false, "", "a\xFF\n\nb\xC3\n"},

        // Cut-off data URIs.
        CleanCase{"cut data URI with padded alt", "![  Chart  ](data:image/png;base64...)", false, "",
                  "[Image: Chart]\n"},
        CleanCase{"cut data URI with empty alt", "x ![](data:image/png;base64,AAA...) y", false, "",
                  "x [Image] y\n"},
        CleanCase{"cut data URI with blank alt", "![ \t ](data:image/gif;base64...)", false, ".docx",
                  "[Image]\n"},
        CleanCase{"alt and URI may span lines", "![two\nlines](data:image/png;\nbase64...)", false, "",
                  "[Image: two\nlines]\n"},
        CleanCase{"complete data URI stays", "![c](data:image/png;base64,iVBORw0KGgo=)", false, "",
                  "![c](data:image/png;base64,iVBORw0KGgo=)\n"},
        CleanCase{"two cut images on a line", "![a](data:x...) and ![b](data:y...)", false, "",
                  "[Image: a] and [Image: b]\n"},
        CleanCase{"embedding on keeps cut data URI", "![a](data:image/png;base64...)", true, "",
                  "![a](data:image/png;base64...)\n"},

        // Bare picture names, presentations only.
        CleanCase{"pptx bare name", "![Pic](picture1.png)", false, ".pptx", "[Image: Pic]\n"},
        CleanCase{"pptx in upper case", "![](pic_1-a.jpeg)", false, ".PPTX", "[Image]\n"},
        CleanCase{"html bare name stays", "![Pic](picture1.png)", false, ".html", "![Pic](picture1.png)\n"},
        CleanCase{"no suffix bare name stays", "![Pic](picture1.png)", false, "", "![Pic](picture1.png)\n"},
        CleanCase{"folder in target stays", "![Pic](media/picture1.png)", false, ".pptx",
                  "![Pic](media/picture1.png)\n"},
        CleanCase{"upper-case extension stays", "![Pic](Picture1.PNG)", false, ".pptx",
                  "![Pic](Picture1.PNG)\n"},
        CleanCase{"blank in name stays", "![Pic](my picture.png)", false, ".pptx",
                  "![Pic](my picture.png)\n"},
        CleanCase{"svg stays", "![Pic](a.svg)", false, ".pptx", "![Pic](a.svg)\n"},
        CleanCase{"tif stays", "![Pic](a.tif)", false, ".pptx", "![Pic](a.tif)\n"},
        CleanCase{"every listed extension", "![](a.jpg)![](b.gif)![](c.bmp)![](d.emf)![](e.wmf)", false,
                  ".pptx", "[Image][Image][Image][Image][Image]\n"},
        CleanCase{"embedding on keeps bare name", "![Pic](picture1.png)", true, ".pptx",
                  "![Pic](picture1.png)\n"},

        // Slide-number comments.
        CleanCase{"indented comment with its line feed", "A\n   \t<!-- Slide number: 12 -->\nB", false,
                  ".pptx", "A\nB\n"},
        CleanCase{"no optional blanks", "A\n<!--Slide number:7-->\nB", false, "", "A\nB\n"},
        CleanCase{"lower-case initial stays", "<!-- slide number: 3 -->", false, "",
                  "<!-- slide number: 3 -->\n"},
        CleanCase{"blank between the words required", "<!-- Slidenumber: 3 -->", false, "",
                  "<!-- Slidenumber: 3 -->\n"},
        CleanCase{"unicode digits and white space", "<!--\u00A0Slide number:\u3000\u0661\u0662 -->x", false,
                  "", "x\n"},
        CleanCase{"white space may span lines", "<!--\nSlide number:\n4\n-->\nx", false, "", "x\n"},
        CleanCase{"only one line feed after it", "a\n<!-- Slide number: 1 -->\n\nb", false, "", "a\n\nb\n"},
        CleanCase{"blanks after text go with the comment", "Title   <!-- Slide number: 3 -->\nNext", false,
                  "", "TitleNext\n"},
        CleanCase{"adjacent comments", "<!-- Slide number: 1 -->  <!-- Slide number: 2 -->", false, "", "\n"},
        CleanCase{"embedding on still removes comments", "<!-- Slide number: 1 -->\nx", true, "", "x\n"},
        CleanCase{"blank runs without a comment stay", "a      b\t\t c", false, "", "a      b\t\t c\n"},

        // Empty lines.
        CleanCase{"four line feeds become two", "a\n\n\n\nb", false, "", "a\n\nb\n"},
        CleanCase{"three line feeds become two", "a\n\n\nb", false, "", "a\n\nb\n"},
        CleanCase{"two line feeds stay", "a\n\nb", false, "", "a\n\nb\n"},
        CleanCase{"CR LF blank lines are not collapsed", "a\r\n\r\n\r\n\r\nb", false, "",
                  "a\r\n\r\n\r\n\r\nb\n"},
        CleanCase{"comment removal then collapse", "a\n\n<!-- Slide number: 1 -->\n\nb", false, "",
                  "a\n\nb\n"},
        CleanCase{"image marker then strip", "\n\n![](data:a...)\n\n\n", false, "", "[Image]\n"}));

TEST(CleanMarkdownLarge, LongInputsAreHandledWhole) {
  // A data URI far beyond any matching limit, and a long run of blanks before a comment.
  std::string big = "![x](data:image/png;base64," + std::string(5'000'000, 'A') + "...)";
  EXPECT_EQ(_clean_markdown_output(big, false, ""), "[Image: x]\n");

  std::string blanks = "a" + std::string(200'000, ' ') + "<!-- Slide number: 9 -->\nb";
  EXPECT_EQ(_clean_markdown_output(blanks, false, ""), "ab\n");

  std::string table;
  for (int i = 0; i < 100'000; ++i) table += "| cell " + std::to_string(i) + " |  value  |\n";
  EXPECT_EQ(_clean_markdown_output(table, false, ".csv"), table);
}

}  // namespace
}  // namespace vellumo
