/*
 * Checks how HTML fragments and plain text become paragraph blocks. The blocks are rendered to
 * Markdown before comparing, so the expected strings also contain the writer's escapes, such as a
 * backslash before a < that stayed text.
 */
#include "converter/markup_text.hpp"

#include <gtest/gtest.h>

#include "converter/markdown_writer.hpp"

namespace vellumo::readers {
namespace {

std::string as_markdown(const Blocks& blocks) { return markdown::render(Document{blocks, {}}); }

TEST(MarkupText, HtmlFragmentsBecomePlainParagraphs) {
  struct Case {
    const char* html;
    const char* markdown;
  };
  // Character references that name nothing known stay as typed, while the numbers 0 and
  // 99999999999 are not valid characters and give U+FFFD. A tag whose quote never closes is kept
  // as text.
  const Case cases[] = {
      {"<p>One</p><p>Two</p>", "One\n\nTwo\n"},
      {"a<br>b<br/>c", "a\\\nb\\\nc\n"},
      {"  lots   of\n\tblanks  ", "lots of blanks\n"},
      {"<b>bold</b> <i>and</i>\n<a href=\"x\">link</a>", "bold and link\n"},
      {"&amp; &lt; &gt; &quot; &#39; &apos; x&nbsp;y &#x41;&#66; &#8217; &hellip;",
       "& < > \" ' ' x y AB \xE2\x80\x99 \xE2\x80\xA6\n"},
      {"&bogus; &#; &#xZZ; & alone &#0; &#99999999999;",
       "\\&bogus; &#; &#xZZ; & alone \xEF\xBF\xBD \xEF\xBF\xBD\n"},
      {"a < b and c<d", "a < b and c\\<d\n"},
      {"<i>x</i> <b y=\"1 &amp; <p>", "x \\<b y=\"1 & \\<p>\n"},
      {"keep<script>var x = '<p>';</script> <style>p{}</style>this", "keep this\n"},
      {"<!-- note --><div><div>deep</div></div><![CDATA[raw <b>]]>", "deep\n\nraw \\<b>\n"},
      {"<img alt=\"a>b\" src=x>after", "after\n"},
      {"<br><p>  </p><br>", ""},
      {"<ul><li>one</li><li>two</li></ul>", "one\n\ntwo\n"},
      {"<table><tr><td>a</td><td>b</td></tr></table>", "a b\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(as_markdown(html_fragment_to_blocks(c.html)), c.markdown) << c.html;
}

TEST(MarkupText, PlainTextKeepsBlankLineParagraphs) {
  // The line holding one blank also separates paragraphs; tags and references are literal here.
  EXPECT_EQ(as_markdown(plain_text_to_blocks("one\ntwo  three\n\n \n<b>four</b> &amp;\n")),
            "one two three\n\n\\<b>four\\</b> \\&amp;\n");
  EXPECT_EQ(html_fragment_to_line("<p>Title</p><p>part <b>two</b></p>"), "Title part two");
}

}  // namespace
}  // namespace vellumo::readers
