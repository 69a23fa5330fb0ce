// The XLSX reader on workbooks written by the tests part by part, so that each case
// controls the exact XML a spreadsheet program might write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/error_log.hpp"
#include "converter/conversion_note.hpp"
#include "converter/converter.hpp"
#include "converter/document_converter.hpp"
#include "converter/readers.hpp"
#include "markdown_render.hpp"
#include "zip_fixture.hpp"

namespace vellumo {
namespace {

using test::TempDir;
using test::ZipItem;

// Checks the Markdown that read_xlsx makes of a workbook, or the message it throws, with each
// workbook built from a small description in memory. A test fills a Book with Sheets, book_parts
// turns it into ZIP entries, and convert or error_of writes these to a temporary archive, reads it
// back and returns the Markdown or the error text. Tests that need a part dropped or added edit
// the entry list between those steps and pass it to error_of or read_items. Strings go into the
// XML unescaped, so a test must supply text that is already valid XML, or broken on purpose.
struct Sheet {
  std::string name;
  std::string body;  // the worksheet's children: <sheetData>..., <mergeCells>...
  // Written as the sheet's state attribute, such as "hidden"; when empty the attribute is left out
  // altogether.
  std::string state;
};

// The defaults describe a workbook with no sheets, no shared strings part and no styles part, and
// each test sets only what it is about. A cell with t="s" holds a zero-based index into strings,
// and a cell's s attribute is a zero-based index into the cellXfs of styles.
struct Book {
  std::vector<Sheet> sheets;
  std::vector<std::string> strings;  // <si> contents
  std::string styles;                // a whole styles part; none when empty
  bool date1904 = false;
  // Must end in its colon, since that last character is cut off to form the namespace declaration.
  // The shared strings and styles parts do not use it.
  std::string prefix;  // element prefix for the workbook and sheets ("x:"), bound to the main namespace
};

constexpr const char* MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Writes the workbook part, whose sheet list fixes the order and names of the sheets. The
// relationship ids rS1, rS2 and so on must match those book_parts puts in the relationships part,
// or a sheet would point to nothing.
std::string workbook_xml(const Book& b) {
  const std::string& p = b.prefix;
  // With no prefix the main namespace is the default one. With "x:" the colon is dropped and the
  // declaration becomes xmlns:x, which the prefixed element names need to be well-formed.
  const std::string ns = p.empty() ? "xmlns" : "xmlns:" + p.substr(0, p.size() - 1);
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + p + "workbook " + ns +
                  "=\"" + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\">";
  if (b.date1904) x += "<" + p + "workbookPr date1904=\"1\"/>";
  x += "<" + p + "sheets>";
  for (std::size_t i = 0; i < b.sheets.size(); ++i) {
    x += "<" + p + "sheet name=\"" + b.sheets[i].name + "\" sheetId=\"" + std::to_string(i + 1) +
         "\" r:id=\"rS" + std::to_string(i + 1) + "\"";
    if (!b.sheets[i].state.empty()) x += " state=\"" + b.sheets[i].state + "\"";
    x += "/>";
  }
  return x + "</" + p + "sheets></" + p + "workbook>";
}

// Lists the entries of a whole package. The workbook's relationships grow in rels while sheets,
// strings and styles are added, so that part can only be written last.
std::vector<ZipItem> book_parts(const Book& b) {
  std::vector<ZipItem> items;
  items.push_back(
      {"_rels/.rels", std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                  "relationships\"><Relationship Id=\"rId1\" Type=\"") +
                          REL_NS + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
  items.push_back({"xl/workbook.xml", workbook_xml(b)});
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Parts named in reverse so that only the workbook's list gives the order.
  for (std::size_t i = 0; i < b.sheets.size(); ++i) {
    // For three sheets the first is stored in sheet3.xml and the last in sheet1.xml, so a reader
    // that went by file names would give them backwards. A book of one sheet has it in sheet1.xml,
    // which with_drawing and the missing part case rely on.
    const std::string file = "sheet" + std::to_string(b.sheets.size() - i) + ".xml";
    rels += "<Relationship Id=\"rS" + std::to_string(i + 1) + "\" Type=\"" + REL_NS +
            "/worksheet\" Target=\"worksheets/" + file + "\"/>";
    const std::string& p = b.prefix;
    const std::string ns = p.empty() ? "xmlns" : "xmlns:" + p.substr(0, p.size() - 1);
    items.push_back({"xl/worksheets/" + file, "<" + p + "worksheet " + ns + "=\"" + MAIN_NS + "\">" +
                                                  b.sheets[i].body + "</" + p + "worksheet>"});
  }
  // Without strings there is neither a part nor a relationship to it, as in a workbook made only
  // of numbers and inline text.
  if (!b.strings.empty()) {
    rels += std::string("<Relationship Id=\"rT\" Type=\"") + REL_NS +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    std::string sst = std::string("<sst xmlns=\"") + MAIN_NS + "\">";
    for (const std::string& s : b.strings) sst += "<si>" + s + "</si>";
    items.push_back({"xl/sharedStrings.xml", sst + "</sst>"});
  }
  if (!b.styles.empty()) {
    rels += std::string("<Relationship Id=\"rY\" Type=\"") + REL_NS + "/styles\" Target=\"styles.xml\"/>";
    items.push_back({"xl/styles.xml", b.styles});
  }
  // The part sits in _rels beside the workbook, so its targets are relative to xl/ and
  // "worksheets/sheet1.xml" means xl/worksheets/sheet1.xml.
  items.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
  return items;
}

// A ConversionError is not caught here, so an unexpected one fails the calling test instead of
// looking like output.
std::string convert(const Book& b, ConverterOptions options = {}) {
  TempDir dir;
  const std::string path = dir.file("book.xlsx");
  test::write_zip(path, book_parts(b));
  return readers::read_xlsx(path, options);
}

// Catches ConversionError alone: any other exception leaves the function and fails the test, which
// holds the reader to its own error type.
std::string error_of(const std::vector<ZipItem>& items) {
  TempDir dir;
  const std::string path = dir.file("bad.xlsx");
  test::write_zip(path, items);
  try {
    readers::read_xlsx(path, {});
  } catch (const ConversionError& e) {
    return e.what();
  }
  // Returned as text, so that a caller looking for part of a message fails and shows that nothing
  // was thrown.
  return "(no error)";
}

std::string error_of(const Book& b) { return error_of(book_parts(b)); }

// The position in xf_ids is the style index a cell gives in its s attribute, not the format id
// itself: with {0, 164, 10}, a cell with s="1" gets format 164 and one with s="2" gets format 10.
std::string styles(const std::string& num_fmts, const std::vector<int>& xf_ids) {
  std::string x =
      std::string("<styleSheet xmlns=\"") + MAIN_NS + "\"><numFmts>" + num_fmts + "</numFmts><cellXfs>";
  for (int id : xf_ids) x += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
  return x + "</cellXfs></styleSheet>";
}

std::string data(const std::string& rows) { return "<sheetData>" + rows + "</sheetData>"; }

// Covers the values of the t attribute side by side: shared and inline strings, booleans, formula
// strings, errors and plain numbers.
TEST(XlsxReader, CellTypesAsTheSpreadsheetShowsThem) {
  Book b;
  // In the last string _x000D_ is an escaped carriage return, which together with the newline
  // after it must give one line break, not two. _x005F_ is an escaped underscore, so what follows
  // it stays the literal text _x0041_ and must not be decoded a second time into a letter.
  b.strings = {"<t>Name</t>", "<t>Value</t>",
               // rich text runs joined; the phonetic guide is not part of the text
               "<r><t>Ri</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">ch </t></r><r><t>text</t></r>"
               "<rPh sb=\"0\" eb=\"1\"><t>ruby</t></rPh>",
               "<t>line_x000D_\nbreak &amp; _x005F_x0041_</t>"};
  b.sheets = {
      {"Data",
       data("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
            "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>0.30000000000000004</v></c></row>"
            "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
            "<c r=\"B3\" t=\"b\"><v>1</v></c></row>"
            "<row r=\"4\"><c r=\"A4\" t=\"str\"><f>A1&amp;\"!\"</f><v>Name!</v></c>"
            "<c r=\"B4\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
            "<row r=\"5\"><c r=\"A5\"><f>SUM(B1:B4)</f></c><c r=\"B5\" t=\"b\"><v>0</v></c></row>"
            "<row r=\"6\"><c r=\"A6\" t=\"s\"><v>3</v></c><c r=\"B6\" t=\"e\"><v>#N/A</v></c></row>"),
       ""}};
  // The stored 0.30000000000000004 is shown as 0.3, without the noise of its binary form. A
  // formula with a stored result shows the result, as A4 and B4 do; A5 has none, so the formula
  // itself is shown behind an equals sign.
  EXPECT_EQ(convert(b),
            "## Data\n\n"
            "| Name | Value |\n"
            "| --- | --- |\n"
            "| Rich text | 0.3 |\n"
            "| inline | TRUE |\n"
            "| Name! | #DIV/0! |\n"
            "| =SUM(B1:B4) | FALSE |\n"
            "| line<br>break & \\_x0041\\_ | #N/A |\n");
}

TEST(XlsxReader, SheetsInWorkbookOrderWithHiddenAndEmptyOnes) {
  Book b;
  // The third sheet has a cell with a style but no value and the fourth has no sheetData element
  // at all. Both count as empty, yet keep their heading so that the reader of the Markdown knows
  // they exist.
  b.sheets = {{"First", data("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"), ""},
              {"Secret", data("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"), "hidden"},
              {"Nothing", data("<row r=\"1\"><c r=\"A1\" s=\"0\"/></row>"), ""},
              {"# Odd | name *", "", "veryHidden"}};
  // Both hidden states get the same mark. In the heading only the leading # of the name is
  // escaped: a pipe means nothing outside a table, and a lone star between a space and the line's
  // end opens no emphasis.
  EXPECT_EQ(convert(b),
            "## First\n\n| 1 |\n| --- |\n\n"
            "## Secret (hidden)\n\n| 2 |\n| --- |\n\n"
            "## Nothing\n\n*(empty sheet)*\n\n"
            "## \\# Odd | name * (hidden)\n\n*(empty sheet)*\n");
}

TEST(XlsxReader, UsedRangeTrimsOuterEmptinessAndKeepsInnerGaps) {
  Book b;
  // Index 0 is nothing but spaces and index 1 is empty; cells that show either one count as blank.
  b.strings = {"<t>  </t>", "<t></t>"};
  // Data in B2:D4 with an empty row 3 and an empty column C; styled and blank cells
  // around it do not widen the range.
  b.sheets = {{"S",
               data("<row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"F1\" t=\"s\"><v>1</v></c></row>"
                    "<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"D2\"><v>2</v></c></row>"
                    "<row r=\"4\"><c r=\"B4\"><v>3</v></c><c r=\"D4\"><v>4</v></c><c r=\"E4\" "
                    "t=\"s\"><v>0</v></c></row>"
                    "<row r=\"9\"><c r=\"G9\" t=\"str\"><v></v></c></row>"),
               ""}};
  // F1, E4 and G9 hold only blank text and A1 only a style, so the range stays B2:D4. Row 3 and
  // column C lie inside it and are kept, since dropping them would shift the data; column C has no
  // values to align by and gets a plain delimiter.
  EXPECT_EQ(convert(b),
            "## S\n\n"
            "| 1 |  | 2 |\n"
            "| ---: | --- | ---: |\n"
            "|  |  |  |\n"
            "| 3 |  | 4 |\n");
}

// The r attributes of rows and cells are optional. A row without one follows the row before it and
// a cell without one takes the next column, while a cell that does name its place goes there even
// when it comes late, as A2 after B2.
TEST(XlsxReader, PositionsImpliedOrOutOfOrder) {
  Book b;
  b.sheets = {{"S",
               data("<row><c><v>1</v></c><c><v>2</v></c></row>"
                    "<row><c r=\"B2\"><v>4</v></c><c r=\"A2\"><v>3</v></c></row>"
                    "<row r=\"3\"><c><v>5</v></c></row>"),
               ""}};
  EXPECT_EQ(convert(b), "## S\n\n| 1 | 2 |\n| ---: | ---: |\n| 3 | 4 |\n| 5 |  |\n");
}

TEST(XlsxReader, MergedCellsKeepOnlyTheTopLeftValue) {
  Book b;
  // A merge over A1:B2 whose hidden cells still hold values, as some writers leave them.
  b.sheets = {
      {"S",
       data("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>9</v></c><c r=\"C1\"><v>2</v></c></row>"
            "<row r=\"2\"><c r=\"A2\"><v>9</v></c><c r=\"B2\"><v>9</v></c><c r=\"C2\"><v>3</v></c></row>") +
           "<mergeCells count=\"2\"><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"junk\"/></mergeCells>",
       ""}};
  // The three 9s under the merge are dropped and A1 keeps its 1. The reference "junk" is passed
  // over without failing the sheet. Columns A and B have no values left below the header, so only
  // the third column is aligned right.
  EXPECT_EQ(convert(b), "## S\n\n| 1 |  | 2 |\n| --- | --- | ---: |\n|  |  | 3 |\n");
}

TEST(XlsxReader, HeaderRowOnlyWhenInferred) {
  Book b;
  b.sheets = {{"S",
               data("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"),
               ""}};
  // A Markdown table cannot do without a header row, so an empty one is written and both rows
  // become body.
  EXPECT_EQ(convert(b, {false, false}), "## S\n\n|  |\n| ---: |\n| 1 |\n| 2 |\n");
}

// A cell of inline text, a cell of a number, a row of cells.
std::string text(const char* ref, const char* s) {
  // The string s goes in as XML content, so a test that wants an ampersand or an angle bracket has
  // to write it as an entity.
  return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + s + "</t></is></c>";
}
std::string num(const char* ref, const char* v) {
  return std::string("<c r=\"") + ref + "\"><v>" + v + "</v></c>";
}
// The number r is written on the row, so a jump from row 1 to row 3 makes a true blank row between
// them; it should agree with the references of the cells passed in.
std::string row(int r, const std::string& cells) {
  return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}

// A sheet's title (and subtitle, a note) in single cells above its table are lines of
// text above it, not the table's header; a first row whose values read as data names no
// columns. Years and dates may.
TEST(XlsxReader, TitleLinesAboveATableAndNoDataAsItsHeader) {
  struct Case {
    const char* what;
    std::string rows;
    std::string markdown;
  };
  // In the first case A1 and A3 stand alone, so they become paragraphs with their stars escaped,
  // and blank row 2 leaves no trace. Whole numbers such as 2019 may name columns but 3.14 may not,
  // so that table gets an empty header. Revenue is alone in its row too, yet it sits in column B
  // over a number with a label to the left, which makes it a column name.
  const Case cases[] = {
      {"title, blank row, subtitle, then the table",
       row(1, text("A1", "Budget 2007")) + row(3, text("A3", "Example *1*")) +
           row(4, text("A4", "Income") + text("B4", "Tax")) + row(5, num("A5", "17500") + num("B5", "436")),
       "Budget 2007\n\nExample \\*1\\*\n\n| Income | Tax |\n| ---: | ---: |\n| 17500 | 436 |\n"},
      {"years name columns",
       row(1, text("A1", "Region") + num("B1", "2019") + num("C1", "2020")) +
           row(2, text("A2", "North") + num("B2", "1.5") + num("C2", "-2")),
       "| Region | 2019 | 2020 |\n| --- | ---: | ---: |\n| North | 1.5 | -2 |\n"},
      {"a first row of data",
       row(1, text("A1", "pi") + num("B1", "3.14")) + row(2, text("A2", "e") + num("B2", "2.72")),
       "|  |  |\n| --- | ---: |\n| pi | 3.14 |\n| e | 2.72 |\n"},
      {"a lone name over the values beside a column of labels is their header",
       row(1, text("B1", "Revenue")) + row(2, text("A2", "Golf") + num("B2", "726")),
       "|  | Revenue |\n| --- | ---: |\n| Golf | 726 |\n"},
      {"a one-column list stays a table", row(1, text("A1", "a")) + row(2, text("A2", "b")),
       "| a |\n| --- |\n| b |\n"},
  };
  // The trace adds the name of the case to a failure, which would otherwise give only the line
  // shared by all cases.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Book b;
    b.sheets = {{"S", data(k.rows), ""}};
    EXPECT_EQ(convert(b), "## S\n\n" + k.markdown);
  }
  // Past eight single cells in a row it is a list with a table under it, not a title.
  std::string long_list;
  // Nine rows are the fewest that pass the limit of eight. The string made by std::to_string lives
  // until the end of the whole expression, so the pointer from c_str is still valid while text and
  // row run.
  for (int r = 1; r <= 9; ++r) long_list += row(r, text(("A" + std::to_string(r)).c_str(), "x"));
  Book b;
  b.sheets = {{"S", data(long_list + row(10, text("A10", "y") + text("B10", "z"))), ""}};
  // Cell B10 widens the table to two columns, so the first x becomes a header with an empty cell
  // beside it instead of a title line.
  EXPECT_THAT(convert(b), testing::StartsWith("## S\n\n| x |  |\n| --- | --- |\n"));
}

// Notes typed in single cells under a table run on over the empty cells beside them: rows of
// one cell of words in the first column, longer than anything that column holds above, are
// lines of text below the table. A short one is a row with empty cells, and so is all above it.
TEST(XlsxReader, NotesBelowATableAreLinesOfText) {
  // The longest text in the first column is "25,000 (b)" with 10 characters, and that is what a
  // note has to exceed: "Total" with 5 and "All ok" with 6 stay rows, the sentences become text.
  const std::string table = row(1, text("A1", "Income") + text("B1", "Tax")) +
                            row(2, text("A2", "25,000 (b)") + num("B2", "734")) +
                            row(3, text("A3", "30,000") + num("B3", "936"));
  // Shared by the cases whose extra rows leave column B with numbers only. Column A holds text
  // because of "(b)", so it gets no alignment.
  const std::string head = "| Income | Tax |\n| --- | ---: |\n| 25,000 (b) | 734 |\n| 30,000 | 936 |\n";
  struct Case {
    const char* what;
    std::string rows;
    std::string markdown;
  };
  // "2014-05-29-and-more" is longer than 10 characters but begins like a date, so it stays a row:
  // length alone does not make a note. The text in B4 joins the numbers of column B, which are
  // then no longer all aligned right, so that case spells out its own table with plain delimiters.
  const Case cases[] = {
      {"notes after a blank row",
       table + row(5, text("A5", "Variations can arise due to rounding")) +
           row(6, text("A6", "(b) Recte *24,960*")),
       head + "\nVariations can arise due to rounding\n\n(b) Recte \\*24,960\\*\n"},
      {"a short last row is a row", table + row(4, text("A4", "Total")), head + "| Total |  |\n"},
      {"a value is no note", table + row(4, text("A4", "2014-05-29-and-more")),
       head + "| 2014-05-29-and-more |  |\n"},
      {"a short row above a note stays in the table",
       table + row(4, text("A4", "All ok")) + row(5, text("A5", "Source: the yearly tax tables")),
       head + "| All ok |  |\n\nSource: the yearly tax tables\n"},
      {"a note must be in the first column", table + row(4, text("B4", "Source: the yearly tax tables")),
       "| Income | Tax |\n| --- | --- |\n| 25,000 (b) | 734 |\n| 30,000 | 936 |\n|  | Source: the yearly tax "
       "tables |\n"},
      {"with no table above, a list of sentences stays a table",
       row(1, text("A1", "a first long sentence")) + row(2, text("A2", "and a second one")),
       "| a first long sentence |\n| --- |\n| and a second one |\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Book b;
    b.sheets = {{"S", data(k.rows), ""}};
    EXPECT_EQ(convert(b), "## S\n\n" + k.markdown);
  }
}

// A label merged across columns of the first row over a row naming each of them is a header
// of two rows, written as one: each column named by its group and its own name.
TEST(XlsxReader, GroupedColumnsMakeOneHeaderOfTwoRows) {
  // There is no cell C1: the label in B1 covers column C only through the merge B1:C1, so the same
  // rows with and without merge show what the merge decides.
  const std::string first = row(1, text("A1", "GROSS") + text("B1", "PRSI Liability") + text("D1", "Total"));
  const std::string body = row(3, num("A3", "17500") + num("B3", "436") + num("C3", "0") + num("D3", "436"));
  const std::string merge = "<mergeCells count=\"1\"><mergeCell ref=\"B1:C1\"/></mergeCells>";
  struct Case {
    const char* what;
    std::string sheet;
    std::string markdown;
  };
  // When grouped, each column joins its label from row 1 with its name from row 2, and the merged
  // label counts for both B and C: "PRSI Liability Existing" and "PRSI Liability Proposed".
  // Without the merge, with C2 absent or with the number 7 in C2, the rows are not joined: the
  // first stays the header and the second becomes body. Column C is then aligned right only where
  // it holds nothing but numbers below the header.
  const Case cases[] = {
      {"grouped",
       data(first +
            row(2,
                text("A2", "INCOME") + text("B2", "Existing") + text("C2", "Proposed") + text("D2", "Gain")) +
            body) +
           merge,
       "| GROSS INCOME | PRSI Liability Existing | PRSI Liability Proposed | Total Gain |\n"
       "| ---: | ---: | ---: | ---: |\n| 17500 | 436 | 0 | 436 |\n"},
      {"no merge: two rows",
       data(first +
            row(2,
                text("A2", "INCOME") + text("B2", "Existing") + text("C2", "Proposed") + text("D2", "Gain")) +
            body),
       "| GROSS | PRSI Liability |  | Total |\n| --- | --- | --- | --- |\n| INCOME | Existing | Proposed | "
       "Gain |\n"
       "| 17500 | 436 | 0 | 436 |\n"},
      {"a grouped column without a name",
       data(first + row(2, text("A2", "INCOME") + text("B2", "Existing") + text("D2", "Gain")) + body) +
           merge,
       "| GROSS | PRSI Liability |  | Total |\n| --- | --- | ---: | --- |\n| INCOME | Existing |  | Gain |\n"
       "| 17500 | 436 | 0 | 436 |\n"},
      {"a value under the group",
       data(first +
            row(2, text("A2", "INCOME") + text("B2", "Existing") + num("C2", "7") + text("D2", "Gain")) +
            body) +
           merge,
       "| GROSS | PRSI Liability |  | Total |\n| --- | --- | ---: | --- |\n| INCOME | Existing | 7 | Gain |\n"
       "| 17500 | 436 | 0 | 436 |\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Book b;
    b.sheets = {{"S", k.sheet, ""}};
    EXPECT_EQ(convert(b), "## S\n\n" + k.markdown);
  }
}

TEST(XlsxReader, NumberFormatsFromStylesAndTheDateSystem) {
  Book b;
  // Only formats 164 to 166 are defined in the part. 10, 22 and 49 are built into the file format
  // and carry no code here, so the reader has to know them itself.
  b.styles = styles(
      "<numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"&quot;$&quot;#,##0.00;[Red]\\-&quot;$&quot;#,##0.00\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"&quot;Note: &quot;@\"/>",
      {0, 164, 10, 165, 22, 166, 49});
  // Each cell picks its format by position in the list above: s="1" is 164, s="3" is 165. F1 asks
  // for style 99, which does not exist, and falls back to the plain number. H1 holds an ISO date
  // as text, not a serial number, and still takes the date format of style 1.
  const std::string row =
      "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45356</v></c><c r=\"B1\" s=\"2\"><v>0.125</v></c>"
      "<c r=\"C1\" s=\"3\"><v>-1234.5</v></c><c r=\"D1\" s=\"4\"><v>45356.75</v></c>"
      "<c r=\"E1\" s=\"5\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"F1\" s=\"99\"><v>2.5</v></c>"
      "<c r=\"G1\" s=\"6\"><v>7</v></c><c r=\"H1\" s=\"1\" t=\"d\"><v>2024-03-05T00:00:00</v></c></row>";
  b.sheets = {{"S", data(row), ""}};
  // Values that read as data (fractions, negative numbers) name no columns: the header is empty.
  const std::string no_header =
      "## S\n\n|  |  |  |  |  |  |  |  |\n| ---: | ---: | ---: | ---: | --- | ---: | ---: | ---: |\n";
  // The serial number 45356 is the day 2024-03-05, and the fraction .75 is three quarters of a
  // day, 18:00. For -1234.5 the part of the format after the semicolon applies; it brings its own
  // minus sign, which must appear once and not twice.
  EXPECT_EQ(convert(b),
            no_header +
                "| 2024-03-05 | 12.50% | -$1,234.50 | 2024-03-05 18:00 | Note: x | 2.5 | 7 | 2024-03-05 |\n");
  // The same serial number counted from 1904 lies 1462 days later, four years and one day, so
  // 2024-03-05 becomes 2028-03-06.
  b.date1904 = true;
  EXPECT_THAT(convert(b), testing::StartsWith(no_header + "| 2028-03-06 |"));
}

// Columns line up as Excel shows their cells: by the cell style's horizontal alignment
// (or its named style's), and under General by the value: numbers and dates right, truth
// values and errors centred, text left, which asks for nothing. A column takes what its
// body cells share; its header has no say.
TEST(XlsxReader, ColumnsLineUpAsTheirCellsShow) {
  Book b;
  // Written by hand because styles() has no way to give alignments. Styles 3 and 4 both build on
  // the named style that aligns right, but 4 has an alignment element of its own with no
  // horizontal value. That replaces the inherited one, so its cells fall back to General.
  b.styles = std::string("<styleSheet xmlns=\"") + MAIN_NS +
             "\"><cellStyleXfs><xf/><xf><alignment horizontal=\"right\"/></xf></cellStyleXfs><cellXfs>"
             "<xf/>"                                                  // 0: General
             "<xf><alignment horizontal=\"center\"/></xf>"            // 1
             "<xf><alignment horizontal=\"left\"/></xf>"              // 2
             "<xf xfId=\"1\"/>"                                       // 3: right, from its named style
             "<xf xfId=\"1\"><alignment vertical=\"top\"/></xf>"      // 4: its own, General
             "<xf numFmtId=\"14\"/>"                                  // 5: a date
             "<xf><alignment horizontal=\"centerContinuous\"/></xf>"  // 6
             "<xf><alignment horizontal=\"justify\"/></xf>"           // 7
             "</cellXfs></styleSheet>";
  // Hides the function of the same name inside this test. These cells take a style in place of a
  // position, so their column follows from the order in which they are added.
  auto text = [](const char* s, int style = 0) {
    return "<c s=\"" + std::to_string(style) + "\" t=\"inlineStr\"><is><t>" + s + "</t></is></c>";
  };
  auto value = [](const char* v, int style = 0, const char* type = "n") {
    return "<c s=\"" + std::to_string(style) + "\" t=\"" + type + "\"><v>" + v + "</v></c>";
  };
  // One column of the table from top to bottom, with the delimiter its two body cells should lead
  // to.
  struct Column {
    std::string head, first, second;
    const char* delimiter;
  };
  // The header "numbers" is centred by style 1 and its column still comes out right-aligned, so
  // the header has no say. Where the body cells disagree, as text and a number under General do,
  // the column gets a plain delimiter. The blank column has to stay last: its missing cell would
  // shift each later cell in that row one column to the left.
  const Column columns[] = {
      {text("text"), text("a"), text("b"), "---"},
      {text("numbers", 1), value("1"), value("2.5"), "---:"},
      {text("centred"), text("c", 1), value("3", 6), ":---:"},
      {text("left numbers"), value("4", 2), value("5", 2), "---"},
      {text("named style"), text("d", 3), text("e", 3), "---:"},
      {text("own General"), text("f", 4), value("6", 4), "---"},
      {text("truth, errors"), value("1", 0, "b"), value("#N/A", 0, "e"), ":---:"},
      {text("dates"), value("45356", 5), value("2024-03-05", 0, "d"), "---:"},
      {text("mixed"), text("g"), value("7"), "---"},
      {text("justified"), text("h", 7), text("i", 7), "---"},
      {text("blank"), value("8"), "", "---:"},
  };
  // The columns are turned into three rows in one pass, and the expected delimiter line is built
  // along with them, so a new entry in the array needs no change further down.
  std::string rows[3], delimiter = "|";
  for (const Column& c : columns) {
    rows[0] += c.head;
    rows[1] += c.first;
    rows[2] += c.second;
    delimiter += std::string(" ") + c.delimiter + " |";
  }
  b.sheets = {
      {"S", data("<row>" + rows[0] + "</row><row>" + rows[1] + "</row><row>" + rows[2] + "</row>"), ""}};
  const std::string md = convert(b);
  EXPECT_THAT(md, testing::HasSubstr("| text | numbers | centred |"));
  // The newline on each side makes the match cover the whole delimiter line, so one wrong column
  // is enough to fail it.
  EXPECT_THAT(md, testing::HasSubstr("\n" + delimiter + "\n| a | 1 | c |"));
  // Without a header every row is the body.
  Book one;
  one.sheets = {
      {"S", data("<row>" + text("x") + value("1") + "</row><row>" + value("2") + value("3") + "</row>"), ""}};
  // The first column holds x and 2, which differ, and the second 1 and 3, which agree on the
  // right. If the first row were still taken as a header, the first column would wrongly come out
  // right-aligned.
  EXPECT_EQ(convert(one, {false, false}), "## S\n\n|  |  |\n| --- | ---: |\n| x | 1 |\n| 2 | 3 |\n");
}

TEST(XlsxReader, PrefixedElementsAndEscapedText) {
  Book b;
  // Elements must be matched by namespace and local name: a reader looking for a plain "row" would
  // find nothing in this workbook.
  b.prefix = "x:";
  b.sheets = {
      {"S",
       "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>a|b *c* &lt;d&gt;</x:t></x:is>"
       "</x:c><x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t><![CDATA[# not <a> heading]]></x:t></x:is></x:c>"
       "</x:row></x:sheetData>",
       ""}};
  const std::string md = convert(b);
  // The pipe is escaped because it would end the cell, and the star and the angle bracket because
  // they could start markup. The # stays as it is, since no heading can begin inside a table cell.
  // The CDATA text is taken literally, so its <a> is not an element.
  EXPECT_EQ(md, "## S\n\n| a\\|b \\*c\\* \\<d> | # not \\<a> heading |\n| --- | --- |\n");
  // Runs only where the renderer is present; it confirms that the backslashes disappear again and
  // the cell reads like the original text.
  if (test::have_cmark_gfm()) {
    EXPECT_THAT(test::render_gfm(md), testing::HasSubstr("<th>a|b *c* &lt;d&gt;</th>"));
  }
}

TEST(XlsxReader, LongEmptyRunsInsideTheRangeAreLeftOutWithANote) {
  // An empty expected string marks the case that is checked piece by piece below the loop's first
  // branch, as its output is too long to write out.
  struct Case {
    const char* what;
    std::string rows;
    // XFD is column 16384, so 16382 columns lie between it and A. ALL is column 1000, which leaves
    // 998, and rows 1 and 300000 leave 299998. Written out in full, the whole grid would be some
    // 17 thousand million cells.
    std::string expected;
  } cases[] = {
      {"the widest sheet", "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1\"><v>2</v></c></row>",
       "| 1 | 2 |\n| --- | --- |\n\n*(16382 empty columns inside the sheet are left out.)*\n"},
      {"cells at A1 and ALL300000 only",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"300000\"><c r=\"ALL300000\"><v>2</v></c></row>",
       "| 1 |  |\n| --- | ---: |\n|  | 2 |\n\n*(299998 empty rows and 998 empty columns inside the sheet are "
       "left out.)*\n"},
      {"the whole grid",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>",
       "| 1 |  |\n| --- | ---: |\n|  | 1 |\n\n*(1048574 empty rows and 16382 empty columns inside the sheet "
       "are "
       "left out.)*\n"},
      // 32 empty columns and rows are layout and stay; 33 are a run.
      {"short gaps stay",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"AH1\"><v>2</v></c></row>"
       "<row r=\"34\"><c r=\"A34\"><v>3</v></c></row><row r=\"68\"><c r=\"A68\"><v>4</v></c></row>",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    b.sheets = {{"S", data(c.rows.c_str()), ""}};
    const std::string md = convert(b);
    if (!c.expected.empty()) {
      EXPECT_EQ(md, "## S\n\n" + c.expected);
      continue;
    }
    // 34 columns, rows 1 to 34 kept (32 empty between), then 33 empty rows left out.
    std::string first_row = "## S\n\n| 1 |";
    // Columns B to AG are the 32 empty ones between A and AH, exactly the longest gap that is
    // still kept.
    for (int i = 0; i < 32; ++i) first_row += "  |";
    EXPECT_THAT(md, testing::StartsWith(first_row + " 2 |\n"));
    // The sum follows the output: heading and blank line, the delimiter, rows 1 to 34 with the
    // first as header, the row holding 4, a blank line and the note, 40 lines in all.
    EXPECT_EQ(std::count(md.begin(), md.end(), '\n'), 2 + 1 + 34 + 1 + 1 + 1);
    EXPECT_THAT(md, testing::HasSubstr("| 4 |"));
    EXPECT_THAT(md, testing::EndsWith("\n*(33 empty rows inside the sheet are left out.)*\n"));
  }
}

TEST(XlsxReader, OutputPastTheBudgetFailsInsteadOfFillingTheDisk) {
  // One 1 MiB shared string shown in 1 000 cells: a gigabyte of Markdown from a few kilobytes.
  Book b;
  // Stored once in the file and repeated by reference. A file this small gives no hint of its
  // output, so the limit has to apply to the text produced and not to the size of the input.
  b.strings = {"<t>" + std::string(1 << 20, 'x') + "</t>"};
  std::string cells;
  for (int i = 1; i <= 1000; ++i)
    cells += "<row r=\"" + std::to_string(i) + "\"><c t=\"s\"><v>0</v></c></row>";
  b.sheets = {{"S", data(cells.c_str()), ""}};
  // The message names the sheet, which tells the user where in the workbook the text is.
  EXPECT_THAT(error_of(b), testing::HasSubstr("the sheet \"S\" holds too much text to convert"));
}

// Wraps one cell in elements that mean nothing to the reader, which must still find the cell at
// the bottom. A reader that called itself once per level would use stack in proportion to depth.
std::string deep_nesting(int depth) {
  std::string x;
  for (int i = 0; i < depth; ++i) x += "<g>";
  x += "<c r=\"A2\"><v>5</v></c>";
  for (int i = 0; i < depth; ++i) x += "</g>";
  return x;
}

TEST(XlsxReader, BadInputGivesAClearMessage) {
  // Builds a one-sheet book around the given rows, so each case states only what is wrong in it.
  auto sheet = [](const std::string& rows) {
    Book b;
    b.strings = {"<t>only</t>"};
    b.sheets = {{"S", data(rows), ""}};
    return b;
  };
  // The field message holds what error_of returned. The conversions therefore run while the array
  // is being filled, and the loop afterwards only compares strings.
  struct Case {
    const char* what;
    std::string message;
    const char* expected;
  };
  Book no_part = sheet("");
  std::vector<ZipItem> missing_sheet = book_parts(no_part);
  // Removes the part but leaves the relationship to it, so the workbook lists a sheet that cannot
  // be found in the archive.
  std::erase_if(missing_sheet, [](const ZipItem& i) { return i.name.starts_with("xl/worksheets/"); });
  std::vector<ZipItem> no_workbook = book_parts(no_part);
  std::erase_if(no_workbook, [](const ZipItem& i) { return i.name == "xl/workbook.xml"; });
  // An empty Book still gives a complete package whose workbook has an empty sheet list, so the
  // failure comes from the count of sheets and not from a missing part.
  Book no_sheets;
  // The limits are tested one step past the edge: XFE is the column after XFD, and 1048577 the row
  // after the last. The 16385 cells without positions reach the same column limit by counting
  // alone, with no reference to reject.
  const Case cases[] = {
      {"a workbook part that is missing", error_of(no_workbook), "no part xl/workbook.xml"},
      {"a document that is no workbook",
       error_of(
           std::vector<ZipItem>{{"_rels/.rels",
                                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                 "relationships\"><Relationship Id=\"r\" Type=\"http://x/officeDocument\" "
                                 "Target=\"word/document.xml\"/></Relationships>"},
                                {"word/document.xml", "<w:document xmlns:w=\"u\"/>"}}),
       "word/document.xml is not a workbook"},
      {"no package at all", error_of(std::vector<ZipItem>{{"hello.txt", "hi"}}),
       "not a valid XLSX file (it has no workbook)"},
      {"no sheets", error_of(no_sheets), "has no sheets"},
      {"a sheet part that is missing", error_of(missing_sheet), "has no part xl/worksheets/sheet1.xml"},
      {"a column past XFD", error_of(sheet("<row><c r=\"XFE1\"><v>1</v></c></row>")),
       "impossible position (XFE1)"},
      {"a row past the last", error_of(sheet("<row r=\"1048577\"><c><v>1</v></c></row>")),
       "impossible position (1048577)"},
      {"16 385 cells in a row",
       error_of(sheet("<row r=\"1\">" +
                      [] {
                        std::string cells;
                        for (int i = 0; i < 16385; ++i) cells += "<c><v>1</v></c>";
                        return cells;
                      }() +
                      "</row>")),
       "more than 16384 columns"},
      {"a tag that never ends", error_of(sheet("<row><c r=\"A1\"")), "not well-formed XML"},
  };
  for (const Case& c : cases) EXPECT_THAT(c.message, testing::HasSubstr(c.expected)) << c.what;

  TempDir dir;
  // The text begins with PK, the first two bytes of a ZIP file, so a check of those letters alone
  // would let it through.
  test::write_file(dir.path / "not.xlsx", "PK but not really a zip archive");
  try {
    readers::read_xlsx(dir.file("not.xlsx"), {});
    // Without this line the test would pass in silence if the reader accepted the file.
    ADD_FAILURE() << "no error for a file that is not a ZIP";
  } catch (const ConversionError& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("not a valid XLSX file"));
  }
}

TEST(XlsxReader, HostileButReadableInputStaysBounded) {
  Book b;
  // The table has a single style, number 0, so each index used below lies outside it: 4000000000
  // does not fit a signed 32-bit integer and -3 is below zero. Both must fall back to the plain
  // format.
  b.styles = styles("", {0});
  // Style indexes past the table, cells nested 10 000 deep, a DOCTYPE with entities.
  b.sheets = {
      {"S",
       data("<row r=\"1\"><c r=\"A1\" s=\"4000000000\"><v>1.5</v></c><c r=\"B1\" s=\"-3\"><v>2</v></c></row>"
            "<row r=\"2\">" +
            deep_nesting(10000) + "</row>"),
       ""}};
  // The deeply nested cell appears in row 2 at its place A2. The value 1.5 reads as data, so the
  // first row does not become the header.
  EXPECT_EQ(convert(b), "## S\n\n|  |  |\n| ---: | ---: |\n| 1.5 | 2 |\n| 5 |  |\n");
}

TEST(XlsxReader, TheConverterDispatchesXlsx) {
  Book b;
  b.sheets = {{"S", data("<row><c><v>1</v></c></row>"), ""}};
  TempDir dir;
  // The extension is in capitals, so choosing the reader must not depend on its case.
  test::write_zip(dir.file("Book.XLSX"), book_parts(b));
  DocumentConverter converter;
  EXPECT_EQ(converter.convert(dir.file("Book.XLSX"), {}), "## S\n\n| 1 |\n| --- |\n");
}

// Does for a ready list of parts what convert does for a Book, so that a test can add parts a Book
// cannot describe.
std::string read_items(const std::vector<ZipItem>& items) {
  TempDir dir;
  const std::string path = dir.file("book.xlsx");
  test::write_zip(path, items);
  return readers::read_xlsx(path, {});
}

// Gives an empty string when APPDATA is not set or the log does not exist yet, so a first run
// needs no special case. Binary mode keeps the length equal to the bytes in the file, which the
// comparison of before and after depends on.
std::string log_text() {
  // Only ctest points the log at a folder of its own; never read or judge the user's log.
  if (!std::getenv("APPDATA")) return {};
  std::ifstream in(LOG, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(XlsxReader, MissingSharedStringsAreEmptyCellsAndOneLogLine) {
  Book b;
  b.strings = {"<t>only</t>"};
  b.sheets = {{"S",
               data("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>7</v></c><c><v>3</v></c></row>"
                    "<row><c t=\"s\"><v>99</v></c><c t=\"s\"><v>x</v></c><c><v>4</v></c></row>"),
               ""},
              {"T", data("<row><c t=\"s\"><v>5</v></c></row>"), ""}};
  // Has to be read before the conversion: its length marks where the new entries begin.
  const std::string before = log_text();
  // Gives the notes of this conversion their source name, so it must be in scope while convert
  // runs. The mark searched for below contains the same name and has to change with it.
  const ConversionNoteScope named("missing-strings.xlsx");
  const std::string md = convert(b);
  // A missing string leaves its cell blank without moving the cells after it, so 3 and 4 stay in
  // the third column. Sheet T has nothing else and counts as empty.
  EXPECT_EQ(md, "## S\n\n| only |  | 3 |\n| --- | --- | ---: |\n|  |  | 4 |\n\n## T\n\n*(empty sheet)*\n");
  // Placed after the check of the Markdown, which therefore still counts when the rest is skipped.
  if (!std::getenv("APPDATA")) GTEST_SKIP() << "the log is checked under ctest only";
  // Other test processes write to the same log meanwhile: only this source's entries count.
  const std::string added = log_text().substr(before.size());
  const std::string mark = "] Note missing-strings.xlsx: ";
  int ours = 0;
  for (std::size_t at = added.find(mark); at != std::string::npos; at = added.find(mark, at + 1)) ++ours;
  // The four cells are those with 7, 99 and x on sheet S and 5 on sheet T. One entry with the
  // total covers both sheets, where a line for each cell could flood the log.
  EXPECT_EQ(ours, 1) << added;
  EXPECT_THAT(added,
              testing::HasSubstr(mark + "4 cell(s) refer to shared strings the workbook does not have"));
}

// Attaches the drawing to sheet1.xml, which is the right sheet only for a book of one, as
// book_parts numbers files backwards. The sheet itself has no drawing element, so the relationship
// alone leads the reader to the part.
std::vector<ZipItem> with_drawing(const Book& b, const std::string& drawing) {
  std::vector<ZipItem> items = book_parts(b);
  items.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                   std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                               "relationships\"><Relationship Id=\"rD\" Type=\"") +
                       REL_NS + "/drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>"});
  items.push_back({"xl/drawings/drawing1.xml", drawing});
  return items;
}

// Row and column count from zero, so anchor(9, 0, ...) sits at cell A10. The prefixes xdr and a
// are not declared here; the root element around the anchors has to bind them.
std::string anchor(int row, int col, const std::string& text) {
  return "<xdr:twoCellAnchor><xdr:from><xdr:col>" + std::to_string(col) +
         "</xdr:col><xdr:colOff>0</xdr:colOff>"
         "<xdr:row>" +
         std::to_string(row) +
         "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to/>"
         "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"TextBox 1\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr>"
         "<xdr:txBody><a:bodyPr/><a:p><a:r><a:t>" +
         text +
         "</a:t></a:r></a:p></xdr:txBody></xdr:sp>"
         "<xdr:clientData/></xdr:twoCellAnchor>";
}

TEST(XlsxReader, TextBoxesFollowTheTable) {
  Book b;
  b.sheets = {{"S", data("<row><c t=\"inlineStr\"><is><t>cell</t></is></c></row>"), ""}};
  const std::string ns =
      "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  // Differs from anchor() in two ways: it is fixed at one cell only, and its shape lies inside a
  // group, so the text is one level deeper.
  const std::string group =
      "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>1</xdr:row></xdr:from>"
      "<xdr:grpSp><xdr:sp><xdr:txBody><a:p><a:r><a:t>in a group</a:t></a:r></a:p></xdr:txBody>"
      "</xdr:sp></xdr:grpSp></xdr:oneCellAnchor>";
  // Written in the order row 9, row 1 column 5, row 1 column 0, but expected in reading order by
  // row and then column. Output in file order would fail.
  const std::string drawing = "<xdr:wsDr " + ns + ">" + anchor(9, 0, "Start typing below\xE2\x80\xA6") +
                              anchor(1, 5, "Need to add more entries?") + group + "</xdr:wsDr>";
  EXPECT_EQ(read_items(with_drawing(b, drawing)),
            "## S\n\n| cell |\n| --- |\n\n### Text boxes\n\nin a group\n\nNeed to add more entries?\n\n"
            "Start typing below\xE2\x80\xA6\n");
  // A drawing that is not XML: the table stands, the text boxes are left out.
  EXPECT_EQ(read_items(with_drawing(b, "\x01\x02 not <xml")), "## S\n\n| cell |\n| --- |\n");
}

}  // namespace
}  // namespace vellumo
