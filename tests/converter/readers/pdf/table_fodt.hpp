// Documents with tables, a table of contents and a listing, written as flat ODF for
// LibreOffice to lay out as PDF, each with the Markdown it stands for: the PDF reader's
// table fidelity is measured on them.
#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "test_support.hpp"

namespace vellumo::test {

// One fixture: the ODF source and the Markdown a correct reading of it gives. The builders below
// derive both from the same data where they can, so a change to one side needs the same change on
// the other.
struct FodtCase {
  std::string name, fodt, md;
  // Filled by listing_case alone, which leaves out blank lines.
  std::vector<std::string> listing;  // lines that must come back verbatim
};

// Wraps a body in a complete flat ODF document. The body goes in as it is, so callers escape their
// text first, and the style names they use (P, H, Cell, Head, Box, Num, Mid, B, Code, Lead, LeadB,
// Toc) must be declared here.
inline std::string fodt_document(const std::string& body, int columns = 1) {
  // The literal breaks off inside the column-count attribute so that the number can be put between
  // its quotes. A 21 cm page less two 2 cm margins leaves 17 cm of text, which holds tab stops up
  // to 16 cm; with two columns and the 1 cm gap each column is 8 cm wide.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="DejaVu Sans Mono" svg:font-family="'DejaVu Sans Mono'" style:font-pitch="fixed"/><style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'"/></office:font-face-decls>
<office:styles>
<style:default-style style:family="paragraph"><style:text-properties style:font-name="DejaVu Sans" fo:font-size="10pt"/></style:default-style>
<style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.2cm" fo:text-align="justify"/></style:style>
<style:style style:name="H" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.2cm"/><style:text-properties fo:font-size="15pt" fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles>
<style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties fo:padding="0.1cm" fo:border="none"/></style:style>
<style:style style:name="Head" style:family="table-cell"><style:table-cell-properties fo:padding="0.1cm" fo:border-top="none" fo:border-left="none" fo:border-right="none" fo:border-bottom="0.5pt solid #000000"/></style:style>
<style:style style:name="Box" style:family="table-cell"><style:table-cell-properties fo:padding="0.1cm" fo:border="0.5pt solid #000000"/></style:style>
<style:style style:name="Num" style:family="paragraph"><style:paragraph-properties fo:text-align="end"/></style:style>
<style:style style:name="Mid" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
<style:style style:name="B" style:family="paragraph"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="Code" style:family="paragraph"><style:paragraph-properties fo:margin-top="0cm" fo:margin-bottom="0cm"/><style:text-properties style:font-name="DejaVu Sans Mono" fo:font-size="9pt"/></style:style>
<style:style style:name="Lead" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.05cm"><style:tab-stops><style:tab-stop style:position="8cm" style:type="right" style:leader-style="dotted" style:leader-text="."/><style:tab-stop style:position="11cm" style:type="right"/><style:tab-stop style:position="14cm" style:type="right"/></style:tab-stops></style:paragraph-properties></style:style>
<style:style style:name="LeadB" style:family="paragraph" style:parent-style-name="Lead"><style:paragraph-properties fo:margin-bottom="0.05cm"><style:tab-stops><style:tab-stop style:position="8cm" style:type="right"/><style:tab-stop style:position="11cm" style:type="right"/><style:tab-stop style:position="14cm" style:type="right"/></style:tab-stops></style:paragraph-properties><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="Toc" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.1cm"><style:tab-stops><style:tab-stop style:position="16cm" style:type="right" style:leader-style="dotted" style:leader-text="."/></style:tab-stops></style:paragraph-properties></style:style>
<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="2cm"><style:columns fo:column-count=")" +
         std::to_string(columns) +
         R"(" fo:column-gap="1cm"/></style:page-layout-properties></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
<office:body><office:text>)" +
         body + "</office:text></office:body></office:document>";
}

// These words are lowercase ASCII with nothing that XML or Markdown would escape, so text made of
// them can go into the expected Markdown unchanged. Adding, removing or reordering words alters
// all the generated text, since it picks them by index.
inline const std::vector<std::string>& fixture_words() {
  static const std::vector<std::string> words = {"river",  "stone",  "cloud",  "market", "garden",
                                                 "window", "silver", "letter", "paper",  "orange",
                                                 "planet", "summer", "winter", "yellow", "forest"};
  return words;
}

// The count excludes the opening "The", so prose(rng, 40) gives 41 words. The generator is taken
// by reference and moves on with each call, which makes successive paragraphs differ.
inline std::string prose(std::mt19937& rng, int words) {
  const auto& w = fixture_words();
  std::string s = "The";
  // The standard fixes the output of mt19937, so a plain remainder gives the same text with any
  // library; the standard distributions do not promise that.
  for (int k = 0; k < words; ++k) s += " " + w[rng() % w.size()];
  return s + ".";
}

// Input for fodt_table. It needs at least the header row, and cell_styles is either empty or has
// an entry for each column.
struct FodtTable {
  std::vector<std::vector<std::string>> rows;  // the first is the header
  std::vector<std::string> cell_styles;        // per column: "" or "Num" / "Mid" paragraph style
  // Table-cell styles from fodt_document: by default a rule under the header and no borders
  // elsewhere.
  std::string head_cell = "Head", body_cell = "Cell";
  bool repeat_header = false;
};

inline std::string fodt_table(const FodtTable& t, const std::string& name) {
  // The header sets the column count. Later rows need at least that many cells, and cells beyond
  // it are not written.
  const std::size_t n = t.rows.front().size();
  std::string x = fmt::format(
      R"(<table:table table:name="{}"><table:table-column table:number-columns-repeated="{}"/>)", name, n);
  auto row = [&](const std::vector<std::string>& r, bool head) {
    std::string s = "<table:table-row>";
    for (std::size_t c = 0; c < n; ++c) {
      // The header takes the bold style in place of its column's own, so a heading such as "Units"
      // stays at the left while the figures below it are set to the right.
      const std::string style = head ? "B" : t.cell_styles.empty() ? "" : t.cell_styles[c];
      // An empty style drops the attribute altogether, and the paragraph then follows the
      // document's default style.
      s += fmt::format(R"(<table:table-cell table:style-name="{}"><text:p{}>{}</text:p></table:table-cell>)",
                       head ? t.head_cell : t.body_cell,
                       style.empty() ? "" : " text:style-name=\"" + style + "\"", xml_escape(r[c]));
    }
    return s + "</table:table-row>";
  };
  // Rows inside this element are repeated at the top of each page the table runs onto. The
  // expected Markdown holds the header once, so repeats found in the PDF must not come back as
  // data.
  if (t.repeat_header) x += "<table:table-header-rows>";
  x += row(t.rows.front(), true);
  if (t.repeat_header) x += "</table:table-header-rows>";
  for (std::size_t r = 1; r < t.rows.size(); ++r) x += row(t.rows[r], false);
  return x + "</table:table>";
}

// Escapes just the four characters below: "a|b_c" becomes "a\|b\_c". The backslash is among them
// so that one in the text is not taken for an escape. Ampersands stay bare, as in the labels of
// leaders_case.
inline std::string md_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '|' || c == '*' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Writes a GFM table with the first row as header. An empty cell leaves two blanks between its
// pipes, and the closing blank line keeps the next paragraph from being read as another row.
inline std::string md_table(const std::vector<std::vector<std::string>>& rows) {
  std::string md;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    md += "|";
    for (const std::string& c : rows[r]) md += " " + md_escape(c) + " |";
    md += "\n";
    // GFM recognises a table by the delimiter row, which must have as many cells as the header. It
    // carries no alignment colons, even for columns set to the right or centred in the ODF.
    if (r == 0) {
      md += "|";
      for (std::size_t c = 0; c < rows[r].size(); ++c) md += " --- |";
      md += "\n";
    }
  }
  return md + "\n";
}

// Takes plain text and escapes it, so a caller must not escape it beforehand.
inline std::string fodt_para(const std::string& text, const std::string& style = "P") {
  return fmt::format(R"(<text:p text:style-name="{}">{}</text:p>)", style, xml_escape(text));
}

// 300 rows over several pages, seven columns: right-aligned figures, an often empty last
// column, a rule under the header row, which LibreOffice repeats on every page.
inline FodtCase long_table_case() {
  std::mt19937 rng(3);
  const auto& w = fixture_words();
  FodtTable t;
  t.repeat_header = true;
  t.rows.push_back({"Code", "Item", "Depot", "Units", "Price", "Total", "Note"});
  t.cell_styles = {"", "", "", "Num", "Num", "Num", ""};
  // Each row draws units, price, item and depot in this order. Another order or an extra draw
  // changes the rest of the table, though both outputs still agree because they share t.rows.
  for (int r = 0; r < 300; ++r) {
    // Units run from 1 to 900 and prices from 1 to 90, so a total is at most 81,000 and one
    // thousands separator is enough.
    const int units = 1 + static_cast<int>(rng() % 900);
    const int price = 1 + static_cast<int>(rng() % 90);
    std::string item = w[rng() % w.size()];
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    item[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
    std::string depot = w[rng() % w.size()];
    depot[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(depot[0])));
    // The total is split at the thousands: 450 units at 20 give 9000, written "9,000", and 17 at
    // 45 give "0,765". The note is set for r = 3, 10, 17 and so on, 43 rows of the 300, so its
    // column is mostly blank.
    t.rows.push_back({fmt::format("A{:04}", r + 1), item, depot, std::to_string(units), std::to_string(price),
                      fmt::format("{},{:03}", units * price / 1000, units * price % 1000),
                      r % 7 == 3 ? "revised" : ""});
  }
  FodtCase c;
  c.name = "longtable";
  // A second generator keeps the paragraphs independent of the table: changing one leaves the
  // random draws of the other alone.
  std::mt19937 prng(5);
  const std::string intro = prose(prng, 40), outro = prose(prng, 30);
  c.fodt = fodt_document(fodt_para(intro) + fodt_table(t, "Stock") + fodt_para(outro));
  c.md = intro + "\n\n" + md_table(t.rows) + outro + "\n";
  return c;
}

// A grid of ruling lines with a cell spanning two columns and one spanning two rows.
inline FodtCase ruled_case() {
  // The span is a ready-made attribute and must start with a blank, since it follows the style
  // name directly. Text is not escaped here, so it must be free of XML markup characters.
  auto cell = [](const std::string& text, const std::string& span = "") {
    return fmt::format(R"(<table:table-cell table:style-name="Box"{}><text:p>{}</text:p></table:table-cell>)",
                       span, text);
  };
  // ODF wants a placeholder at each grid position that a span hides. With these, each row below
  // accounts for all four columns.
  const std::string covered = "<table:covered-table-cell/>";
  std::string x = R"(<table:table table:name="Grid"><table:table-column table:number-columns-repeated="4"/>)";
  x += "<table:table-row>" + cell("Region") + cell("Sales", R"( table:number-columns-spanned="2")") +
       covered + cell("Staff") + "</table:table-row>";
  x += "<table:table-row>" + cell("North") + cell("12") + cell("15") + cell("4") + "</table:table-row>";
  // "South" reaches into the next row, which therefore starts with a covered cell.
  x += "<table:table-row>" + cell("South", R"( table:number-rows-spanned="2")") + cell("7") + cell("9") +
       cell("3") + "</table:table-row>";
  x += "<table:table-row>" + covered + cell("3") + cell("4") + cell("2") + "</table:table-row>";
  x += "<table:table-row>" + cell("East") +
       cell("Closed for the season", R"( table:number-columns-spanned="3")") + covered + covered +
       "</table:table-row>";
  x += "</table:table>";
  FodtCase c;
  c.name = "ruled";
  c.fodt =
      fodt_document(fodt_para("Sales by region in the first half.") + x + fodt_para("Figures are in units."));
  // A spanning cell gives its text to its first position and leaves the others empty: "Sales" is
  // followed by one empty cell, "Closed for the season" by two. These rows are typed by hand and
  // must follow the grid above.
  c.md = "Sales by region in the first half.\n\n" +
         md_table({{"Region", "Sales", "", "Staff"},
                   {"North", "12", "15", "4"},
                   {"South", "7", "9", "3"},
                   {"", "3", "4", "2"},
                   {"East", "Closed for the season", "", ""}}) +
         "Figures are in units.\n";
  return c;
}

// A statistical table set with tabs: dot leaders run from each label to its code.
inline FodtCase leaders_case() {
  const std::vector<std::vector<std::string>> rows = {
      {"Kind of business", "Code", "2019", "2020"},
      {"Motor vehicle & parts dealers", "441", "122,633", "118,245"},
      {"Furniture & home furnishings stores", "442", "10,871", "9,954"},
      {"Electronics & appliance stores", "443", "8,077", "7,160"},
      {"Building material & garden dealers", "444", "35,432", "41,007"},
      {"Food & beverage stores", "445", "62,891", "70,322"},
      {"Health & personal care stores", "446", "29,115", "30,478"},
      {"Gasoline stations", "447", "49,237", "40,514"},
      {"Clothing & accessories stores", "448", "25,897", "19,031"},
  };
  std::string x;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // These are paragraphs, not table elements, so the PDF shows columns by position alone:
    // right-aligned stops at 8, 11 and 14 cm. The header line uses LeadB, which has the same stops
    // without dots. Only the labels hold ampersands and need escaping.
    x += fmt::format(R"(<text:p text:style-name="{}">{}<text:tab/>{}<text:tab/>{}<text:tab/>{}</text:p>)",
                     r == 0 ? "LeadB" : "Lead", xml_escape(rows[r][0]), rows[r][1], rows[r][2], rows[r][3]);
  }
  FodtCase c;
  c.name = "leaders";
  c.fodt = fodt_document(fodt_para("Retail sales by kind of business, in millions.") + x +
                         fodt_para("Source: a survey of our own."));
  c.md = "Retail sales by kind of business, in millions.\n\n" + md_table(rows) +
         "Source: a survey of our own.\n";
  return c;
}

// Cells whose text wraps onto several lines, and centred figures.
inline FodtCase wrapped_case() {
  FodtTable t;
  t.rows = {{"Term", "Meaning", "Since"},
            {"Tide", "The rise and fall of the sea, caused by the pull of the moon and the sun", "1200"},
            {"Current", "A flow of water in one direction, which may run for thousands of miles", "1300"},
            {"Swell", "Waves that travel far from the storm that raised them", "1500"},
            {"Eddy", "Water turning against the main current", "1600"}};
  t.cell_styles = {"", "", "Mid"};
  std::string x = fodt_table(t, "Terms");
  // A narrow middle column makes the meanings wrap.
  x.replace(
      x.find(R"(<table:table-column table:number-columns-repeated="3"/>)"),
      std::string_view(R"(<table:table-column table:number-columns-repeated="3"/>)").size(),
      R"(<table:table-column table:style-name="Narrow"/><table:table-column table:style-name="Narrow"/><table:table-column table:style-name="Narrow"/>)");
  FodtCase c;
  c.name = "wrapped";
  std::string doc = fodt_document(fodt_para("Words of the sea, as the guide uses them.") + x +
                                  fodt_para("More words follow in the next part."));
  // A replacement of length zero is an insertion: the style lands just before the closing tag,
  // among the automatic styles where the table's columns look it up.
  doc.replace(
      doc.find("</office:automatic-styles>"), 0,
      R"(<style:style style:name="Narrow" style:family="table-column"><style:table-column-properties style:column-width="5cm"/></style:style>)");
  c.fodt = doc;
  c.md = "Words of the sea, as the guide uses them.\n\n" + md_table(t.rows) +
         "More words follow in the next part.\n";
  return c;
}

// A table of contents with dot leaders and page numbers, then running text.
inline FodtCase toc_case() {
  const std::vector<std::pair<std::string, int>> entries = {
      {"1 Introduction", 1},         {"2 The river and its banks", 4},
      {"3 Stones of the valley", 9}, {"4 Clouds over the market", 15},
      {"5 Gardens in winter", 22},   {"6 Letters and papers", 31},
      {"7 An orange planet", 40}};
  // This is an ordinary paragraph in larger bold type, not an ODF heading, so the level-one
  // heading expected below has to be recognised from its looks.
  std::string x = R"(<text:p text:style-name="H">Contents</text:p>)";
  std::string md = "# Contents\n\n";
  for (const auto& [title, page] : entries) {
    x += fmt::format(R"(<text:p text:style-name="Toc">{}<text:tab/>{}</text:p>)", title, page);
    // Each entry becomes one line without its leader dots, such as "1 Introduction 1".
    md += fmt::format("{} {}\n", title, page);
  }
  std::mt19937 rng(9);
  const std::string after = prose(rng, 60);
  x += fodt_para(after);
  md += "\n" + after + "\n";
  FodtCase c;
  c.name = "toc";
  c.fodt = fodt_document(x);
  c.md = md;
  return c;
}

// Two columns of running text with a small table in the first.
inline FodtCase two_column_case() {
  // One generator serves all nine paragraphs, so they differ and their order is fixed.
  std::mt19937 rng(13);
  std::string x, md;
  for (int p = 0; p < 3; ++p) {
    const std::string s = prose(rng, 70);
    x += fodt_para(s);
    md += s + "\n\n";
  }
  FodtTable t;
  t.rows = {{"Town", "Rain", "Sun"},
            {"Aston", "61", "1450"},
            {"Brill", "58", "1520"},
            {"Cray", "74", "1310"},
            {"Dunmore", "80", "1280"}};
  t.cell_styles = {"", "Num", "Num"};
  x += fodt_table(t, "Weather");
  md += md_table(t.rows);
  // Six more paragraphs carry the text on after the table. The Markdown expects one stream, down
  // the first column and then the second, with no lines mixed across the gap.
  for (int p = 0; p < 6; ++p) {
    const std::string s = prose(rng, 70);
    x += fodt_para(s);
    md += s + "\n\n";
  }
  FodtCase c;
  c.name = "twocolumn";
  c.fodt = fodt_document(x, 2);
  c.md = md;
  return c;
}

// A program listing and a report listing in a monospaced font.
inline FodtCase listing_case() {
  const std::vector<std::string> lines = {
      "SELECT region, SUM(units) AS total",
      "  FROM sales",
      " WHERE year = 2020",
      " GROUP BY region;",
      "",
      "REGION     UNITS    SHARE",
      "North        120    40.0%",
      "South         90    30.0%",
      "East          60    20.0%",
      "West          30    10.0%",
  };
  // ODF collapses runs of blanks, so each run is written as one counted element: "  FROM sales"
  // starts with a count of 2 and has a count of 1 between the words. Without this the indents and
  // the report's columns would be lost.
  auto odf_spaces = [](const std::string& s) {
    std::string out;
    // The loop has no step of its own; both branches move i forward, by a whole run of blanks or
    // by one character.
    for (std::size_t i = 0; i < s.size();) {
      if (s[i] == ' ') {
        std::size_t j = i;
        while (j < s.size() && s[j] == ' ') ++j;
        out += fmt::format(R"(<text:s text:c="{}"/>)", j - i);
        i = j;
      } else {
        out += xml_escape(std::string(1, s[i]));
        ++i;
      }
    }
    return out;
  };
  std::string x = fodt_para("The query and what it printed:");
  // One paragraph per line, in a style without margins so that the lines sit close together. The
  // empty line becomes an empty paragraph, and the expected Markdown keeps everything in one
  // fenced block.
  for (const std::string& l : lines)
    x += fmt::format(R"(<text:p text:style-name="Code">{}</text:p>)", odf_spaces(l));
  x += fodt_para("Each region is counted once.");
  FodtCase c;
  c.name = "listing";
  c.fodt = fodt_document(x);
  c.md = "The query and what it printed:\n\n```\n";
  for (const std::string& l : lines) c.md += l + "\n";
  c.md += "```\n\nEach region is counted once.\n";
  // Nine of the ten lines are kept for the verbatim check.
  for (const std::string& l : lines)
    if (!l.empty()) c.listing.push_back(l);
  return c;
}

// Builds the cases anew on each call; fixed seeds make them the same each time.
inline std::vector<FodtCase> table_cases() {
  return {long_table_case(), ruled_case(),      leaders_case(), wrapped_case(),
          toc_case(),        two_column_case(), listing_case()};
}

}  // namespace vellumo::test
