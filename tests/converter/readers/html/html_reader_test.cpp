#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "converter/converter.hpp"
#include "converter/readers.hpp"
#include "converter/readers/html/html_reader.hpp"
#include "converter/readers/html/parse.hpp"
#include "converter/text_decode.hpp"
#include "markdown_render.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

std::string md(const std::string& html, ConverterOptions options = {}) {
  return readers::html_to_markdown(html, options);
}

struct Case {
  const char* name;
  std::string html;
  std::string markdown;
};

class HtmlBody : public ::testing::TestWithParam<Case> {};

TEST_P(HtmlBody, ConvertsToMarkdown) { EXPECT_EQ(md(GetParam().html), GetParam().markdown); }

const std::vector<Case> BODY_CASES = {
    {"HeadingsAndParagraphs", "<h1>Top</h1><p>One</p><h3>Three</h3><p>Two<br>lines</p>",
     "# Top\n\nOne\n\n### Three\n\nTwo\\\nlines\n"},
    {"WhiteSpaceCollapsesAcrossElements", "<p>  a \n\t b<b> bold </b>c <i>\n it</i>.</p>",
     "a b **bold** c *it*.\n"},
    {"InlineFormatting",
     "<p><strong>s</strong> <b>b</b> <em>e</em> <i>i</i> <del>d</del> <s>s</s> <strike>k</strike> "
     "<code>c</code> <kbd>K</kbd> <samp>S</samp> H<sub>2</sub>O x<sup>2</sup></p>",
     "**s** **b** *e* *i* ~~d~~ ~~s~~ ~~k~~ `c` `K` `S` H<sub>2</sub>O x<sup>2</sup>\n"},
    {"CodeSpanWithBackticks", "<p><code>a`b</code></p>", "``a`b``\n"},
    {"NestedListsWithStartNumbers",
     "<ol start=\"4\"><li>four<ul><li>inner<ol><li>deep</li></ol></li></ul></li><li>five</li></ol>",
     "4. four\n   - inner\n     1. deep\n5. five\n"},
    {"ListItemsWithParagraphsAndCode",
     "<ul><li><p>para</p><pre><code class=\"language-js\">let x;</code></pre></li><li><p>b</p></li></ul>",
     "- para\n\n  ```js\n  let x;\n  ```\n\n- b\n"},
    {"ListWrittenStraightIntoAList", "<ul><li>a</li><ul><li>b</li></ul></ul>", "- a\n  - b\n"},
    {"NestedQuotes", "<blockquote><p>outer</p><blockquote><p>inner</p></blockquote></blockquote>",
     "> outer\n>\n> > inner\n"},
    {"PreKeepsWhiteSpaceAndGetsALongerFence", "<pre class=\"lang-py\">  a\n```\n    b</pre>",
     "````py\n  a\n```\n    b\n````\n"},
    {"PreLanguageFromCodeChild", "<pre><code class=\"x language-rust y\">fn f() {}\n</code></pre>",
     "```rust\nfn f() {}\n```\n"},
    {"PreLanguageOfPandocsHighlighter",
     "<div class=\"sourceCode\"><pre class=\"sourceCode cpp\"><code class=\"sourceCode cpp\"><span id=\"l1\">"
     "<a href=\"#l1\"></a><span class=\"dt\">int</span> x;</span>\n<span>y</span></code></pre></div>",
     "```cpp\nint x;\ny\n```\n"},
    {"ThematicBreak", "<p>a</p><hr><p>b</p>", "a\n\n---\n\nb\n"},
    {"DefinitionList", "<dl><dt>Term</dt><dd>Meaning</dd><dt>Other</dt><dd><p>More</p></dd></dl>",
     "**Term**\n\nMeaning\n\n**Other**\n\nMore\n"},
    {"FigureAndDetails",
     "<figure><img src=\"a.png\" alt=\"A\"><figcaption>Cap</figcaption></figure>"
     "<details><summary>Sum</summary><p>Body</p></details>",
     "![A](a.png)\n\nCap\n\n**Sum**\n\nBody\n"},
    {"LinksAsWritten",
     "<p><a href=\"/x?a=1&amp;b=2\" title=\"T\">x</a> <a href=\"https://e.org/\">https://e.org/</a> "
     "<a href=\"JavaScript:alert(1)\">js</a> <a name=\"anchor\">plain</a> <a href=\"#\"></a></p>",
     "[x](/x?a=1&b=2 \"T\") <https://e.org/> js plain\n"},
    {"LinkAroundBlocks", "<a href=\"u\"><div>Title</div><div>Desc</div></a>", "[Title\\\nDesc](u)\n"},
    {"DroppedElements",
     "<nav>menu</nav><script>x()</script><style>p{}</style><noscript>ns</noscript><template>t</template>"
     "<iframe src=x>f</iframe><object>o</object><svg><text>s</text></svg><canvas>c</canvas>"
     "<form><label>Name</label><input value=v><button>Go</button><select><option>o</option></select>"
     "<textarea>ta</textarea></form><p hidden>h</p><p style=\"display: none\">h2</p><p>kept</p>",
     "Name\n\nkept\n"},
    {"EntitiesAndSpecialSpaces", "<p>&lt;b&gt; &amp;amp; &copy a&nbsp;&nbsp;b zero&#8203;width &#0;</p>",
     "\\<b> \\&amp; \u00A9 a\u00A0\u00A0b zerowidth \uFFFD\n"},
    {"MarkdownLookalikesAreEscaped", "<p># not a heading</p><p>1. not a list</p><p>*stars* and _under_</p>",
     "\\# not a heading\n\n1\\. not a list\n\n\\*stars\\* and \\_under\\_\n"},
    {"QuotationMarks", "<p><q>hi</q></p>", "\u201Chi\u201D\n"},
    {"DoctypeWithAnInternalSubset",
     "<!-- x --><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"x[1].dtd\" [\n<!ENTITY e \"v ]> w\">\n"
     "<!-- ] -->\n]>\n<html><head><title>T</title></head><body><p>Hi</p></body></html>",
     "# T\n\nHi\n"},
    {"EmptyParagraphsVanish", "<p> </p><p>&nbsp;</p><p><br></p><div><span></span></div><p>x</p>", "x\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HtmlBody, ::testing::ValuesIn(BODY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlReader, TablesWithHeadersSpansAndCellBlocks) {
  EXPECT_EQ(md("<table><thead><tr><th>A</th><th>B</th><th>C</th></tr></thead><tbody>"
               "<tr><td rowspan=\"2\">x</td><td colspan=\"2\">y | <b>z</b></td></tr>"
               "<tr><td><p>p1</p><p>p2</p></td><td></td></tr></tbody></table>"),
            "| A | B | C |\n| --- | --- | --- |\n| x | y \\| **z** |  |\n|  | p1<br>p2 |  |\n");
  // A first row of <th> cells is the header without <thead>.
  EXPECT_EQ(md("<table><tr><th>H1</th><th>H2</th></tr><tr><td>a</td><td>b</td></tr></table>"),
            "| H1 | H2 |\n| --- | --- |\n| a | b |\n");
  // A nested table is flattened into its cell.
  EXPECT_EQ(md("<table><tr><th>k</th><th>v</th></tr><tr><td>a</td><td>"
               "<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table></td></tr></table>"),
            "| k | v |\n| --- | --- |\n| a | 1 2<br>3 |\n");
}

TEST(HtmlReader, HeaderRowFollowsTheOption) {
  const std::string html = "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>";
  EXPECT_EQ(md(html), "| a | b |\n| --- | --- |\n| c | d |\n");
  ConverterOptions no_header;
  no_header.table_infer_header = false;
  EXPECT_EQ(md(html, no_header), "|  |  |\n| --- | --- |\n| a | b |\n| c | d |\n");
}

TEST(HtmlReader, LayoutTablesBecomeTheirContent) {
  EXPECT_EQ(md("<table><tr><td><p>only</p></td></tr><tr><td>column</td></tr></table>"), "only\n\ncolumn\n");
  EXPECT_EQ(md("<table><tr><td><h2>Side</h2><p>s</p></td><td><h1>Main</h1><p>m</p></td></tr></table>"),
            "## Side\n\ns\n\n# Main\n\nm\n");
  EXPECT_EQ(md("<table role=\"presentation\"><tr><td>a</td><td>b</td></tr></table>"), "a\n\nb\n");
}

TEST(HtmlReader, MainContentAndTitle) {
  // <main> wins; the title heads content that does not start with a heading.
  EXPECT_EQ(md("<title> The  Page </title><header>site</header><main><p>body</p></main><footer>f</footer>"),
            "# The Page\n\nbody\n");
  // A single article is the content; one that starts with a heading keeps it first.
  EXPECT_EQ(md("<title>T</title><div>chrome</div><article><h2>Story</h2><p>text</p></article>"),
            "## Story\n\ntext\n");
  // Two articles: the whole body.
  EXPECT_EQ(md("<article><p>a</p></article><article><p>b</p></article>"), "a\n\nb\n");
}

TEST(HtmlReader, BaseHrefResolvesLinksAndImages) {
  EXPECT_EQ(
      md("<head><base href=\"https://ex.com/docs/guide/index.html?q=1\"></head>"
         "<p><a href=\"../api/x.html#f\">up</a> <a href=\"/root\">root</a> <a href=\"#top\">top</a> "
         "<a href=\"//cdn.net/a\">cdn</a> <a href=\"mailto:a@b.c\">mail</a> <img src=\"./i.png\" "
         "alt=\"i\"></p>"),
      "[up](https://ex.com/docs/api/x.html#f) [root](https://ex.com/root) "
      "[top](https://ex.com/docs/guide/index.html?q=1#top) [cdn](https://cdn.net/a) [mail](mailto:a@b.c) "
      "![i](https://ex.com/docs/guide/i.png)\n");
}

TEST(HtmlReader, DataUriImagesFollowTheOption) {
  const std::string html = "<p><img alt=\"dot\" src=\"data:image/png;base64,iVBO\nRw0=\"></p>";
  EXPECT_EQ(md(html), "![dot](data:image/png;base64...)\n");
  ConverterOptions keep;
  keep.keep_data_uris = true;
  EXPECT_EQ(md(html, keep), "![dot](data:image/png;base64,iVBORw0=)\n");
}

TEST(HtmlReader, CharsetFromMarkMetaDetectionOrWindows1252) {
  // Declared in a meta element: bytes that are not UTF-8.
  EXPECT_EQ(md("<meta charset=\"windows-1251\"><p>\xcf\xf0\xe8\xe2\xe5\xf2</p>"),
            "\u041f\u0440\u0438\u0432\u0435\u0442\n");
  EXPECT_EQ(md("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"><p>\x93q\x94 "
               "caf\xe9</p>"),
            "\u201Cq\u201D caf\u00E9\n");
  // A legacy declaration over bytes that are UTF-8 (the declaration copied from a
  // template): read as UTF-8. GB2312 and Windows-1252 would both give mojibake.
  EXPECT_EQ(md("<meta charset=\"gb2312\"><p>\u4e2d\u6587\u7f51\u9875 \u00e9t\u00e9</p>"),
            "\u4e2d\u6587\u7f51\u9875 \u00e9t\u00e9\n");
  EXPECT_EQ(md("<meta charset=\"windows-1252\"><p>caf\u00e9 \u2014 na\u00efve</p>"),
            "caf\u00e9 \u2014 na\u00efve\n");
  // Real GB2312 bytes stay GB2312.
  EXPECT_EQ(md("<meta charset=\"gb2312\"><p>\xd6\xd0\xce\xc4</p>"), "\u4e2d\u6587\n");
  // A byte-order mark beats the declaration.
  EXPECT_EQ(md("\xEF\xBB\xBF<meta charset=\"windows-1252\"><p>\xC3\xA9</p>"), "\u00E9\n");
  // UTF-16 with its mark.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<p>hi</p>")) utf16 += c, utf16 += '\0';
  EXPECT_EQ(md(utf16), "hi\n");
  // Nothing declared, not UTF-8: detection or the Western fallback, never an error.
  EXPECT_EQ(md("<p>Ol\xe1 se\xf1or, \xe7"
               "a va tr\xe8s bien merci beaucoup</p>"),
            "Ol\u00E1 se\u00F1or, \u00E7a va tr\u00E8s bien merci beaucoup\n");
}

TEST(HtmlReader, DeepNestingNeitherOverflowsNorStalls) {
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<div><blockquote><ul><li><b>";
  html += "deep";
  std::string out = md(html);
  EXPECT_NE(out.find("deep"), std::string::npos);
  EXPECT_TRUE(is_valid_utf8(out));
}

// The nesting bound counts what the parser nests: an icon sprite's self-closed <path/>
// elements hold nothing (in SVG, not in HTML), and an element too deep to keep whose text
// is code goes whole, never as text.
TEST(HtmlReader, NestingBoundFollowsForeignContentAndDropsDeepScriptsWhole) {
  std::string sprite = "<svg><defs>";
  for (int i = 0; i < 400; ++i)
    sprite += "<symbol id=\"i" + std::to_string(i) + "\"><path d=\"M0\"/></symbol><g/>";
  sprite += "</defs></svg>";
  EXPECT_EQ(md(sprite + "<div><p>Text</p><script>track();</script><div/><p>More</p></div>"),
            "Text\n\nMore\n");
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<div>";
  EXPECT_EQ(md(deep + "<p>a</p><script>if (a < b) track();</script><style>p{}</style><p>b</p>"), "a\n\nb\n");
  // A hostile page cannot hide nesting behind "/>": HTML ignores it, and so does the bound.
  std::string divs = "<svg><g/></svg>";
  for (int i = 0; i < 100000; ++i) divs += "<div/><x-y/>";
  const auto bounded = readers::bound_nesting(divs + "<p>end</p>");
  ASSERT_TRUE(bounded.has_value());
  EXPECT_LT(bounded->size(), std::size_t{10000});
  EXPECT_EQ(md(divs + "<p>end</p>"), "end\n");
}

TEST(HtmlReader, NumericReferencesPastUnicodeStayValidText) {
  // Gumbo's overflowing numeric reference writes bytes that are not UTF-8.
  for (const std::string& html :
       {std::string("<p>&#33333333333333333333333330000000000001749057268;x</p>"),
        std::string("&#33333333333333333333333330000000000001749057268\0"
                    "7/",
                    52),
        std::string("<img alt=\"&#33333333333333333333333330000000000001749057268;\" src=x>")}) {
    const std::string out = md(html);
    EXPECT_TRUE(is_valid_utf8(out)) << out;
  }
}

TEST(HtmlReader, AttributesPerTagAreBoundedBeforeParsing) {
  // Attribute values may hold '>' and spaces; only whole attributes past the bound go.
  EXPECT_EQ(readers::bound_nesting("<p a=1 b=\"x> y\" c d = 'q'>text</p>", 256, 2),
            std::optional<std::string>("<p a=1 b=\"x> y\" >text</p>"));
  EXPECT_EQ(readers::bound_nesting("<p a=1 b=2>text</p><br x y>", 256, 2), std::nullopt);
  // End tags and void elements are bounded too.
  EXPECT_EQ(readers::bound_nesting("<br a b c></p x y z>", 256, 1),
            std::optional<std::string>("<br a ></p x >"));

  // 100 000 attributes on one tag took gumbo a minute; the page's text stays.
  std::string html = "<p><a href=\"https://example.com/\"";
  for (int i = 0; i < 100000; ++i) html += " a" + std::to_string(i) + "=\"v\"";
  html += ">link</a> after</p>";
  EXPECT_EQ(md(html), "[link](https://example.com/) after\n");
}

TEST(HtmlReader, MarkupThatWouldExhaustMemoryIsRefused) {
  // Formatting elements left open are rebuilt in every later paragraph: quadratic growth.
  std::string html = "<p>";
  for (int i = 0; i < 200; ++i) html += "<b class=c" + std::to_string(i) + ">";
  html += "</p>";
  for (int i = 0; i < 100000; ++i) html += "<p>x</p>";
  try {
    md(html);
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("too complex to convert"), std::string::npos) << e.what();
  }
}

TEST(HtmlReader, BrokenMarkupGivesTheBrowsersTree) {
  // Unclosed elements, misnested formatting, stray end tags.
  EXPECT_EQ(md("<p>one<p>two <b>bold <i>both</b> it</i></div><li>loose"),
            "one\n\ntwo **bold *both*** *it*\n\nloose\n");
}

TEST(HtmlReader, FragmentForFeeds) {
  Blocks blocks = readers::html_fragment_to_blocks("<p>Hello <b>world</b></p><ul><li>x</li></ul>", {});
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].type, Block::Type::paragraph);
  EXPECT_EQ(blocks[1].type, Block::Type::list);
}

TEST(HtmlReader, RendersBackToTheSameVisibleText) {
  if (!test::have_cmark_gfm()) GTEST_SKIP() << "cmark-gfm not installed";
  const std::string html =
      "<p>a*b*c _x_ [y](z) &lt;div&gt; `tick` \\ back | pipe ~~no~~ &amp;copy; #5 1) &gt; q</p>"
      "<table><tr><th>h|1</th><th>2</th></tr><tr><td>a*b</td><td>-</td></tr></table>";
  EXPECT_EQ(test::render_gfm(md(html)),
            "<p>a*b*c _x_ [y](z) &lt;div&gt; `tick` \\ back | pipe ~~no~~ &amp;copy; #5 1) &gt; q</p>\n"
            "<table>\n<thead>\n<tr>\n<th>h|1</th>\n<th>2</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>a*b</td>\n"
            "<td>-</td>\n</tr>\n</tbody>\n</table>\n");
}

TEST(HtmlReader, ReadsFilesThroughTheConverter) {
  test::TempDir dir;
  test::write_file(dir.path / "page.HTM", "<h1>Hi</h1>");
  EXPECT_EQ(readers::read_html(dir.file("page.HTM"), {}), "# Hi\n");
  EXPECT_THROW(readers::read_html(dir.file("missing.html"), {}), ConversionError);
}

}  // namespace
}  // namespace vellumo
