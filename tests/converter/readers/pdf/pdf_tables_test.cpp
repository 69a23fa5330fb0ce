// Tables of PDF pages as a reader sees them: columns from rules, headers and the text's
// alignment together; and regions that are not tables kept as text.
#include <chrono>
#include <tuple>

#include <gtest/gtest.h>

#include "converter/converter.hpp"
#include "converter/readers/pdf/page_layout.hpp"

#include "converter/readers/pdf/pdf_reader.hpp"
#include "pdf_fixture.hpp"

namespace vellumo {
namespace {

using test::make_pdf;
using test::PdfPage;
using test::PdfText;

std::string convert(const std::vector<PdfPage>& pages) {
  return readers::pdf_to_markdown(make_pdf(pages), {});
}

// A stroke in PDF space from points given from the page's top left.
std::string stroke(float x0, float y0, float x1, float y1) {
  return fmt::format("{} {} m {} {} l S\n", x0, 792 - y0, x1, 792 - y1);
}

// Cells at the given left edges, one row every `step` points from `y` down.
void add_grid(PdfPage& page, float y, const std::vector<float>& xs,
              const std::vector<std::vector<std::string>>& rows, float size = 10, float step = 16,
              const std::string& font = "F1") {
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c)
      if (!row[c].empty()) page.texts.push_back({xs[c], y, size, row[c], font});
    y += step;
  }
}

const std::vector<std::vector<std::string>> COUNTRIES = {{"Austria", "86.2", "13.8", "0", "3,375"},
                                                         {"Belgium", "0", "0", "100.0", "3,973"},
                                                         {"Czech Republic", "98.6", "1.4", "0", "17,655"},
                                                         {"Denmark", "3.1", "10.2", "86.7", "1,662"}};
const std::string COUNTRY_ROWS =
    "| Austria | 86.2 | 13.8 | 0 | 3,375 |\n| Belgium | 0 | 0 | 100.0 | 3,973 |\n| Czech Republic | 98.6 | "
    "1.4 | "
    "0 | 17,655 |\n| Denmark | 3.1 | 10.2 | 86.7 | 1,662 |\n";

TEST(PdfTables, RulesOnlyAcrossTheBodyLeaveItsColumnsToTheHeaderAndTheText) {
  // A framed header ruled into its columns over rows ruled only across (each row a box of
  // the whole width); and the same table with no vertical rule at all, three rules across.
  const std::vector<float> xs = {74, 200, 270, 340, 420};
  const std::vector<std::vector<std::string>> head = {
      {"Country", "Domestic", "Imported", "Unknown", "Total"}};
  for (bool framed : {true, false}) {
    PdfPage page;
    page.drawing = "0.5 w\n";
    if (framed) {
      for (float y = 100; y <= 100 + 20 * 5; y += 20) page.drawing += stroke(70, y, 480, y);
      for (float x : {70.0f, 196.0f, 266.0f, 336.0f, 416.0f, 480.0f})
        page.drawing += stroke(x, 100, x, x == 70 || x == 480 ? 200 : 120);
    } else {
      page.drawing += stroke(70, 100, 480, 100) + stroke(70, 120, 480, 120) + stroke(70, 200, 480, 200);
    }
    add_grid(page, 114, xs, head, 10, 20, "F2");
    add_grid(page, 134, xs, COUNTRIES, 10, 20);
    EXPECT_EQ(convert({page}),
              "| Country | Domestic | Imported | Unknown | Total |\n| --- | --- | --- | --- | --- |\n" +
                  COUNTRY_ROWS)
        << framed;
  }
}

TEST(PdfTables, TwoFiguresInTwoColumnsUnderOneSpanningHeadStayInTwoCells) {
  // "Fused oxide" spans its two year columns, and so does "Carbide": the years and their
  // figures are apart by no more than a few blanks, but in every row.
  PdfPage page;
  const std::vector<float> xs = {72, 230, 290, 370, 430};
  page.texts.push_back({240, 100, 9, "Fused oxide"});
  page.texts.push_back({385, 100, 9, "Carbide"});
  add_grid(page, 114, xs, {{"", "2009", "2010", "2009", "2010"}}, 9);
  add_grid(page, 130, xs,
           {{"Argentina", "12,000", "12,400", "5,000", "5,000"},
            {"Australia", "50,000", "50,000", "900", "1,000"},
            {"Brazil", "50,000", "51,000", "43,000", "43,000"},
            {"World total", "112,000", "113,400", "48,900", "49,000"}},
           9, 14);
  EXPECT_EQ(
      convert({page}),
      "|  | Fused oxide |  | Carbide |  |\n| --- | --- | --- | --- | --- |\n|  | 2009 | 2010 | 2009 | 2010 "
      "|\n| Argentina | 12,000 | 12,400 | 5,000 | 5,000 |\n| Australia | 50,000 | 50,000 | 900 | 1,000 |\n| "
      "Brazil | 50,000 | 51,000 | 43,000 | 43,000 |\n| World total | 112,000 | 113,400 | 48,900 | 49,000 "
      "|\n");
}

TEST(PdfTables, AChartsGridWithItsLegendIsNoTable) {
  // Axes with many ticks cross into a grid; the legend inside it is text of one column.
  PdfPage page;
  page.drawing = "0.5 w\n" + stroke(100, 100, 100, 300) + stroke(100, 300, 500, 300);
  for (float x = 100; x <= 500; x += 20) page.drawing += stroke(x, 300, x, 304);
  for (float y = 100; y <= 300; y += 40) page.drawing += stroke(96, y, 100, y);
  page.texts.push_back({110, 120, 9, "Enteritidis Typhimurium"});
  page.texts.push_back({110, 134, 9, "Other serovars Unknown"});
  EXPECT_EQ(convert({page}), "Enteritidis Typhimurium Other serovars Unknown\n");
}

// Lines of a typewritten page in Courier 10 pt (6 pt a character), 12 pt apart; "" skips a line.
PdfPage typewritten(const std::vector<std::string>& lines) {
  PdfPage page;
  float y = 80;
  for (const std::string& l : lines) {
    if (!l.empty()) page.texts.push_back({72, y, 10, l, "F5"});
    y += 12;
  }
  return page;
}

TEST(PdfTables, TypewrittenReportHasParagraphsAndTablesAndOnlyItsCodeFenced) {
  const PdfPage page = typewritten({
      "The survey reached every household in the  three regions",
      "between March and June,  and the counts below are final.",
      "",
      "Region        1998      1999",
      "----------------------------",
      "North          441       512",
      "South        1,757     1,804",
      "West            93       120",
      "",
      "The totals were added up with this short program:",
      "",
      "total = 0",
      "for row in rows:",
      "    total += row.count",
      "print(total)",
  });
  EXPECT_EQ(
      convert({page}),
      "The survey reached every household in the three regions between March and June, and the counts "
      "below are final.\n\n| Region | 1998 | 1999 |\n| --- | --- | --- |\n| North | 441 | 512 |\n| South | "
      "1,757 | 1,804 |\n| West | 93 | 120 |\n\nThe totals were added up with this short "
      "program:\n\n```\ntotal = 0\nfor row in rows:\n    total += row.count\nprint(total)\n```\n");
}

TEST(PdfTables, ShadedCellsLeaveATableATable) {
  // The head's boxes, and a first column shaded line by line on to the foot of the table:
  // boxes that hold no text, one touching the next.
  PdfPage page;
  page.drawing = "0.8 0.9 0.8 rg\n";
  for (float x : {70.0f, 200.0f, 300.0f}) page.drawing += fmt::format("{} {} 95 14 re f\n", x, 792 - 114);
  for (int line = 0; line < 7; ++line)
    page.drawing += fmt::format("70 {} 120 14 re f\n", 792 - 132 - 14 * line);
  add_grid(page, 110, {72, 202, 302}, {{"Source", "Tons", "Share"}}, 10, 16, "F2");
  add_grid(page, 128, {72, 202, 302},
           {{"Major", "10,400", "61"}, {"Area", "4,100", "24"}, {"Mobile", "2,500", "15"}}, 10, 14);
  EXPECT_EQ(convert({page}),
            "| Source | Tons | Share |\n| --- | --- | --- |\n| Major | 10,400 | 61 |\n| Area | 4,100 | 24 "
            "|\n| Mobile | "
            "2,500 | 15 |\n");
}

TEST(PdfTables, ProseBulletsAndChartLabelsMakeNoTable) {
  struct Case {
    const char* name;
    PdfPage page;
  };
  std::vector<Case> cases;
  {
    // A heading line with a page count at the right, then a line whose words the
    // justification spread far apart: no two lines agree on any column.
    PdfPage page;
    page.texts.push_back({72, 80, 10, "ACCESSORY KIT NO. AK-120"});
    page.texts.push_back({400, 80, 10, "Page 2 of 2"});
    page.texts.push_back({72, 100, 10, "1. Main Gear"});
    float x = 72;
    for (const char* w :
         {"a.", "Refer", "to", "Section", "4", "(Wheels,", "Tire,", "and", "Brakes)", "of", "the"}) {
      page.texts.push_back({x, 120, 10, w});
      x += 38;
    }
    page.texts.push_back({72, 132, 10, "Manual, and remove the existing main gear tires and tubes."});
    cases.push_back({"spaced-out prose", page});
  }
  {
    // Bullets in a column of their own; one item has a second line, one line is unmarked.
    PdfPage page;
    const char* items[] = {"Will ensure the survey reaches each", "Will report on the counts",
                           "Will keep the records"};
    for (int i = 0; i < 3; ++i) {
      page.texts.push_back({72, 100 + 30.0f * static_cast<float>(i), 10, "\x95"});
      page.texts.push_back({100, 100 + 30.0f * static_cast<float>(i), 10, items[i]});
    }
    page.texts.push_back({100, 112, 10, "household in three regions"});
    page.texts.push_back({72, 190, 10, "Also"});
    page.texts.push_back({100, 190, 10, "the board"});
    cases.push_back({"bullets", page});
  }
  {
    // A chart's axis labels and legend beside its tick marks.
    PdfPage page;
    page.drawing = "0.5 w\n" + stroke(100, 100, 100, 190) + stroke(100, 190, 400, 190);
    for (int k = 0; k < 6; ++k) {
      const float y = 100 + 18.0f * static_cast<float>(k);
      page.drawing += stroke(96, y, 100, y);
      page.texts.push_back({70, y + 3, 8, fmt::format("{},000", 10 - 2 * k)});
      page.texts.push_back({300, y + 3, 8, k % 2 ? "Incidents" : "Students"});
      page.drawing +=
          stroke(100 + 60.0f * static_cast<float>(k), 190, 100 + 60.0f * static_cast<float>(k), 194);
    }
    cases.push_back({"chart", page});
  }
  {
    // A bar chart's labels and figures, aligned as a table's would be, around its bars:
    // boxes on one base line, of many lengths.
    PdfPage page;
    page.drawing = "0.6 0.5 0.8 rg\n";
    const char* ages[] = {"Under 15", "15 to 24", "25 to 44", "45 to 54", "55 to 64"};
    for (int k = 0; k < 5; ++k) {
      const float y = 100 + 24.0f * static_cast<float>(k), a = 20 + 25.0f * static_cast<float>(k);
      page.texts.push_back({72, y, 8, ages[k]});
      page.texts.push_back({300, y, 8, fmt::format("{}.{}", 4 + 3 * k, k)});
      page.texts.push_back({340, y, 8, fmt::format("{}.{}", 2 + k, 2 * k)});
      page.drawing +=
          fmt::format("150 {} {} 7 re f\n150 {} {} 7 re f\n", 792 - y - 2, a, 792 - y - 12, a / 2);
    }
    cases.push_back({"bar chart", page});
  }
  {
    // Bars drawn as strokes, their figures over them in a row and their labels under them:
    // rules down of many lengths from one foot.
    PdfPage page;
    page.drawing = "0.5 w\n";
    const char* labels[] = {"Bachelor's", "Master's", "Doctorate", "Other"};
    for (int k = 0; k < 4; ++k) {
      const float x = 140 + 70.0f * static_cast<float>(k), top = 200 - 25.0f * static_cast<float>(k);
      page.drawing += stroke(x, top, x, 300) + stroke(x + 28, top, x + 28, 300);
      page.texts.push_back({x + 4, top - 4, 8, fmt::format("{}", 20 + 9 * k)});
      page.texts.push_back({x + 34, 296, 8, fmt::format("{}", 11 + 7 * k)});
      page.texts.push_back({x, 312, 8, labels[k]});
    }
    cases.push_back({"stroked bars", page});
  }
  {
    // A line chart's legend inside its plot, the series drawn across it.
    PdfPage page;
    page.drawing = "0.9 0.9 0.8 rg 100 400 400 300 re f\n0 0 1 RG 1 w\n";
    for (int s = 0; s < 4; ++s)
      page.drawing += fmt::format("100 {} m 250 {} l 500 {} l S\n", 400 + 10 * s, 690 - 20 * s, 450 + 40 * s);
    const char* names[] = {"Greece", "Spain", "Ireland", "Italy", "Portugal", "UK"};
    for (int k = 0; k < 6; ++k)
      page.texts.push_back({k % 2 ? 230.0f : 150.0f, 120 + 14.0f * static_cast<float>(k / 2), 8, names[k]});
    cases.push_back({"legend", page});
  }
  {
    // A letter's head of labels and values typed with wide blanks between the words.
    PdfPage page;
    page.texts.push_back({72, 80, 10, "ACCESSORY KIT NO. AK-120A"});
    for (const auto& [x, y, w] :
         std::vector<std::tuple<float, float, const char*>>{{330, 80, "DATE:"},
                                                            {375, 80, "December"},
                                                            {430, 80, "20, 1974"},
                                                            {330, 94, "TITLE:"},
                                                            {375, 94, "Oversize"},
                                                            {430, 94, "Tire Accessory"},
                                                            {505, 94, "Kit"}})
      page.texts.push_back({x, y, 10, w});
    cases.push_back({"letter head", page});
  }
  for (const Case& c : cases) {
    const std::string md = convert({c.page});
    EXPECT_EQ(md.find("| --- |"), std::string::npos) << c.name << "\n" << md;
  }
}

TEST(PdfTables, RuledTablesSideBySideKeepTheirOwnFigures) {
  // Two ruled tables a few points apart: the first one's figures, set flush right, stand
  // closer to the second one's labels than to their own, but a rule parts them.
  PdfPage page;
  page.drawing = "0.5 w\n";
  const std::vector<std::vector<std::string>> left = {
      {"Spain", "268"}, {"Germany", "233"}, {"France", "136"}, {"Italy", "92"}};
  const std::vector<std::vector<std::string>> right = {
      {"Germany", "91"}, {"Spain", "85"}, {"Belgium", "56"}, {"France", "46"}};
  for (float x0 : {60.0f, 186.0f}) {
    for (float y = 90; y <= 90 + 12 * 5; y += 12) page.drawing += stroke(x0, y, x0 + 114, y);
    for (float x : {x0, x0 + 80, x0 + 114}) page.drawing += stroke(x, 90, x, 150);
  }
  page.texts.push_back({62, 99, 8, "Route"});
  page.texts.push_back({142, 99, 8, "Sum"});
  page.texts.push_back({188, 99, 8, "Land"});
  page.texts.push_back({268, 99, 8, "Sum"});
  for (std::size_t r = 0; r < left.size(); ++r) {
    const float y = 111 + 12 * static_cast<float>(r);
    page.texts.push_back({62, y, 8, left[r][0]});
    page.texts.push_back({172 - 4.5f * static_cast<float>(left[r][1].size()), y, 8, left[r][1]});
    page.texts.push_back({188, y, 8, right[r][0]});
    page.texts.push_back({298 - 4.5f * static_cast<float>(right[r][1].size()), y, 8, right[r][1]});
  }
  EXPECT_EQ(
      convert({page}),
      "| Route | Sum |\n| --- | --- |\n| Spain | 268 |\n| Germany | 233 |\n| France | 136 |\n| Italy | 92 "
      "|\n\n| Land | Sum |\n| --- | --- |\n| Germany | 91 |\n| Spain | 85 |\n| Belgium | 56 |\n| France | 46 "
      "|\n");
}

TEST(PdfTables, HeadsWrappedOverSeveralLinesInARowRuledApartAreOneCellEach) {
  // Every row ruled apart, the head's box holding three lines of each column's label; with
  // rules down between the columns and without.
  for (bool down : {true, false}) {
    PdfPage page;
    page.drawing = "0.5 w\n";
    const std::vector<float> ys = {90, 130, 145, 160, 175, 190};
    for (float y : ys) page.drawing += stroke(70, y, 400, y);
    if (down)
      for (float x : {70.0f, 200.0f, 300.0f, 400.0f}) page.drawing += stroke(x, 90, x, 190);
    const std::vector<float> xs = {74, 204, 304};
    add_grid(page, 102, xs,
             {{"System organ", "Prevention of", "Treatment of"},
              {"class", "stroke in", "DVT and"},
              {"", "adults", "PE"}},
             9, 11);
    add_grid(page, 141, xs,
             {{"Anaemia", "Common", "Rare"},
              {"Nausea", "Common", "Common"},
              {"Pruritus", "Rare", "Uncommon"},
              {"Epistaxis", "Common", "Rare"}},
             9, 15);
    EXPECT_EQ(
        convert({page}),
        "| System organ class | Prevention of stroke in adults | Treatment of DVT and PE |\n| --- | --- | "
        "--- "
        "|\n| Anaemia | Common | Rare |\n| Nausea | Common | Common |\n| Pruritus | Rare | Uncommon |\n| "
        "Epistaxis | Common | Rare |\n")
        << (down ? "ruled down" : "ruled across only");
  }
}

TEST(PdfTables, EachBoxOfAGridOfManyIsOneRowItsLinesWrapped) {
  // A field list ruled into boxes, each box two lines: the second leaves the first column
  // empty, its other cells going on with their text; in the last box the first line does,
  // the label standing beside the description's second line.
  PdfPage page;
  page.drawing = "0.5 w\n";
  for (float y = 90; y <= 90 + 24 * 5; y += 24) page.drawing += stroke(70, y, 470, y);
  for (float x : {70.0f, 120.0f, 260.0f, 470.0f}) page.drawing += stroke(x, 90, x, 210);
  const std::vector<float> xs = {74, 124, 264};
  add_grid(page, 101, xs, {{"Field", "Name and", "Valid"}, {"", "description", "content"}}, 9, 10);
  add_grid(page, 125, xs, {{"1", "Loan", "Social Security"}, {"", "identifier", "number"}}, 9, 10);
  add_grid(page, 149, xs, {{"2", "Error", "If not blank,"}, {"", "code", "see the codes"}}, 9, 10);
  add_grid(page, 173, xs, {{"3", "Change", "See the change"}, {"", "field", "values"}}, 9, 10);
  add_grid(page, 197, xs, {{"", "", "Any whole amount"}, {"4", "Amount", "from 0 to 99999"}}, 9, 10);
  EXPECT_EQ(
      convert({page}),
      "| Field | Name and description | Valid content |\n| --- | --- | --- |\n| 1 | Loan identifier | Social "
      "Security number |\n| 2 | Error code | If not blank, see the codes |\n| 3 | Change field | See the "
      "change values |\n| 4 | Amount | Any whole amount from 0 to 99999 |\n");
}

TEST(PdfTables, RuledGridAtThePageTopKeepsItsFirstRow) {
  // Figures alone in the boxes of the page's first line look like page numbers; a double
  // rule under the first row breaks the vertical rules.
  PdfPage page;
  page.drawing = "0.5 w\n";
  for (float y : {54.0f, 68.0f, 70.0f, 85.0f, 100.0f}) page.drawing += stroke(51, y, 206, y);
  for (float x : {51.0f, 102.0f, 154.0f, 206.0f})
    page.drawing +=
        x == 51 || x == 206 ? stroke(x, 54, x, 100) : stroke(x, 54, x, 68) + stroke(x, 70, x, 100);
  add_grid(page, 65, {95, 146, 198}, {{"1", "2", "3"}}, 11);
  add_grid(page, 81, {95, 146, 198}, {{"4", "5", "6"}, {"7", "8", "9"}}, 11, 15);
  EXPECT_EQ(convert({page}), "| 1 | 2 | 3 |\n| --- | --- | --- |\n| 4 | 5 | 6 |\n| 7 | 8 | 9 |\n");
}

TEST(PdfTables, HostileGridsCostBoundedTime) {
  // The layout of pages as the engine hands them over (the engine's own cost on such a
  // page is bounded elsewhere): 100 000 one-character words in a grid, spaced as cells
  // are, given as lines of a row each or as a line each; and rows of 10 000 tiny columns.
  // Each takes well under a second; the guard is loose, against hangs.
  auto word = [](float x, float y, float size, std::string text) {
    pdf::Word w;
    w.text = std::move(text);
    w.box = {x, y, x + 0.55f * size, y + size};
    w.size = size;
    return w;
  };
  auto grid = [&](int rows, int cols, float step_x, float step_y, float size, bool line_each) {
    pdf::PageText page;
    page.width = 20 + step_x * static_cast<float>(cols);
    page.height = 20 + step_y * static_cast<float>(rows);
    for (int r = 0; r < rows; ++r) {
      pdf::Line line;
      for (int c = 0; c < cols; ++c) {
        pdf::Word w = word(10 + step_x * static_cast<float>(c), 10 + step_y * static_cast<float>(r), size,
                           std::string(1, static_cast<char>('a' + (r + c) % 26)));
        if (line_each) {
          pdf::Line one;
          one.words.push_back(w);
          one.box = w.box, one.size = size;
          page.lines.push_back(std::move(one));
          continue;
        }
        w.gap_before = c == 0 ? -1 : step_x - 0.55f * size;
        line.words.push_back(w);
      }
      if (line_each) continue;
      line.box = {line.words.front().box.x0, line.words.front().box.y0, line.words.back().box.x1,
                  line.words.back().box.y1};
      line.size = size;
      page.lines.push_back(std::move(line));
    }
    return page;
  };
  const std::vector<std::pair<const char*, pdf::PageText>> cases = {
      {"grid of characters", grid(400, 250, 2.4f, 1.95f, 1, false)},
      {"a line per character", grid(400, 250, 2.4f, 1.95f, 1, true)},
      {"tiny columns", grid(4, 10000, 1.2f, 1.0f, 0.5f, false)},
      {"a table of 2 500 rows", grid(2500, 40, 14, 12, 10, false)},
      {"a table of 2 500 rows read a cell at a time", grid(2500, 40, 14, 12, 10, true)}};
  for (const auto& [name, page] : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<pdf::TextBlock> blocks = pdf::lay_out_page(page, 0);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 60) << name;
    std::size_t chars = 0;
    for (const pdf::TextBlock& b : blocks) chars += b.chars;
    EXPECT_GT(chars, 0u) << name;
  }
}

TEST(PdfTables, TableSetSidewaysOnAnUprightPageIsReadInItsOwnFrame) {
  // Upright text, then a landscape table turned to read upwards (and, the second time,
  // downwards); its rows run up the page.
  const std::vector<std::vector<std::string>> rows = {{"Region", "Households", "Persons"},
                                                      {"North", "1,204", "3,310"},
                                                      {"South", "987", "2,645"},
                                                      {"East", "1,530", "4,102"},
                                                      {"West", "644", "1,733"}};
  for (bool upwards : {true, false}) {
    PdfPage page;
    page.texts.push_back({72, 80, 11, "The survey counted every household in the four regions this spring."});
    page.texts.push_back({72, 94, 11, "Table 3 on this page gives the counts, region by region."});
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < 3; ++c) {
        // Row r stands at x (left to right as the table reads), cell c at y along it.
        const float x = 150 + 22.0f * static_cast<float>(upwards ? r : rows.size() - 1 - r);
        // Upwards, a row's first cell is lowest on the page; downwards, highest.
        const float y = upwards ? 200 + 120.0f * static_cast<float>(c) : 700 - 120.0f * static_cast<float>(c);
        page.raw_content +=
            fmt::format("BT /F1 10 Tf {} {} Tm ({}) Tj ET\n", upwards ? "0 1 -1 0" : "0 -1 1 0",
                        fmt::format("{} {}", x, y), rows[r][c]);
      }
    const std::string md = convert({page});
    EXPECT_EQ(
        md,
        "The survey counted every household in the four regions this spring. Table 3 on this page gives the "
        "counts, region by region.\n\n| Region | Households | Persons |\n| --- | --- | --- |\n| North | "
        "1,204 | "
        "3,310 |\n| South | 987 | 2,645 |\n| East | 1,530 | 4,102 |\n| West | 644 | 1,733 |\n")
        << upwards;
  }
}

// A line of words at the given left edges, `size` high, as the engine hands it over.
pdf::Line page_line(float y, float size, const std::vector<std::pair<float, std::string>>& words) {
  pdf::Line line;
  for (const auto& [x, text] : words) {
    pdf::Word w;
    w.text = text;
    w.box = {x, y, x + 0.5f * size * static_cast<float>(text.size()), y + size};
    w.size = size;
    w.gap_before = line.words.empty() ? -1 : x - line.words.back().box.x1;
    line.words.push_back(w);
  }
  line.box = {line.words.front().box.x0, y, line.words.back().box.x1, y + size};
  line.size = size;
  return line;
}

using Grid = std::vector<std::vector<std::string>>;

// The tables of a page laid out, as cell texts, and the text of its other blocks.
std::vector<Grid> tables_of(const pdf::PageText& page, std::string* text = nullptr) {
  std::vector<Grid> out;
  for (const pdf::TextBlock& b : pdf::lay_out_page(page, 0)) {
    if (b.kind != pdf::TextBlock::Kind::table) {
      if (text) *text += pdf::runs_text(b.runs) + "\n";
      continue;
    }
    out.emplace_back();
    for (const auto& row : b.rows) {
      out.back().emplace_back();
      for (const pdf::Runs& cell : row) out.back().back().push_back(pdf::runs_text(cell));
    }
  }
  return out;
}

pdf::PageText letter_page(std::vector<pdf::Line> lines) {
  pdf::PageText page;
  page.width = 612, page.height = 792;
  page.lines = std::move(lines);
  return page;
}

TEST(PdfTables, HeadOfOnePieceOverTheFiguresHeadsTheirColumns) {
  // "Design effect" stands right over the figures' columns, set in from the row labels; the
  // table's other half follows after a blank under the same head.
  std::vector<pdf::Line> lines;
  for (const auto& [y, figures] : std::vector<std::pair<float, std::vector<std::string>>>{
           {100, {"1.0", "1.1", "1.2", "800", "880", "960", "160", "176", "192"}},
           {160, {"1.7", "1.8", "1.9", "1360", "1440", "1520", "272", "288", "304"}}}) {
    lines.push_back(page_line(y, 10, {{230, "Design"}, {265, "effect"}}));
    for (int r = 0; r < 3; ++r)
      lines.push_back(page_line(y + 12 + 13 * static_cast<float>(r), 10,
                                {{72, std::vector<std::string>{"Proportion", "0.99", "0.95"}[r]},
                                 {220, figures[3 * r]},
                                 {270, figures[3 * r + 1]},
                                 {320, figures[3 * r + 2]}}));
  }
  EXPECT_EQ(tables_of(letter_page(lines)), (std::vector<Grid>{{{"", "Design effect", "", ""},
                                                               {"Proportion", "1.0", "1.1", "1.2"},
                                                               {"0.99", "800", "880", "960"},
                                                               {"0.95", "160", "176", "192"}},
                                                              {{"", "Design effect", "", ""},
                                                               {"Proportion", "1.7", "1.8", "1.9"},
                                                               {"0.99", "1360", "1440", "1520"},
                                                               {"0.95", "272", "288", "304"}}}));
}

TEST(PdfTables, TableReadCellByCellComesOutWhole) {
  // The engine hands over the head, then the paragraph under the table, then each figure
  // as a line of its own column by column, and the row labels last, far left of the figures.
  std::vector<pdf::Line> lines = {
      page_line(100, 9, {{72, "Year"}, {150, "Total"}, {210, "Public"}, {270, "Private"}}),
      page_line(200, 10,
                {{72, "These"},
                 {100, "figures"},
                 {140, "are"},
                 {160, "counted"},
                 {205, "each"},
                 {230, "autumn"},
                 {265, "by"},
                 {280, "the"},
                 {300, "schools"}}),
      page_line(212, 10,
                {{72, "themselves"},
                 {125, "and"},
                 {145, "sent"},
                 {170, "to"},
                 {185, "the"},
                 {205, "office"},
                 {240, "for"},
                 {260, "the"},
                 {280, "year."}})};
  const std::vector<std::string> years = {"1996", "1997", "1998", "1999", "2000"};
  const Grid figures = {{"51,544", "52,071", "52,526", "52,875", "53,373"},
                        {"45,611", "46,127", "46,539", "46,857", "47,204"},
                        {"5,933", "5,944", "5,988", "6,018", "6,169"}};
  const float at[] = {150, 210, 270};
  for (std::size_t c = 0; c < figures.size(); ++c)
    for (std::size_t r = 0; r < years.size(); ++r)
      lines.push_back(page_line(112 + 11 * static_cast<float>(r), 9, {{at[c], figures[c][r]}}));
  for (std::size_t r = 0; r < years.size(); ++r)
    lines.push_back(page_line(112 + 11 * static_cast<float>(r), 9, {{72, years[r]}}));
  std::string text;
  const std::vector<Grid> tables = tables_of(letter_page(lines), &text);
  Grid want = {{"Year", "Total", "Public", "Private"}};
  for (std::size_t r = 0; r < years.size(); ++r)
    want.push_back({years[r], figures[0][r], figures[1][r], figures[2][r]});
  EXPECT_EQ(tables, std::vector<Grid>{want});
  EXPECT_EQ(text,
            "These figures are counted each autumn by the schools themselves and sent to the office for the "
            "year.\n");
}

// A word `size` high whose right edge is at `right` (figures set flush right).
std::pair<float, std::string> flush_right(float right, float size, const std::string& text) {
  return {right - 0.5f * size * static_cast<float>(text.size()), text};
}

TEST(PdfTables, NarrowGapsPartColumnsButNotTheWordsOfACell) {
  // Figures set flush right half an em apart in the widest row, under heads on a line of
  // their own, one ("Actual") across the gap between them; and "40 years" under "Age",
  // which reaches the second word. The one gap is between columns, the other, as wide in
  // every row, between words.
  const float size = 9;
  auto row = [&](float y, const std::vector<std::string>& cells) {
    return page_line(y, size,
                     {{72, cells[0]},
                      flush_right(200, size, cells[1]),
                      flush_right(245, size, cells[2]),
                      {280, cells[3].substr(0, 2)},
                      {293.5f, cells[3].substr(3)}});
  };
  const Grid body = {
      {"Total", "2,753,438", "2,799,250", "40 years"}, {"North", "485,670", "503,528", "41 years"},
      {"South", "946,808", "953,206", "42 years"},     {"West", "640,782", "665,730", "43 years"},
      {"Maine", "13,278", "13,077", "44 years"},       {"Ohio", "119,029", "116,702", "45 years"},
      {"Utah", "30,252", "30,253", "46 years"},        {"Iowa", "34,339", "33,547", "47 years"}};
  std::vector<pdf::Line> lines = {
      page_line(88, size, {{188.75f, "Actual"}, {280, "Projected"}}),
      page_line(
          100, size,
          {{72, "Region"}, flush_right(200, size, "2003"), flush_right(245, size, "2004"), {280, "Age"}})};
  for (std::size_t r = 0; r < body.size(); ++r)
    lines.push_back(row(112 + 11 * static_cast<float>(r), body[r]));
  Grid want = {{"", "Actual", "", "Projected"}, {"Region", "2003", "2004", "Age"}};
  want.insert(want.end(), body.begin(), body.end());
  EXPECT_EQ(tables_of(letter_page(lines)), std::vector<Grid>{want});
}

TEST(PdfTables, RowLabelsFarLeftAndAHeadOfSeveralLinesBetweenTwoRulesJoinTheTable) {
  // A table ruled over and under its head only, the head three lines in each column; its
  // row labels at the page's margin, further from the figures than lines are joined across.
  const float size = 7;
  const float at[] = {200, 280, 360};
  std::vector<pdf::Line> lines = {
      page_line(94, size, {{at[0], "Percentage"}, {at[1], "Weighted"}, {at[2], "Weighted"}}),
      page_line(104, size, {{at[0], "of desired"}, {at[1], "school"}, {at[2], "student"}}),
      page_line(114, size, {{at[0], "coverage"}, {at[1], "rate"}, {at[2], "rate"}}),
      page_line(114, size, {{38, "Education system"}})};
  const Grid body = {{"Australia", "100", "96", "95"},
                     {"Austria", "100", "100", "98"},
                     {"Azerbaijan", "100", "84", "100"},
                     {"Bulgaria", "100", "97", "95"},
                     {"Canada", "100", "98", "96"}};
  for (std::size_t r = 0; r < body.size(); ++r) {
    const float y = 132 + 11 * static_cast<float>(r);
    lines.push_back(page_line(y, size, {{at[0], body[r][1]}, {at[1], body[r][2]}, {at[2], body[r][3]}}));
  }
  for (std::size_t r = 0; r < body.size(); ++r)
    lines.push_back(page_line(132 + 11 * static_cast<float>(r), size, {{38, body[r][0]}}));
  pdf::PageText page = letter_page(lines);
  for (float y : {90.0f, 125.0f, 190.0f}) page.rules.push_back({true, y, 36, 420});
  Grid want = {{"Education system", "Percentage of desired coverage", "Weighted school rate",
                "Weighted student rate"}};
  want.insert(want.end(), body.begin(), body.end());
  EXPECT_EQ(tables_of(page), std::vector<Grid>{want});
}

TEST(PdfTables, AHeadAcrossColumnsNamesEachColumnUnderIt) {
  // "Establishments (1,000)" over the 1998 and 1999 columns, on two lines of its own, the
  // stub's head beside its second line and the years on a line of their own.
  const float size = 8;
  std::vector<pdf::Line> lines = {
      page_line(100, size, {{214, "Establishments"}, {330, "Employees"}}),
      page_line(109, size, {{72, "Kind"}, {92, "of"}, {102, "business"}, {226, "(1,000)"}, {338, "(1,000)"}}),
      page_line(118, size, {{212, "1998"}, {252, "1999"}, {326, "1998"}, {366, "1999"}})};
  const Grid body = {{"Retail", "1,113.1", "1,111.3", "14,241", "14,477"},
                     {"Motor", "123.4", "123.9", "1,757", "1,804"},
                     {"Automobile", "49.9", "50.1", "1,151", "1,175"},
                     {"New", "26.2", "26.1", "1,050", "1,070"},
                     {"Used", "23.7", "24.0", "102", "105"},
                     {"Tire", "17.8", "17.8", "153", "160"},
                     {"Furniture", "64.4", "64.3", "510", "525"},
                     {"Home", "34.7", "34.7", "243", "255"}};
  for (std::size_t r = 0; r < body.size(); ++r) {
    const float y = 132 + 11 * static_cast<float>(r);
    lines.push_back(page_line(y, size,
                              {{72, body[r][0]},
                               flush_right(232, size, body[r][1]),
                               flush_right(272, size, body[r][2]),
                               flush_right(346, size, body[r][3]),
                               flush_right(386, size, body[r][4])}));
  }
  Grid want = {{"Kind of business", "Establishments (1,000) 1998", "Establishments (1,000) 1999",
                "Employees (1,000) 1998", "Employees (1,000) 1999"}};
  want.insert(want.end(), body.begin(), body.end());
  EXPECT_EQ(tables_of(letter_page(lines)), std::vector<Grid>{want});
}

TEST(PdfTables, RecordsEachFollowedByTheirParagraphAreOneTable) {
  // An accident listing: a head, then each record's fields in columns (each field a line of
  // the engine's own), and under it a paragraph across the listing; a note under it all.
  const float size = 8.5f;
  auto words_at = [&](float x, float y, const std::string& text) {
    std::vector<std::pair<float, std::string>> words;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      words.emplace_back(x, text.substr(at, end - at));
      x += 0.5f * size * static_cast<float>(end - at) + 2.5f;
      at = end + 1;
    }
    return page_line(y, size, words);
  };
  const float at[] = {72, 140, 290, 410, 490};
  const Grid records = {{"Oct. 25, 1999", "Aberdeen, U.S.", "Gates Learjet 35", "destroyed", "6 fatal"},
                        {"June 13, 2000", "Rio de Janeiro", "Boeing 737-200", "NA", "85 none"},
                        {"Sept. 15, 2001", "Belo Horizonte", "Fokker 100", "substantial", "1 fatal"},
                        {"Feb. 17, 2002", "San Juan", "Boeing 737-200", "NA", "NA"}};
  const Grid paragraphs = {
      {"The aircraft was on a charter flight from Orlando to Dallas when radio contact was lost",
       "soon after the crew reported climbing through FL 230."},
      {"A rapid decompression occurred at FL 290 and a crack was found above the service door."},
      {"The aircraft was en route from Recife to Sao Paulo when an uncontained engine failure",
       "occurred, and debris went into the cabin."},
      {"The crew landed following a depressurization and found a small crack aft of the door."}};
  std::vector<pdf::Line> lines = {words_at(72, 100, "Date")};
  const std::vector<std::string> head = {"Date", "Location", "Aircraft Type", "Damage", "Injuries"};
  for (std::size_t c = 1; c < head.size(); ++c) lines.push_back(words_at(at[c], 100, head[c]));
  Grid want = {head};
  float y = 118;
  for (std::size_t r = 0; r < records.size(); ++r) {
    for (std::size_t c = 0; c < records[r].size(); ++c) lines.push_back(words_at(at[c], y, records[r][c]));
    want.push_back(records[r]);
    std::string joined;
    for (const std::string& p : paragraphs[r]) {
      lines.push_back(words_at(72, y += (joined.empty() ? 17 : 10), p));
      joined += (joined.empty() ? "" : " ") + p;
    }
    want.push_back({joined, "", "", "", ""});
    y += 18;
  }
  lines.push_back(words_at(72, y + 4, "NA = not available"));
  std::string text;
  EXPECT_EQ(tables_of(letter_page(lines), &text), std::vector<Grid>{want});
  EXPECT_EQ(text, "NA = not available\n");
}

}  // namespace
}  // namespace vellumo
