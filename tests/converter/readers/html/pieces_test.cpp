// Parsing a page in pieces must give the Markdown a parse of the whole page gives. The
// pages here are cut wherever the plan allows (pieces of one byte), and each case checks
// that cuts were made at all where it expects them.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "converter/markdown_writer.hpp"
#include "converter/readers/html/html_reader.hpp"
#include "converter/readers/html/pieces.hpp"

namespace vellumo {
namespace {

// A piece size no page can exceed, so the plan makes no cuts. Converting with it gives the
// reference that the piecewise result is compared with.
constexpr std::size_t WHOLE = std::numeric_limits<std::size_t>::max();

// The Markdown, followed by the anchors each heading carries when `anchors` is set.
std::string convert(const std::string& html, std::size_t piece_bytes, bool page = true,
                    bool anchors = false) {
  readers::HtmlSettings settings;
  settings.piece_bytes = piece_bytes;
  // A limit of 0 leaves every page above it, so the comparisons do not depend on scoring, which
  // needs the whole page at once.
  settings.scored_page_bytes = 0;
  settings.whole_page = page;
  settings.collect_anchors = anchors;
  // Returns an empty target for some links so that dropped and kept links both occur. The same
  // function serves both conversions, so any difference in the output comes from the cutting.
  settings.link_target = [](const std::string& href) {
    return href.starts_with("drop") ? std::string() : href;
  };
  readers::HtmlPage doc = readers::html_to_document(html, settings);
  // Appended after the Markdown so that a single string comparison also covers the anchors. Each
  // heading adds one pair of brackets, which stays empty when no anchors are collected.
  std::string ids;
  for (const Block& b : doc.document.blocks)
    if (b.type == Block::Type::heading) ids += "[" + b.text + "]";
  return markdown::render(doc.document) + ids;
}

std::size_t pieces(const std::string& html, bool page = true) {
  // Asks for pieces of 1 byte, so a cut falls at every place the plan allows. The result is 0 when
  // the plan leaves the page whole.
  return readers::plan_html_pieces(html, page, 1).pieces.size();
}

// Whether a piece begins after byte `from`.
bool cut_after(const std::string& html, std::size_t from) {
  for (const readers::HtmlPiece& piece : readers::plan_html_pieces(html, true, 1).pieces)
    if (piece.begin > from) return true;
  return false;
}

std::string repeated(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// In an unnamed namespace, so it stays separate from the struct of the same name, with other
// fields, in the notes and formulas test.
struct Case {
  const char* name;
  std::string html;
  std::size_t min_pieces;  // at least this many, so the case really runs in pieces
};

class PiecewiseParse : public ::testing::TestWithParam<Case> {};

TEST_P(PiecewiseParse, GivesTheMarkdownOfTheWholePage) {
  const Case& c = GetParam();
  const std::size_t n = pieces(c.html);
  // Without this check a plan that never cuts would pass every comparison, since both sides would
  // then be the same whole parse.
  EXPECT_GE(n, c.min_pieces);
  EXPECT_EQ(convert(c.html, 1), convert(c.html, WHOLE)) << n << " pieces";
  // The second run treats the input as a chapter and collects anchors, which covers ids that have
  // to be carried over a cut to a later heading.
  EXPECT_EQ(convert(c.html, 1, false, true), convert(c.html, WHOLE, false, true)) << "as a chapter";
}

// Has to be defined before CASES, which uses it in its initializers: globals in one source file
// are initialized in the order they are written. It leaves body open, so whatever a case appends
// becomes page content.
const std::string DOCTYPE = "<!DOCTYPE html>\n<html><head><title>T</title></head><body>\n";

// The markup repeats so that the same difficulty comes up on both sides of many cuts.
// QuirksModeTableInParagraph leaves out DOCTYPE on purpose: without a doctype the parser is in
// quirks mode, where a table does not close the open paragraph, and each piece has to be parsed in
// that same mode.
const std::vector<Case> CASES = {
    {"ArticleWithChrome",
     DOCTYPE + "<header><nav><a href=/>Home</a></nav><h1>Site</h1></header><main><article><h1>A</h1>" +
         repeated("<section id=s><h2>S</h2><p>Text <em>em</em> <a href=x>l</a>.</p>\n"
                  "<ul><li>a<ul><li>b</li></ul></li></ul><pre><code "
                  "class=language-c>x;\n</code></pre></section>\n",
                  6) +
         "</article></main><footer><p>Foot</p></footer></body></html>",
     6},
    {"UnclosedParagraphsAndItems",
     DOCTYPE + repeated("<p>one<p>two <b>b</b><div>block</div><ul><li>a<li>b<ul><li>c<li>d</ul><li>e</ul>"
                        "<ol start=3><li><p>x<p>y<li>z</ol><dl><dt>t<dd>d<dt>u<dd>e</dl>\n",
                        5),
     10},
    {"TablesWithImpliedEnds",
     DOCTYPE + repeated("<h2>T</h2><table><tr><th>a<th>b<tr><td>1<td><div>2</div><table><tr><td>in"
                        "</table><tr><td colspan=2>3</table><p>after\n",
                        5),
     5},
    {"StrayEndTags",
     DOCTYPE + repeated("<div><p>a</span></div></div><p>b</p></p></li><div>c</td></div>\n", 6), 6},
    {"LooseTextBesideBlocks",
     DOCTYPE + repeated("<div>loose <i>text</i><div>block</div>more loose<h2>H</h2>tail</div>\n", 6), 6},
    {"IdsOnContainersLeadToTheNextHeading",
     DOCTYPE + repeated("<div id=a>text<div id=b><section id=c><h2 id=d>H</h2><p id=e>p</p></section></div>"
                        "</div>\n",
                        6),
     6},
    {"HiddenAndDroppedElements",
     DOCTYPE + repeated("<div>t<div hidden>h</div>u<div style=\"display:none\">x</div><nav>n</nav>v</div>"
                        "<noscript><div>ns</div></noscript><template><div>tp</div></template>"
                        "<svg><foreignObject><div>fo</div></foreignObject></svg><p>after svg</p>\n",
                        5),
     5},
    {"FormattingLeftOpen",
     DOCTYPE + "<p>start</p><div>x</div><p><b>bold<p>still bold</p><div>and here</div>" +
         repeated("<p>more</p><div>d</div>", 4),
     2},
    {"MisnestedFormatting", DOCTYPE + repeated("<div>x</div><b>1<div>2</b>3</div><p>4</p>\n", 6), 6},
    {"RawTextAndComments",
     DOCTYPE + repeated("<div>a</div><script>if (a</div>) b = '</script'</script><!-- <div> --><!--><div>c"
                        "</div><textarea></div></textarea><style>p{}</style><!--->x<p>y</p>\n",
                        5),
     5},
    {"QuirksModeTableInParagraph",
     "<html><body>" + repeated("<div>d</div><p>x<table><tr><td>y</table>z</p>\n", 5), 5},
    {"FormWrappingThePage",
     DOCTYPE + "<form action=x><div id=page>" + repeated("<div>a</div><p>b<input value=v></p>", 6) +
         "</div></form><form><p>second form</p></form>",
     6},
    {"SelectAndButtons",
     DOCTYPE + repeated("<div>a<select><option>o<div>in select</div><option>p</select>b</div>"
                        "<button><div>in button</div></button><p>c</p>\n",
                        5),
     5},
    {"HeadingsClosingHeadings", DOCTYPE + repeated("<h2>a<h3>b</h2><p>c</h3><div>d</div>\n", 6), 6},
    {"LinksDroppedAndKept",
     DOCTYPE + "<base href=\"https://example.com/dir/\">" +
         repeated("<div><a href=\"drop.html\">dropped</a> <a href=\"page.html#x\">kept</a></div>\n", 6),
     6},
};

INSTANTIATE_TEST_SUITE_P(Pages, PiecewiseParse, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PiecewisePlan, PagesAtMostOnePieceLongAreParsedWhole) {
  const std::string html = DOCTYPE + repeated("<p>x</p>", 100);
  EXPECT_TRUE(readers::plan_html_pieces(html, true, html.size()).pieces.empty());
  // The 100 paragraphs take 800 bytes, which at 64 bytes apiece makes about 12 pieces; asking for
  // 10 leaves some room for where the cuts fall.
  EXPECT_GE(readers::plan_html_pieces(html, true, 64).pieces.size(), 10u);
}

TEST(PiecewisePlan, PiecesCoverThePageAndReopenWhatIsOpen) {
  const std::string html =
      DOCTYPE + "<div id=\"page\"><main class=m>" + repeated("<p>x</p>", 4) + "</main></div>";
  readers::HtmlPlan plan = readers::plan_html_pieces(html, true, 1);
  EXPECT_EQ(plan.content, readers::HtmlContent::main);
  EXPECT_EQ(plan.doctype, "<!DOCTYPE html>");
  // ASSERT, because front() and back() below must not be called on an empty list.
  ASSERT_EQ(plan.pieces.size(), 5u);  // the head and the start of <main>, then one per paragraph
  EXPECT_EQ(plan.pieces.front().begin, 0u);
  for (std::size_t k = 1; k < plan.pieces.size(); ++k) {
    // Each piece starts where the one before it ends, and the first and last reach the ends of the
    // page, so no byte is skipped or parsed twice.
    EXPECT_EQ(plan.pieces[k].begin, plan.pieces[k - 1].end);
    // Every later piece starts at a paragraph inside the div and main, so all have the same tags
    // to reopen. The tags are copied as the page wrote them, with the missing quotes around m, and
    // html and body are not among them.
    EXPECT_EQ(plan.pieces[k].reopen, "<div id=\"page\"><main class=m>");
    EXPECT_EQ(plan.pieces[k].reopened_inside, 0u);
  }
  EXPECT_EQ(plan.pieces.back().end, html.size());
}

TEST(PiecewisePlan, ContentIsTheFirstMainOrTheOnlyArticle) {
  EXPECT_EQ(readers::plan_html_pieces(DOCTYPE + "<main>" + repeated("<p>x</p>", 3), true, 1).content,
            readers::HtmlContent::main);
  // An article nested in another does not count as a second one, so the outer article is still the
  // only one. The next check has two side by side, and the content falls back to the body.
  EXPECT_EQ(
      readers::plan_html_pieces(DOCTYPE + "<article><article></article>" + repeated("<p>x</p>", 3), true, 1)
          .content,
      readers::HtmlContent::article);
  EXPECT_EQ(
      readers::plan_html_pieces(DOCTYPE + "<article></article><article>" + repeated("<p>x</p>", 3), true, 1)
          .content,
      readers::HtmlContent::body);
  // A main element inside nav is passed over.
  EXPECT_EQ(readers::plan_html_pieces(DOCTYPE + "<nav><main></main></nav>" + repeated("<p>x</p>", 3), true, 1)
                .content,
            readers::HtmlContent::body);
  // A chapter is its body, whatever it holds.
  EXPECT_EQ(readers::plan_html_pieces(DOCTYPE + "<main>" + repeated("<p>x</p>", 3), false, 1).content,
            readers::HtmlContent::body);
}

TEST(PiecewisePlan, PagesTheScanCannotFollowAreParsedWhole) {
  // Each page has something that reaches beyond a single piece: a second body tag whose attribute
  // applies to the body already open, a frameset after content, or 300 spans left open around the
  // paragraphs.
  for (const std::string& html : {
           DOCTYPE + repeated("<p>x</p>", 4) + "<body hidden>" + repeated("<p>y</p>", 4),
           DOCTYPE + repeated("<p>x</p>", 4) + "<frameset>",
           DOCTYPE + repeated("<span>", 300) + repeated("<p>x</p>", 4),
       }) {
    EXPECT_LE(pieces(html), 1u) << html.substr(0, 200);
    EXPECT_EQ(convert(html, 1), convert(html, WHOLE));
  }
}

TEST(PiecewiseParse, ABaseAfterTheFirstPieceKeepsThePageWhole) {
  const std::string html =
      DOCTYPE + repeated("<p><a href=a.html>a</a></p>", 4) + "<base href=\"https://e.org/\">";
  EXPECT_EQ(convert(html, 1), convert(html, WHOLE));
  // Shows that the base really takes effect; the equality above would also hold if both
  // conversions ignored it.
  EXPECT_NE(convert(html, WHOLE).find("https://e.org/a.html"), std::string::npos);
}

TEST(PiecewiseParse, AHiddenContentElementHidesEveryPiece) {
  for (const std::string& open : {std::string("<body hidden>"), std::string("<body><main hidden>")}) {
    const std::string html = "<!DOCTYPE html><title>T</title>" + open + repeated("<p>x</p>", 5);
    // The page is still cut at its paragraphs, so the hidden state has to reach each piece through
    // the tags it reopens.
    EXPECT_GE(pieces(html), 5u);
    // What remains is the heading made from the title, followed by its empty pair of brackets, as
    // convert collects no anchors here.
    EXPECT_EQ(convert(html, 1), "# T\n[]") << open;
    EXPECT_EQ(convert(html, WHOLE), "# T\n[]") << open;
  }
}

TEST(PiecewiseParse, OneEnormousElementIsParsedAsOnePiece) {
  // Nothing inside a table, list or quote may end a piece: a page that is one of them
  // is one piece, and still converts.
  std::string rows;
  // Cells and rows are left unclosed, so the parser has to supply the end of each one across all
  // 4000 rows.
  for (int i = 0; i < 4000; ++i) rows += "<tr><td>r" + std::to_string(i) + "<td><p>cell</p><div>d</div>";
  const std::string table = DOCTYPE + "<table>" + rows + "</table>";
  EXPECT_FALSE(cut_after(table, DOCTYPE.size()));
  const std::string md = convert(table, 1);
  // The last row is numbered 3999, so finding it shows that the table was read to its end. The
  // paragraph and the div in its second cell are joined by a br, as a Markdown table row has to
  // fit on one line.
  EXPECT_NE(md.find("| r3999 | cell<br>d |"), std::string::npos);

  const std::string quote =
      DOCTYPE + "<blockquote>" + repeated("<p>q</p><div>d</div>", 3000) + "</blockquote>";
  // The quote holds 6000 blocks, and a paragraph directly in the body would be a place to cut, but
  // inside the quote none of them is.
  EXPECT_FALSE(cut_after(quote, DOCTYPE.size()));
  EXPECT_EQ(convert(quote, 1), convert(quote, WHOLE));
}

}  // namespace
}  // namespace vellumo
