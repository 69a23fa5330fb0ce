// What Word files have and pandoc's never do: style-driven hidden text, symbol fonts,
// legacy form fields, placeholders, direct-format headings, drop caps, old pictures,
// tables of contents, odd list structure. Each fixture's Markdown is also read back
// through cmark-gfm, which is what a reader of it sees.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "docx_fixture.hpp"
#include "markdown_render.hpp"

namespace vellumo {
namespace {

using namespace docx_fixture;

// One fixture with both of its expected outputs. The Markdown is compared byte for byte, final
// newline included, so a change in spacing or blank lines fails a case even when the rendered HTML
// stays the same.
struct WordCase {
  const char* name;
  DocxSpec spec;
  std::string markdown;
  std::string html;  // cmark-gfm's rendering of the Markdown
};

// Converts once and compares twice. The HTML is rendered from the Markdown actually produced, not
// from the expected string, so it shows whether the real output parses as intended. Both checks
// are EXPECTs, so a Markdown mismatch doesn't stop the HTML check, and the trace names the failing
// case.
void check(const WordCase& c) {
  SCOPED_TRACE(c.name);
  const std::string md = convert(c.spec);
  EXPECT_EQ(md, c.markdown);
  // Without cmark-gfm the HTML expectation is skipped without a failure, so a run on such a
  // machine proves the Markdown strings alone.
  if (test::have_cmark_gfm()) {
    EXPECT_EQ(test::render_gfm(md), c.html) << md;
  }
}

// Shorthand for fixtures that need just a body and perhaps styles. Tests that need numbering,
// relationships or extra parts set those fields on the spec themselves.
DocxSpec body(std::string xml, std::string styles = {}) {
  DocxSpec spec;
  spec.body = std::move(xml);
  spec.styles = std::move(styles);
  return spec;
}

// Sets both attributes because Word picks the font by character: w:ascii covers the ASCII range
// and w:hAnsi covers other characters such as the £ used below. With one of them missing, part of
// a run would fall outside the symbol font. The name goes into the XML unescaped.
std::string font(const std::string& name) {
  return "<w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name + "\"/>";
}

TEST(DocxWord, HiddenTextFollowsTheStyles) {
  // Inner sets nothing itself and can hide text only through its base, Note. Shown has the same
  // base but switches vanish off again. Internal is given no type argument and is applied through
  // w:pStyle, while the others are character styles applied through w:rStyle.
  const std::string styles =
      style("Note", "Editor Note", "<w:rPr><w:vanish/></w:rPr>", "character") +
      style("Inner", "Inner Note", "<w:basedOn w:val=\"Note\"/>", "character") +
      style("Shown", "Shown Again", "<w:basedOn w:val=\"Note\"/><w:rPr><w:vanish w:val=\"0\"/></w:rPr>",
            "character") +
      style("Internal", "Internal", "<w:rPr><w:vanish/></w:rPr>") +
      style("Web", "Web Only", "<w:rPr><w:webHidden/></w:rPr>", "character");
  // Vanish is a toggle property: set by both the paragraph style and the character style, it
  // cancels out, which is why "Toggled back." is printed. A direct setting on the run wins
  // outright. A paragraph whose runs are all hidden must leave no blank paragraph behind, and
  // webHidden must not hide anything. The first paragraph of the second case reads like a draft
  // note but has no style, so it stays.
  const WordCase cases[] = {
      {"a character style hides its runs, through its bases too",
       body(p(r("…instead of every hour. ") +
              r("Editor: confirm the frequency.", "<w:rStyle w:val=\"Note\"/>") + r("The first crossing") +
              r(" (draft)", "<w:rStyle w:val=\"Inner\"/>") +
              r(" leaves at six.", "<w:rStyle w:val=\"Shown\"/>")),
            styles),
       "…instead of every hour. The first crossing leaves at six.\n",
       "<p>…instead of every hour. The first crossing leaves at six.</p>\n"},
      {"a paragraph style hides its paragraph; the run's own setting and a second style undo it",
       body(p(r("Internal draft note: not signed yet.")) + p(r("Before.")) +
                p(r("Hidden note.") + r(" Shown by the run.", "<w:vanish w:val=\"0\"/>") +
                      r(" Toggled back.", "<w:rStyle w:val=\"Note\"/>"),
                  "<w:pStyle w:val=\"Internal\"/>") +
                p(r("Internal draft note.") + r("Also hidden.", "<w:specVanish/>"),
                  "<w:pStyle w:val=\"Internal\"/>") +
                p(r("Printed, though not on the web.", "<w:rStyle w:val=\"Web\"/>")),
            styles),
       "Internal draft note: not signed yet.\n\nBefore.\n\nShown by the run. Toggled back.\n\nPrinted, "
       "though not on "
       "the web.\n",
       "<p>Internal draft note: not signed yet.</p>\n<p>Before.</p>\n<p>Shown by the run. Toggled back.</p>\n"
       "<p>Printed, though not on the web.</p>\n"},
  };
  for (const WordCase& c : cases) check(c);
}

TEST(DocxWord, SymbolFontsShowWhatWordShows) {
  // The same font is reached by two routes, a character style on a run and a paragraph style,
  // besides the direct w:rFonts used in the cases.
  const std::string styles =
      style("Sym", "Symbol Char", "<w:rPr>" + font("Symbol") + "</w:rPr>", "character") +
      style("Greek", "Greek Para", "<w:rPr>" + font("Symbol") + "</w:rPr>");
  // Symbol text is stored either as plain letters or as private-use code points at U+F000 plus the
  // font's code. The escaped bytes are U+F070, so the code is 0x70, the letter p, which Symbol
  // draws as π. Likewise "a£b" becomes α≤β, while the "m" after the first μ is in the normal font
  // and must stay a letter.
  const WordCase cases[] = {
      {"Latin letters and private-use slots of the Symbol font",
       body(p(r("a filter of 5 ") + r("m", font("Symbol")) + r("m, the angle ") +
              r("q", "<w:rStyle w:val=\"Sym\"/>") + r(" and the ") + r("\xEF\x81\xB0", font("Symbol")) +
              r(" team (") + r("a£b", font("Symbol")) + r(")")),
            styles),
       "a filter of 5 μm, the angle θ and the π team (α≤β)\n",
       "<p>a filter of 5 μm, the angle θ and the π team (α≤β)</p>\n"},
      {"a paragraph style's symbol font; Wingdings and Wingdings 2 marks", body(p(r("abg")), styles), "abg\n",
       "<p>abg</p>\n"},
  };
  // The paragraph style case needs the style on the paragraph.
  WordCase styled = cases[1];
  // The copy keeps the name and styles of cases[1], so the body and both expected strings have to
  // be replaced together. The first Wingdings mark is stored as U+00FC and the second as the
  // private-use U+F0FD, so both ways of storing a code are covered for this font too. "P" and "l"
  // show that ordinary letters are mapped by the font they're set in.
  styled.spec.body =
      p(r("abg"), "<w:pStyle w:val=\"Greek\"/>") +
      p(r("\xC3\xBC", font("Wingdings")) + r(" done ") + r("\xEF\x83\xBD", font("Wingdings")) +
        r(" crossed ") + r("P", font("Wingdings 2")) + r(" ") + r("l", font("Wingdings")) + r(" dot"));
  // The U+FE0E after the dot is a variation selector asking for the text form of the character
  // instead of the emoji form. It's invisible in most editors but is part of the exact comparison.
  styled.markdown = "αβγ\n\n✓ done 🗷 crossed 🗸 ⚫\uFE0E dot\n";
  styled.html = "<p>αβγ</p>\n<p>✓ done 🗷 crossed 🗸 ⚫\uFE0E dot</p>\n";
  check(cases[0]);
  check(styled);
}

// Builds a complex field from its runs: begin with the form data, instruction, optional separator
// with the cached result, end. The result must already be run XML, and it's left out altogether
// when separate is false, since a field may have no result section.
std::string field(const std::string& data, const std::string& instr, const std::string& result,
                  bool separate) {
  return "<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"F\"/>" + data +
         "</w:ffData></w:fldChar></w:r><w:r><w:instrText xml:space=\"preserve\"> " + instr +
         " </w:instrText></w:r>" +
         (separate ? "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + result : "") +
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

TEST(DocxWord, LegacyFormFieldsKeepTheirValues) {
  // The result index counts from zero, so 2 selects the third entry, "Overnight".
  const std::string list =
      "<w:ddList><w:result w:val=\"2\"/><w:listEntry w:val=\"Standard\"/><w:listEntry w:val=\"Express\"/>"
      "<w:listEntry w:val=\"Overnight\"/></w:ddList>";
  // With no w:result the first entry is the choice, here "Standard".
  const std::string first =
      "<w:ddList><w:listEntry w:val=\"Standard\"/><w:listEntry w:val=\"Express\"/></w:ddList>";
  // The "Default:" field has a cached result of blanks, so its value has to come from the list
  // data and not from the displayed text. For check boxes, an empty w:checked element means true,
  // and an explicit w:checked overrides w:default: default 1 with checked 0 gives ☐. The first box
  // is followed directly by "Signature" and the second by a space, yet both come out with exactly
  // one space after the mark.
  check({"drop-downs, check boxes and a text field",
         body(p(r("Service:", "<w:b/>") + r(" ") + field(list, "FORMDROPDOWN", "", true)) +
              p(r("Default: ") + field(first, "FORMDROPDOWN", r("     "), true)) +
              p(field("<w:checkBox><w:sizeAuto/><w:checked/></w:checkBox>", "FORMCHECKBOX", "", false) +
                r("Signature required on delivery")) +
              p(field("<w:checkBox><w:default w:val=\"0\"/></w:checkBox>", "FORMCHECKBOX", "", false) +
                r(" Leave at the door")) +
              p(field("<w:checkBox><w:default w:val=\"1\"/><w:checked w:val=\"0\"/></w:checkBox>",
                      "FORMCHECKBOX", "", true) +
                r(" Unticked by the user")) +
              p(r("Name: ") + field("<w:textInput/>", "FORMTEXT", r("Jane Doe"), true))),
         "**Service:** Overnight\n\nDefault: Standard\n\n☒ Signature required on delivery\n\n☐ Leave at the "
         "door\n\n"
         "☐ Unticked by the user\n\nName: Jane Doe\n",
         "<p><strong>Service:</strong> Overnight</p>\n<p>Default: Standard</p>\n<p>☒ Signature required on "
         "delivery</p>\n<p>☐ Leave at the door</p>\n<p>☐ Unticked by the user</p>\n<p>Name: Jane Doe</p>\n"});
}

TEST(DocxWord, PlaceholdersOfEmptyContentControlsAreEmpty) {
  const std::string prompt = "Click or tap here to enter text.";
  // The content is inserted as it is, so the same wrapper serves around runs, whole paragraphs and
  // table cells, the three levels used below.
  auto control = [](const std::string& props, const std::string& content) {
    return "<w:sdt><w:sdtPr>" + props + "</w:sdtPr><w:sdtContent>" + content + "</w:sdtContent></w:sdt>";
  };
  const std::string showing = "<w:showingPlcHdr/>";
  // Names a glossary entry without claiming that the prompt is showing. Whether such a control is
  // empty can be told only by comparing its text with the entry's text.
  const std::string glossary_ref =
      "<w:placeholder><w:docPart w:val=\"DefaultPlaceholder_1\"/></w:placeholder>";
  DocxSpec spec;
  // The main document finds the glossary through this relationship. Its target is relative to the
  // word folder, so it must agree with the part name set next.
  spec.relationships = std::string("<Relationship Id=\"rG\" Type=\"") + REL +
                       "glossaryDocument\" Target=\"glossary/document.xml\"/>";
  // The entry's name must match the one in glossary_ref, and its body holds the same prompt as the
  // controls. That match is what makes "Signed:" empty, while "J. Smith" under the same reference
  // differs from the prompt and is kept.
  spec.parts["word/glossary/document.xml"] =
      std::string("<w:glossaryDocument ") + NAMESPACES +
      "><w:docParts><w:docPart><w:docPartPr><w:name w:val=\"DefaultPlaceholder_1\"/></w:docPartPr>"
      "<w:docPartBody>" +
      p(r(prompt)) + "</w:docPartBody></w:docPart></w:docParts></w:glossaryDocument>";
  // The block-level control holds nothing but a prompt, so no paragraph may appear between
  // "Witness:" and "Signed:". In the table, one control wraps a whole cell and the other sits
  // inside a cell. Both must leave an empty cell, because dropping the cell itself would change
  // the number of columns.
  spec.body = p(r("Witness:", "<w:b/>") + r(" ") +
                control(showing, r(prompt, "<w:rStyle w:val=\"PlaceholderText\"/>"))) +
              control(showing, p(r(prompt))) + p(r("Signed: ") + control(glossary_ref, r(prompt))) +
              p(r("Filled: ") + control(glossary_ref, r("J. Smith"))) +
              // Re-saved by another program: the mark is gone, Word's prompt or its style remain.
              p(r("Choice: ") + control("<w:dropDownList/>", r("Choose an item.")) + r(" Date: ") +
                control("<w:date/>", r("Pick one", "<w:rStyle w:val=\"PlaceholderText\"/>"))) +
              "<w:tbl><w:tr><w:tc>" + p(r("Date")) + "</w:tc>" +
              control(showing, "<w:tc>" + p(r(prompt)) + "</w:tc>") + "</w:tr><w:tr><w:tc>" + p(r("Place")) +
              "</w:tc><w:tc>" + p(control(showing, r(prompt))) + "</w:tc></w:tr></w:tbl>";
  // Spaces that surrounded a dropped prompt are tidied as well: "Choice: " followed by " Date: "
  // yields a single space between the labels and none at the end.
  check({"inline, block, glossary and table placeholders", spec,
         "**Witness:**\n\nSigned:\n\nFilled: J. Smith\n\nChoice: Date:\n\n| Date |  |\n| --- | --- |\n| "
         "Place |  |\n",
         "<p><strong>Witness:</strong></p>\n<p>Signed:</p>\n<p>Filled: J. Smith</p>\n<p>Choice: "
         "Date:</p>\n<table>\n<thead>\n<tr>\n"
         "<th>Date</th>\n<th></th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>Place</td>\n<td></td>\n</tr>\n</"
         "tbody>\n"
         "</table>\n"});
}

TEST(DocxWord, EmphasisNextToPunctuationParses) {
  // CommonMark won't close bold when the ** follows punctuation and comes directly before a
  // letter, so "**Warning:**Keep" would show its asterisks. Punctuation at the edge of the bold is
  // moved outside it instead. The opening side has the mirrored rule, so 「重点」 loses both brackets
  // from the bold. The order of the text never changes; only the weight of the punctuation does.
  check({"bold labels before words, in Latin and Chinese",
         body(p(r("Warning:", "<w:b/>") + r("Keep the lid closed.")) +
              p(r("请注意：") + r("重要：", "<w:b/>") + r("所有员工…本次培训的") + r("「重点」", "<w:b/>") +
                r("是…"))),
         "**Warning**:Keep the lid closed.\n\n请注意：**重要**：所有员工…本次培训的「**重点**」是…\n",
         "<p><strong>Warning</strong>:Keep the lid "
         "closed.</p>\n<p>请注意：<strong>重要</strong>：所有员工…本次培训的「"
         "<strong>重点</strong>」是…</p>\n"});
}

// w:sz counts half-points, so 32 means 16 pt. Passing bold as well lets a case show what becomes
// of the bold once the line is or isn't a heading.
std::string sized(const std::string& text, int half_points, bool bold = false) {
  return r(text, std::string(bold ? "<w:b/>" : "") + "<w:sz w:val=\"" + std::to_string(half_points) + "\"/>");
}

TEST(DocxWord, HeadingsMadeByDirectFormatting) {
  // Sets the default size to 11 pt, which runs without a w:sz of their own take. The larger sizes
  // below stand out against it.
  const std::string defaults =
      "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>";
  // Two sizes above the body, 40 and 32, should give levels 1 and 2. "A large sentence, not a
  // heading." has the same size as the second-level headings but is a full sentence ending in a
  // full stop, so size alone must not promote it.
  const std::string doc =
      p(sized("Quarterly Operations Review", 40, true)) + p(r("Prepared by the operations team.")) +
      p(sized("Ferry Services", 32, true)) + p(r("Crossings ran on time in every month.")) +
      p(r("Sailings were added in summer; the winter timetable stayed.")) +
      p(sized("Harbour Works", 32, true)) + p(sized("A large sentence, not a heading.", 32)) +
      p(r("The new pier opened in May."));
  // The bold of the headings is absorbed: the output is "# Quarterly Operations Review", with no
  // asterisks inside the heading.
  check(
      {"sizes above the body's rank as levels", body(doc, defaults),
       "# Quarterly Operations Review\n\nPrepared by the operations team.\n\n## Ferry Services\n\nCrossings "
       "ran on "
       "time in every month.\n\nSailings were added in summer; the winter timetable stayed.\n\n## Harbour "
       "Works\n\n"
       "A large sentence, not a heading.\n\nThe new pier opened in May.\n",
       "<h1>Quarterly Operations Review</h1>\n<p>Prepared by the operations team.</p>\n<h2>Ferry "
       "Services</h2>\n"
       "<p>Crossings ran on time in every month.</p>\n<p>Sailings were added in summer; the winter timetable "
       "stayed.</p>\n<h2>Harbour Works</h2>\n<p>A large sentence, not a heading.</p>\n<p>The new pier opened "
       "in "
       "May.</p>\n"});
  // The same paragraphs follow one real Heading1. That single styled heading turns the guessing
  // off for the whole document, so the large lines remain paragraphs and their bold comes back as
  // ** while the size leaves no trace.
  check({"never when the document has heading styles",
         body(p(r("Overview"), "<w:pStyle w:val=\"Heading1\"/>") + doc,
              defaults + style("Heading1", "heading 1")),
         "# Overview\n\n**Quarterly Operations Review**\n\nPrepared by the operations team.\n\n**Ferry "
         "Services**\n\n"
         "Crossings ran on time in every month.\n\nSailings were added in summer; the winter timetable "
         "stayed.\n\n"
         "**Harbour Works**\n\nA large sentence, not a heading.\n\nThe new pier opened in May.\n",
         "<h1>Overview</h1>\n<p><strong>Quarterly Operations Review</strong></p>\n<p>Prepared by the "
         "operations "
         "team.</p>\n<p><strong>Ferry Services</strong></p>\n<p>Crossings ran on time in every "
         "month.</p>\n<p>Sailings "
         "were added in summer; the winter timetable stayed.</p>\n<p><strong>Harbour "
         "Works</strong></p>\n<p>A large "
         "sentence, not a heading.</p>\n<p>The new pier opened in May.</p>\n"});
  // Only "Harbour Report" may be promoted. Each of the others is large too but has a counter-sign:
  // right alignment, a neighbour of the same size directly after it, a lower-case start, or a
  // colon followed by ideographic blanks to fill in. The two plain paragraphs together hold more
  // text than the large lines, so 11 pt remains the commonest size.
  check({"not dates set to the right, lines of one block, lines going on, form lines",
         body(p(sized("Harbour Report", 36)) + p(sized("21 September 2018", 32), "<w:jc w:val=\"right\"/>") +
                  p(sized("Port Authority", 32)) + p(sized("North Pier", 32)) +
                  p(r("Body text of the report.")) + p(sized("the ferries ran late", 32)) +
                  p(sized("Name:\u3000\u3000\u3000", 32)) +
                  p(r("More body text, longer than the large lines together, as body text is.")),
              defaults),
         "# Harbour Report\n\n21 September 2018\n\nPort Authority\n\nNorth Pier\n\nBody text of the "
         "report.\n\nthe "
         "ferries ran late\n\nName:\u3000\u3000\u3000\n\nMore body text, longer than the large lines "
         "together, as "
         "body text is.\n",
         "<h1>Harbour Report</h1>\n<p>21 September 2018</p>\n<p>Port Authority</p>\n<p>North "
         "Pier</p>\n<p>Body text "
         "of the report.</p>\n<p>the ferries ran late</p>\n<p>Name:\u3000\u3000\u3000</p>\n<p>More body "
         "text, longer "
         "than the large lines together, as body text is.</p>\n"});
  // Everything large here has the same size, 36, so size can't tell the heading from the rest. The
  // list item, the cell and the paragraph with a break inside it must be ruled out by their
  // structure, even though "Agenda" at that size does become a heading.
  DocxSpec lists =
      body(p(sized("Agenda", 36, true)) +
               p(sized("Large item", 36), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
               "<w:tbl><w:tr><w:tc>" + p(sized("Big cell", 36)) + "</w:tc></w:tr></w:tbl>" +
               p(sized("Two", 36) + "<w:r><w:br/></w:r>" + sized("lines", 36)) +
               p(r("Body text here, longer than all the large text together.")),
           defaults);
  // Defines the numId 1 that the large item refers to, as a bullet list. Without it the paragraph
  // would not be a list item and the case would test something else.
  lists.numbering =
      "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText "
      "w:val=\"-\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
  // The break inside "Two lines" is written as a backslash before the newline, which cmark-gfm
  // renders as a hard break.
  check(
      {"not list items, table cells or broken lines", lists,
       "# Agenda\n\n- Large item\n\n| Big cell |\n| --- |\n\nTwo\\\nlines\n\nBody text here, longer than all "
       "the "
       "large text together.\n",
       "<h1>Agenda</h1>\n<ul>\n<li>Large item</li>\n</ul>\n<table>\n<thead>\n<tr>\n<th>Big cell</th>\n</tr>\n"
       "</thead>\n</table>\n<p>Two<br />\nlines</p>\n<p>Body text here, longer than all the large text "
       "together.</p>\n"});
}

// Word keeps a dropped letter in a paragraph of its own, marked by w:framePr with w:dropCap, ahead
// of the paragraph it belongs to. The lowered position and the 70 pt size are there as Word would
// write them, and neither may show in the output.
std::string drop_cap(const std::string& letter) {
  return p(r(letter, "<w:position w:val=\"-9\"/><w:sz w:val=\"140\"/>"),
           "<w:framePr w:dropCap=\"drop\" w:lines=\"3\" w:wrap=\"around\" w:vAnchor=\"text\" "
           "w:hAnchor=\"text\"/>");
}

TEST(DocxWord, DropCapsJoinTheirParagraph) {
  // The letter joins with no space between, so "F" and "or thirty years" make "For thirty years".
  // "A" stands before a table and "Z" at the end of the body, so neither has a paragraph to join.
  // They must survive as plain paragraphs and, despite their size, not turn into headings.
  check(
      {"a dropped letter, one with nothing after it, one before a table",
       body(drop_cap("F") + p(r("or thirty years the ferry ran.")) + drop_cap("W") + p(r("hen it stopped,")) +
            drop_cap("A") + "<w:tbl><w:tr><w:tc>" + p(r("cell")) + "</w:tc></w:tr></w:tbl>" + drop_cap("Z")),
       "For thirty years the ferry ran.\n\nWhen it stopped,\n\nA\n\n| cell |\n| --- |\n\nZ\n",
       "<p>For thirty years the ferry ran.</p>\n<p>When it stopped,</p>\n<p>A</p>\n<table>\n<thead>\n<tr>\n"
       "<th>cell</th>\n</tr>\n</thead>\n</table>\n<p>Z</p>\n"});
}

TEST(DocxWord, OldPicturesAndLinkedPictures) {
  DocxSpec spec;
  // Pictures and the drawing's link are referred to by relationship id, rI and rH. The link is
  // external, so its target is a web address and not a part of the package.
  spec.relationships = std::string("<Relationship Id=\"rI\" Type=\"") + REL +
                       "image\" Target=\"media/image1.png\"/><Relationship Id=\"rH\" Type=\"" + REL +
                       "hyperlink\" Target=\"https://example.org/bridge\" TargetMode=\"External\"/>";
  // This isn't a real image. The expected strings show just the media type and a shortened
  // payload, so nothing in them depends on these bytes.
  spec.parts["word/media/image1.png"] = "PNG!";
  // The shapes differ in where the description comes from: the first has both alt and o:title and
  // alt wins, the second has o:title alone, and the drawing uses descr rather than its name
  // "Picture 1". They differ in links too: the drawing points to rH through a:hlinkClick, while
  // the last shape carries the address directly in href.
  spec.body =
      p("<w:r><w:pict><v:shape alt=\"Scanned letter from the bridge engineer, 1932\"><v:imagedata "
        "r:id=\"rI\" "
        "o:title=\"letter\"/></v:shape></w:pict></w:r>") +
      p("<w:r><w:pict><v:shape><v:imagedata r:id=\"rI\" o:title=\"only a "
        "title\"/></v:shape></w:pict></w:r>") +
      p("<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"Picture 1\" descr=\"The bridge\"><a:hlinkClick "
        "r:id=\"rH\"/></wp:docPr><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip "
        "r:embed=\"rI\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></"
        "w:r>") +
      p("<w:r><w:pict><v:shape alt=\"Map\" href=\"https://example.org/map\"><v:imagedata "
        "r:id=\"rI\"/></v:shape>"
        "</w:pict></w:r>");
  // A linked picture is written as an image inside a link, so both the description and the target
  // are kept.
  check({"descriptions before titles, and links kept", spec,
         "![Scanned letter from the bridge engineer, 1932](data:image/png;base64...)\n\n"
         "![only a title](data:image/png;base64...)\n\n"
         "[![The bridge](data:image/png;base64...)](https://example.org/bridge)\n\n"
         "[![Map](data:image/png;base64...)](https://example.org/map)\n",
         "<p><img src=\"data:image/png;base64...\" alt=\"Scanned letter from the bridge engineer, 1932\" "
         "/></p>\n"
         "<p><img src=\"data:image/png;base64...\" alt=\"only a title\" /></p>\n"
         "<p><a href=\"https://example.org/bridge\"><img src=\"data:image/png;base64...\" alt=\"The bridge\" "
         "/></a></p>\n"
         "<p><a href=\"https://example.org/map\"><img src=\"data:image/png;base64...\" alt=\"Map\" "
         "/></a></p>\n"});
}

std::string toc_styles() { return style("TOC1", "toc 1") + style("TOC2", "toc 2") + style("TOC3", "toc 3"); }

TEST(DocxWord, TablesOfContentsAreNestedLists) {
  // Builds one line of a table of contents: linked text, a tab, then the page number. The before
  // and after runs sit outside the hyperlink, which lets the first and last entries carry the
  // start and end of the surrounding TOC field.
  auto entry = [](const std::string& text, int level, const std::string& page, bool pageref,
                  const std::string& before = "", const std::string& after = "") {
    // With pageref set, the number is the result of a PAGEREF field nested in the TOC field. Its
    // end mark must close only the inner field; if it were taken for the end of the TOC, the
    // entries after it would lose their treatment as contents.
    const std::string number =
        pageref ? "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGEREF _Toc1 \\h "
                  "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
                      r(page) + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
                : r(page);
    return p(before + "<w:hyperlink w:anchor=\"_Toc1\">" + r(text) + "<w:r><w:tab/></w:r>" + number +
                 "</w:hyperlink>" + after,
             "<w:pStyle w:val=\"TOC" + std::to_string(level) + "\"/>");
  };
  // Opens the TOC field and leaves it open, so the entries in the following paragraphs are all
  // part of its result until the end run arrives.
  const std::string begin =
      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> TOC \\o "
      "\"1-3\" \\h "
      "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
  const std::string end = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  // Page numbers are dropped in each form used here, as digits, as "ii" and as "A-3", whether or
  // not they are fields, while the leading "1.1" belongs to the entry's text and stays. The last
  // paragraph lies after the field's end, so its tab becomes a space and its trailing 5 is kept.
  check({"levels from the TOC styles, page numbers and leaders dropped",
         body(p(r("Contents")) + entry("1 Introduction", 1, "1", true, begin) +
                  entry("1.1 Scope", 2, "2", true) + entry("1.1.1 Terms", 3, "ii", false) +
                  entry("2 Methods", 1, "14", false) + entry("Appendix", 1, "A-3", false, "", end) +
                  p(r("Body text\twith a tab 5")),
              toc_styles()),
         "Contents\n\n- 1 Introduction\n  - 1.1 Scope\n    - 1.1.1 Terms\n- 2 Methods\n- Appendix\n\nBody "
         "text with a tab "
         "5\n",
         "<p>Contents</p>\n<ul>\n<li>1 Introduction\n<ul>\n<li>1.1 Scope\n<ul>\n<li>1.1.1 "
         "Terms</li>\n</ul>\n</li>\n"
         "</ul>\n</li>\n<li>2 Methods</li>\n<li>Appendix</li>\n</ul>\n<p>Body text with a tab 5</p>\n"});
}

TEST(DocxWord, ParagraphsAroundListItemsKeepTheirPlace) {
  DocxSpec spec;
  // The text of the list's items starts at an indent of 720, the value that the ListParagraph
  // style repeats.
  spec.numbering =
      "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt "
      "w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/><w:pPr><w:ind w:left=\"720\" "
      "w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId "
      "w:val=\"0\"/></w:num>";
  // An unnumbered paragraph in this style lines up with the item text above it, which marks it as
  // a further paragraph of that item.
  spec.styles = style("ListParagraph", "List Paragraph", "<w:pPr><w:ind w:left=\"720\"/></w:pPr>");
  // The unnumbered note has no indent and therefore interrupts the list. The paragraph with numId
  // 7 has the same ListParagraph style as the continuation above it, but it refers to a list that
  // isn't defined, so it must become neither an item nor part of the item before.
  spec.body =
      item("Check the hull.", 1, 0) + p(r("Unnumbered note after the item.")) +
      item("Check the engine.", 1, 0) +
      p(r("Indented second paragraph."), "<w:pStyle w:val=\"ListParagraph\"/>") +
      p(r("Item of a list that does not exist."),
        "<w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"7\"/></w:numPr>") +
      item("Check the lights.", 1, 0);
  // Numbering goes on across the interruptions, so the later lists start at 2 and 3. The
  // continuation is indented by three spaces, the width of "2. ", which keeps it inside the item
  // in CommonMark.
  check(
      {"unnumbered, indented and unknown-list paragraphs", spec,
       "1. Check the hull.\n\nUnnumbered note after the item.\n\n2. Check the engine.\n\n   Indented second "
       "paragraph.\n\nItem of a list that does not exist.\n\n3. Check the lights.\n",
       "<ol>\n<li>Check the hull.</li>\n</ol>\n<p>Unnumbered note after the item.</p>\n<ol "
       "start=\"2\">\n<li>\n<p>Check "
       "the engine.</p>\n<p>Indented second paragraph.</p>\n</li>\n</ol>\n<p>Item of a list that does not "
       "exist.</p>\n<ol start=\"3\">\n<li>Check the lights.</li>\n</ol>\n"});
}

}  // namespace
}  // namespace vellumo

namespace vellumo {
namespace {

// Hands back the time and, through md, the converted text, so a large input is converted just once
// for both checks. The steady clock isn't affected by changes to the system time.
double seconds_to_convert(const DocxSpec& spec, std::string& md) {
  const auto start = std::chrono::steady_clock::now();
  md = convert(spec);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Hostile shapes of the features above. Each used to be, or could be, superlinear; the
// time bound is a loose guard against a hang, not a measure of speed.
TEST(DocxWordBounds, HostileInputsStayLinear) {
  // The outputs are too large to spell out, so each case brings a function that tests exact sizes,
  // counts or openings instead of an expected string.
  struct Case {
    const char* name;
    DocxSpec spec;
    std::function<void(const std::string&)> check;
  };
  // All inputs are built before the loop at the end runs, so the time spent joining these large
  // strings isn't counted.
  std::vector<Case> cases;
  {
    DocxSpec spec;
    spec.body = p(r(std::string(1'000'000, 'a'), font("Symbol")));
    cases.push_back({"a Symbol run of a million characters", spec, [](const std::string& md) {
                       // Each "a" turns into α, two bytes in UTF-8, so a million letters and the
                       // final newline make 2,000,001 bytes.
                       EXPECT_EQ(md.size(), 2'000'001u);
                       EXPECT_TRUE(md.starts_with("ααα"));
                     }});
  }
  {
    DocxSpec spec;
    std::string runs;
    // Odd controls are marked as showing their prompt and must vanish; even ones hold "x " and
    // must stay, although they too name a placeholder.
    for (int i = 0; i < 100'000; ++i)
      runs += "<w:sdt><w:sdtPr>" + std::string(i % 2 ? "<w:showingPlcHdr/>" : "") +
              "<w:placeholder><w:docPart w:val=\"P\"/></w:placeholder></w:sdtPr><w:sdtContent>" +
              r(i % 2 ? "prompt " : "x ") + "</w:sdtContent></w:sdt>";
    spec.body = p(runs);
    cases.push_back({"a hundred thousand content controls", spec, [](const std::string& md) {
                       // The 50,000 kept controls give two bytes each, 100,000 in all. The last
                       // space is trimmed and a newline added, so the total is unchanged.
                       EXPECT_EQ(md.size(), 100'000u);
                       EXPECT_EQ(md.find("prompt"), std::string::npos);
                     }});
  }
  {
    DocxSpec spec;
    spec.styles = style("TOC1", "toc 1") + style("TOC2", "toc 2");
    // Here the field opens in a paragraph of its own instead of inside the first entry, and closes
    // the same way. Neither paragraph may add a line to the list.
    std::string entries =
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>TOC \\o</w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r></w:p>";
    // Every third entry is on the first level and the two after it on the second. The page number
    // goes up after each 40 entries.
    for (int i = 0; i < 50'000; ++i)
      entries += p(r("Entry " + std::to_string(i)) + "<w:r><w:tab/></w:r>" + r(std::to_string(i / 40 + 1)),
                   i % 3 ? "<w:pStyle w:val=\"TOC2\"/>" : "<w:pStyle w:val=\"TOC1\"/>");
    entries += "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    spec.body = entries;
    cases.push_back({"a table of contents of 50 000 entries", spec, [](const std::string& md) {
                       // One newline for each entry shows that the list stays tight and that no
                       // entry is lost or split.
                       EXPECT_EQ(std::count(md.begin(), md.end(), '\n'), 50'000);
                       EXPECT_TRUE(md.starts_with("- Entry 0\n  - Entry 1\n  - Entry 2\n- Entry 3\n"))
                           << md.substr(0, 60);
                     }});
  }
  {
    // Styles that hide and show again, each based on the one before: the nearest decides.
    DocxSpec spec;
    // Even-numbered styles hide and odd-numbered ones show. S0 has no base, which ends the chain.
    for (int i = 0; i < 200; ++i)
      spec.styles += style("S" + std::to_string(i), "Step " + std::to_string(i),
                           (i ? "<w:basedOn w:val=\"S" + std::to_string(i - 1) + "\"/>" : std::string()) +
                               "<w:rPr><w:vanish w:val=\"" + (i % 2 ? "0" : "1") + "\"/></w:rPr>",
                           "character");
    std::string runs;
    // Even runs use S199, which shows, and odd runs use S198, which hides. Both sit at the far end
    // of the chain, so walking all of it again for each of the 20,000 runs would take about four
    // million steps.
    for (int i = 0; i < 20'000; ++i)
      runs += r(i % 2 ? "hidden " : "shown ", "<w:rStyle w:val=\"S" + std::to_string(199 - i % 2) + "\"/>");
    spec.body = p(runs);
    cases.push_back({"a style chain hiding and showing through 200 levels", spec, [](const std::string& md) {
                       EXPECT_EQ(md.find("hidden"), std::string::npos);
                       // "shown" contains one s and "hidden" none, so counting that letter counts
                       // the visible runs: half of 20,000.
                       EXPECT_EQ(std::count(md.begin(), md.end(), 's'), 10'000);
                     }});
  }
  {
    DocxSpec spec;
    std::string math = "<m:oMath>";
    // Each letter is a separate math run, and the result must join them with no spaces or braces
    // between.
    for (int i = 0; i < 1'000'000; ++i) math += "<m:r><m:t>x</m:t></m:r>";
    spec.body = p(math + "</m:oMath>");
    cases.push_back({"an equation of a million runs side by side", spec, [](const std::string& md) {
                       EXPECT_EQ(md, "$" + std::string(1'000'000, 'x') + "$\n");
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string md;
    // An EXPECT, so a case that is too slow still has its output checked. This call also fills md,
    // and so must come before the check below.
    EXPECT_LT(seconds_to_convert(c.spec, md), 60.0);
    c.check(md);
  }
}

}  // namespace
}  // namespace vellumo
