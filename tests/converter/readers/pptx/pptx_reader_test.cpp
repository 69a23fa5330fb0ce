/*
 * Builds small PowerPoint packages from XML snippets in a temporary directory and checks the
 * Markdown that the PPTX reader makes of them, usually as one exact string. A test composes
 * shapes, tables, pictures or charts with string helpers, puts them on slides of a TestDeck and
 * hands it to the fixture, which writes the file and reads it back. A chart, picture or notes part
 * needs two matching entries: a relation on the slide and a zip item stored under the path that
 * the relation's relative target resolves to. Further tests cover error messages, bounded output
 * for abnormal input and a very large slide.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "conversion/markdown_cleanup.hpp"
#include "converter/converter.hpp"
#include "converter/document_converter.hpp"
#include "converter/readers.hpp"
#include "converter/readers/pptx/pptx_test_deck.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

using test::para;
using test::sp;
using test::TestDeck;
using test::TestSlide;
using test::text_box;
using test::title_sp;
using ::testing::HasSubstr;
using ::testing::Not;

// GoogleTest makes a new fixture object for each test, so the decks written by one test are not
// seen by another.
class PptxReader : public ::testing::Test {
 protected:
  // Goes through a real file, so the zip and relation handling is tested along with the slide XML.
  // The path is the same on each call: a test may convert several decks in turn, but the file on
  // disk is the last one.
  std::string convert(const TestDeck& deck, ConverterOptions options = {}) {
    std::string path = dir.file("deck.pptx");
    deck.write(path);
    return readers::read_pptx(path, options);
  }
  // Wraps one shape tree in a one-slide deck, which is why the expected texts of its callers start
  // at slide number 1 unless the clean-up has run. The extra items are parts stored by their full
  // path in the package, while relation targets are relative to the slide's folder.
  std::string convert_one(const std::string& tree, std::vector<test::TestRel> rels = {},
                          std::vector<test::ZipItem> extra = {}, ConverterOptions options = {}) {
    TestDeck deck;
    deck.slides.push_back(TestSlide{tree, std::move(rels), ""});
    deck.extra = std::move(extra);
    return convert(deck, options);
  }
  // Catches ConversionError alone: an exception of another type leaves the helper and fails the
  // test, so the tests also fix the type of the error. A file that reads without error gives a
  // text that none of the expected messages match.
  std::string error_of(const std::string& path) {
    try {
      readers::read_pptx(path, {});
    } catch (const ConversionError& e) {
      return e.what();
    }
    return "(no error)";
  }
  test::TempDir dir;
};

TEST_F(PptxReader, SlidesFollowThePresentationOrderWithNumberedMarkers) {
  TestDeck deck;
  deck.slides.push_back({title_sp("First part"), {}, ""});
  // The show="0" attribute hides a slide in PowerPoint. The reader still converts it and gives it
  // a number like the others.
  deck.slides.push_back({title_sp("Hidden part"), {}, R"(show="0")"});
  deck.slides.push_back({title_sp("Third part"), {}, ""});
  deck.slides.push_back({"", {}, ""});  // an empty slide adds no second rule
  deck.slides.push_back({title_sp("Last part"), {}, ""});
  // The list decides the order, not the part names; a dangling id and a repeat are left out.
  deck.order = {"rId12", "rId99", "rId10", "rId11", "rId10", "rId13", "rId14"};
  // The slides have the ids rId10 to rId14 in the order they were added, so the list gives Third
  // (rId12), First (rId10), Hidden (rId11), the empty slide (rId13) and Last (rId14). Numbers
  // count the slides that are output: the dangling rId99 and the second rId10 use none up. The
  // empty slide 4 keeps its marker, but no rule stands between it and slide 5.
  EXPECT_EQ(convert(deck),
            "<!-- Slide number: 1 -->\n\n# Third part\n\n---\n\n"
            "<!-- Slide number: 2 -->\n\n# First part\n\n---\n\n"
            "<!-- Slide number: 3 -->\n\n# Hidden part\n\n---\n\n"
            "<!-- Slide number: 4 -->\n\n<!-- Slide number: 5 -->\n\n# Last part\n");
}

TEST_F(PptxReader, TheConverterTakesDecksByExtensionInAnyCase) {
  TestDeck deck;
  deck.slides.push_back({title_sp("Upper"), {}, ""});
  deck.write(dir.file("DECK.PPTX"));
  // Goes through the general converter instead of calling the reader, so the choice of reader by
  // file name is what is tested here.
  EXPECT_EQ(DocumentConverter().convert(dir.file("DECK.PPTX"), {}), "<!-- Slide number: 1 -->\n\n# Upper\n");
}

TEST_F(PptxReader, TitleLeadsAndShapesFollowTopThenLeft) {
  // The shapes are deliberately out of reading order. By position, top (y 10) comes first, then
  // the two at y 1000 by their x (100 before 2000), then bottom (y 3000). The heading leads
  // although it stands fourth in the tree.
  std::string tree = text_box("bottom", 0, 3000) + text_box("right", 2000, 1000) +
                     text_box("left", 100, 1000) + title_sp("Heading") + text_box("top", 5000, 10);
  EXPECT_EQ(convert_one(tree), "<!-- Slide number: 1 -->\n\n# Heading\n\ntop\n\nleft\n\nright\n\nbottom\n");
}

TEST_F(PptxReader, GroupChildrenArePlacedThroughTheGroupTransform) {
  // The group maps child space 0..1000 onto slide space 5000..5500 (half scale), so its
  // child at child y 800 lands at 5400: after the box at 5200, before the one at 5450.
  std::string group =
      R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id="3" name="g"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
      R"(<p:grpSpPr><a:xfrm><a:off x="0" y="5000"/><a:ext cx="500" cy="500"/>)"
      R"(<a:chOff x="0" y="0"/><a:chExt cx="1000" cy="1000"/></a:xfrm></p:grpSpPr>)" +
      text_box("in group, low", 0, 800) + text_box("in group, high", 0, 0) + "</p:grpSp>";
  // The expected order interleaves the group's children with shapes outside it: 5000, 5200, 5400,
  // 5450. If the group were output as one block, both children would come before the box at 5200;
  // if the scale were ignored, the low child would land at 5800 and come last.
  std::string tree = text_box("after", 0, 5450) + group + text_box("before", 0, 5200);
  EXPECT_EQ(convert_one(tree),
            "<!-- Slide number: 1 -->\n\nin group, high\n\nbefore\n\nin group, low\n\nafter\n");
}

TEST_F(PptxReader, PlaceholdersWithoutPositionsTakeTheirLayoutsPlace) {
  // The body placeholder has no xfrm; its layout puts it at y 4000, below the text box.
  std::string layout = std::string("<p:sldLayout ") + test::PPTX_NS + "><p:cSld><p:spTree>" +
                       sp(R"(<p:ph idx="1"/>)", "", 0, 4000) + "</p:spTree></p:cSld></p:sldLayout>";
  // The equal idx="1" ties the slide's placeholder to the one in the layout. The body stands first
  // in the tree, so its place after the box (4000 against 2000) can only come from the layout's
  // position.
  std::string tree = sp(R"(<p:ph idx="1"/>)", para("from the body")) + text_box("box", 0, 2000);
  std::string md = convert_one(tree, {{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}},
                               {{"ppt/slideLayouts/slideLayout1.xml", layout}});
  EXPECT_EQ(md, "<!-- Slide number: 1 -->\n\nbox\n\n- from the body\n");
}

TEST_F(PptxReader, BodyPlaceholdersGiveNestedListsAndTextBoxesParagraphs) {
  // Paragraphs of a body placeholder are list items without any bullet of their own. Nesting
  // follows the open items, not the raw level: after level 1, level 3 goes just one step deeper,
  // since Markdown cannot skip a level. A paragraph with buNone ends the list.
  std::string body = para("one") + para("one.one", R"(<a:pPr lvl="1"/>)") +
                     para("deep jump", R"(<a:pPr lvl="3"/>)") + para("two") +
                     para("not an item", R"(<a:pPr><a:buNone/></a:pPr>)");
  // In a text box it is the other way round: a paragraph is plain unless it has its own bullet or
  // number. Both numbered paragraphs say startAt="3", which sets the start of the run and not the
  // number of each paragraph, so they come out as 3 and 4.
  std::string box = para("plain") + para("dot", R"(<a:pPr><a:buChar char="•"/></a:pPr>)") +
                    para("third", R"(<a:pPr><a:buAutoNum type="arabicPeriod" startAt="3"/></a:pPr>)") +
                    para("fourth", R"(<a:pPr><a:buAutoNum type="arabicPeriod" startAt="3"/></a:pPr>)");
  std::string tree = sp(R"(<p:ph idx="1"/>)", body, 0, 100) + sp("", box, 0, 200);
  EXPECT_EQ(convert_one(tree),
            "<!-- Slide number: 1 -->\n\n"
            "- one\n  - one.one\n    - deep jump\n- two\n\nnot an item\n\n"
            "plain\n\n- dot\n\n3. third\n4. fourth\n");
}

// Numbers as PowerPoint prints them: "a." "b." under "2." stay letters; a paragraph with
// its bullet off, indented as an item's text (by its margin or a deeper level), goes on
// that item, so that the list and its numbering go on past it.
TEST_F(PptxReader, ListsKeepTheirPrintedLabelsAndContinuationParagraphs) {
  // A numbered item with a hanging indent: the negative indent puts the label to the left of the
  // margin, so marL is where the item's text starts.
  auto num = [](const char* type, int level, int margin) {
    return "<a:pPr lvl=\"" + std::to_string(level) + "\" marL=\"" + std::to_string(margin) +
           "\" indent=\"-342900\"><a:buAutoNum type=\"" + type + "\"/></a:pPr>";
  };
  // A paragraph with its bullet off. Its indent is 0, so its text starts right at marL, which can
  // be compared with the text margin of the items before it.
  auto off = [](int level, int margin) {
    return "<a:pPr lvl=\"" + std::to_string(level) + "\" marL=\"" + std::to_string(margin) +
           "\" indent=\"0\"><a:buNone/></a:pPr>";
  };
  // "said of sweet" has the margin 685800, the same as the text of item "sweet", and so belongs to
  // it. "said of potatoes" has 342900, the text margin of "Potatoes", and belongs to that item one
  // level up. "Paragraph." has margin 0 at level 0, matches no item and ends the list.
  const std::string body =
      para("Tomatoes", num("arabicPeriod", 0, 342900)) + para("Potatoes", num("arabicPeriod", 0, 342900)) +
      para("sweet", num("alphaLcPeriod", 1, 685800)) + para("said of sweet", off(2, 685800)) +
      para("russet", num("alphaLcPeriod", 1, 685800)) + para("said of potatoes", off(1, 342900)) +
      para("Tornadoes", num("arabicPeriod", 0, 342900)) + para("roman", num("romanUcParenR", 1, 685800)) +
      para("circled", num("circleNumDbPlain", 1, 685800)) + para("Paragraph.", off(0, 0));
  // Markdown has no lettered or roman list markers, so such labels are written as text after a
  // plain bullet. The count goes on past continuation paragraphs: russet is b and Tornadoes is 3.
  // Under Tornadoes the second level starts again at I), and the next item there counts on to 2
  // although its scheme changes, hence the circled two.
  EXPECT_EQ(convert_one(sp(R"(<p:ph idx="1"/>)", body, 0, 0)),
            "<!-- Slide number: 1 -->\n\n"
            "1. Tomatoes\n\n"
            "2. Potatoes\n\n"
            "   - a. sweet\n\n     said of sweet\n\n"
            "   - b. russet\n\n"
            "   said of potatoes\n\n"
            "3. Tornadoes\n\n"
            "   - I) roman\n"
            "   - \u2461 circled\n\n"
            "Paragraph.\n");
  // A paragraph that goes on an item ends the items deeper than it: an item far deeper
  // after it nests one level under that item (found by fuzzing: it once looped for ever).
  const std::string jump = para("one", num("arabicPeriod", 0, 342900)) +
                           para("a", num("alphaLcPeriod", 1, 685800)) + para("of one", off(1, 342900)) +
                           para("far", num("arabicPeriod", 5, 342900));
  // "of one" closes item a, so only item one is open when the level 5 item comes. It is indented
  // by three spaces, the width of "1. ", and its own numbering starts at 1.
  EXPECT_EQ(convert_one(sp(R"(<p:ph idx="1"/>)", jump, 0, 0)),
            "<!-- Slide number: 1 -->\n\n1. one\n\n   - a. a\n\n   of one\n\n   1. far\n");
  // Without a margin, a deeper level alone says that the paragraph goes on the item.
  const std::string plain = para("one") + para("more of one", R"(<a:pPr lvl="1"><a:buNone/></a:pPr>)") +
                            para("two") + para("after", R"(<a:pPr><a:buNone/></a:pPr>)");
  // Here "more of one" is at level 1 with its bullet off and goes on the item, while "after",
  // bullet off at level 0, ends the list.
  EXPECT_EQ(convert_one(sp(R"(<p:ph idx="1"/>)", plain, 0, 0)),
            "<!-- Slide number: 1 -->\n\n- one\n\n  more of one\n\n- two\n\nafter\n");
}

TEST_F(PptxReader, RunsKeepEmphasisLinksAndBreaks) {
  // Neighbouring runs with the same formatting must be joined before the markers are written.
  // Marked one by one, the two bold runs would give four asterisks in a row between the words,
  // which does not read as one bold phrase.
  std::string p =
      R"(<a:p><a:r><a:rPr b="1"/><a:t>bold </a:t></a:r><a:r><a:rPr b="1"/><a:t>together</a:t></a:r>)"
      R"(<a:r><a:t> and </a:t></a:r><a:r><a:rPr i="1" strike="sngStrike"/><a:t>gone</a:t></a:r><a:br/>)"
      R"(<a:r><a:rPr><a:hlinkClick r:id="rId5"/></a:rPr><a:t>site</a:t></a:r>)"
      R"(<a:r><a:t> 2 * 3 [x]</a:t></a:r></a:p>)";
  std::string md = convert_one(sp("", p, 0, 0), {{"rId5", "hyperlink", "https://example.com/a", true}});
  // The line break becomes a backslash at the end of the line. Escaping depends on the context:
  // the asterisk between spaces cannot open emphasis and stays bare, while the opening bracket
  // could start a link and is escaped.
  EXPECT_EQ(md,
            "<!-- Slide number: 1 -->\n\n**bold together** and *~~gone~~*\\\n"
            "[site](https://example.com/a) 2 * 3 \\[x]\n");
}

TEST_F(PptxReader, SymbolFontsShowTheirGlyphs) {
  // An inserted symbol is a private-use character in the symbol font; text typed after it
  // keeps that font but is drawn in the Latin one. A run set in Symbol redraws its letters.
  const std::string sym = R"(<a:sym typeface="Wingdings" pitchFamily="2" charset="2"/>)";
  // The three escaped bytes are U+F0FC in UTF-8, the private-use character that shows as a tick in
  // Wingdings. The space after \xBC also ends the escape: a hex digit in its place would be taken
  // into it. In the last run the Latin font, Wingdings 2, decides how the letter P is drawn, not
  // the symbol font beside it.
  std::string p = R"(<a:p><a:r><a:rPr>)" + sym + "</a:rPr><a:t>\xEF\x83\xBC done</a:t></a:r>" +
                  R"(<a:r><a:rPr><a:latin typeface="Symbol"/></a:rPr><a:t> a=2pr</a:t></a:r>)" +
                  R"(<a:r><a:rPr><a:latin typeface="Wingdings 2"/>)" + sym +
                  "</a:rPr><a:t>P</a:t></a:r></a:p>";
  EXPECT_EQ(convert_one(sp("", p, 0, 0)), "<!-- Slide number: 1 -->\n\n✓ done α=2πρ\U0001F5F8\n");
}

TEST_F(PptxReader, TablesKeepTheirGridThroughMerges) {
  // The attributes are joined straight onto the tag name, so a non-empty value must begin with a
  // space.
  auto tc = [](const std::string& text, const std::string& attrs = "") {
    return "<a:tc" + attrs + "><a:txBody><a:bodyPr/>" + para(text) + "</a:txBody></a:tc>";
  };
  std::string tbl =
      R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="t"/><p:cNvGraphicFramePr/><p:nvPr/>)"
      R"(</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="1" cy="1"/></p:xfrm><a:graphic>)"
      R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblGrid/>)"
      "<a:tr>" +
      tc("Wide", R"( gridSpan="2")") + tc("", R"( hMerge="1")") + tc("C") + "</a:tr>" + "<a:tr>" +
      tc("tall | pipe", R"( rowSpan="2")") + tc("b1") + tc("c1") + "</a:tr>" + "<a:tr>" +
      tc("", R"( vMerge="1")") + tc("b2") + "<a:tc><a:txBody>" + para("two") + para("lines") +
      "</a:txBody></a:tc></a:tr>" + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  // A merged area still has a cell element for each grid place it covers, marked hMerge or vMerge.
  // The first row is therefore three columns wide (Wide, its covered neighbour, C) and not four,
  // and covered places come out empty. A pipe in the text is escaped, and the two paragraphs in
  // one cell are joined with a br tag, since a table row must stay on one line.
  EXPECT_EQ(convert_one(tbl),
            "<!-- Slide number: 1 -->\n\n"
            "| Wide |  | C |\n| --- | --- | --- |\n| tall \\| pipe | b1 | c1 |\n|  | b2 | two<br>lines |\n");
  // A Markdown table cannot do without a header row, so when the first row may not serve as one,
  // an empty header is written and the first row moves into the body.
  ConverterOptions no_header;
  no_header.table_infer_header = false;
  EXPECT_THAT(convert_one(tbl, {}, {}, no_header),
              HasSubstr("|  |  |  |\n| --- | --- | --- |\n| Wide |  | C |\n"));
}

// A column's alignment where its body cells agree on one; mixed, unset or justified
// columns say nothing. Empty cells do not count.
TEST_F(PptxReader, TableColumnsKeepTheAlignmentTheirCellsShare) {
  auto tc = [](const std::string& text, const std::string& algn) {
    const std::string ppr = algn.empty() ? "" : "<a:pPr algn=\"" + algn + "\"/>";
    return "<a:tc><a:txBody><a:bodyPr/>" + (text.empty() ? "<a:p/>" : para(text, ppr)) + "</a:txBody></a:tc>";
  };
  auto tr = [&](std::vector<std::pair<std::string, std::string>> cells) {
    std::string row = "<a:tr>";
    for (const auto& [text, algn] : cells) row += tc(text, algn);
    return row + "</a:tr>";
  };
  const std::string tbl =
      R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="t"/><p:cNvGraphicFramePr/><p:nvPr/>)"
      R"(</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="1" cy="1"/></p:xfrm><a:graphic>)"
      R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>)" +
      tr({{"R", "l"}, {"L", "l"}, {"C", "ctr"}, {"M", "r"}, {"J", "just"}, {"N", ""}}) +
      tr({{"1", "r"}, {"2", "l"}, {"3", "ctr"}, {"4", "r"}, {"5", "just"}, {"6", ""}}) +
      tr({{"10", "r"}, {"", "r"}, {"30", "ctr"}, {"40", "l"}, {"50", "just"}, {"60", ""}}) +
      "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  // The header cells do not count: R is set left in the first row, but its body cells are both
  // right, so the column is right. M has one cell right and one left, J is justified and N is
  // unset, so those three get plain dashes.
  EXPECT_EQ(convert_one(tbl),
            "<!-- Slide number: 1 -->\n\n| R | L | C | M | J | N |\n"
            "| ---: | :--- | :---: | --- | --- | --- |\n"
            "| 1 | 2 | 3 | 4 | 5 | 6 |\n| 10 |  | 30 | 40 | 50 | 60 |\n");
}

// The uri tells what kind of object the frame holds: table, chart or diagram. The inner XML is
// inserted as it stands, and y places the frame among the slide's other shapes.
std::string graphic_frame(const std::string& uri, const std::string& inner, long y = 0) {
  return R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="f"/><p:cNvGraphicFramePr/><p:nvPr/>)"
         R"(</p:nvGraphicFramePr><p:xfrm><a:off x="0" y=")" +
         std::to_string(y) + R"("/><a:ext cx="1" cy="1"/></p:xfrm><a:graphic><a:graphicData uri=")" + uri +
         R"(">)" + inner + "</a:graphicData></a:graphic></p:graphicFrame>";
}

// The slide holds only a reference to the chart. Its data sits in a part of its own, found through
// the slide's relation with this id.
std::string chart_frame(const std::string& rid, long y = 0) {
  return graphic_frame(
      "http://schemas.openxmlformats.org/drawingml/2006/chart",
      R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id=")" + rid + R"("/>)",
      y);
}

// The title is a complete title element, or an empty string for a chart without one. The series
// are one or more results of series() joined together.
std::string chart_part(const std::string& title, const std::string& series) {
  return R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
         R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart>)" +
         title + "<c:plotArea><c:barChart>" + series + "</c:barChart></c:plotArea></c:chart></c:chartSpace>";
}

// The categories and values are points made with pt(). The text for the values goes in unchanged,
// so a number format can stand in front of the points.
std::string series(const std::string& name, const std::string& cats, const std::string& vals) {
  return "<c:ser><c:tx><c:strRef><c:f>S!B1</c:f><c:strCache><c:pt idx=\"0\"><c:v>" + name +
         "</c:v></c:pt></c:strCache></c:strRef></c:tx><c:cat><c:strRef><c:strCache>" + cats +
         "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:numCache>" + vals +
         "</c:numCache></c:numRef></c:val></c:ser>";
}

// The index, not the order of the elements, pairs a value with its category, so a series may leave
// an index out.
std::string pt(int idx, const std::string& v) {
  return "<c:pt idx=\"" + std::to_string(idx) + "\"><c:v>" + v + "</c:v></c:pt>";
}

TEST_F(PptxReader, ChartsBecomeTablesOfTheirCachedData) {
  std::string title =
      R"(<c:title><c:tx><c:rich><a:p><a:r><a:t>Sales</a:t></a:r></a:p><a:p><a:r><a:t>by region</a:t></a:r></a:p>)"
      R"(</c:rich></c:tx></c:title>)";
  std::string cats = pt(0, "North") + pt(1, "South") + pt(2, "East");
  // The second series has no value for South.
  std::string data = series("2023", cats, pt(0, "10") + pt(1, "12.5") + pt(2, "-3")) +
                     series("2024", cats, pt(0, "11") + pt(2, "4"));
  // The frames are at y 0 and 10, which fixes the order of the two tables.
  std::string md =
      convert_one(chart_frame("rId3") + chart_frame("rId4", 10),
                  {{"rId3", "chart", "../charts/chart1.xml"}, {"rId4", "chart", "../charts/chart2.xml"}},
                  {{"ppt/charts/chart1.xml", chart_part(title, data)},
                   {"ppt/charts/chart2.xml", chart_part("", series("Only", pt(0, "a"), pt(0, "1")))}});
  // The second series has points 0 and 2 only. The value 4 must stay with East and leave South
  // empty; filling the column in sequence would move it up to South. The two title paragraphs are
  // joined with a space, and a chart without a title gets the bare heading.
  EXPECT_EQ(md,
            "<!-- Slide number: 1 -->\n\n### Chart: Sales by region\n\n"
            "| Category | 2023 | 2024 |\n| --- | --- | --- |\n| North | 10 | 11 |\n| South | 12.5 |  |\n"
            "| East | -3 | 4 |\n\n"
            "### Chart\n\n| Category | Only |\n| --- | --- |\n| a | 1 |\n");
}

TEST_F(PptxReader, SmartArtGivesTheTextOfItsDrawing) {
  const std::string dgm = R"(xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )";
  // The frame names only the data part, through r:dm. The data part in turn names the drawing by
  // relId="rId6", an id that is looked up in the slide's relations. No relation is given for the
  // layout id rId3, and the text comes out without it.
  std::string frame = graphic_frame("http://schemas.openxmlformats.org/drawingml/2006/diagram",
                                    "<dgm:relIds " + dgm + R"(r:dm="rId2" r:lo="rId3"/>)");
  std::string data_with_drawing =
      "<dgm:dataModel " + dgm + test::PPTX_NS +
      R"(><dgm:ptLst><dgm:pt modelId="1"><dgm:t><a:p><a:r><a:t>from data</a:t></a:r></a:p></dgm:t></dgm:pt>)"
      R"(</dgm:ptLst><dgm:extLst><a:ext uri="x"><dsp:dataModelExt xmlns:dsp="d" relId="rId6"/></a:ext>)"
      R"(</dgm:extLst></dgm:dataModel>)";
  std::string drawing =
      R"(<dsp:drawing xmlns:dsp="d" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><dsp:spTree>)"
      R"(<dsp:sp><dsp:txBody><a:p><a:r><a:t>Plan</a:t></a:r></a:p></dsp:txBody></dsp:sp>)"
      R"(<dsp:sp><dsp:txBody><a:p><a:r><a:t>Build</a:t></a:r></a:p></dsp:txBody></dsp:sp></dsp:spTree></dsp:drawing>)";
  std::vector<test::TestRel> rels = {{"rId2", "diagramData", "../diagrams/data1.xml"},
                                     {"rId6", "diagramDrawing", "../diagrams/drawing1.xml"}};
  // Both parts hold text, but only the drawing's is output, one list item for each of its shapes.
  // Taking both would repeat the diagram's words.
  EXPECT_EQ(
      convert_one(frame, rels,
                  {{"ppt/diagrams/data1.xml", data_with_drawing}, {"ppt/diagrams/drawing1.xml", drawing}}),
      "<!-- Slide number: 1 -->\n\n- Plan\n- Build\n");
  // Without its drawing part, the diagram's own data points still give the text.
  EXPECT_EQ(convert_one(frame, rels, {{"ppt/diagrams/data1.xml", data_with_drawing}}),
            "<!-- Slide number: 1 -->\n\n- from data\n");
}

// The description comes before the name here, while the XML has them the other way round. Both go
// into attributes unescaped, so they must not contain quotes, ampersands or angle brackets.
std::string pic(const std::string& descr, const std::string& name, const std::string& rid, long y = 0) {
  return R"(<p:pic><p:nvPicPr><p:cNvPr id="7" name=")" + name + R"(" descr=")" + descr +
         R"("/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=")" + rid +
         R"("/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y=")" + std::to_string(y) +
         R"("/><a:ext cx="1" cy="1"/></a:xfrm></p:spPr></p:pic>)";
}

TEST_F(PptxReader, PicturesNameTheirMediaOrEmbedIt) {
  // The four pictures cover the choice of the alt text: a description, an empty one that gives way
  // to the shape's name, and one that is a file path. The third points to a relation that does not
  // exist and is dropped without an error.
  std::string tree = pic("A red dot", "Picture 1", "rId2") + pic("", "Logo", "rId3", 10) +
                     pic("dangling", "x", "rId404", 20) +
                     pic(R"(E:\Point of View Sculpture\f0391100 corrected.jpg)", "x", "rId3", 30);
  std::vector<test::TestRel> rels = {{"rId2", "image", "../media/image1.png"},
                                     {"rId3", "image", "../media/image2.jpeg"}};
  // The contents are a few letters and not real images, so the reader has to pass the bytes on
  // without decoding them.
  std::vector<test::ZipItem> media = {{"ppt/media/image1.png", "PNG!"}, {"ppt/media/image2.jpeg", "hi"}};
  std::string md = convert_one(tree, rels, media);
  // A description that is only the path the picture came from gives its file's name.
  EXPECT_EQ(md,
            "<!-- Slide number: 1 -->\n\n![A red dot](image1.png)\n\n![Logo](image2.jpeg)\n\n"
            "![f0391100 corrected.jpg](image2.jpeg)\n");
  // The clean-up turns the bare names into markers.
  EXPECT_EQ(_clean_markdown_output(md, false, ".pptx"),
            "[Image: A red dot]\n\n[Image: Logo]\n\n[Image: f0391100 corrected.jpg]\n");

  ConverterOptions embed;
  embed.keep_data_uris = true;
  // "PNG!" is UE5HIQ== in base64 and "hi" is aGk=. The .jpeg part gets the media type image/jpeg.
  EXPECT_EQ(
      convert_one(tree, rels, media, embed),
      "<!-- Slide number: 1 -->\n\n![A red dot](data:image/png;base64,UE5HIQ==)\n\n"
      "![Logo](data:image/jpeg;base64,aGk=)\n\n![f0391100 corrected.jpg](data:image/jpeg;base64,aGk=)\n");
}

TEST_F(PptxReader, NotesFollowTheSlideContent) {
  std::string notes = std::string("<p:notes ") + test::PPTX_NS + "><p:cSld><p:spTree>" +
                      sp(R"(<p:ph type="sldImg"/>)", "") +
                      sp(R"(<p:ph type="body" idx="1"/>)", para("Say hello.") + para("Then *this*.")) +
                      sp(R"(<p:ph type="sldNum" idx="5"/>)", para("1")) + "</p:spTree></p:cSld></p:notes>";
  std::string md = convert_one(title_sp("Intro") + text_box("content", 0, 0),
                               {{"rId7", "notesSlide", "../notesSlides/notesSlide1.xml"}},
                               {{"ppt/notesSlides/notesSlide1.xml", notes}});
  // Only the body of the notes page is used; the slide image and the page number are skipped.
  // Unlike a body placeholder on a slide, its paragraphs do not become list items. The asterisks
  // were typed as text and are escaped, or they would turn into emphasis.
  EXPECT_EQ(
      md, "<!-- Slide number: 1 -->\n\n# Intro\n\ncontent\n\n### Notes:\n\nSay hello.\n\nThen \\*this\\*.\n");
}

TEST_F(PptxReader, FurnitureAndEmptyShapesAreLeftOut) {
  // Date and slide number placeholders are dropped by their type even when they hold text. The
  // shape with an empty paragraph leaves no blank block behind.
  std::string tree = sp(R"(<p:ph type="dt" idx="10"/>)", para("2024-01-01"), 0, 0) +
                     sp(R"(<p:ph type="sldNum" idx="12"/>)", para("7"), 0, 0) + sp("", "<a:p/>", 0, 0) +
                     sp("", para("kept"), 0, 5);
  EXPECT_EQ(convert_one(tree), "<!-- Slide number: 1 -->\n\nkept\n");
}

TEST_F(PptxReader, BadPackagesGiveClearMessages) {
  // The cases go through the stages of opening a deck: the zip itself, the relation to the main
  // part, the kind of that part, its presence in the package and the XML of a slide. Each stage
  // must end in a ConversionError.
  test::write_file(dir.path / "text.pptx", "just text, not a zip");
  EXPECT_THAT(error_of(dir.file("text.pptx")), HasSubstr("PPTX"));

  test::write_zip(dir.file("empty.pptx"), {{"docProps/app.xml", "<x/>"}});
  EXPECT_EQ(error_of(dir.file("empty.pptx")), "the PPTX file has no presentation part");

  // The package is sound and its main part is there, but the root element belongs to Word. The
  // reader has to look at the part itself, since the file name ends in .pptx.
  test::write_zip(dir.file("word.pptx"),
                  {{"_rels/.rels", test::rels_xml({{"rId1", "officeDocument", "word/document.xml"}})},
                   {"word/document.xml", "<w:document xmlns:w=\"w\"/>"}});
  EXPECT_EQ(error_of(dir.file("word.pptx")), "the file is not a PowerPoint presentation");

  // The relation names a part that the zip does not hold, and the message must say which one.
  test::write_zip(dir.file("gone.pptx"),
                  {{"_rels/.rels", test::rels_xml({{"rId1", "officeDocument", "ppt/presentation.xml"}})}});
  EXPECT_THAT(error_of(dir.file("gone.pptx")), HasSubstr("ppt/presentation.xml"));

  TestDeck broken;
  // The shape is never closed, so the slide's XML cannot be parsed. The whole conversion fails
  // with the name of the part instead of leaving the slide out.
  broken.slides.push_back({"<p:sp>", {}, ""});
  broken.write(dir.file("broken.pptx"));
  EXPECT_THAT(error_of(dir.file("broken.pptx")), HasSubstr("slide1.xml is not well-formed"));
}

TEST_F(PptxReader, HostileStructuresGiveBoundedResults) {
  // Groups nested 100 000 deep: past the depth bound they are read as one, so that their
  // text stays (an alternate content's fallback still does not double it).
  std::string open, close;
  for (int i = 0; i < 100'000; ++i) {
    open += "<p:grpSp><p:grpSpPr/>";
    close += "</p:grpSp>";
  }
  // Choice and Fallback are two forms of the same content, and just one may be output. The pair
  // goes inside the deep groups, where a reader that simply gathered all the text would print
  // both.
  const std::string twice = "<mc:AlternateContent xmlns:mc=\"m\"><mc:Choice>" + text_box("choice", 0, 3) +
                            "</mc:Choice><mc:Fallback>" + text_box("fallback", 0, 3) +
                            "</mc:Fallback></mc:AlternateContent>";
  std::string md =
      convert_one(text_box("outside", 0, 0) + open + text_box("deep inside", 0, 1) + twice +
                  "<p:grpSp><p:grpSpPr/>" + text_box("deeper still", 0, 2) + "</p:grpSp>" + close);
  // The groups have no transform, so the y values of their children count as they are: 0, 1, 2, 3.
  // "deeper still" therefore comes before "choice", although it stands after it in the tree.
  EXPECT_EQ(md, "<!-- Slide number: 1 -->\n\noutside\n\ndeep inside\n\ndeeper still\n\nchoice\n");

  // Huge spans, absurd offsets, a chart with a point index far out and a chart that is not there.
  std::string tc = R"(<a:tc gridSpan="2000000000"><a:txBody>)" + para("x") + "</a:txBody></a:tc>";
  std::string tbl = graphic_frame("http://schemas.openxmlformats.org/drawingml/2006/table",
                                  "<a:tbl><a:tr>" + tc + tc + "</a:tr></a:tbl>");
  // The only point has index 4 000 000. A table with a row for each index below it would have
  // millions of empty rows; the one row with data is what must come out.
  std::string far = chart_part("", series("S", pt(4'000'000, "far"), pt(4'000'000, "1")));
  // The x offset of 9 000 000 000 000 000 000 is close to the largest signed 64-bit value, about
  // 9.22e18, so adding a large extent to it could overflow. The relation rId2 leads to a part that
  // is not in the package, and the slide must still convert.
  md = convert_one(tbl + text_box("huge", 0, 0) +
                       sp("", para("nine quintillion"), 9'000'000'000'000'000'000, 0) + chart_frame("rId1") +
                       chart_frame("rId2"),
                   {{"rId1", "chart", "../charts/chart1.xml"}, {"rId2", "chart", "../charts/missing.xml"}},
                   {{"ppt/charts/chart1.xml", far}});
  EXPECT_THAT(md, HasSubstr("| far | 1 |"));
  EXPECT_THAT(md, HasSubstr("nine quintillion"));
  // The limit shows that neither the spans nor the far point index were written out as cells or
  // rows.
  EXPECT_LT(md.size(), 20'000u);

  // Bytes that are not UTF-8 come out as replacement characters.
  EXPECT_EQ(convert_one(text_box("caf\xE9 ok", 0, 0)), "<!-- Slide number: 1 -->\n\ncaf\xEF\xBF\xBD ok\n");
}

TEST_F(PptxReader, ATablePastTheCellBoundKeepsItsWordsAsParagraphs) {
  // 5 000 rows of one cell spanning 1 024 columns: five million grid cells.
  std::string rows;
  for (int i = 0; i < 5000; ++i)
    rows += R"(<a:tr><a:tc gridSpan="1024"><a:txBody>)" + para("row " + std::to_string(i)) +
            "</a:txBody></a:tc></a:tr>";
  const std::string md = convert_one(
      graphic_frame("http://schemas.openxmlformats.org/drawingml/2006/table", "<a:tbl>" + rows + "</a:tbl>"));
  EXPECT_THAT(md, testing::StartsWith("<!-- Slide number: 1 -->\n\nrow 0\n\nrow 1\n\n"));
  EXPECT_THAT(md, testing::EndsWith("\n\nrow 4999\n"));
  // Without a single pipe in the output, no part of the table was written as a grid before the
  // reader turned to paragraphs.
  EXPECT_EQ(md.find('|'), std::string::npos);
  // Each row takes about ten bytes as a paragraph, some 50 000 in all. Written as a grid, the five
  // million cells would need many times the limit.
  EXPECT_LT(md.size(), 100'000u);
}

// A text box with its extent, optionally right to left or bold.
std::string box(const std::string& text, long x, long y, long cx, long cy, const std::string& ppr = "",
                const std::string& rpr = "") {
  // The paragraph properties go before the run and the run properties before its text, as
  // DrawingML requires. The text is inserted unescaped. The shape has no placeholder type, so a
  // heading made from it can only come from its looks and position.
  return R"(<p:sp><p:nvSpPr><p:cNvPr id="9" name="s"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=")" +
         std::to_string(x) + R"(" y=")" + std::to_string(y) + R"("/><a:ext cx=")" + std::to_string(cx) +
         R"(" cy=")" + std::to_string(cy) + R"("/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p>)" + ppr +
         "<a:r>" + rpr + "<a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

TEST_F(PptxReader, ShapesInARowKeepTheirCaptions) {
  // Four labels in a row, each with its description just below; a footer line under all.
  std::string tree;
  // The labels are 20 000 units lower from one to the next, so they are only roughly in a row. The
  // fourth ends at 1 460 000, slightly below the 1 450 000 where the descriptions start, so a
  // small overlap must not break the pairing. Sorted strictly by top and left, all four labels
  // would come before the first description.
  for (int i = 0; i < 4; ++i) {
    const long x = 500'000 + i * 2'000'000;
    tree += box("Level " + std::to_string(i + 1), x, 1'000'000 + i * 20'000, 1'800'000, 400'000);
    tree += box("about " + std::to_string(i + 1), x, 1'450'000, 1'800'000, 600'000);
  }
  // The footer is put first in the tree but must come out last. It spans all four columns, so it
  // is not the caption of any one of them.
  tree = box("Below everything", 500'000, 3'000'000, 7'800'000, 400'000) + tree;
  EXPECT_EQ(convert_one(tree),
            "<!-- Slide number: 1 -->\n\nLevel 1\n\nabout 1\n\nLevel 2\n\nabout 2\n\nLevel 3\n\nabout 3\n\n"
            "Level 4\n\nabout 4\n\nBelow everything\n");
}

TEST_F(PptxReader, RightToLeftSlidesReadFromTheRight) {
  const std::string rtl = R"(<a:pPr rtl="1"/>)";
  // The texts are the Hebrew words for left, right and below, each naming its box's place. The
  // left and right boxes share y 1 000 000; with rtl="1" the one at x 5 000 000 is read first, and
  // the one below still comes last.
  std::string tree = box("שמאל", 500'000, 1'000'000, 3'000'000, 1'000'000, rtl) +
                     box("ימין", 5'000'000, 1'000'000, 3'000'000, 1'000'000, rtl) +
                     box("למטה", 500'000, 3'000'000, 7'500'000, 500'000, rtl);
  EXPECT_EQ(convert_one(tree), "<!-- Slide number: 1 -->\n\nימין\n\nשמאל\n\nלמטה\n");
}

TEST_F(PptxReader, TopMostTitleLikeTextIsTheTitle) {
  const std::string bold = R"(<a:rPr b="1"/>)";
  // Both boxes have the same size and neither is a placeholder. The bold run on the upper one is
  // what sets it apart as the title.
  std::string tree = box("Not a title placeholder", 500'000, 300'000, 8'000'000, 600'000, "", bold) +
                     box("Body text.", 500'000, 1'500'000, 8'000'000, 600'000);
  EXPECT_EQ(convert_one(tree), "<!-- Slide number: 1 -->\n\n# Not a title placeholder\n\nBody text.\n");
  // Plain text at the top stays a paragraph.
  EXPECT_EQ(convert_one(box("Plain top", 0, 0, 100, 100) + box("next", 0, 500, 100, 100)),
            "<!-- Slide number: 1 -->\n\nPlain top\n\nnext\n");
}

TEST_F(PptxReader, ChartValuesGoThroughTheirNumberFormat) {
  // A format code goes before the points, as in a real number cache; an empty one leaves the
  // element out, which is the case of the Raw series.
  auto cache = [](const std::string& code, const std::string& points) {
    return (code.empty() ? "" : "<c:formatCode>" + code + "</c:formatCode>") + points;
  };
  std::string cats = pt(0, "A") + pt(1, "B");
  // Halves round away from zero: 0.125 under 0% is 12.5 and gives 13%, and 2.25 under 0.0 gives
  // 2.3. Both are exact in binary, so rounding halves to even would print 12% and 2.2. The format
  // on a single point wins over the one for its series, here 0.0 over General. Values without a
  // format lose their binary noise, so 16.600000000000001 becomes 16.6.
  std::string data =
      series("Share", cats, cache("0%", pt(0, "0.60000000000000009") + pt(1, "0.125"))) +
      series("Price", cats, cache("\"$\"#,##0.00", pt(0, "1234.5") + pt(1, "16.600000000000001"))) +
      series("Raw", cats, cache("", pt(0, "16.600000000000001") + pt(1, "0.1"))) +
      series("Own", cats,
             cache("General", "<c:pt idx=\"0\" formatCode=\"0.0\"><c:v>2.25</c:v></c:pt>" + pt(1, "1e-7")));
  std::string md = convert_one(chart_frame("rId3"), {{"rId3", "chart", "../charts/chart1.xml"}},
                               {{"ppt/charts/chart1.xml", chart_part("", data)}});
  EXPECT_THAT(md, HasSubstr("| Category | Share | Price | Raw | Own |\n"));
  EXPECT_THAT(md, HasSubstr("| A | 60% | $1,234.50 | 16.6 | 2.3 |\n"));
  EXPECT_THAT(md, HasSubstr("| B | 13% | $16.60 | 0.1 | 1E-07 |\n"));
}

TEST_F(PptxReader, EquationsInSlidesBecomeLatex) {
  // The equation is in the Choice, and the Fallback carries a substitute text for programs that
  // cannot show it. Only the first may appear, inside the paragraph's text.
  const std::string math =
      R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
      R"(<mc:Choice xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main" Requires="a14">)"
      R"(<a14:m><m:oMathPara xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"><m:oMath>)"
      R"(<m:sSup><m:e><m:r><m:t>e</m:t></m:r></m:e><m:sup><m:r><m:t>iπ</m:t></m:r></m:sup></m:sSup>)"
      R"(<m:r><m:t>+1=0</m:t></m:r></m:oMath></m:oMathPara></a14:m></mc:Choice>)"
      R"(<mc:Fallback><a:r><a:t>[picture of the equation]</a:t></a:r></mc:Fallback></mc:AlternateContent>)";
  std::string tree = sp("", "<a:p><a:r><a:t>Euler: </a:t></a:r>" + math + "</a:p>", 0, 0);
  // The oMathPara wrapper marks a display equation, hence the double dollar signs even though text
  // stands before it in the same paragraph. The superscript becomes braces after a caret, and the
  // letter π becomes its LaTeX command.
  EXPECT_EQ(convert_one(tree), "<!-- Slide number: 1 -->\n\nEuler: $$e^{i\\pi}+1=0$$\n");
}

TEST_F(PptxReader, SlideNumberFieldsAreLeftOutOfNotes) {
  // The number is a field inside the notes body here, not a placeholder of its own, so it has to
  // be recognised by the field's type.
  std::string notes = std::string("<p:notes ") + test::PPTX_NS + "><p:cSld><p:spTree>" +
                      sp(R"(<p:ph type="body" idx="1"/>)",
                         R"(<a:p><a:fld id="{1}" type="slidenum"><a:t>6</a:t></a:fld></a:p>)") +
                      sp(R"(<p:ph type="ftr" idx="4"/>)", para("footer")) + "</p:spTree></p:cSld></p:notes>";
  std::string md = convert_one(title_sp("Six"), {{"rId7", "notesSlide", "../notesSlides/notesSlide1.xml"}},
                               {{"ppt/notesSlides/notesSlide1.xml", notes}});
  // With the field and the footer left out nothing remains, and then the notes heading is not
  // written either.
  EXPECT_EQ(md, "<!-- Slide number: 1 -->\n\n# Six\n");
}

TEST_F(PptxReader, FiftyThousandShapesStayFast) {
  std::string tree;
  // Reserves about 300 bytes for each shape so that the string is not copied again and again as it
  // grows. The figure is only an estimate; a longer tree still fits by growing.
  tree.reserve(50'000 * 300);
  // A grid seven wide, read row by row: a grid it is, not shapes with captions.
  for (int i = 0; i < 50'000; ++i)
    tree += box("s" + std::to_string(i), (i % 7) * 1000, (i / 7) * 1000, 1000, 1000);
  // Work that compares each shape with all the others would take 2.5 billion steps here, so
  // ordering and caption search must do far less than that.
  std::string md = convert_one(tree);
  // Each row touches the next, so s7 lies directly under s0 just as a caption would. Taking it for
  // one would put s7 right after s0 instead of after s6. Only the start and the end are compared,
  // and a failure prints a short extract, not the whole text.
  EXPECT_TRUE(md.starts_with("<!-- Slide number: 1 -->\n\ns0\n\ns1\n\ns2\n\ns3\n\ns4\n\ns5\n\ns6\n\ns7\n"))
      << md.substr(0, 200);
  EXPECT_TRUE(md.ends_with("s49999\n")) << md.substr(md.size() - 100);
}

}  // namespace
}  // namespace vellumo
