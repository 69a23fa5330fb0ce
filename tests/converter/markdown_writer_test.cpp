#include "converter/markdown_writer.hpp"

#include <gtest/gtest.h>

#include "markdown_render.hpp"

namespace vellumo {
namespace {

using test::html_escape;
using test::render_gfm;

// Texts that read as Markdown syntax unless escaped; each must render back to itself.
const char* const TRICKY[] = {
    "*not emphasis*",
    "**not strong**",
    "_under_ and snake_case_name",
    "# not a heading",
    "###### six",
    "####### seven is text anyway",
    "- not a list",
    "+ not a list",
    "* not a list",
    "1. not a list",
    "2) not a list either",
    "2024. A year to remember",
    "> not a quote",
    "a | b | c",
    "<b>not html</b> and <https://example.com>",
    "a < b > c",
    "`code` and ``double``",
    "[not a link](http://x.y)",
    "![not an image](x.png)",
    "[^1] not a footnote",
    "~~not struck~~ and ~single~",
    "~/home/path and a ~ b",
    "&amp; &copy; &#169; &#x41; & plain",
    "back\\slash \\* \\",
    "---",
    "***",
    "___",
    "- - -",
    "line one\n---",
    "line one\n===",
    "first\n# second line",
    "first\n- second\n1. third",
    "100% * 3 = 300%",
    "price: $5 * 2",
    "tab\tseparated",
    "emoji 😀 and ü and 日本",
    "ends with backslash \\",
    "a*b*c and a_b_c",
    "**",
    "\\_already\\_",
};

TEST(MarkdownWriter, EscapedTextRendersBackToItself) {
  if (!test::have_cmark_gfm()) GTEST_SKIP() << "cmark-gfm not installed";
  for (const char* text : TRICKY) {
    std::string md;
    markdown::append_escaped(md, text, true);
    std::string html = render_gfm(md + "\n");
    EXPECT_EQ(html, "<p>" + html_escape(text) + "</p>\n") << "text: " << text << "\nmarkdown: " << md;
  }
}

TEST(MarkdownWriter, TableCellsRenderBackToThemselves) {
  if (!test::have_cmark_gfm()) GTEST_SKIP() << "cmark-gfm not installed";
  for (const char* text : TRICKY) {
    std::string cell = text;
    for (char& c : cell)
      if (c == '\n') c = ' ';  // line breaks in cells become <br>, tested below
    std::string md;
    std::string_view header[] = {"h"};
    std::string_view row[] = {cell};
    markdown::append_table_row(md, header);
    markdown::append_table_delimiter(md, 1);
    markdown::append_table_row(md, row);
    std::string html = render_gfm(md);
    std::string want = "<td>" + html_escape(cell) + "</td>";
    // Surrounding blanks of a cell are not content.
    auto b = cell.find_first_not_of(" \t"), e = cell.find_last_not_of(" \t");
    if (b != std::string::npos) want = "<td>" + html_escape(cell.substr(b, e - b + 1)) + "</td>";
    EXPECT_NE(html.find(want), std::string::npos)
        << "cell: " << cell << "\nmarkdown: " << md << "\nhtml: " << html;
  }
}

TEST(MarkdownWriter, CellLineBreaksBecomeBrAndPipesStayInTheCell) {
  std::string md;
  std::string_view row[] = {"two\nlines", "a|b", ""};
  markdown::append_table_row(md, row);
  EXPECT_EQ(md, "| two<br>lines | a\\|b |  |\n");
}

TEST(MarkdownWriter, PlainTextNeedsNoBackslashes) {
  std::string md;
  markdown::append_escaped(md, "Hello, world. It costs 5 $ (or 4 EUR) - fine! snake_case x * y", true);
  EXPECT_EQ(md, "Hello, world. It costs 5 $ (or 4 EUR) - fine! snake_case x * y");
}

TEST(MarkdownWriter, RendersTheBlockStructure) {
  Document doc;
  doc.blocks.push_back(Block::heading(2, {Inline::plain("Title")}));
  doc.blocks.push_back(
      Block::paragraph({Inline::plain("Some "), Inline::wrap(Inline::Type::strong, {Inline::plain("bold ")}),
                        Inline::plain("and "), Inline::link({Inline::plain("a link")}, "https://x.y/a b"),
                        Inline::plain(".")}));
  Block list;
  list.type = Block::Type::list;
  list.ordered = true;
  list.start = 3;
  Block inner;
  inner.type = Block::Type::list;
  inner.items = {{Block::paragraph({Inline::plain("nested")})}};
  list.items = {{Block::paragraph({Inline::plain("three")}), inner},
                {Block::paragraph({Inline::plain("four")})}};
  doc.blocks.push_back(list);
  doc.blocks.push_back(Block::code("x = `y`\n```\n", "python"));
  Block table;
  table.type = Block::Type::table;
  table.rows = {TableRow{{{Inline::plain("A")}, {Inline::plain("B")}}, true},
                TableRow{{{Inline::plain("1")}}, false}};
  doc.blocks.push_back(table);
  doc.blocks.push_back(Block::raw_text("<!-- Slide number: 1 -->"));
  doc.blocks.push_back(Block::paragraph({Inline::image("Chart", "data:image/png;base64,AAAA")}));
  EXPECT_EQ(markdown::render(doc),
            "## Title\n\n"
            "Some **bold** and [a link](<https://x.y/a b>).\n\n"
            "3. three\n"
            "   - nested\n"
            "4. four\n\n"
            "````python\nx = `y`\n```\n````\n\n"
            "| A | B |\n| --- | --- |\n| 1 |  |\n\n"
            "<!-- Slide number: 1 -->\n\n"
            "![Chart](data:image/png;base64,AAAA)\n");
}

TEST(MarkdownWriter, ItemLabelsAreWrittenAsPrintedAndStillRenderAsAList) {
  Block inner;
  inner.type = Block::Type::list;
  inner.ordered = true;
  inner.items = {{Block::paragraph({Inline::plain("first sub-item")})},
                 {Block::paragraph({Inline::plain("second")})}};
  inner.labels = {"1.", "3.1.1"};
  Block list;
  list.type = Block::Type::list;
  list.ordered = true;
  list.items = {
      {Block::paragraph({Inline::plain("see (b)")}), inner}, {Block::paragraph({Inline::plain("text")})}, {}};
  list.labels = {"(a)", "(b)", "iv."};
  Document doc;
  doc.blocks.push_back(list);
  const std::string md = markdown::render(doc);
  EXPECT_EQ(md,
            "- (a) see (b)\n"
            "  - 1\\. first sub-item\n"
            "  - 3.1.1 second\n"
            "- (b) text\n"
            "- iv.\n");
  if (!test::have_cmark_gfm()) GTEST_SKIP() << "cmark-gfm not installed";
  EXPECT_EQ(render_gfm(md),
            "<ul>\n<li>(a) see (b)\n<ul>\n<li>1. first sub-item</li>\n<li>3.1.1 second</li>\n</ul>\n</li>\n"
            "<li>(b) text</li>\n<li>iv.</li>\n</ul>\n");
}

// Every level of a list indents all the lines below it: nesting past a few dozen levels
// (200 000 unclosed <ul><li> of a hostile page) is written flat at a bounded depth,
// every item kept in order, and the flat part still renders as items of one list.
TEST(MarkdownWriter, DeepListNestingIsWrittenFlatAtABoundedDepth) {
  const int levels = 5000;
  Block list;
  list.type = Block::Type::list;
  list.items = {{Block::paragraph({Inline::plain("item 4999")})}};
  for (int i = levels - 2; i >= 0; --i) {
    Block outer;
    outer.type = Block::Type::list;
    outer.ordered = i % 2 == 0;
    outer.items.emplace_back().push_back(Block::paragraph({Inline::plain("item " + std::to_string(i))}));
    outer.items.back().push_back(std::move(list));
    if (i == 3000) outer.labels = {"(c)"};  // a printed label stays with its item
    list = std::move(outer);
  }
  Document doc;
  doc.blocks.push_back(std::move(list));
  const std::string md = markdown::render(doc);
  std::size_t widest = 0, items = 0, at = 0, previous = 0;
  for (std::size_t begin = 0; begin < md.size();) {
    const std::size_t end = md.find('\n', begin);
    const std::string_view line(md.data() + begin, end - begin);
    widest = std::max(widest, line.find_first_not_of(' '));
    const std::size_t number = line.find("item ");
    ASSERT_NE(number, std::string_view::npos) << line;
    at = std::stoul(std::string(line.substr(number + 5)));
    EXPECT_TRUE(items == 0 || at == previous + 1) << line;
    previous = at;
    ++items;
    begin = end + 1;
  }
  EXPECT_EQ(items, static_cast<std::size_t>(levels));
  EXPECT_LE(widest, 80u);
  EXPECT_LT(md.size(), static_cast<std::size_t>(levels) * 100);
  EXPECT_NE(md.find(". (c) item 3000\n"), std::string::npos);
  if (!test::have_cmark_gfm()) GTEST_SKIP() << "cmark-gfm not installed";
  const std::string html = render_gfm(md);
  std::size_t rendered = 0;
  for (std::size_t i = html.find("<li>"); i != std::string::npos; i = html.find("<li>", i + 1)) ++rendered;
  EXPECT_EQ(rendered, static_cast<std::size_t>(levels));
}

TEST(MarkdownWriter, TableWithoutHeaderRowGetsAnEmptyOne) {
  Document doc;
  Block table;
  table.type = Block::Type::table;
  table.rows = {TableRow{{{Inline::plain("a")}, {Inline::plain("b")}}, false}};
  doc.blocks.push_back(table);
  EXPECT_EQ(markdown::render(doc), "|  |  |\n| --- | --- |\n| a | b |\n");
}

TEST(MarkdownWriter, TableColumnsKeepTheirAlignment) {
  Document doc;
  Block table;
  table.type = Block::Type::table;
  TableRow head{{}, true}, body;
  for (const char* cell : {"R", "L", "C", "N", "X"}) head.cells.push_back({Inline::plain(cell)});
  for (const char* cell : {"1", "2", "3", "4", "5"}) body.cells.push_back({Inline::plain(cell)});
  table.rows = {head, body};
  table.align = {Align::right, Align::left, Align::center, Align::none};  // the last column unsaid
  doc.blocks.push_back(table);
  const std::string md = markdown::render(doc);
  EXPECT_EQ(md, "| R | L | C | N | X |\n| ---: | :--- | :---: | --- | --- |\n| 1 | 2 | 3 | 4 | 5 |\n");
  const std::string html = render_gfm(md);
  EXPECT_NE(html.find("<td align=\"right\">1</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td align=\"center\">3</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>4</td>"), std::string::npos) << html;
}

TEST(MarkdownWriter, LinksWhoseTextIsTheAddressBecomeAutolinks) {
  Document doc;
  doc.blocks.push_back(
      Block::paragraph({Inline::link({Inline::plain("https://x.y/a_b*c")}, "https://x.y/a_b*c"),
                        Inline::plain(" "), Inline::link({Inline::plain("x.y")}, "x.y")}));
  std::string md = markdown::render(doc);
  EXPECT_EQ(md, "<https://x.y/a_b*c> [x.y](x.y)\n");
  if (test::have_cmark_gfm()) {
    EXPECT_EQ(render_gfm(md),
              "<p><a href=\"https://x.y/a_b*c\">https://x.y/a_b*c</a> <a href=\"x.y\">x.y</a></p>\n");
  }
}

TEST(MarkdownWriter, EmptyDocumentIsEmpty) { EXPECT_EQ(markdown::render(Document{}), ""); }

}  // namespace
}  // namespace vellumo
