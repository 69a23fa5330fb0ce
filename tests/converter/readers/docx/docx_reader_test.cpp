#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "converter/converter.hpp"
#include "converter/document_converter.hpp"
#include "converter/readers.hpp"
#include "docx_fixture.hpp"
#include "test_support.hpp"
#include "zip_fixture.hpp"

namespace vellumo {
namespace {

using namespace docx_fixture;

struct BodyCase {
  const char* name;
  std::string body;
  std::string expected;
};

class DocxBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(DocxBody, Converts) { EXPECT_EQ(convert_body(GetParam().body), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Text, DocxBody,
    ::testing::Values(
        BodyCase{"formatting",
                 p(r("plain ") + r("bold", "<w:b/>") + r(" ") + r("it", "<w:i/>") + r(" ") +
                   r("gone", "<w:strike/>") + r(" not bold", "<w:b w:val=\"0\"/>") + r(" x") +
                   r("2", "<w:vertAlign w:val=\"superscript\"/>") + r(" H") +
                   r("2", "<w:vertAlign w:val=\"subscript\"/>") + r("O ") +
                   r("code()", "<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/>")),
                 "plain **bold** *it* ~~gone~~ not bold x<sup>2</sup> H<sub>2</sub>O `code()`\n"},
        BodyCase{"adjacent runs of one format merge",
                 p(r("bo", "<w:b/><w:i/>") + r("ld", "<w:b/><w:i/>") + r(" tail", "<w:b/>")),
                 "***bold* tail**\n"},
        BodyCase{
            "breaks, tabs, symbols, hyphens",
            p("<w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:tab/><w:t>c</w:t><w:sym w:font=\"Symbol\" "
              "w:char=\"F061\"/><w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/><w:noBreakHyphen/><w:t>d</w:t>"
              "<w:softHyphen/><w:t>e</w:t><w:br w:type=\"page\"/></w:r>"),
            "a\\\nb cα✓-de\n"},
        BodyCase{"runs of blanks collapse, a no-break space stays one",
                 p(r("Name:\t\t   ") + r("  Jane", "<w:b/>") + r("   Doe\u00a0\u00a0\u00a0 Jr ") +
                   r("x  y", "<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/>")) +
                     "<w:tbl><w:tr><w:tc>" + p(r("cell  with\t\ttabs")) + "</w:tc><w:tc>" + p(r("b")) +
                     "</w:tc></w:tr></w:tbl>",
                 "Name: **Jane** Doe\u00a0Jr `x  y`\n\n| cell with tabs | b |\n| --- | --- |\n"},
        BodyCase{"whitespace-only runs are kept", p(r("a") + r(" ") + r("b")), "a b\n"},
        BodyCase{"a blank across runs stays one",
                 p(r("one ") + r(" two ") + r("three") + r(" ") + r(" four")), "one two three four\n"},
        BodyCase{"tracked changes",
                 p(r("kept ") + "<w:ins>" + r("inserted ") +
                   "</w:ins><w:del><w:r><w:delText>deleted "
                   "</w:delText></w:r></w:del>"
                   "<w:moveFrom>" +
                   r("from ") + "</w:moveFrom><w:moveTo>" + r("to") + "</w:moveTo>"),
                 "kept inserted to\n"},
        BodyCase{"wrappers keep their content",
                 "<w:sdt><w:sdtPr/><w:sdtContent>" +
                     p("<w:smartTag>" + r("tagged ") + "</w:smartTag><w:customXml>" + r("custom ") +
                       "</w:customXml><w:sdt><w:sdtContent>" + r("control") + "</w:sdtContent></w:sdt>") +
                     "</w:sdtContent></w:sdt>",
                 "tagged custom control\n"},
        BodyCase{"hidden text and comments are left out",
                 p(r("shown") + r(" hidden", "<w:vanish/>") +
                   "<w:commentRangeStart w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r>"),
                 "shown\n"},
        BodyCase{"escaping of text that looks like Markdown", p(r("# not a heading *x* [y]")),
                 "\\# not a heading \\*x\\* \\[y]\n"},
        BodyCase{"empty paragraphs vanish", p("") + p(r("  ")) + p(r("x")), "x\n"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

INSTANTIATE_TEST_SUITE_P(
    Links, DocxBody,
    ::testing::Values(
        BodyCase{"internal anchor to a bookmark",
                 "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"intro\"/>" + r("Intro") +
                     "<w:bookmarkEnd w:id=\"1\"/></w:p>" +
                     p("<w:hyperlink w:anchor=\"intro\">" + r("see") +
                       "</w:hyperlink> <w:hyperlink w:anchor=\"_Toc1\">" + r(" hidden") +
                       "</w:hyperlink><w:hyperlink "
                       "w:anchor=\"nowhere\">" +
                       r(" missing") + "</w:hyperlink>"),
                 "Intro\n\n[see](#intro) hidden missing\n"},
        BodyCase{"complex HYPERLINK field",
                 p("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> "
                   "HYPERLINK \"https://example.com/a b\" \\o \"tip\" </w:instrText></w:r><w:r><w:fldChar "
                   "w:fldCharType=\"separate\"/></w:r>" +
                   r("the site") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + r(" after")),
                 "[the site](<https://example.com/a b> \"tip\") after\n"},
        BodyCase{
            "simple HYPERLINK field and a field's shown result",
            p("<w:fldSimple w:instr=\"HYPERLINK &quot;https://e.org/&quot;\">" + r("e.org") +
              "</w:fldSimple>" + r(" page ") + "<w:fldSimple w:instr=\"PAGE\">" + r("7") + "</w:fldSimple>"),
            "[e.org](https://e.org/) page 7\n"},
        BodyCase{
            "table of contents without page numbers",
            p("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>TOC \\o \"1-3\" "
              "\\h</w:instrText>"
              "</w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:hyperlink w:anchor=\"_Toc1\">" +
              r("Introduction") +
              "<w:r><w:tab/></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGEREF "
              "_Toc1 \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
              r("3") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:hyperlink>") +
                p(r("Methods") + "<w:r><w:tab/></w:r><w:fldSimple w:instr=\"PAGEREF _Toc2\">" + r("9") +
                  "</w:fldSimple><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>") +
                p(r("Body text, page ") + "<w:fldSimple w:instr=\"PAGEREF _Toc2\">" + r("9") +
                  "</w:fldSimple>"),
            "- Introduction\n- Methods\n\nBody text, page 9\n"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(DocxReader, ExternalHyperlinksComeFromTheRelationships) {
  DocxSpec spec;
  spec.relationships = std::string("<Relationship Id=\"rL\" Type=\"") + REL +
                       "hyperlink\" Target=\"https://example.com/x?a=1\" TargetMode=\"External\"/>";
  spec.body = p("<w:hyperlink r:id=\"rL\">" + r("the ") + r("link", "<w:b/>") + "</w:hyperlink>" +
                "<w:hyperlink r:id=\"rL\" w:anchor=\"part\" w:tooltip=\"Part two\">" + r(" anchored") +
                "</w:hyperlink>" + "<w:hyperlink r:id=\"missing\">" + r(" plain") + "</w:hyperlink>");
  EXPECT_EQ(convert(spec),
            "[the **link**](https://example.com/x?a=1) [anchored](https://example.com/x?a=1#part \"Part "
            "two\") plain\n");
}

TEST(DocxReader, ScriptLinksAreWrittenAsTheirText) {
  DocxSpec spec;
  spec.relationships = std::string("<Relationship Id=\"rJ\" Type=\"") + REL +
                       "hyperlink\" Target=\"JavaScript:alert(1)\" TargetMode=\"External\"/>" +
                       "<Relationship Id=\"rV\" Type=\"" + REL +
                       "hyperlink\" Target=\" vb\tscript:msgbox\" TargetMode=\"External\"/>";
  spec.body = p("<w:hyperlink r:id=\"rJ\">" + r("click") + "</w:hyperlink>" + r(" and ") +
                "<w:hyperlink r:id=\"rV\">" + r("here") + "</w:hyperlink>") +
              p("<w:fldSimple w:instr=\" HYPERLINK &quot;javascript:void(0)&quot; \">" + r("field") +
                "</w:fldSimple>");
  EXPECT_EQ(convert(spec), "click and here\n\nfield\n");
}

TEST(DocxReader, TextNestedBeyondTheDepthCapIsKeptFlattened) {
  struct Case {
    const char* what;
    std::string open, close;
  } cases[] = {
      {"block wrappers", "<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>"},
      {"inline wrappers", "<w:ins>", "</w:ins>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string xml;
    const int depth = 1000;
    const bool inline_level = c.open == "<w:ins>";
    if (inline_level) xml += "<w:p>";
    for (int i = 0; i < depth; ++i) xml += c.open;
    xml += inline_level ? r("deep words") + r(" and more") : p(r("deep words")) + p(r("second paragraph"));
    for (int i = 0; i < depth; ++i) xml += c.close;
    if (inline_level) xml += "</w:p>";
    EXPECT_EQ(convert_body(p(r("before")) + xml + p(r("after"))),
              inline_level ? "before\n\ndeep words and more\n\nafter\n"
                           : "before\n\ndeep words\n\nsecond paragraph\n\nafter\n");
  }
}

TEST(DocxReader, HeadingsFromStyleNamesBasesAndOutlineLevels) {
  DocxSpec spec;
  spec.styles = style("T", "Title") + style("Kop1", "heading 1") +
                style("Mine", "My Heading", "<w:basedOn w:val=\"Kop1\"/>") + style("H9", "heading 9") +
                style("Outline", "Custom", "<w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr>") +
                style("Body", "Body", "<w:pPr><w:outlineLvl w:val=\"9\"/></w:pPr>") +
                style("Loop1", "Loop one", "<w:basedOn w:val=\"Loop2\"/>") +
                style("Loop2", "Loop two", "<w:basedOn w:val=\"Loop1\"/>");
  spec.body = p(r("The title"), "<w:pStyle w:val=\"T\"/>") +
              p(r("Localized id"), "<w:pStyle w:val=\"Kop1\"/>") +
              p(r("Inherited"), "<w:pStyle w:val=\"Mine\"/>") + p(r("Deep"), "<w:pStyle w:val=\"H9\"/>") +
              p(r("From outline"), "<w:pStyle w:val=\"Outline\"/>") +
              p(r("Direct outline"), "<w:outlineLvl w:val=\"1\"/>") +
              p(r("Body text"), "<w:pStyle w:val=\"Body\"/>") + p(r("Loop"), "<w:pStyle w:val=\"Loop1\"/>") +
              p(r("Bold heading", "<w:b/>"), "<w:pStyle w:val=\"Kop1\"/>") +
              p(r("Two") + "<w:r><w:br/></w:r>" + r("lines"), "<w:pStyle w:val=\"Kop1\"/>");
  EXPECT_EQ(convert(spec),
            "# The title\n\n# Localized id\n\n# Inherited\n\n###### Deep\n\n### From outline\n\n## Direct "
            "outline\n\n"
            "Body text\n\nLoop\n\n# Bold heading\n\n# Two lines\n");
}

TEST(DocxReader, CodeAndQuoteStyles) {
  DocxSpec spec;
  spec.styles = style("SourceCode", "Source Code") + style("Quote", "Quote") +
                style("VerbatimChar", "Verbatim Char", "", "character") +
                style("Mono", "Typewriter", "<w:rPr><w:rFonts w:ascii=\"Consolas\"/></w:rPr>", "character");
  spec.body =
      p(r("int x = 1;") + "<w:r><w:br/></w:r>" + r("  return *x;"), "<w:pStyle w:val=\"SourceCode\"/>") +
      p(r("}"), "<w:pStyle w:val=\"SourceCode\"/>") + p(r("quoted one"), "<w:pStyle w:val=\"Quote\"/>") +
      p(r("quoted two"), "<w:pStyle w:val=\"Quote\"/>") +
      p(r("call ") + r("f()", "<w:rStyle w:val=\"VerbatimChar\"/>") + r(" or ") +
        r("g()", "<w:rStyle w:val=\"Mono\"/>"));
  EXPECT_EQ(
      convert(spec),
      "```\nint x = 1;\n  return *x;\n}\n```\n\n> quoted one\n>\n> quoted two\n\ncall `f()` or `g()`\n");
}

// Numbering as Word writes it: one abstract list per kind, instances pointing at it,
// a start override for the restarted list.
const std::string LIST_NUMBERING =
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt "
    "w:val=\"decimal\"/>"
    "<w:lvlText w:val=\"%1.\"/><w:pPr><w:ind w:left=\"720\"/></w:pPr></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt "
    "w:val=\"bullet\"/><w:lvlText w:val=\"o\"/><w:pPr><w:ind "
    "w:left=\"1440\"/></w:pPr></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText "
    "w:val=\"\xEF\x82\xB7\"/><w:pPr><w:ind w:left=\"720\"/></w:pPr></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText "
    "w:val=\" \"/>"
    "</w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride "
    "w:val=\"5\"/></w:lvlOverride></w:num>"
    "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"2\"/></w:num>"
    "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"0\"/></w:num>";

TEST(DocxReader, ListsNestRestartAndHoldSeveralParagraphs) {
  DocxSpec spec;
  spec.numbering = LIST_NUMBERING;
  spec.styles =
      style("ListBullet", "List Bullet", "<w:pPr><w:numPr><w:numId w:val=\"2\"/></w:numPr></w:pPr>");
  spec.body = item("one", 1, 0) + item("sub a", 1, 1) + item("sub b", 1, 1) + item("two", 1, 0) +
              item("second paragraph of two", 4, 0) +
              p(r("indented third paragraph"), "<w:ind w:left=\"720\"/>") +
              // another instance of the same abstract list continues its numbering
              item("three", 5, 0) + p(r("between")) + item("five", 3, 0) + item("six", 3, 0) +
              p(r("styled"), "<w:pStyle w:val=\"ListBullet\"/>") +
              p(r("off again"), "<w:pStyle w:val=\"ListBullet\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr>") +
              item("unknown list", 99, 0);
  EXPECT_EQ(convert(spec),
            "1. one\n\n"
            "   - sub a\n"
            "   - sub b\n\n"
            "2. two\n\n"
            "   second paragraph of two\n\n"
            "   indented third paragraph\n\n"
            "3. three\n\n"
            "between\n\n"
            "5. five\n"
            "6. six\n\n"
            "- styled\n\n"
            "off again\n\n"
            "unknown list\n");
}

TEST(DocxReader, NumberingThatRefersToItselfEnds) {
  DocxSpec spec;
  spec.styles = style("Linked", "Linked list", "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr>");
  spec.numbering =
      "<w:abstractNum w:abstractNumId=\"0\"><w:numStyleLink w:val=\"Linked\"/></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
  spec.body = item("first", 1, 0) + item("second", 1, 0) + p(r("by style"), "<w:pStyle w:val=\"Linked\"/>");
  EXPECT_EQ(convert(spec), "1. first\n2. second\n3. by style\n");
}

TEST(DocxReader, TablesKeepTheGridRectangular) {
  const std::string cell_props = "<w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>";
  auto tc = [](const std::string& content, const std::string& props = "") {
    return "<w:tc>" + (props.empty() ? "" : "<w:tcPr>" + props + "</w:tcPr>") + content + "</w:tc>";
  };
  const std::string table =
      "<w:tbl><w:tr><w:trPr><w:tblHeader/></w:trPr>" + tc(p(r("wide")), "<w:gridSpan w:val=\"2\"/>") +
      tc(p(r("c"))) + "</w:tr><w:tr>" + tc(p(r("tall")), "<w:vMerge w:val=\"restart\"/>") + tc(p(r("x|y"))) +
      tc(p(r("first")) + p(r("second", "<w:b/>"))) + "</w:tr><w:tr>" + tc(p(""), "<w:vMerge/>") +
      tc("<w:tbl><w:tr>" + tc(p(r("n1"))) + tc(p(r("n2"))) + "</w:tr></w:tbl>") + tc(item("li", 1, 0)) +
      "</w:tr></w:tbl>";
  DocxSpec spec;
  spec.numbering = LIST_NUMBERING;
  spec.body = table;
  EXPECT_EQ(convert(spec),
            "| wide |  | c |\n"
            "| --- | --- | --- |\n"
            "| tall | x\\|y | first<br>**second** |\n"
            "|  | n1 \\| n2 | 1. li |\n");

  const std::string plain =
      "<w:tbl><w:tr>" + tc(p(r("a"))) + "</w:tr><w:tr>" + tc(p(r("b"))) + "</w:tr></w:tbl>";
  EXPECT_EQ(convert_body(plain), "| a |\n| --- |\n| b |\n");
  ConverterOptions no_header;
  no_header.table_infer_header = false;
  EXPECT_EQ(convert_body(plain, no_header), "|  |\n| --- |\n| a |\n| b |\n");
}

// A column lines up as its body cells' first paragraphs with text agree: set on the
// paragraph, by its style or by the table's style. Left (as pandoc marks every default
// column) and justified text ask for nothing; so do right-to-left paragraphs.
TEST(DocxReader, TableColumnsKeepTheJustificationTheirCellsShare) {
  auto cell = [](const std::string& text, const std::string& props = "") {
    return "<w:tc>" + p(r(text), props) + "</w:tc>";
  };
  auto jc = [](const char* value) { return std::string("<w:jc w:val=\"") + value + "\"/>"; };
  // Each column: its header cell, then two body cells.
  using Column = std::array<std::string, 3>;
  auto table = [](const std::vector<Column>& columns, const std::string& table_props = "") {
    std::string rows;
    for (std::size_t row = 0; row < 3; ++row) {
      rows += "<w:tr>";
      for (const Column& column : columns) rows += column[row];
      rows += "</w:tr>";
    }
    return "<w:tbl><w:tblPr>" + table_props + "</w:tblPr>" + rows + "</w:tbl>";
  };
  DocxSpec spec;
  spec.styles = style("Amount", "Amount", "<w:pPr>" + jc("right") + "</w:pPr>") +
                style("Grid", "Centred Grid", "<w:pPr>" + jc("center") + "</w:pPr>", "table");
  spec.body =
      table({{cell("plain"), cell("a"), cell("b")},
             {cell("left"), cell("1", jc("left")), cell("2", jc("start"))},
             {cell("centred", jc("right")), cell("c", jc("center")),
              "<w:tc>" + p("") + p(r("d"), jc("center")) + "</w:tc>"},
             {cell("right"), cell("3", jc("right")), cell("4", jc("end"))},
             {cell("by style"), cell("5", "<w:pStyle w:val=\"Amount\"/>"),
              cell("6", "<w:pStyle w:val=\"Amount\"/>")},
             {cell("mixed"), cell("g", jc("center")), cell("h")},
             {cell("rtl"), cell("i", "<w:bidi/>" + jc("right")), cell("j", "<w:bidi/>" + jc("right"))},
             {cell("justified"), cell("k", jc("both")), "<w:tc>" + p("") + "</w:tc>"}}) +
      table({{cell("table style"), cell("e"), cell("f")},
             {cell("own"), cell("l", jc("right")), cell("m", "<w:pStyle w:val=\"Amount\"/>")},
             {cell("some left"), cell("n", jc("left")), cell("o")}},
            "<w:tblStyle w:val=\"Grid\"/>");
  EXPECT_EQ(convert(spec),
            "| plain | left | centred | right | by style | mixed | rtl | justified |\n"
            "| --- | --- | :---: | ---: | ---: | --- | --- | --- |\n"
            "| a | 1 | c | 3 | 5 | g | i | k |\n"
            "| b | 2 | d | 4 | 6 | h | j |  |\n"
            "\n"
            "| table style | own | some left |\n"
            "| :---: | ---: | --- |\n"
            "| e | l | n |\n"
            "| f | m | o |\n");
}

TEST(DocxReader, HugeSpansAreCutToWordsColumnLimit) {
  std::string row =
      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2000000000\"/></w:tcPr>" + p(r("x")) + "</w:tc></w:tr>";
  std::string rows;
  for (int i = 0; i < 100; ++i) rows += row;
  const std::string md = convert_body("<w:tbl>" + rows + "</w:tbl>");
  const std::string first_line = md.substr(0, md.find('\n'));
  EXPECT_EQ(std::count(first_line.begin(), first_line.end(), '|'), 65);
}

TEST(DocxReader, DeeplyNestedTablesGiveABoundedResult) {
  std::string xml;
  const int depth = 10000;
  for (int i = 0; i < depth; ++i) xml += "<w:tbl><w:tr><w:tc>";
  xml += p(r("core"));
  for (int i = 0; i < depth; ++i) xml += "</w:tc></w:tr></w:tbl>";
  const std::string md = convert_body(xml);
  EXPECT_NE(md.find("core"), std::string::npos);
  EXPECT_LT(md.size(), 1000u);
}

TEST(DocxReader, FootnotesAndEndnotesBecomeMarkdownNotes) {
  DocxSpec spec;
  spec.footnotes =
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:id=\"2\"><w:p><w:r><w:footnoteRef/></w:r>" +
      r(" First note.") + "</w:p>" + p(r("Second paragraph.")) + "</w:footnote>" + "<w:footnote w:id=\"3\">" +
      p("<w:r><w:footnoteRef/></w:r>" + r(" Refers on") + "<w:r><w:footnoteReference w:id=\"3\"/></w:r>") +
      "</w:footnote>";
  spec.endnotes =
      "<w:endnote w:id=\"2\">" + p("<w:r><w:endnoteRef/></w:r>" + r(" An endnote.")) + "</w:endnote>";
  spec.body =
      p(r("Text") + "<w:r><w:footnoteReference w:id=\"2\"/></w:r>" + r(" more") +
        "<w:r><w:endnoteReference w:id=\"2\"/></w:r>" + "<w:r><w:footnoteReference w:id=\"3\"/></w:r>" +
        "<w:r><w:footnoteReference w:id=\"2\"/></w:r>" + "<w:r><w:footnoteReference w:id=\"77\"/></w:r>" +
        "<w:r><w:footnoteReference w:customMarkFollows=\"1\" w:id=\"2\"/><w:t>*</w:t></w:r>");
  EXPECT_EQ(convert(spec),
            "Text[^1] more[^2][^3][^1][^1]\n\n"
            "[^1]: First note.\n\n    Second paragraph.\n\n"
            "[^2]: An endnote.\n\n"
            "[^3]: Refers on[^3]\n");
}

std::string drawing(const std::string& frame, const std::string& descr, const std::string& rel) {
  return "<w:r><w:drawing><wp:" + frame + "><wp:docPr id=\"1\" name=\"Picture 1\" descr=\"" + descr +
         "\"/><a:graphic><a:graphicData><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" "
         "name=\"x.png\"/></pic:nvPicPr>"
         "<pic:blipFill><a:blip r:embed=\"" +
         rel + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:" + frame +
         "></w:drawing></w:r>";
}

TEST(DocxReader, ImagesFollowTheDataUriOption) {
  DocxSpec spec;
  spec.relationships = std::string("<Relationship Id=\"rI\" Type=\"") + REL +
                       "image\" Target=\"media/image1.png\"/><Relationship Id=\"rX\" Type=\"" + REL +
                       "image\" Target=\"https://example.com/far.jpg\" TargetMode=\"External\"/>"
                       "<Relationship Id=\"rG\" Type=\"" +
                       REL + "image\" Target=\"media/gone.png\"/>";
  spec.parts["word/media/image1.png"] = "PNG!";
  spec.body =
      p(drawing("inline", "A chart", "rI")) + p(drawing("anchor", "", "rI") + r(" anchored")) +
      p("<w:r><w:pict><v:shape><v:imagedata r:id=\"rI\" o:title=\"Old style\"/></v:shape></w:pict></w:r>") +
      p("<w:r><w:drawing><wp:inline><wp:docPr id=\"2\" name=\"l\" "
        "descr=\"Linked\"/><a:graphic><a:graphicData>"
        "<pic:pic><pic:blipFill><a:blip r:link=\"rX\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
        "</wp:inline></w:drawing></w:r>") +
      p(drawing("inline", "Missing part", "rG"));
  EXPECT_EQ(convert(spec),
            "![A chart](data:image/png;base64...)\n\n"
            "![](data:image/png;base64...) anchored\n\n"
            "![Old style](data:image/png;base64...)\n\n"
            "![Linked](https://example.com/far.jpg)\n");
  ConverterOptions keep;
  keep.keep_data_uris = true;
  EXPECT_EQ(convert(spec, keep).substr(0, 42), "![A chart](data:image/png;base64,UE5HIQ==)");
}

TEST(DocxReader, TextBoxesAppearOnceWhateverTheAlternatives) {
  const std::string box = "<w:txbxContent>" + p(r("Boxed text")) + "</w:txbxContent>";
  const std::string alternate =
      "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><wp:docPr id=\"1\" "
      "name=\"Text Box 1\"/><a:graphic><a:graphicData><wps:wsp><wps:txbx>" +
      box +
      "</wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></"
      "mc:Choice><mc:Fallback><w:pict>"
      "<v:shape><v:textbox>" +
      box + "</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
  EXPECT_EQ(convert_body(p(r("Before") + alternate) + p(r("After"))), "Before\n\nBoxed text\n\nAfter\n");

  const std::string unknown_choice = "<mc:AlternateContent><mc:Choice Requires=\"w99\">" +
                                     p(r("new markup")) + "</mc:Choice><mc:Fallback>" + p(r("fallback")) +
                                     "</mc:Fallback></mc:AlternateContent>";
  EXPECT_EQ(convert_body(unknown_choice), "fallback\n");
  EXPECT_EQ(convert_body(p("<w:r><w:pict><v:rect o:hr=\"t\"/></w:pict></w:r>") + p(r("x"))), "---\n\nx\n");
}

TEST(DocxReader, EquationsBecomeLatex) {
  const std::string inline_math =
      "<m:oMath><m:sSup><m:e><m:r><m:t>x</m:t></m:r></m:e><m:sup><m:r><m:t>2</m:t></m:r></m:sup></m:sSup></"
      "m:oMath>";
  const std::string display =
      "<m:oMathPara><m:oMath><m:f><m:num><m:r><m:t>a</m:t></m:r></m:num><m:den><m:r><m:t>b</m:t></m:r></"
      "m:den>"
      "</m:f></m:oMath></m:oMathPara>";
  EXPECT_EQ(convert_body(p(r("Area ") + inline_math + r(".")) + p(display)),
            "Area $x^{2}$.\n\n$$\\frac{a}{b}$$\n");
}

TEST(DocxReader, PackageVariants) {
  // Strict OOXML, a main part under another name, and a package without relationships.
  DocxSpec strict;
  strict.main = "word/document2.xml";
  strict.body = p(r("strict"));
  strict.parts["_rels/.rels"] =
      "<Relationships><Relationship Id=\"rId1\" "
      "Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" "
      "Target=\"/word/document2.xml\"/></Relationships>";
  EXPECT_EQ(convert(strict), "strict\n");

  DocxSpec bare;
  bare.body = p(r("bare"));
  bare.parts["_rels/.rels"] = "<Relationships/>";
  EXPECT_EQ(convert(bare), "bare\n");

  EXPECT_EQ(convert_body(""), "");
}

TEST(DocxReader, ReachableThroughTheDocumentConverter) {
  test::TempDir dir;
  DocxSpec spec;
  spec.body = p(r("via converter"));
  write_docx(dir.file("Report.DOCX"), spec);
  EXPECT_EQ(DocumentConverter().convert(dir.file("Report.DOCX"), {}), "via converter\n");
}

TEST(DocxReader, BadInputGivesClearMessages) {
  EXPECT_EQ(error_of([](const std::string& path) { test::write_file(path, "plain text, not a zip"); }),
            "not a valid DOCX file (the ZIP container is damaged: Not a zip archive)");
  EXPECT_EQ(error_of([](const std::string& path) {
              test::write_zip(path, {{"a.txt", "x"}});
            }),
            "not a valid DOCX file (the package has no main document)");
  EXPECT_EQ(error_of([](const std::string& path) {
              DocxSpec spec;
              spec.parts["word/document.xml"] = "<w:document><w:body><w:p></w:body>";
              write_docx(path, spec);
            }).substr(0, 48),
            "the part word/document.xml is not well-formed XM");
  EXPECT_EQ(error_of([](const std::string& path) {
              DocxSpec spec;
              spec.parts["word/document.xml"] = "<workbook/>";
              write_docx(path, spec);
            }),
            "not a Word document (its main part word/document.xml holds no document)");
  EXPECT_EQ(error_of([](const std::string& path) {
              DocxSpec spec;
              spec.body = p(r("x"));
              spec.styles = "<w:style";
              write_docx(path, spec);
            }).substr(0, 37),
            "the part word/styles.xml is not well-");
}

std::string level_def(int i, const std::string& format, const std::string& text,
                      const std::string& extra = "") {
  return "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:numFmt w:val=\"" + format + "\"/>" + extra +
         "<w:lvlText w:val=\"" + text + "\"/></w:lvl>";
}

TEST(DocxReader, ListLabelsAsWordShowsThem) {
  DocxSpec spec;
  spec.numbering = "<w:abstractNum w:abstractNumId=\"0\">" + level_def(0, "decimal", "%1.") +
                   level_def(1, "lowerLetter", "%2)") + level_def(2, "decimal", "%1.%2.%3.", "<w:isLgl/>") +
                   "</w:abstractNum>" + "<w:abstractNum w:abstractNumId=\"1\">" +
                   level_def(0, "upperRoman", "Part %1 -") +
                   level_def(1, "decimal", "%1.%2", "<w:lvlRestart w:val=\"0\"/>") + "</w:abstractNum>" +
                   "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                   "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>";
  spec.body = item("plain one", 1, 0) + item("lettered", 1, 1) + item("legal", 1, 2) +
              item("plain two", 1, 0) + p(r("between")) + item("roman", 2, 0) + item("continues", 2, 1) +
              item("roman two", 2, 0) + item("not restarted", 2, 1);
  // Plain decimal stays a Markdown ordered list; every other label is kept as printed.
  EXPECT_EQ(convert(spec),
            "1. plain one\n"
            "   - a) lettered\n"
            "     - 1.1.1. legal\n"
            "2. plain two\n\n"
            "between\n\n"
            "- Part I - roman\n"
            "  - I.1 continues\n"
            "- Part II - roman two\n"
            "  - II.2 not restarted\n");
}

TEST(DocxReader, NumberedHeadingsKeepTheirNumber) {
  DocxSpec spec;
  spec.styles = style("Heading1", "heading 1",
                      "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>") +
                style("Heading2", "heading 2",
                      "<w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>");
  spec.numbering = "<w:abstractNum w:abstractNumId=\"0\">" + level_def(0, "decimal", "%1.") +
                   level_def(1, "decimal", "%1.%2") + "</w:abstractNum>" +
                   "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
  spec.body =
      p(r("Intro"), "<w:pStyle w:val=\"Heading1\"/>") + p(r("Method"), "<w:pStyle w:val=\"Heading1\"/>") +
      p(r("Data"), "<w:pStyle w:val=\"Heading2\"/>") + p(r("Scope"), "<w:pStyle w:val=\"Heading2\"/>");
  EXPECT_EQ(convert(spec), "# 1\\. Intro\n\n# 2\\. Method\n\n## 2.1 Data\n\n## 2.2 Scope\n");
}

TEST(DocxReader, NumberFormatsWithoutALibreOfficeCheck) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"decimalEnclosedFullstop", {"⒈", "⒉", "⒊"}},
      {"decimalEnclosedParen", {"⑴", "⑵", "⑶"}},
      {"decimalFullWidth", {"１", "２", "３"}},
      {"numberInDash", {"\\- 1 -", "\\- 2 -", "\\- 3 -"}},
      {"russianUpper", {"А", "Б", "В"}},
      {"bullet", {"", "", ""}},
  };
  for (const auto& [format, labels] : cases) {
    DocxSpec spec;
    spec.numbering = "<w:abstractNum w:abstractNumId=\"0\">" + level_def(0, format, "%1") +
                     "</w:abstractNum>" + "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
    spec.body = item("x", 1, 0) + item("y", 1, 0) + item("z", 1, 0);
    std::string want;
    const char* texts[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) want += "- " + (labels[i].empty() ? "" : labels[i] + " ") + texts[i] + "\n";
    EXPECT_EQ(convert(spec), want) << format;
  }
}

TEST(DocxReader, HugeLabelDefinitionsStayBounded) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "%" + std::to_string(i % 9 + 1) + ".";
  DocxSpec spec;
  spec.numbering = "<w:abstractNum w:abstractNumId=\"0\">" + level_def(0, "upperLetter", text) +
                   "<w:lvl w:ilvl=\"1\"><w:start w:val=\"999999999\"/><w:numFmt w:val=\"chicago\"/></w:lvl>"
                   "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
  spec.body = item("x", 1, 0);
  const std::string md = convert(spec);
  EXPECT_LT(md.size(), 1200u);
  EXPECT_TRUE(md.starts_with("- A.999999999.1.1")) << md.substr(0, 40);
  EXPECT_NE(md.find(" x\n"), std::string::npos);
}

}  // namespace
}  // namespace vellumo
