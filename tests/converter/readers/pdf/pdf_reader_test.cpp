/*
 * Builds small PDFs in memory and compares the Markdown read from them, mostly as exact strings.
 * Helpers lay out text with y measured from the top of the page, make_pdf turns the pages into
 * bytes, and readers::pdf_to_markdown returns Markdown or throws ConversionError. Later tests skip
 * the file format and hand glyphs, words or lines straight to the pdf functions for markers,
 * direction and line building; two others read public PDFs from the fixtures folder. The unnamed
 * namespaces reopened further down belong to the same translation unit, so convert and add_lines
 * stay usable there. The log file is the one piece of state shared with other processes, and it is
 * compared by what was added to it.
 */
#include <algorithm>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "base/error_log.hpp"
#include "base/file_names.hpp"
#include "converter/document_converter.hpp"
#include "converter/readers.hpp"
#include "converter/readers/pdf/bidi.hpp"
#include "converter/readers/pdf/list_markers.hpp"
#include "converter/readers/pdf/pdf_reader.hpp"
#include "converter/readers/pdf/poppler_document.hpp"
#include "converter/readers/pdf/running_furniture.hpp"
#include "converter/readers/pdf/text_extraction.hpp"
#include "pdf_fixture.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

using test::make_pdf;
using test::PdfLink;
using test::PdfPage;
using test::PdfText;

// Lets a ConversionError through, so an unexpected refusal fails the calling test with the
// reader's own message. Tests that expect a refusal use error_of or catch it themselves.
std::string convert(const std::vector<PdfPage>& pages, const std::vector<test::PdfOutline>& outline = {},
                    ConverterOptions options = {}) {
  return readers::pdf_to_markdown(make_pdf(pages, outline), options);
}

// Gives the message of the ConversionError, or a fixed phrase when the conversion succeeds, so
// that a file wrongly accepted shows up as a plain string mismatch. Exceptions of other types are
// not caught and fail the test. The bytes are taken by value because the reader is handed them by
// move.
std::string error_of(std::string bytes) {
  try {
    readers::pdf_to_markdown(std::move(bytes), {});
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "(no error)";
}

// Lines of body text from `y` down, 12 pt on 14.4 pt.
void add_lines(PdfPage& page, float x, float y, const std::vector<std::string>& lines, float size = 12) {
  // The step follows the size: 14.4 pt at size 12, 12 pt at size 10, 8.4 pt at size 7. Several
  // tests work out by hand where the next line would fall, so changing the factor 1.2 here changes
  // what their gaps mean.
  for (const std::string& l : lines) {
    page.texts.push_back({x, y, size, l});
    y += size * 1.2f;
  }
}

// Rows of three cells at x = 72, 220 and 330 from `y` down, `step` apart.
void add_rows(PdfPage& page, float y, const std::vector<std::vector<std::string>>& rows, float size = 12,
              float step = 20) {
  // Each row must have at least three cells, since they are indexed without a check. An empty
  // string still adds a text object at its column.
  for (const auto& row : rows) {
    page.texts.push_back({72, y, size, row[0]});
    page.texts.push_back({220, y, size, row[1]});
    page.texts.push_back({330, y, size, row[2]});
    y += step;
  }
}

// The first three lines stand 14.4 pt apart (100, 114.4, 128.8) and the fourth starts at 160, a
// gap of 31.2 pt, which is what opens the second paragraph. The hyphen at the line end goes when
// "run-" meets "ning", while the one inside "well-known" stays, as no line breaks there.
TEST(PdfReader, ParagraphsRejoinLinesAndHyphenatedWords) {
  PdfPage page;
  add_lines(page, 72, 100,
            {"The quick brown fox jumps over the lazy dog and keeps run-",
             "ning far away from the farm, past the river and over the hill.",
             "Anyone can see a well-known fact."});
  add_lines(page, 72, 160, {"A second paragraph starts after a gap."});
  EXPECT_EQ(convert({page}),
            "The quick brown fox jumps over the lazy dog and keeps running far away from the farm, past the "
            "river and "
            "over the hill. Anyone can see a well-known fact.\n\nA second paragraph starts after a gap.\n");
}

// The counterpart of the test above: a hyphen at a line end is kept when the next line starts with
// a capital ("Stress-" and "Engineered") or when digits stand on both sides ("105-" and "114"). In
// both cases the lines are joined without a space.
TEST(PdfReader, CompoundsAndRangesBrokenAtTheirDashStayWhole) {
  PdfPage page;
  add_lines(page, 72, 100,
            {"The robots were built by hand in the workshop of the institute and are Stress-",
             "Engineered in the way the report describes on its pages 105-",
             "114, where the figures are given in full for every one of them."});
  EXPECT_EQ(
      convert({page}),
      "The robots were built by hand in the workshop of the institute and are Stress-Engineered in the way "
      "the report describes on its pages 105-114, where the figures are given in full for every one of "
      "them.\n");
}

// The levels come from ranking: 20 pt gives one hash, 16 pt two, and the bold line at the body's
// own 12 pt ranks below both with three. The body lines are 12 pt too, so for the last heading
// weight and standing alone have to decide, not size.
TEST(PdfReader, HeadingsRankedBySizeAndBoldBodyLines) {
  PdfPage page;
  page.texts.push_back({72, 80, 20, "Big Title"});
  add_lines(page, 72, 120, {"Body text under the title."});
  page.texts.push_back({72, 160, 16, "Sub Part"});
  add_lines(page, 72, 190, {"More body text here."});
  page.texts.push_back({72, 230, 12, "Small Heading", "F2"});
  add_lines(page, 72, 260, {"Closing body text of the page."});
  EXPECT_EQ(convert({page}),
            "# Big Title\n\nBody text under the title.\n\n## Sub Part\n\nMore body text here.\n\n### Small "
            "Heading\n\nClosing body text of the page.\n");
}

// With an outline in the file, a bold line of body size becomes a heading because the outline
// lists it. The other bold line, laid out in the same way, stays a bold paragraph, although
// without an outline such a line is taken as a heading in the test above. Outline level 0 becomes
// one hash.
TEST(PdfReader, OutlineConfirmsBoldLinesAsHeadings) {
  PdfPage page;
  page.texts.push_back({72, 100, 12, "Listed Heading", "F2"});
  add_lines(page, 72, 130, {"Body text of the section."});
  page.texts.push_back({72, 170, 12, "Bold but not listed", "F2"});
  add_lines(page, 72, 200, {"More body text."});
  EXPECT_EQ(convert({page}, {{"Listed Heading", 0}}),
            "# Listed Heading\n\nBody text of the section.\n\n**Bold but not listed**\n\nMore body text.\n");
}

// The pieces follow one another inside one text object, so their spaces belong to the strings. The
// markers must close against the words: the space in " and " lies outside both spans, and the full
// stop after "both" stays outside the three asterisks. F1 is plain, F2 bold, F3 italic and F4
// both.
TEST(PdfReader, BoldAndItalicSpansInsideBodyText) {
  PdfPage page;
  page.texts.push_back({72,
                        100,
                        12,
                        "This has ",
                        "F1",
                        {{"F2", "bold words"},
                         {"F1", " and "},
                         {"F3", "slanted"},
                         {"F1", " ones, "},
                         {"F4", "both"},
                         {"F1", "."}}});
  EXPECT_EQ(convert({page}), "This has **bold words** and *slanted* ones, ***both***.\n");
}

// Bullets and dashes are drawn as text objects of their own, 18 pt left of the item text. Depth
// comes from the label's x: labels at 72 are top level, those at 100 are nested and printed with
// two spaces in front. The codes 0x95 and 0x96 are the bullet and the en dash of the Windows Latin
// encoding.
TEST(PdfReader, ListsFromBulletsAndNumbersNestedByIndentation) {
  PdfPage page;
  add_lines(page, 72, 100, {"Things to bring:"});
  page.texts.push_back({72, 130, 12, "\x95"});
  page.texts.push_back({90, 130, 12, "a tent"});
  page.texts.push_back({72, 145, 12, "\x95"});
  page.texts.push_back({90, 145, 12, "food for the trip, enough for every day of the walk and"});
  // This line has no label and starts at x 90, where the item's text starts, so it continues the
  // item above instead of opening a new one.
  page.texts.push_back({90, 160, 12, "a spare day"});
  page.texts.push_back({100, 175, 12, "\x96"});
  page.texts.push_back({118, 175, 12, "bread"});
  page.texts.push_back({100, 190, 12, "\x96"});
  page.texts.push_back({118, 190, 12, "cheese"});
  page.texts.push_back({72, 205, 12, "\x95"});
  page.texts.push_back({90, 205, 12, "a map"});
  // The numbers start 35 pt below the last bullet, against 15 pt between items, and use another
  // kind of label. Both lists stand at x 72, and the output needs a blank line between them.
  page.texts.push_back({72, 240, 12, "1."});
  page.texts.push_back({90, 240, 12, "pack"});
  page.texts.push_back({72, 255, 12, "2."});
  page.texts.push_back({90, 255, 12, "walk"});
  EXPECT_EQ(
      convert({page}),
      "Things to bring:\n\n- a tent\n- food for the trip, enough for every day of the walk and a spare day\n"
      "  - bread\n  - cheese\n- a map\n\n1. pack\n2. walk\n");
}

TEST(PdfReader, LabelsDrawnAgainstTheirTextStillMakeItems) {
  PdfPage page;
  // The bullet and the word are split into two literals because a hex escape takes in every hex
  // digit that follows it: written together, the F of "Food" would be read as part of the
  // character code. "Tent" would not need it.
  add_lines(page, 72, 100,
            {"Bring:",
             "\x95"
             "Tent",
             "\x95"
             "Food for the trip"});
  add_lines(page, 72, 160, {"Then:", "1.Register at the desk", "2.Collect the card"});
  // Guards the other side of the rule: digits and a dot drawn against more characters are a label
  // at the start of an item, but "3.14" and "2.5x" inside a sentence must not be torn apart or
  // start a list.
  add_lines(page, 72, 220, {"Figures such as 3.14 and 2.5x stay as they are."});
  EXPECT_EQ(
      convert({page}),
      "Bring:\n\n- Tent\n- Food for the trip\n\nThen:\n\n1. Register at the desk\n2. Collect the card\n\n"
      "Figures such as 3.14 and 2.5x stay as they are.\n");
}

// The lines within each block are evenly spaced at 14.4 pt, so the breaks have to come from how
// short the lines are. Full lines of the letter are joined into one paragraph, while the address
// and the closing lines keep theirs as Markdown hard breaks, a backslash before the newline. The
// letter's last line has no full stop, and the closing must still not be pulled into it.
TEST(PdfReader, AddressAndSignatureLinesKeepTheirBreaks) {
  PdfPage page;
  add_lines(page, 72, 100, {"WWOOF-USA", "P.O. Box 1098", "Philmont, NY 12565", "831-425-FARM"});
  add_lines(page, 72, 170,
            {"Thank you for your letter of the fourth, which reached us after the holidays. We",
             "have read it with care and will answer each of your questions in turn as soon",
             "as the farm season allows us the time to do so properly", "Yours sincerely,", "Ada Lovelace",
             "Director of Volunteers"});
  EXPECT_EQ(convert({page}),
            "WWOOF-USA\\\nP.O. Box 1098\\\nPhilmont, NY 12565\\\n831-425-FARM\n\n"
            "Thank you for your letter of the fourth, which reached us after the holidays. We have read it "
            "with care and will answer each of your questions in turn as soon as the farm season allows us "
            "the time to do so properly\n\nYours sincerely,\\\nAda Lovelace\\\nDirector of Volunteers\n");
}

// Bullets drawn in a symbol font the file gives no Unicode for: the engine reads the
// slot's letter (WordPerfect's bullet "!", Wingdings' black circle "l"). They are drawn
// first, apart from the text, as a word processor writes them.
TEST(PdfReader, BulletsOfSymbolFontsAreListItems) {
  // The bullet character is an ordinary letter or mark here, so it can be told from text by its
  // font and its place, not by its code. Both fonts run through the same page, and the font name
  // is printed on failure.
  for (const auto& [font, bullet] :
       {std::pair{"WPTypographicSymbols", "!"}, std::pair{"Wingdings-Regular", "l"}}) {
    std::string content;
    const char* items[] = {"Title I implements the treaties.", "Title II limits the liability of providers.",
                           "Title III allows a copy for repairs."};
    // Bullets and texts share their baselines, 680, 664 and 648 in PDF space, where y grows
    // upwards. All three bullets come first in the stream, so each has to be matched to its text
    // by position and not by drawing order.
    for (int i = 0; i < 3; ++i)
      content += fmt::format("BT /F2 11 Tf 90 {} Td ({}) Tj ET\n", 680 - 16 * i, bullet);
    content += "BT /F1 11 Tf 72 700 Td (The act is divided into three titles:) Tj ET\n";
    for (int i = 0; i < 3; ++i)
      content += fmt::format("BT /F1 11 Tf 108 {} Td ({}) Tj ET\n", 680 - 16 * i, items[i]);
    // Objects are numbered by their place in this list, starting at 1: the page is 3, its contents
    // 4, F1 is 5 and F2 is 6. Inserting an object in the middle means renumbering every reference
    // such as "4 0 R".
    const std::string pdf = test::pdf_from_objects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R /F2 6 0 R >> "
         ">> "
         "/Contents 4 0 R >>",
         test::pdf_stream(content),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /{} /Encoding /WinAnsiEncoding >>", font)});
    EXPECT_EQ(
        readers::pdf_to_markdown(pdf, {}),
        "The act is divided into three titles:\n\n- Title I implements the treaties.\n- Title II limits the "
        "liability of providers.\n- Title III allows a copy for repairs.\n")
        << font;
  }
}

// References set with hanging indents and no numbers: each entry's first line at the
// margin, the lines it wraps onto under the indent. Each entry is a paragraph.
TEST(PdfReader, EntriesWithHangingIndentsArePartedWhereALineComesBackToTheMargin) {
  PdfPage page;
  float y = 100;
  const std::vector<std::vector<std::string>> entries = {
      {"Babbage, C. (1864). Passages from the Life of a Philosopher. Longman, Green,",
       "Longman, Roberts and Green, Paternoster Row, London, in one volume of pages."},
      {"Lovelace, A. (1843). Notes on the analytical engine of Charles Babbage, with many",
       "tables of the figures it gives and the cards it reads, in the order",
       "that the engine reads them, with a table of the variables it holds at each step."},
      {"Menabrea, L. F. (1842). Sketch of the Analytical Engine invented by Charles Babbage",
       "in the Bibliotheque Universelle de Geneve, translated from the French by A. L."}};
  for (const auto& entry : entries) {
    for (std::size_t k = 0; k < entry.size(); ++k) {
      // The first line of an entry stands at 72 and the others at 90, all 12 pt apart, even
      // between entries. With no wider gap between the entries, the return to the left margin is
      // what can part them.
      page.texts.push_back({k == 0 ? 72.0f : 90.0f, y, 10, entry[k]});
      y += 12;
    }
  }
  // Just the two borders between entries are checked. How the wrapped lines inside an entry are
  // joined is left to the paragraph tests.
  const std::string md = convert({page});
  EXPECT_NE(md.find("of pages.\n\nLovelace"), std::string::npos) << md;
  EXPECT_NE(md.find("at each step.\n\nMenabrea"), std::string::npos) << md;
}

// The spacing gives no help here: the items stand at 114.4 and 128.8 and the closing line at
// 143.2, exactly one line further on. What sets it apart is x, 72 against 86 for the labels. It
// must neither continue item 2 nor lose the blank line that ends the list.
TEST(PdfReader, ParagraphRightAfterAListIsNoPartOfItsLastItem) {
  PdfPage page;
  add_lines(page, 72, 100,
            {"The volunteers on the farm will be asked to do the following things in the first week:"});
  add_lines(page, 86, 114.4f, {"1.   Register at the desk", "2.   Collect the reader card"});
  add_lines(page, 72, 143.2f, {"Thanks to all of them"});
  EXPECT_EQ(convert({page}),
            "The volunteers on the farm will be asked to do the following things in the first week:\n\n"
            "1. Register at the desk\n2. Collect the reader card\n\nThanks to all of them\n");
}

TEST(PdfReader, EmphasisOnlyWhereItReads) {
  PdfPage page;
  // Italic variables of a formula, a bold italic label running into bold text over two
  // lines, and italic punctuation alone.
  page.texts.push_back({72,
                        100,
                        10,
                        "The set {",
                        "F1",
                        {{"F3", "0"},
                         {"F1", ", "},
                         {"F3", "m"},
                         {"F1", "+2, . . . , 1} holds where "},
                         {"F3", "x"},
                         {"F1", " = "},
                         {"F3", "y"},
                         {"F1", " + 1, so "},
                         {"F3", "a few words"},
                         {"F1", " stay"}}});
  page.texts.push_back({72,
                        112,
                        10,
                        "slanted. ",
                        "F1",
                        {{"F4", "Index Terms"},
                         {"F2",
                          "\x97"
                          "Data privacy and"}}});
  page.texts.push_back(
      {72, 124, 10, "anonymity", "F2", {{"F1", " come next"}, {"F3", ", "}, {"F1", "in roman."}}});
  // The bold run opens together with the italic one as three asterisks, the italic part closes
  // with one, and the bold goes on over the line break to "anonymity". Closing and reopening the
  // bold at the line end would give another string. The single letters 0, m, x and y lose their
  // italics, as does the lone comma, while "a few words" keeps them.
  EXPECT_EQ(
      convert({page}),
      "The set {0, m+2, . . . , 1} holds where x = y + 1, so *a few words* stay slanted. ***Index Terms*"
      "\xE2\x80\x94"
      "Data privacy and anonymity** come next, in roman.\n");
}

TEST(PdfReader, BoldFooterNamingItsPageGoes) {
  std::vector<PdfPage> pages;
  for (int p = 1; p <= 4; ++p) {
    PdfPage page;
    // The words are picked from both ends of the list, so no body line is the same on two pages:
    // page 1 has garden and meadow, page 2 orchard and barn. Lines repeated from page to page
    // could be taken for running text themselves and blur what is tested.
    const std::vector<std::string> words = {"garden", "orchard", "barn", "meadow"};
    add_lines(page, 72, 100,
              {fmt::format("The volunteers worked in the {} all day long.", words[p - 1]),
               fmt::format("In the evening they ate by the {} and sang.", words[4 - p])});
    // The footer differs on each page by its number and is bold, so neither an exact comparison
    // between pages nor the look of a heading may save it. Nothing of it may be left in the
    // Markdown.
    page.texts.push_back({72, 750, 10, fmt::format("Page {}. The Volunteer Promise November 2006", p), "F2"});
    pages.push_back(std::move(page));
  }
  EXPECT_EQ(convert(pages).find("Promise"), std::string::npos) << convert(pages);
}

// The small print runs at 7 pt and 8.4 pt leading, so 625.2 and 633.6 are simply its fourth and
// fifth lines. They are drawn in pieces with gaps, starting near x 72 and 110 on both lines, which
// resembles table columns. The pieces must be put back together as running text.
TEST(PdfReader, CopyrightLinesUnderANoticeAreNoTable) {
  PdfPage page;
  add_lines(page, 72, 100,
            {"Body text of the paper begins here and runs on for a good while in its column."});
  add_lines(page, 72, 600,
            {"Permission to make digital or hard copies of all or part of this work for personal",
             "or classroom use is granted without fee provided that copies are not made or distributed",
             "to lists, requires prior specific permission and/or a fee."},
            7);
  page.texts.push_back({72, 625.2f, 7, "PLDI'09,"});
  page.texts.push_back({110, 625.2f, 7, "June 15-20, 2009, Dublin, Ireland."});
  page.texts.push_back({72, 633.6f, 7, "Copyright"});
  page.texts.push_back({112, 633.6f, 7, "2009 ACM 978-1-60558-392-1/09/06 . . ."});
  page.texts.push_back({240, 633.6f, 7, "$5.00"});
  const std::string md = convert({page});
  EXPECT_EQ(md.find("| --- |"), std::string::npos) << md;
  EXPECT_NE(md.find("Copyright 2009 ACM"), std::string::npos) << md;
}

TEST(PdfReader, CentredLinesOfAFlyerAreOneTitleBlock) {
  PdfPage page;
  // Centred on the page (the widths are Helvetica's at 24 pt).
  const std::pair<const char*, float> lines[] = {
      {"Saturday 12 June", 188.1f}, {"Village Hall, Mill Lane", 229.4f}, {"Music and games", 178.8f}};
  float y = 160;
  // Half the page width of 612 is 306, so taking off half the text's width centres it: 188.1 pt
  // wide starts at 211.95. The widths are given by hand, and changing a text without its width
  // would move the line off centre.
  for (const auto& [text, width] : lines) page.texts.push_back({306 - width / 2, y, 24, text}), y += 30;
  for (int k = 0; k < 6; ++k)
    page.texts.push_back(
        {72, 300.0f + 12 * k, 10,
         "Stalls open at ten in the morning and close at four; the raffle is drawn at three."});
  // The first line alone becomes the heading, and the other two lines of the same size follow as
  // one paragraph with a hard break. Three headings in a row, or one long heading, would both fail
  // here.
  const std::string md = convert({page});
  EXPECT_TRUE(
      md.starts_with("# Saturday 12 June\n\nVillage Hall, Mill Lane\\\nMusic and games\n\nStalls open"))
      << md;
}

// Each head is followed on its own line by body text, so being a heading depends on the words: a
// short title ending in a full stop qualifies, while a label such as "Proof:", a numbered theorem
// and a lower-case sentence end do not. The capitals show the same split without any bold.
TEST(PdfReader, BoldRunInHeadsAreHeadingsButLabelsAndSentenceEndsAreNot) {
  const std::string rest = " The robots ran on the table for an hour and then stopped for the night, so that",
                    more = "the batteries could be charged again before the next morning's runs began.";
  for (const auto& [head, heading] : std::vector<std::pair<std::string, bool>>{{"Setup.", true},
                                                                               {"Proof:", false},
                                                                               {"Theorem 2.", false},
                                                                               {"expires.", false},
                                                                               {"EXPERIMENTAL SETUP.", true},
                                                                               {"PROOF.", false}}) {
    PdfPage page;
    page.texts.push_back({72, 80, 18, "Results"});
    // Capitals are set in the text's own type, other heads in bold.
    const bool capitals = head.size() > 1 && std::isupper(static_cast<unsigned char>(head[1]));
    // The second letter decides which font is used: "Setup." has a small e and is set in bold,
    // "EXPERIMENTAL SETUP." has a capital X and is set in the plain font. The cast to unsigned
    // char is needed because isupper is undefined for negative values.
    page.texts.push_back({72, 110, 12, head, capitals ? "F1" : "F2", {{"F1", rest}}});
    add_lines(page, 72, 124.4f, {more});
    const std::string md = convert({page});
    // Looks for the head without its last character as a second-level heading, since "Results" at
    // 18 pt takes the first level. "Setup." must give "## Setup" and a newline, and for the false
    // cases that text must be absent. The next check makes sure the body survived either way.
    EXPECT_EQ(md.find("## " + head.substr(0, head.size() - 1) + "\n") != std::string::npos, heading) << md;
    EXPECT_NE(md.find("morning's"), std::string::npos) << md;
  }
}

TEST(PdfReader, LinkAnnotationsCoverTheirWords) {
  PdfPage page;
  page.texts.push_back({72, 100, 12, "Visit"});
  page.texts.push_back({110, 100, 12, "our site"});
  page.texts.push_back({170, 100, 12, "today."});
  // The rectangle spans x 108 to 160 and y 88 to 104, so it covers the words drawn at 110 and
  // leaves out "Visit" at 72 and "today." at 170. Its position on the page is the one thing that
  // ties the target to the words.
  page.links.push_back({108, 88, 160, 104, "https://example.com/a"});
  EXPECT_EQ(convert({page}), "Visit [our site](https://example.com/a) today.\n");
}

// A target is raw bytes in the file: UTF-8 stays as it is, anything else is escaped.
TEST(PdfReader, LinkTargetsStayValidText) {
  // The first target is valid UTF-8 and passes unchanged. The second holds the single byte E9,
  // which is not valid UTF-8 on its own and becomes %E9. The third holds a control character,
  // escaped as %01; its literal is split because the b that follows would otherwise be read as
  // part of the hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.com/caf\xC3\xA9", "https://example.com/caf\xC3\xA9"},
      {"https://example.com/caf\xE9", "https://example.com/caf%E9"},
      {"https://example.com/a\x01"
       "b",
       "https://example.com/a%01b"},
  };
  for (const auto& [raw, shown] : cases) {
    PdfPage page;
    page.texts.push_back({72, 100, 12, "Visit"});
    page.texts.push_back({110, 100, 12, "our site"});
    page.links.push_back({108, 88, 160, 104, raw});
    EXPECT_EQ(convert({page}), "Visit [our site](" + shown + ")\n") << shown;
  }
}

// The first page ends without a full stop and the second begins with a small letter, so the two
// lines become one paragraph. The other pages end their sentences and stay apart. The header and
// page number lie between the two halves in reading order, so they have to be gone before the
// halves can meet.
TEST(PdfReader, RunningHeadersFootersAndPageNumbersGoAndSentencesGoOnAcrossPages) {
  std::vector<PdfPage> pages(4);
  const std::vector<std::vector<std::string>> body = {{"The meeting began at nine and the committee"},
                                                      {"discussed the budget at length."},
                                                      {"Nothing else was decided."},
                                                      {"The meeting closed at noon."}};
  for (int i = 0; i < 4; ++i) {
    pages[i].texts.push_back({72, 40, 9, "Quarterly Review of the Board"});
    add_lines(pages[i], 72, 100, body[i]);
    pages[i].texts.push_back({300, 760, 9, std::to_string(i + 1)});
  }
  EXPECT_EQ(convert(pages),
            "The meeting began at nine and the committee discussed the budget at length.\n\nNothing else was "
            "decided.\n\nThe meeting closed at noon.\n");
}

TEST(PdfReader, TitlesAtTheTopOfEachPageStayWhileNumberedFootersGo) {
  std::vector<PdfPage> pages(4);
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    // These titles look like running headers: same place, same words, a number that counts up.
    // They stand at 16 pt in bold, well above the 12 pt body, and must remain as headings, while
    // the 9 pt footer with the same kind of changing number goes.
    pages[i].texts.push_back({72, 50, 16, "Step " + n, "F2"});
    add_lines(pages[i], 72, 90, {"Do the thing number " + n + " now."});
    pages[i].texts.push_back({72, 765, 9, "Installation guide, page " + n + " of 4"});
  }
  EXPECT_EQ(convert(pages),
            "# Step 1\n\nDo the thing number 1 now.\n\n# Step 2\n\nDo the thing number 2 now.\n\n# Step "
            "3\n\nDo the "
            "thing number 3 now.\n\n# Step 4\n\nDo the thing number 4 now.\n");
}

TEST(PdfReader, TwoColumnsAreReadOneAfterTheOther) {
  PdfPage page;
  std::vector<std::string> left, right;
  for (int i = 0; i < 12; ++i) {
    left.push_back("left column line number " + std::to_string(i) + " goes on");
    right.push_back("right column line number " + std::to_string(i) + " goes on");
  }
  // Each column ends its last line with a full stop, and the expected text has a paragraph break
  // there. Without it the left column would end like a sentence cut short, which the reader joins
  // to what follows in other tests.
  left.back() += " to its end.";
  right.back() += " to its end.";
  add_lines(page, 320, 100, right, 10);  // drawn first, read second
  add_lines(page, 72, 100, left, 10);
  std::string expected;
  for (const std::string& l : left) expected += (expected.empty() ? "" : " ") + l;
  expected += "\n\n";
  std::string second;
  for (const std::string& l : right) second += (second.empty() ? "" : " ") + l;
  EXPECT_EQ(convert({page}), expected + second + "\n");
}

// Three texts at matching x positions on four lines are enough for a table without any drawn
// rules. The multi-word cells "Long screws" and "Garage shelf" check that a normal space between
// words does not start a new column.
TEST(PdfReader, TextInColumnsBecomesATable) {
  PdfPage page;
  add_lines(page, 72, 80, {"Stock at the end of May."});
  const std::vector<std::vector<std::string>> rows = {{"Item", "Count", "Where"},
                                                      {"Bolts", "1200", "Shed"},
                                                      {"Long screws", "35", "Garage shelf"},
                                                      {"Nails", "7", "Shed"}};
  add_rows(page, 120, rows);
  const std::string table =
      "| Bolts | 1200 | Shed |\n| Long screws | 35 | Garage shelf |\n| Nails | 7 | Shed |\n";
  EXPECT_EQ(convert({page}),
            "Stock at the end of May.\n\n| Item | Count | Where |\n| --- | --- | --- |\n" + table);
  // With header inference off, the first row is not promoted. A Markdown table must still have a
  // header line, so an empty one is written and all four rows follow as body rows.
  ConverterOptions no_header;
  no_header.table_infer_header = false;
  EXPECT_EQ(
      convert({page}, {}, no_header),
      "Stock at the end of May.\n\n|  |  |  |\n| --- | --- | --- |\n| Item | Count | Where |\n" + table);
}

TEST(PdfReader, FootnotesAtThePageFootAnswerRaisedNumbers) {
  PdfPage page;
  page.texts.push_back({72, 100, 12, "A bold claim", "F1"});
  // The digit sits 5 pt above the baseline of its neighbours at 7 pt against 12 pt, which marks it
  // as raised. It attaches to "claim" without a space, and a space follows it before "needs".
  page.texts.push_back({143, 95, 7, "1"});
  page.texts.push_back({150, 100, 12, "needs a source."});
  // The note is found by the same pattern at the page foot: a small raised digit at 735 in front
  // of 9 pt text at 740. The digit becomes the label of the definition and must not show up in its
  // text.
  page.texts.push_back({72, 735, 7, "1"});
  page.texts.push_back({78, 740, 9, "The source of the claim."});
  EXPECT_EQ(convert({page}), "A bold claim[^1] needs a source.\n\n[^1]: The source of the claim.\n");
}

// Every log entry starts with one of the fixed labels: what the engine says about a file it
// cannot open travels inside the failure (into the "Conversion error " entry of whoever
// catches it), and the reader writes no entries of its own.
TEST(PdfReader, EngineMessagesTravelInsideTheFailure) {
  PdfPage page;
  add_lines(page, 72, 100, {"Some text."});
  // The log is read before the failure so that new entries can be told from old ones by length
  // alone. The file is expected to grow only at its end; if it became shorter in between, the
  // substr further down would throw.
  const std::string before = test::read_file(fs_path(LOG));
  std::string outer, inner;
  try {
    // Cutting the file to its first 120 bytes leaves a start that looks like a PDF but cannot be
    // opened, so the engine has something to report.
    readers::pdf_to_markdown(make_pdf({page}).substr(0, 120), {});
  } catch (const ConversionError& e) {
    outer = e.what();
    try {
      // The engine's words are in the exception nested inside the outer one. If nothing is nested,
      // this call does nothing, inner stays empty and the check on its beginning fails below.
      std::rethrow_if_nested(e);
    } catch (const std::exception& cause) {
      inner = cause.what();
    }
  }
  EXPECT_EQ(outer, "the PDF cannot be read: the file is damaged or is not a PDF");
  EXPECT_TRUE(inner.starts_with("the PDF engine reported:\n    error")) << inner;
  // Other test processes write to the same log meanwhile: what matters is that the
  // engine's words are not among the new entries.
  const std::string said = inner.substr(inner.find('\n') + 1);
  // Takes the first line of the engine's report without its four leading spaces. If the report is
  // a single line, find gives npos, the count becomes very large and substr stops at the end of
  // the string, so the whole line is taken.
  const std::string first =
      said.substr(said.find_first_not_of(' '), said.find('\n') - said.find_first_not_of(' '));
  // The search below proves something just when there is a distinctive text to look for. An empty
  // string is found in any text, and a very short one could turn up in other processes' entries by
  // chance.
  ASSERT_GT(first.size(), 8u) << inner;
  const std::string added = test::read_file(fs_path(LOG)).substr(before.size());
  EXPECT_EQ(added.find(first), std::string::npos) << added;
}

// Four messages are told apart: locked, damaged, nothing but page furniture, and no text at all.
// The last two both end without any output but mean different things to the user: the page holding
// a lone "1" does have text, which was dropped, while the empty pages may be scans.
TEST(PdfReader, ClearMessagesForLockedDamagedAndTextlessFiles) {
  PdfPage page;
  add_lines(page, 72, 100, {"Secret text."});
  EXPECT_EQ(error_of(make_pdf({page}, {}, true)),
            "the PDF is protected by a password and cannot be opened without it");
  const std::string damaged = "the PDF cannot be read: the file is damaged or is not a PDF";
  EXPECT_EQ(error_of("just some text, not a PDF"), damaged);
  EXPECT_EQ(error_of(""), damaged);
  EXPECT_EQ(error_of(make_pdf({page}).substr(0, 120)), damaged);
  PdfPage numbered;
  numbered.texts.push_back({300, 760, 9, "1"});
  EXPECT_EQ(error_of(make_pdf({numbered})),
            "the PDF holds no text but running headers, footers or page numbers");
  EXPECT_EQ(error_of(make_pdf({PdfPage{}, PdfPage{}})),
            "the PDF holds no text (it may be a scanned image); there is nothing to convert");
}

// The page holds 6000 text objects of 2 pt, with a bullet in every seventh column (8 of 50). Such
// a grid could be taken for lists, tables or aligned text, each adding characters of its own.
// Refusing the file is accepted too: md then stays empty and passes the limit, which guards
// against runaway output.
TEST(PdfReader, ManyTinyTextObjectsGiveABoundedResult) {
  PdfPage page;
  for (int row = 0; row < 120; ++row)
    for (int col = 0; col < 50; ++col)
      page.texts.push_back({20.0f + col * 5.7f, 20.0f + row * 2.5f, 2, col % 7 == 0 ? "\x95" : "1"});
  std::string md;
  try {
    md = convert({page});
  } catch (const ConversionError&) {
  }
  EXPECT_LT(md.size(), 200000u);
}

std::string pdf_stream(const std::string& dict, const std::string& data) {
  // The length must be the exact number of data bytes. The newline before "endstream" is not
  // counted, as it belongs to the syntax and not to the data.
  return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data);
}

// Form objects nested nine deep, each drawing the next ten times: a billion words on the
// first page of a file of a few kilobytes; the second page is ordinary.
std::string nested_forms_pdf() {
  // The order of the pushes is the numbering: pages are objects 3 and 5, their contents 4 and 6,
  // and the forms start at 7. Adding an object before the loop would shift the forms and break
  // their references.
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
  objects.push_back(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
      "/XObject << /X0 7 0 R >> >> >>");
  const auto stream = pdf_stream;
  objects.push_back(stream("", "/X0 Do"));
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << " +
                    font + " >> >>");
  objects.push_back(stream("", "BT /F1 12 Tf 72 700 Td (After the bomb.) Tj ET"));
  const int depth = 9;
  // Form k becomes object 7 + k and calls form k + 1, which is object 8 + k: the first one, object
  // 7, draws object 8 ten times. Levels 0 to 8 multiply by ten and level 9 draws a single x, which
  // makes ten to the ninth power.
  for (int k = 0; k <= depth; ++k) {
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
    if (k == depth) {
      objects.push_back(stream(form + " /Resources << " + font + " >>", "BT /F1 1 Tf 10 10 Td (x) Tj ET"));
      continue;
    }
    std::string calls;
    for (int i = 0; i < 10; ++i) calls += fmt::format("/X{} Do ", k + 1);
    objects.push_back(
        stream(fmt::format("{} /Resources << /XObject << /X{} {} 0 R >> >>", form, k + 1, 8 + k), calls));
  }
  return test::pdf_from_objects(objects);
}

// Passing shows two things: the page is given up after a limit, and giving it up does not spoil
// the engine's state or stop the loop, since the ordinary second page still comes out complete.
// The skipped page leaves no trace in the Markdown.
TEST(PdfReader, APageThatKeepsTheEngineDrawingIsSkippedAndTheRestConverts) {
  // Without the page budget the first page alone runs for hours.
  EXPECT_EQ(readers::pdf_to_markdown(nested_forms_pdf(), {}), "After the bomb.\n");
}

// Fonts the file names but does not carry: a standard one, a TrueType one by a common
// name, one by a name no system has, and a CID font addressed by glyph numbers.
std::string non_embedded_fonts_pdf() {
  // The descriptors carry metrics and flags but no font file entry, which is what makes these
  // fonts non-embedded. They are shared text, completed with a font name in objects 10 and 11.
  const std::string descriptor =
      "/Type /FontDescriptor /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
      "/CapHeight 700 /StemV 80";
  // The numbers follow from the order in the list: F1 is 5, F2 is 6, F3 is 7 with its descendant
  // font in 8, F4 is 9 and the two descriptors are 10 and 11. The text in F3 is written as
  // two-byte codes without any map to Unicode, and the test below does not ask for particular
  // words from it.
  return test::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
      "/F2 6 0 R /F3 7 0 R /F4 9 0 R >> >> >>",
      pdf_stream("",
                 "BT /F1 12 Tf 72 700 Td (Standard font words.) Tj ET\n"
                 "BT /F2 12 Tf 72 640 Td (Common TrueType words.) Tj ET\n"
                 "BT /F4 12 Tf 72 580 Td (Unknown family words.) Tj ET\n"
                 "BT /F3 12 Tf 72 520 Td <0024004500460047> Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding /FontDescriptor 10 0 R "
      ">>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /FontDescriptor 10 0 R /CIDToGIDMap /Identity >>",
      "<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFamilySans /FontDescriptor 11 0 R >>",
      "<< " + descriptor + " /FontName /Arial >>",
      "<< " + descriptor + " /FontName /NoSuchFamilySans >>",
  });
}

// Text comes from the file's own encodings and maps, never from a substitute font: a
// system without fonts, or whose font cache is being rebuilt, gives the same words.
TEST(PdfReader, TextOfFontsTheFileDoesNotCarryNeedsNoSystemFonts) {
  test::TempDir dir;
  const std::string pdf = dir.file("fonts.pdf");
  test::write_file(pdf, non_embedded_fonts_pdf());
  // The result in this process, with whatever fonts the system has, is the reference. The words of
  // the three readable fonts are checked first, so that the comparisons below cannot succeed with
  // two results that both lack them.
  const std::string here = DocumentConverter().convert(pdf, {});
  for (const char* words : {"Standard font words.", "Common TrueType words.", "Unknown family words."})
    EXPECT_NE(here.find(words), std::string::npos) << words;
  // This configuration names a cache folder and no font folder, so no fonts are found through it.
  // The second one used below, missing.conf, is never written and stands for a configuration that
  // cannot be read at all.
  test::write_file(dir.path / "fonts.conf", "<?xml version=\"1.0\"?><fontconfig><cachedir>" + dir.str() +
                                                "/cache</cachedir></fontconfig>");
  for (const std::string& config : {dir.file("fonts.conf"), dir.file("missing.conf")}) {
    // The command-line program runs as a separate process so that the font settings can be given
    // in its environment without touching this one. The cache variable points to a folder that is
    // not created here, which keeps the user's own cache out of it. Error output is dropped, and
    // the paths are quoted for the shell.
    const std::string without_fonts = test::run_output(
        "FONTCONFIG_FILE='" + config + "' FONTCONFIG_PATH='" + dir.str() + "' XDG_CACHE_HOME='" + dir.str() +
        "/none' '" + VELLUMO_CLI + "' --stdout '" + pdf + "' 2>/dev/null");
    EXPECT_EQ(without_fonts, here) << config;
  }
}

// Strokes in PDF space (origin bottom left) from points given from the top left.
std::string stroke(float x0, float y0, float x1, float y1) {
  // Turns y round on a page 792 pt high: a rule from (70, 100) to (470, 100) is written as "70 692
  // m 470 692 l S". The same numbers can thus be used for rules and for texts; a page of another
  // height would need another constant.
  return fmt::format("{} {} m {} {} l S\n", x0, 792 - y0, x1, 792 - y1);
}

TEST(PdfReader, RuledGridBecomesATableWithSpanningCellsTopLeft) {
  PdfPage page;
  add_lines(page, 72, 80, {"Counts of the spring survey."});
  // Four columns, four rows; "Birds" spans two columns, "South" two rows.
  const float xs[] = {70, 170, 270, 370, 470}, ys[] = {100, 120, 140, 160, 180};
  page.drawing = "0.5 w\n";
  for (float y : ys) {
    if (y == 160) {  // under "South" the rule stops short of its cell
      page.drawing += stroke(170, y, 470, y);
      continue;
    }
    page.drawing += stroke(70, y, 470, y);
  }
  for (float x : xs) {
    if (x == 270) {  // none between the two halves of "Birds"
      page.drawing += stroke(x, 120, x, 180);
      continue;
    }
    page.drawing += stroke(x, 100, x, 180);
  }
  // Puts the text 4 pt right of the cell's left rule with its baseline 14 pt below the top one, so
  // cell(0, 0) lands at (74, 114). For a spanning cell the column and row are those of its top
  // left part.
  auto cell = [&](int c, int r, const std::string& text) {
    page.texts.push_back({xs[c] + 4, ys[r] + 14, 11, text});
  };
  cell(0, 0, "Place"), cell(1, 0, "Birds"), cell(3, 0, "Days");
  cell(0, 1, "North"), cell(1, 1, "12"), cell(2, 1, "15"), cell(3, 1, "4");
  cell(0, 2, "South"), cell(1, 2, "7"), cell(2, 2, "9"), cell(3, 2, "3");
  cell(1, 3, "3"), cell(2, 3, "4"), cell(3, 3, "2");
  // A Markdown table has no spans, so the text goes into the top left cell of the span and the
  // covered cells stay empty: one after "Birds", and one in front of the last row, under "South".
  // Leaving them out would move the figures into the wrong columns.
  EXPECT_EQ(convert({page}),
            "Counts of the spring survey.\n\n| Place | Birds |  | Days |\n| --- | --- | --- | --- |\n| North "
            "| 12 | 15 | 4 "
            "|\n| South | 7 | 9 | 3 |\n|  | 3 | 4 | 2 |\n");
}

TEST(PdfReader, GroupLabelsOverRuledColumnsNameEachColumnInOneHeaderRow) {
  // A title box across the grid, then a header box whose first line labels a group of
  // columns: the rule between the group's columns stops under the label, the rules
  // around the group reach up beside it. Three rows of figures share one box.
  PdfPage page;
  const float xs[] = {70, 170, 250, 330, 410};
  page.drawing = "0.5 w\n";
  for (float y : {60.0f, 90.0f, 130.0f, 200.0f}) page.drawing += stroke(70, y, 410, y);
  // The outer rules start at 60 and close the title box. Those at 170 and 250 start at 90, the top
  // of the header box. The one at 330 starts at 108, just under the label with its baseline at
  // 102, and so shows that "Pre-Pawn" covers the two columns from 250 to 410.
  for (float x : xs) page.drawing += stroke(x, x == 70 || x == 410 ? 60 : x == 330 ? 108 : 90, x, 200);
  page.texts.push_back({180, 80, 10, "Checks by state"});
  page.texts.push_back({270, 102, 9, "Pre-Pawn", "F2"});
  const char* labels[] = {"State", "Permit", "Handgun", "Long Gun"};
  for (int c = 0; c < 4; ++c) page.texts.push_back({xs[c] + 4, 122, 9, labels[c]});
  const char* rows[][4] = {
      {"Alabama", "18,870", "14", "15"}, {"Alaska", "209", "9", "3"}, {"Totals", "19,079", "23", "18"}};
  // The baselines 145, 165 and 185 all lie in the box between the rules at 130 and 200. The rules
  // give the columns here, but the rows have to be taken from the lines of text.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      page.texts.push_back({xs[c] + 4, 145 + 20.0f * static_cast<float>(r), 9, rows[r][c]});
  EXPECT_EQ(
      convert({page}),
      "Checks by state\n\n| State | Permit | Pre-Pawn Handgun | Pre-Pawn Long Gun |\n| --- | --- | "
      "--- | "
      "--- |\n| Alabama | 18,870 | 14 | 15 |\n| Alaska | 209 | 9 | 3 |\n| Totals | 19,079 | 23 | 18 |\n");
}

TEST(PdfReader, FrameUnderARuledTwoLevelHeaderKeepsItsColumns) {
  // A ruled header over two levels ("Dates" over "Start" and "End", "Document" through
  // both), then one frame with only its sides ruled. Each entry has a second line of
  // description that runs on past where the amount column begins, and a page label set
  // upright in the margin stands beside one amount.
  PdfPage page;
  const float xs[] = {70, 160, 260, 330, 400, 520, 580};
  // The short rule at 115 runs from 260 to 400 and parts "Dates" from the two columns under it.
  // The vertical at 330 starts there as well, while the others go through the full height of the
  // header from 100 to 130.
  page.drawing = "0.5 w\n" + stroke(70, 100, 580, 100) + stroke(260, 115, 400, 115) +
                 stroke(70, 130, 580, 130) + stroke(70, 300, 580, 300);
  for (float x : xs) page.drawing += stroke(x, x == 330 ? 115 : 100, x, 130);
  // Below the header just the two outer sides are drawn, down to 300. The five inner borders have
  // to be carried down from the header, as no rule shows them beside the entries.
  page.drawing += stroke(70, 130, 70, 300) + stroke(580, 130, 580, 300);
  for (const auto& [x, y, text] :
       std::vector<std::tuple<float, float, std::string>>{{74, 112, "Document"},
                                                          {164, 112, "Payee"},
                                                          {280, 111, "Dates"},
                                                          {264, 126, "Start"},
                                                          {334, 126, "End"},
                                                          {404, 112, "Description"},
                                                          {524, 112, "Amount"}})
    page.texts.push_back({x, y, 8, text, "F2"});
  const char* entries[][7] = {
      {"D0001", "Citibank", "03/04/2019", "03/06/2019", "Staff travel", "920.68",
       "Airfare to Kansas City and back home"},
      {"D0002", "Citibank", "03/10/2019", "05/15/2019", "Staff travel", "349.60", "Airfare to Saint Louis"},
      {"D0003", "Amtrak", "05/10/2019", "05/11/2019", "Train fare", "618.00", "New York and return"}};
  for (int r = 0; r < 3; ++r) {
    // Entries start at 145, 175 and 205, with the second line of the description 9 pt below the
    // first. That second line has no text in the other columns and must be added to its entry
    // instead of becoming a row.
    const float y = 145 + 30.0f * static_cast<float>(r);
    for (int c = 0; c < 6; ++c) page.texts.push_back({xs[c] + 4, y, 7, entries[r][c]});
    page.texts.push_back({404, y + 9, 7, entries[r][6]});
  }
  // The matrix turns the text a quarter turn so that it runs upwards. It starts at x 600, right of
  // the frame's edge at 580, and 600 pt from the bottom is 192 from the top, so going up it passes
  // the second entry at 175. Taken into that row, it would spoil the amount.
  page.raw_content = "BT /F1 12 Tf 0 1 -1 0 600 600 Tm (B-1191) Tj ET\n";
  const std::string md = convert({page});
  EXPECT_TRUE(md.ends_with("\n\nB-1191\n")) << md;  // after the table, on its own, not a heading
  EXPECT_EQ(md.substr(0, md.find("\n\n") + 2),
            "| Document | Payee | Dates Start | Dates End | Description | Amount |\n"
            "| --- | --- | --- | --- | --- | --- |\n"
            "| D0001 | Citibank | 03/04/2019 | 03/06/2019 | Staff travel Airfare to Kansas City and back "
            "home | 920.68 |\n"
            "| D0002 | Citibank | 03/10/2019 | 05/15/2019 | Staff travel Airfare to Saint Louis | 349.60 |\n"
            "| D0003 | Amtrak | 05/10/2019 | 05/11/2019 | Train fare New York and return | 618.00 |\n\n");
}

TEST(PdfReader, RuledTableOnATurnedPageKeepsItsRules) {
  // The page is shown turned; its text is read in the frame where it runs left to right,
  // and the rules must be turned with it or they would cut across the cells.
  for (int rotate : {0, 90, 180, 270}) {
    PdfPage page;
    page.rotate = rotate;
    page.drawing = "0.5 w\n";
    for (float y : {92.0f, 112.0f, 132.0f, 152.0f}) page.drawing += stroke(70, y, 370, y);
    for (float x : {70.0f, 170.0f, 270.0f, 370.0f}) page.drawing += stroke(x, 92, x, 152);
    const char* rows[][3] = {{"Item", "Count", "Where"}, {"Bolts", "12", "Shed"}, {"Nails", "7", "Garage"}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        page.texts.push_back(
            {74 + 100.0f * static_cast<float>(c), 106 + 20.0f * static_cast<float>(r), 10, rows[r][c]});
    EXPECT_EQ(
        convert({page}),
        "| Item | Count | Where |\n| --- | --- | --- |\n| Bolts | 12 | Shed |\n| Nails | 7 | Garage |\n")
        << rotate;
  }
}

TEST(PdfReader, RuleUnderTheFirstRowMakesItAHeaderWhateverTheOption) {
  PdfPage page;
  const std::vector<std::vector<std::string>> rows = {{"Item", "Count", "Where"},
                                                      {"Bolts", "1200", "Shed"},
                                                      {"Screws", "35", "Garage"},
                                                      {"Nails", "7", "Shed"}};
  add_rows(page, 120, rows);
  // The rule lies at 125, between the first row's baseline at 120 and the second at 140. With
  // inference off, the same kind of rows without a rule get an empty header line, as shown further
  // up; here the drawn rule is evidence enough to override the option.
  page.drawing = stroke(70, 125, 400, 125);
  ConverterOptions no_header;
  no_header.table_infer_header = false;
  EXPECT_EQ(convert({page}, {}, no_header),
            "| Item | Count | Where |\n| --- | --- | --- |\n| Bolts | 1200 | Shed |\n| Screws | 35 | Garage "
            "|\n| Nails "
            "| 7 | Shed |\n");
}

TEST(PdfReader, CellsOfOneWidthFarApartAreATableNotJustifiedText) {
  // Every row's words are alike in width and evenly spaced, like a justified line, but
  // the gaps are many ems wide. From pdfplumber's test files (issue 466), without rules.
  PdfPage page;
  const std::vector<std::vector<std::string>> rows = {{"T1-C0", "T1-C1", "T1-C2"},
                                                      {"T1-00", "T1-01", "T1-02"},
                                                      {"T1-10", "T1-11", "T1-12"},
                                                      {"T1-20-last", "T1-21-last", "T1-22-last"}};
  // The columns start 160 pt apart while a five-character cell at 12 pt is only some 33 pt wide,
  // so the gaps are around ten times the type size. Stretched spaces in justified text do not come
  // near that.
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < 3; ++c)
      page.texts.push_back(
          {60 + 160.0f * static_cast<float>(c), 100 + 20.0f * static_cast<float>(r), 12, rows[r][c]});
  EXPECT_EQ(
      convert({page}),
      "| T1-C0 | T1-C1 | T1-C2 |\n| --- | --- | --- |\n| T1-00 | T1-01 | T1-02 |\n| T1-10 | T1-11 | T1-12 "
      "|\n| T1-20-last | T1-21-last | T1-22-last |\n");
}

// The first row is larger and bold, which elsewhere makes a heading. Here its three texts stand
// over the columns at 72, 220 and 330, and the rows follow at once at 118. It must become the
// header line even though inference is off, and not three headings or a line above the table.
TEST(PdfReader, HeaderRowSetLargerThanItsTableHeadsIt) {
  PdfPage page;
  page.texts.push_back({72, 100, 14, "Item", "F2"});
  page.texts.push_back({220, 100, 14, "Count", "F2"});
  page.texts.push_back({330, 100, 14, "Where", "F2"});
  const std::vector<std::vector<std::string>> rows = {
      {"Bolts", "1200", "Shed"}, {"Screws", "35", "Garage"}, {"Nails", "7", "Shed"}};
  add_rows(page, 118, rows, 11, 16);
  ConverterOptions no_header;
  no_header.table_infer_header = false;
  EXPECT_EQ(convert({page}, {}, no_header),
            "| Item | Count | Where |\n| --- | --- | --- |\n| Bolts | 1200 | Shed |\n| Screws | 35 | Garage "
            "|\n| Nails "
            "| 7 | Shed |\n");
}

TEST(PdfReader, TableGoingOnOverThePageIsOneTableAndItsRepeatedHeaderGoes) {
  std::vector<PdfPage> pages(2);
  const char* depots[] = {"Harbour", "Mill", "Quay", "Forge", "Yard", "Barn", "Wharf"};
  // Counts on over both pages, so page 1 holds K001 to K005 and page 2 K006 to K010. It is raised
  // in the first cell of a body row, and the later cells use the new value: 5 gives "Barn" and 5 *
  // 37 = 185. Header rows leave it alone, as just one side of the conditional is evaluated.
  int n = 0;
  for (PdfPage& page : pages) {
    float y = 100;
    for (int r = 0; r < 6; ++r, y += 18) {
      const bool head = r == 0;
      page.texts.push_back({72, y, 11, head ? "Code" : fmt::format("K{:03}", ++n), head ? "F2" : "F1"});
      page.texts.push_back({200, y, 11, head ? "Depot" : depots[n % 7], head ? "F2" : "F1"});
      // Figures set flush right.
      const std::string figure = head ? "Units" : std::to_string(n * 37);
      // Each digit is about 6.1 pt wide at 11 pt, so "185" starts at 341.7 and ends at 360. The
      // left edges therefore differ from row to row and the shared right edge shows the column;
      // the header is placed by the same estimate.
      page.texts.push_back(
          {360 - 6.1f * static_cast<float>(figure.size()), y, 11, figure, head ? "F2" : "F1"});
    }
  }
  const std::string md = convert(pages);
  EXPECT_EQ(md.find("| Code | Depot | Units |"), 0u) << md;
  // The first "Code" stands at position 2, inside the opening bar, so searching from 5 finds a
  // second header if one is left. The next check shows that rows 5 and 6, from different pages,
  // are direct neighbours in one table.
  EXPECT_EQ(md.find("Code", 5), std::string::npos) << md;
  EXPECT_NE(md.find("| K005 | Barn | 185 |\n| K006 | Wharf | 222 |"), std::string::npos) << md;
  EXPECT_NE(md.find("| K010 | Forge | 370 |\n"), std::string::npos) << md;
}

// Both blocks have two neatly aligned columns, the very thing a table is found by. The colons mark
// the first as labels with values, kept line by line with hard breaks, and the numbers mark the
// second as a list. The extra 30 pt between them keeps them apart.
TEST(PdfReader, KeyValueLinesAndNumberedListsAreNoTables) {
  PdfPage page;
  const char* keys[][2] = {{"Name:", "Ada Byron"}, {"Born:", "10 December 1815"}, {"Place:", "London"}};
  float y = 100;
  for (auto& kv : keys) {
    page.texts.push_back({72, y, 12, kv[0]});
    page.texts.push_back({200, y, 12, kv[1]});
    y += 16;
  }
  y += 30;
  const char* steps[] = {"Open the valve.", "Wait for the hiss.", "Close the valve."};
  for (int i = 0; i < 3; ++i, y += 16) {
    page.texts.push_back({72, y, 12, fmt::format("{}.", i + 1)});
    page.texts.push_back({120, y, 12, steps[i]});
  }
  EXPECT_EQ(
      convert({page}),
      "Name: Ada Byron\\\nBorn: 10 December 1815\\\nPlace: London\n\n1. Open the valve.\n2. Wait for the "
      "hiss.\n3. Close the valve.\n");
}

TEST(PdfReader, PagesFullOfTinyPathsAreReadAsTextInBoundedTime) {
  // A drawing of a quarter of a million tiny strokes and rectangles, then text.
  PdfPage page;
  std::string& d = page.drawing;
  // Eight mebibytes are set aside at once, so the string does not have to grow and copy itself
  // again and again during 125000 appends.
  d.reserve(8 << 20);
  // Each turn adds one stroke and one filled rectangle, which makes 250000 paths, packed as a
  // dense grid from x 20 and y 200 upwards in PDF space. The text at 80 from the top is at 712
  // there, clear of the drawing. Work that grew with the square of the number of paths would not
  // finish in reasonable time.
  for (int i = 0; i < 125000; ++i) {
    const int x = 20 + i % 560, y = 200 + (i / 560) % 500;
    d += fmt::format("{} {} m {} {} l S {} {} 1 1 re f\n", x, y, x + 1, y, x, y + 1);
  }
  add_lines(page, 72, 80, {"A chart of every reading follows."});
  EXPECT_EQ(convert({page}), "A chart of every reading follows.\n");
}

TEST(PdfReader, SparseAlignedFiguresKeepTheirLayoutInAFence) {
  // Figures scattered over the columns of a form: too sparse to be sure of a table, so
  // the lines keep their places instead of running together.
  PdfPage page;
  add_lines(page, 72, 80, {"Amounts entered on the form."});
  // Row k has its two figures in columns k and k + 2: row 0 has "1,050" at 72 and "4,075" at 192,
  // row 1 has "2,150" at 132 and "5,175" at 252. Over six rows that fills 12 of 48 places, so
  // columns line up here and there but most cells are empty.
  for (int k = 0; k < 6; ++k) {
    const float y = 110 + 18.0f * static_cast<float>(k);
    page.texts.push_back({72 + 60.0f * static_cast<float>(k), y, 12, fmt::format("{},{}50", k + 1, k)});
    page.texts.push_back({72 + 60.0f * static_cast<float>(k + 2), y, 12, fmt::format("{},{}75", k + 4, k)});
  }
  const std::string md = convert({page});
  const std::size_t open = md.find("```\n");
  // Fatal on purpose: without a fence the layout was lost, and the line-by-line checks that follow
  // would just repeat that failure. The closing newline in the search below pins the second figure
  // to the end of its line.
  ASSERT_NE(open, std::string::npos) << md;
  EXPECT_EQ(md.find("| --- |"), std::string::npos) << md;
  for (int k = 0; k < 6; ++k) {
    const std::string line = fmt::format("{},{}50", k + 1, k);
    const std::size_t at = md.find(line);
    ASSERT_NE(at, std::string::npos) << md;
    EXPECT_NE(md.find(fmt::format("{},{}75\n", k + 4, k), at), std::string::npos) << md;  // on the same line
  }
}

TEST(PdfReader, PublicStatisticsTableReadColumnByColumnComesBackInRows) {
  // The engine reads this table's columns one after another; its rows must come back whole,
  // under one header row that names every column, its groups ("Pre-Pawn") included.
  const std::string md = readers::read_pdf(
      std::string(VELLUMO_SOURCE_DIR) + "/tests/fixtures/pdf/nics-background-checks-2015-11.pdf", {});
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(md);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("| ") || line.starts_with("| ---")) continue;
    std::vector<std::string> cells;
    // Cuts one table line at each " |", starting behind the opening "| ". An empty cell is written
    // as two spaces between bars, where the search succeeds at once and gives an empty string, so
    // later cells keep their column numbers. It relies on each line ending in " |".
    for (std::size_t at = 2; at < line.size();) {
      const std::size_t bar = line.find(" |", at);
      cells.push_back(line.substr(at, bar - at));
      at = bar + 3;
    }
    rows.push_back(std::move(cells));
  }
  // Must be fatal, because the rows are addressed up to index 56 further down and a shorter table
  // would be read past its end.
  ASSERT_EQ(rows.size(), 57u) << md.substr(0, 3000);  // the header, 55 states and territories, the totals
  const std::vector<std::string> header = {"State / Territory", "Permit",         "Handgun", "Long Gun",
                                           "\\*Other",          "\\*\\*Multiple", "Admin"};
  for (std::size_t c = 0; c < header.size(); ++c) EXPECT_EQ(rows[0][c], header[c]) << c;
  EXPECT_EQ(rows[0][7], "Pre-Pawn Handgun");
  EXPECT_EQ(rows[0][21], "Return to Seller - Private Sale Handgun");
  EXPECT_EQ(rows[0][24], "Totals");
  // As pdfplumber's own tests of this file read it: Alabama first, 71,137 in all, Wyoming
  // last, 5,017; and every column's figures add up to the totals row.
  EXPECT_EQ(rows[1][0], "Alabama");
  EXPECT_EQ(rows[1][24], "71,137");
  EXPECT_EQ(rows[55][0], "Wyoming");
  EXPECT_EQ(rows[55][24], "5,017");
  EXPECT_EQ(rows[56][0], "Totals");
  // Makes "1,273" into 1273 by dropping commas and spaces. A blank cell counts as 0, since stol
  // throws on an empty string and the file leaves some columns blank for some states.
  auto number = [](std::string s) {
    std::erase_if(s, [](char c) { return c == ',' || c == ' '; });
    return s.empty() ? 0L : std::stol(s);
  };
  // Column 0 holds the names, so the sums run over columns 1 to 24 and rows 1 to 55, with row 56
  // as the expected total. A figure that slipped into a neighbouring column or row shows up here
  // even where no single cell is checked. The width of each row is asserted before it is indexed.
  for (std::size_t c = 1; c < 25; ++c) {
    long sum = 0;
    for (std::size_t r = 1; r < 56; ++r) {
      ASSERT_EQ(rows[r].size(), 25u) << r;
      sum += number(rows[r][c]);
    }
    EXPECT_EQ(sum, number(rows[56][c])) << rows[0][c];
  }
  // Arizona has two blank cells in the middle of its row. They have to stay where they are:
  // closing the gap would move the figures after them two columns to the left, with every single
  // figure still correct.
  EXPECT_EQ(rows[3],
            (std::vector<std::string>{"Arizona", "2,303", "12,382", "9,041", "707", "618", "0",     "5", "3",
                                      "0",       "1,273", "648",    "4",     "76",  "8",   "1",     "",  "",
                                      "9",       "6",     "1",      "1",     "1",   "0",   "27,087"}));
}

TEST(PdfReader, PublicExpenditureListingKeepsTheColumnsItsRuledHeaderNames) {
  const std::string md =
      readers::read_pdf(std::string(VELLUMO_SOURCE_DIR) + "/tests/fixtures/pdf/senate-expenditures.pdf", {});
  // The two date columns carry the group's name from the upper header line in front of their own,
  // as in the ruled header test above, but with the spacing and fonts of a real document. Starting
  // with the header also means that nothing is written before the table.
  EXPECT_TRUE(
      md.starts_with("| DOCUMENT NO. | DATE POSTED | PAYEE NAME | OBLIGATION/SERVICE DATES START | "
                     "OBLIGATION/SERVICE DATES END | DESCRIPTION | AMOUNT ($) |\n"))
      << md;
  // The last entry as pdfplumber's own tests read its first five cells, then the rest.
  EXPECT_NE(
      md.find("| DHAW20190070 | 09/09/2019 | CITIBANK - TRAVEL CBA CARD | 08/12/2019 | 08/14/2019 | STAFF "
              "TRANSPORTATION AIRFARE FOR C WEIHS WASHINGTON DC TO SPRINGFIELD AND RETURN | 411.49 |\n"),
      std::string::npos)
      << md;
  for (const char* row :
       {"|  |  | ARMER, DEREK A |  |  | LEGISLATIVE CORRESPONDENT TO JUL. 15 AND FROM AUG. 11 TO AUG. 14 | "
        "12,111.06 |",
        // The description runs on past where the amounts stand, beside none.
        "| DHAW20190004 | 04/03/2019 | CITIBANK - TRAVEL CBA CARD | 03/21/2019 | 03/24/2019 | STAFF "
        "TRANSPORTATION AIRFARE FOR K FORD 3/21 WASHINGTON DC TO SAINT LOUIS, KANSAS CITY; 3/24 SAINT LOUIS "
        "TO "
        "WASHINGTON DC | 903.90 |",
        // The page's label, turned upright in the margin, stands beside this amount.
        "| DHAW20190027 | 05/02/2019 | CITIBANK - TRAVEL CBA CARD | 04/15/2019 | 04/18/2019 | STAFF "
        "TRANSPORTATION AIRFARE FOR R LEAVITT WASHINGTON DC TO KANSAS CITY, SAINT LOUIS AND RETURN | 349.60 "
        "|"})
    EXPECT_NE(md.find(row), std::string::npos) << row << "\n" << md;
  // The sum is 36 newlines: header and separator, 32 entries, then the blank line and the label. A
  // wrapped description that became a row of its own would raise it, and two entries run together
  // would lower it, even if the rows searched for above were all present.
  EXPECT_EQ(std::count(md.begin(), md.end(), '\n'), 2 + 10 + 22 + 2) << md;  // header, 32 entries, the label
  EXPECT_TRUE(md.ends_with("|\n\nB-1191\n")) << md;
}

// Goes through DocumentConverter, which gets a path instead of bytes, so the choice of reader by
// file name is covered too: ".PDF" in capitals must reach the PDF reader. A path with no file
// behind it has to surface as the same ConversionError the other failures use.
TEST(PdfReader, ConverterTakesPdfFilesInAnyCase) {
  test::TempDir dir;
  PdfPage page;
  add_lines(page, 72, 100, {"Hello from a PDF."});
  test::write_file(dir.path / "Report.PDF", make_pdf({page}));
  DocumentConverter converter;
  EXPECT_EQ(converter.convert(dir.file("Report.PDF"), {}), "Hello from a PDF.\n");
  EXPECT_THROW(converter.convert(dir.file("missing.pdf"), {}), ConversionError);
}

TEST(PdfText, LigaturesAreSpelledOut) {
  std::string out;
  for (char32_t c : {U'e', U'\uFB01', U'\uFB00', U'\uFB04', U'x', U'\u0007', U'\uFEFF', U'\u00E9'})
    pdf::append_expanded(out, c);
  // The three ligatures become "fi", "ff" and "ffl", which between e and x gives "efifffflx". The
  // control character U+0007 and the mark U+FEFF add nothing, and the accented letter is written
  // as its two UTF-8 bytes.
  EXPECT_EQ(out, "efifffflx\xC3\xA9");
}

// Recognising too much is the costly mistake, as a line taken for a page number can be dropped
// from the text. Hence the second list: a number needs fitting surroundings ("3 apples" fails),
// "page" and "of 4" alone are not enough, and seven digits are too many.
TEST(PdfText, PageNumbersAreRecognised) {
  for (const char* yes :
       {"12", "- 12 -", "Page 3", "page 3 of 40", "3 / 40", "xii", "[7]", "\xE2\x80\x94 4 \xE2\x80\x94"})
    EXPECT_TRUE(pdf::is_page_number(yes)) << yes;
  for (const char* no : {"", "Chapter 3", "3 apples", "1234567", "page", "of 4", "Figure 2"})
    EXPECT_FALSE(pdf::is_page_number(no)) << no;
}

TEST(PdfText, ListMarkers) {
  struct Case {
    const char* word;
    bool marker, ordered;
    int number;
  };
  // For labels with several parts the number is the last part: "3.1.2." gives 2 and "3.14" gives
  // 14. Letters count from a, so "(b)" is 2, and "iv." is read as the Roman 4. Bare "2020" lacks a
  // dot or bracket, "1234." has too many digits and "1..2" has an empty part, so none of them is a
  // marker.
  for (const Case& c : std::vector<Case>{{"\xE2\x80\xA2", true, false, 1},
                                         {"\xEF\x82\x95", true, false, 1},  // a symbol font's bullet
                                         {"-", true, false, 1},
                                         {"3.", true, true, 3},
                                         {"12)", true, true, 12},
                                         {"(b)", true, true, 2},
                                         {"iv.", true, true, 4},
                                         {"(iv)", true, true, 4},
                                         {"IV.", true, true, 4},
                                         {"A.", true, true, 1},
                                         {"(12)", true, true, 12},
                                         {"3.1.1", true, true, 1},
                                         {"3.1.2.", true, true, 2},
                                         {"3.14", true, true, 14},
                                         {"3.", true, true, 3},
                                         {"1..2", false, false, 0},
                                         {"3.1.", true, true, 1},
                                         {"1234.", false, false, 0},
                                         {"word.", false, false, 0},
                                         {"2020", false, false, 0},
                                         {".", false, false, 0}}) {
    auto m = pdf::list_marker(c.word);
    // Stops at the first wrong answer, as the fields can be read only when a marker was found. The
    // label is compared for ordered markers alone; it has to be the printed text, since the reader
    // may write it out again.
    ASSERT_EQ(m.has_value(), c.marker) << c.word;
    if (m) {
      EXPECT_EQ(m->ordered, c.ordered) << c.word;
      EXPECT_EQ(m->number, c.number) << c.word;
      if (m->ordered) {
        EXPECT_EQ(m->label, c.word);
      }
    }
  }
}

TEST(PdfText, FontStylesFromNames) {
  struct Case {
    const char* name;
    bool bold, italic;
  };
  // The style has to be read from a name with many spellings: a subset prefix before the plus
  // sign, "Oblique" for italic, the short "BoldIt", a comma instead of a hyphen, "Semibold"
  // counted as bold. "Italianno" is the trap, a family name that merely begins like the word.
  for (const Case& c : std::vector<Case>{{"ABCDEF+NotoSerif-BoldItalic", true, true},
                                         {"Helvetica-Oblique", false, true},
                                         {"Times-BoldIt", true, true},
                                         {"Arial,Bold", true, false},
                                         {"DejaVuSans-Semibold", true, false},
                                         {"NotoSerif-Regular", false, false},
                                         {"Italianno", false, false}}) {
    pdf::FontStyle s = pdf::style_from_font_name(c.name, 10);
    EXPECT_EQ(s.bold, c.bold) << c.name;
    EXPECT_EQ(s.italic, c.italic) << c.name;
  }
}

}  // namespace
}  // namespace vellumo

namespace vellumo {
namespace {

TEST(PdfForms, FieldValuesAndNotesAreReadWhereTheySit) {
  PdfPage page;
  page.texts.push_back({72, 100, 12, "Name:"});
  page.texts.push_back({72, 130, 12, "City:"});
  page.texts.push_back({72, 160, 12, "Member:"});
  page.texts.push_back({72, 190, 12, "Plan:"});
  add_lines(page, 72, 225, {"Thank you for filling in the form."});
  // Each entry is a rectangle from the top left, a field type, a value and further dictionary
  // entries. The rectangles enclose the baseline of the label they belong to, 88 to 104 around
  // "Name:" at 100, and this is how a value joins its line. "/F 2" sets the annotation's hidden
  // flag.
  page.fields = {
      {120, 88, 300, 104, "Tx", "Ada Lovelace"},
      {120, 118, 300, 134, "Tx", "London"},
      {130, 148, 142, 162, "Btn", "Yes"},
      {120, 178, 300, 194, "Ch", "Gold"},
      {72, 200, 300, 212, "Tx", "hidden value", "/F 2"},
      {320, 88, 400, 104, "Btn", "Off", "/Ff 65536"},  // a push button
      {320, 118, 400, 134, "Sig", ""},
      {320, 150, 500, 166, "Tx", "secret", "/Ff 8192"},  // a password
      {72, 300, 400, 330, "FreeText", "Checked by the office."},
  };
  // A ticked box becomes the character for a crossed ballot box, U+2612, rather than its raw value
  // "Yes". The hidden field, push button, signature and password are all absent, the password so
  // that it does not leak into the text. The free note comes last because it sits lowest on the
  // page.
  EXPECT_EQ(convert({page}),
            "Name: Ada Lovelace\n\nCity: London\n\nMember: \xE2\x98\x92\n\nPlan: Gold\n\n"
            "Thank you for filling in the form.\n\nChecked by the office.\n");
}

// The page has no text objects at all, so a check for missing text that looked at the page's drawn
// text alone would refuse it as a scan. Notes have to be gathered before that decision is made.
TEST(PdfForms, APageWhoseOnlyTextIsInNotesConverts) {
  PdfPage page;
  page.fields = {{72, 100, 400, 130, "FreeText", "Only a note here."}};
  EXPECT_EQ(convert({page}), "Only a note here.\n");
}

}  // namespace
}  // namespace vellumo

namespace vellumo {
namespace {

// Words of one line as the engine draws them: left to right, letters in visual order.
pdf::Line visual_line(const std::vector<std::string>& words) {
  // Places the words from x 72 with 3 pt between them: "plain" takes 72 to 102 and "text" 105 to
  // 129. Widths are 6 pt per byte, so a Hebrew letter, two bytes in UTF-8, gets 12. The first word
  // has a gap of -1 and is not marked as spaced, as nothing stands before it.
  pdf::Line line;
  float x = 72;
  for (const std::string& w : words) {
    pdf::Word word;
    word.text = w;
    word.size = 12;
    word.box = {x, 100, x + 6.0f * static_cast<float>(w.size()), 112};
    word.gap_before = line.words.empty() ? -1 : 3;
    word.spaced = !line.words.empty();
    x = word.box.x1 + 3;
    line.words.push_back(word);
  }
  line.box = {72, 100, x, 112};
  line.size = 12;
  return line;
}

// Joins the words in the order they have in the vector, not by x. After reordering, this shows the
// reading order even though the boxes may still tell where each word was drawn.
std::string joined(const pdf::Line& line) {
  std::string out;
  for (const pdf::Word& w : line.words) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

TEST(PdfBidi, RightToLeftLinesComeInLogicalOrder) {
  struct Case {
    std::vector<std::string> visual;
    std::string logical;
    bool rtl;
  };
  for (const Case& c : std::vector<Case>{
           // "שלום עולם": each word's letters and the words themselves drawn right to left.
           {{"\xD7\x9D\xD7\x9C\xD7\x95\xD7\xA2", "\xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9"},
            "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
            true},
           // A number and a Latin word inside Hebrew read as they are: "עם 42 ו Linux".
           {{"Linux", "\xD7\x95", "42", "\xD7\x9D\xD7\xA2"}, "\xD7\xA2\xD7\x9D 42 \xD7\x95 Linux", true},
           // Brackets drawn mirrored in right-to-left text read as written: "(שלום)".
           {{"(\xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9)"}, "(\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D)", true},
           // Arabic presentation forms become the letters (NFKC): "لا" from U+FEFB.
           {{"\xEF\xBB\xBB"}, "\xD9\x84\xD8\xA7", true},
           // A Hebrew word inside English: the line stays left to right.
           {{"The", "word", "\xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9", "means", "peace"},
            "The word \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D means peace",
            false},
           {{"plain", "text"}, "plain text", false}}) {
    pdf::Line line = visual_line(c.visual);
    // Changes the line in place: the order of the words, the letters inside them and the rtl flag.
    // The flag is checked as well as the text, because the English line with a Hebrew word has
    // that word turned round and must still count as left to right.
    pdf::to_logical_order(line);
    EXPECT_EQ(joined(line), c.logical);
    EXPECT_EQ(line.rtl, c.rtl) << c.logical;
  }
}

TEST(PdfBidi, ParagraphsReadInTheDirectionTheirSentencesEnd) {
  const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", drawn = "\xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9";
  // Works on its own copy and moves the words' boxes together with the line's box. Moving just one
  // of them would leave a line whose words lie outside it.
  auto below = [](pdf::Line line, float dy) {
    for (pdf::Word& w : line.words) w.box.y0 += dy, w.box.y1 += dy;
    line.box.y0 += dy, line.box.y1 += dy;
    return line;
  };
  // More Latin letters than Hebrew ones, and a full stop drawn at the left: the sentence
  // ends there, so the line reads right to left.
  std::vector<pdf::Line> lines = {visual_line({".Linux", "\xD7\x95", "LibreOffice", "Writer", drawn})};
  // A paragraph whose last line holds only a Latin word with its full stop at the left.
  lines.push_back(below(visual_line({"\xD7\x9D\xD7\xA2", drawn}), 40));
  // This line has no Hebrew letter of its own. It stands 14 pt under the line before it, close
  // enough to belong to the same paragraph, and has to come out right to left with its full stop
  // moved to the end. The next line is 46 pt further down and starts afresh.
  lines.push_back(below(visual_line({".Linux"}), 54));
  // English with a Hebrew word, its full stop at the right.
  lines.push_back(below(visual_line({"Say", drawn, "to", "them."}), 100));
  // The whole list is passed at once, unlike in the test above, so a line can be judged together
  // with its neighbours. The lines must be given from top to bottom, as they are here.
  pdf::to_logical_order(lines);
  EXPECT_EQ(joined(lines[0]), shalom + " LibreOffice Writer \xD7\x95 Linux.");
  EXPECT_EQ(joined(lines[1]), shalom + " \xD7\xA2\xD7\x9D");
  EXPECT_EQ(joined(lines[2]), "Linux.");
  EXPECT_EQ(joined(lines[3]), "Say " + shalom + " to them.");
  EXPECT_TRUE(lines[0].rtl && lines[1].rtl && lines[2].rtl);
  EXPECT_FALSE(lines[3].rtl);
}

TEST(PdfBidi, DirectionMarksAreDroppedAndCostLittle) {
  // Hundreds of thousands of marks and embeddings on one line around two Hebrew words.
  pdf::RawPage raw;
  raw.width = 612;
  raw.height = 792;
  raw.fonts.push_back({12, false, false});
  float x = 72;
  // Adds one glyph in font 0 and moves x on by its width. The marks are given width 0, so all
  // 400000 sit on one spot after the first word and the layout is the same as without them.
  auto add = [&](char32_t c, float w) {
    raw.glyphs.push_back({c, {x, 100, x + w, 112}, 0});
    x += w;
  };
  const char32_t marks[] = {0x200F, 0x202E, 0x202B, 0x2067, 0x200E, 0x202C, 0x2069, 0x061C};
  for (char32_t c : {U'\u05DD', U'\u05D5', U'\u05DC', U'\u05E9'}) add(c, 6);
  // Goes through the eight direction marks in turn, 50000 of each. Openings and closings do not
  // pair up neatly, so neither deep nesting nor stray closings may cost much time or change the
  // order of the two words.
  for (int i = 0; i < 400000; ++i) add(marks[i % 8], 0);
  add(U' ', 3);
  for (char32_t c : {U'\u05D4', U'\u05D1'}) add(c, 6);
  const pdf::PageText page = pdf::build_lines(raw);
  ASSERT_EQ(page.lines.size(), 1u);
  EXPECT_EQ(joined(page.lines[0]), "\xD7\x91\xD7\x94 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
  EXPECT_TRUE(page.lines[0].rtl);
}

// The engine reads a section's number at a column's foot apart from its title on the same
// baseline, with the whole next column in between: the number goes before its title. A
// figure of a table read that far apart stays where it is.
TEST(PdfText, ASectionNumberReadAColumnAwayFromItsTitleJoinsIt) {
  // Both numbers are placed in the same way and differ just in form: "6.3" has the dot of a
  // section number, "325" could be a figure from a table. The expected result is that the first
  // joins the title and the second does not.
  for (const std::string number : {"6.3", "325"}) {
    pdf::RawPage raw;
    raw.width = 612;
    raw.height = 792;
    raw.fonts.push_back({10, true, false});
    // Sets each character 5 pt wide and ends with a line feed glyph of no width, so every call is
    // a line of its own to the builder. "6.3" covers 54 to 69 and the title starts at 74, which
    // leaves the room of one space between them.
    auto line = [&](float x, float y, const std::string& text) {
      for (char c : text) {
        raw.glyphs.push_back({static_cast<char32_t>(c), {x, y, x + 5, y + 10}, 0});
        x += 5;
      }
      raw.glyphs.push_back({U'\n', {x, y, x, y + 10}, 0});
    };
    line(54, 544, number);
    // The 60 lines of the right column come between number and title in glyph order, at y 74 to
    // 723 and thus above and below 544. Joining the two therefore needs a search by position, as
    // they are far from adjacent in the input.
    for (int i = 0; i < 60; ++i) line(317, 74 + 11.0f * i, "Text of the right column");
    line(74, 544, "Trace Recording");
    const pdf::PageText page = pdf::build_lines(raw);
    const bool joined_up = std::any_of(page.lines.begin(), page.lines.end(), [&](const pdf::Line& l) {
      return joined(l) == number + " Trace Recording";
    });
    EXPECT_EQ(joined_up, number == "6.3") << number;
  }
}

TEST(PdfBidi, SplitLamAlefLigaturesAreTurnedRound) {
  // The engine splits the ligature's glyph into lam and alef in logical order, equal
  // halves; a word with fewer glyphs than letters says how many such glyphs it holds.
  std::vector<pdf::Glyph> glyphs = {{0x645, {0, 0, 6, 10}, 0},
                                    {0x644, {6, 0, 9, 10}, 0},
                                    {0x627, {9, 0, 12, 10}, 0},
                                    {0x644, {12, 0, 15.5f, 10}, 0},
                                    {0x627, {15.5f, 0, 18, 10}, 0}};
  // The last argument says one such ligature is to be mended. The first pair is 3 and 3 pt wide
  // and is the one swapped; the second, 3.5 and 2.5 pt, is unequal and must stay. Swapping both
  // would damage a word in which the two letters were drawn separately.
  pdf::mend_split_ligatures(glyphs, 0, 1);
  EXPECT_EQ(glyphs[1].code, 0x627u);  // the equal halves turned round
  EXPECT_EQ(glyphs[2].code, 0x644u);
  EXPECT_EQ(glyphs[3].code, 0x644u);  // two glyphs of their own stay
  EXPECT_EQ(glyphs[4].code, 0x627u);
}

TEST(PdfReader, ListLabelsStayAsPrintedAndItemsKeepTheirLines) {
  PdfPage page;
  float y = 100;
  auto item = [&](float x, const std::string& label, const std::vector<std::string>& lines) {
    page.texts.push_back({x, y, 12, label});
    for (const std::string& l : lines) {
      page.texts.push_back({x + 30, y, 12, l});
      y += 14.4f;
    }
  };
  item(72, "(a)", {"The first item runs over two lines and goes", "on here at the item's own indentation."});
  item(102, "(i)", {"A nested item."});
  item(72, "(b)", {"The second item."});
  add_lines(page, 72, y + 14, {"A paragraph after the list."});
  // Markdown has no ordered list with letters or small Roman numerals, so the items become bullets
  // with the printed label kept as text. The nested "(i)" is recognised by its indentation of 30
  // pt and not by its form, as a lone i could also be a letter in sequence.
  EXPECT_EQ(convert({page}),
            "- (a) The first item runs over two lines and goes on here at the item's own indentation.\n"
            "  - (i) A nested item.\n"
            "- (b) The second item.\n\n"
            "A paragraph after the list.\n");
}

TEST(PdfReader, PlainNumberingStaysAnOrderedListAndRestartsAreKept) {
  PdfPage page;
  add_lines(page, 72, 100, {"1.   One thing.", "2.   Another thing.", "3.   A third thing."});
  PdfPage restart;
  add_lines(restart, 72, 100, {"1.   One thing.", "2.   Another thing.", "1.   Again from one."});
  EXPECT_EQ(convert({page}), "1. One thing.\n2. Another thing.\n3. A third thing.\n");
  // A Markdown list counts up from its first number, so "1. 2. 1." would be shown as 1, 2, 3. When
  // the numbers do not run on, each item is a bullet with its own number as text, and the dot is
  // escaped so that it does not open an ordered list inside the item.
  EXPECT_EQ(convert({restart}), "- 1\\. One thing.\n- 2\\. Another thing.\n- 1\\. Again from one.\n");
}

// The two lower headings stand just 14.4 pt above their text, the normal line step, and are 12 pt
// like the body, so neither gap nor size separates them. The bold or italic style over the whole
// line has to do it, and the section numbers match the levels expected: 1, 1.1 and 1.1.1.
TEST(PdfReader, BoldOrItalicLineOfItsOwnIsNeverRunIntoTheText) {
  PdfPage page;
  page.texts.push_back({72, 80, 18, "1 Soils"});
  add_lines(page, 72, 110, {"Soils differ in how they hold water and air."});
  page.texts.push_back({72, 140, 12, "1.1 Texture", "F2"});
  add_lines(page, 72, 154.4f, {"Texture is the share of sand, silt and clay in a soil sample."});
  page.texts.push_back({72, 184, 12, "1.1.1 Sand", "F3"});
  add_lines(page, 72, 198.4f, {"Coarse particles drain quickly and hold few nutrients for plants."});
  EXPECT_EQ(convert({page}),
            "# 1 Soils\n\nSoils differ in how they hold water and air.\n\n## 1.1 Texture\n\nTexture is the "
            "share of "
            "sand, silt and clay in a soil sample.\n\n### 1.1.1 Sand\n\nCoarse particles drain quickly and "
            "hold few "
            "nutrients for plants.\n");
}

}  // namespace
}  // namespace vellumo

namespace vellumo {
namespace {

TEST(PdfReader, FootnoteLabelAtAPageBreakTakesNoSpace) {
  PdfPage first, second;
  // The line drawn through raw_content is the second one of this paragraph: 792 - 677.6 = 114.4,
  // one step below 100. It is written by hand so that the raised 1 follows "here" within the same
  // text object, with no gap to read a space from.
  add_lines(first, 72, 100, {"The survey counted every bird in the garden over a whole year of visits and"});
  // The label raised right after the last word of the page.
  first.raw_content =
      "BT /F1 12 Tf 72 677.6 Td (found more wrens than robins in the cold months of the winter season here) "
      "Tj "
      "/F1 7 Tf 4 Ts (1) Tj ET\n";
  first.texts.push_back({72, 700, 8, "1 Counted at dawn."});
  add_lines(second, 72, 100, {"and fewer in the summer."});
  // The sentence runs on to the next page behind the label, so joining the pages has to put the
  // space after "[^1]" and not before it. The note at the foot of the first page lies between the
  // two halves and must be taken out first.
  const std::string md = convert({first, second});
  EXPECT_NE(md.find("season here[^1] and fewer"), std::string::npos) << md;
  EXPECT_NE(md.find("[^1]: Counted at dawn."), std::string::npos) << md;
}

}  // namespace
}  // namespace vellumo

namespace vellumo {
namespace {

TEST(PdfFurniture, FootersBesideTheirNumbersGoAndLowBodyLinesStay) {
  // All six lines differ and end in a full stop, so nothing repeats between pages apart from the
  // furniture. This makes it fair to ask for each of them unchanged in the result.
  const std::vector<std::string> last_lines = {
      "Rain fell on the hills through the night.",   "The river rose by a metre before dawn.",
      "Farmers moved their sheep to higher ground.", "Roads in the valley were closed at noon.",
      "By evening the water had begun to fall.",     "Repairs to the bridge start next week."};
  std::vector<PdfPage> pages;
  for (int p = 1; p <= 6; ++p) {
    // Odd and even pages take turns with header and footer place, so over six pages each header is
    // seen three times and never on neighbouring pages. A comparison with just the page before
    // would miss them.
    PdfPage page;
    // Left and right pages carry different headers.
    page.texts.push_back({72, 40, 9, p % 2 ? "Chapter One: Soils" : "Survey of the Valley"});
    add_lines(page, 72, 90, {fmt::format("Body text of page {} begins here and runs on for a while.", p)});
    // The last body line sits low, just above the footer.
    add_lines(page, 72, 735, {last_lines[p - 1]});
    page.texts.push_back({290, 760, 10, fmt::format("-{}-", p), "F2"});
    // The footer stands at 761 and the number at 760, so both fall on about the same line, with
    // the footer to the right on odd pages and to the left on even ones. Each has to be recognised
    // in its own right, though the joined line differs from page to page.
    page.texts.push_back({p % 2 ? 440.0f : 72.0f, 761, 9, "Instructions for Form 7", "F2"});
    pages.push_back(std::move(page));
  }
  const std::string md = convert(pages);
  for (const char* gone : {"Chapter One", "Survey of the Valley", "Instructions", "-3-"})
    EXPECT_EQ(md.find(gone), std::string::npos) << gone << "\n" << md;
  for (const std::string& line : last_lines) EXPECT_NE(md.find(line), std::string::npos) << md;
}

}  // namespace
}  // namespace vellumo
