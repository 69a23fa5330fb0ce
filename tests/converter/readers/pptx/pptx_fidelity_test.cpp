// Fidelity of the PPTX reader on decks made by other programs: pandoc writes a deck from
// Markdown we generate, LibreOffice re-saves it and writes one of its own from a flat
// ODF presentation. Our Markdown is read back by cmark-gfm (its XML tree) and compared
// with what the decks hold: titles, list items with levels, table cells, notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "conversion/markdown_cleanup.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/readers.hpp"
#include "converter/readers/pptx/pptx_test_deck.hpp"
#include "markdown_render.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

using test::xml_escape;

struct SlideSpec {
  std::string title;
  std::vector<std::pair<int, std::string>> items;  // level, text
  std::vector<std::vector<std::string>> table;     // first row is the header
  std::vector<std::string> notes;
};

// Texts chosen to trip escaping: Markdown punctuation, HTML, entities, non-ASCII.
const std::vector<SlideSpec>& pandoc_slides() {
  static const std::vector<SlideSpec> slides = {
      {"Quarterly review",
       {{0, "Revenue grew 12%"},
        {1, "Mostly in Europe"},
        {2, "Germany & Austria first"},
        {1, "Asia flat"},
        {0, "Costs fell"}},
       {},
       {"Start with the good news.", "Keep it under two minutes."}},
      {"Escaping *matters*",
       {{0, "2 * 3 = 6 and a_b_c"},
        {0, "[draft] <b>not bold</b>"},
        {1, "# not a heading"},
        {1, "1. not a list"},
        {0, "Back\\slash and `ticks`"}},
       {},
       {"Notes with &amp; an entity and ~tilde~."}},
      {"Figures", {}, {{"Region", "Q1", "Q2"}, {"North", "10", "12"}, {"South | West", "7.5", "-3"}}, {}},
      {"Ünïcödé – 日本語", {{0, "Café naïve"}, {0, "Ελληνικά"}}, {}, {"Über alles."}},
      {"People",
       {},
       {{"Name", "Role"}, {"Ada", "Engineer"}, {"Grace", "Admiral"}, {"Linus", ""}},
       {"Empty cells stay empty."}},
      {"Deep", {{0, "one"}, {1, "two"}, {2, "three"}, {3, "four"}, {0, "back"}}, {}, {}},
  };
  return slides;
}

const std::vector<SlideSpec>& impress_slides() {
  static const std::vector<SlideSpec> slides = {
      {"Project plan",
       {{0, "Design"}, {1, "Sketches"}, {1, "Review"}, {2, "With users"}, {0, "Build"}},
       {},
       {"Ask for questions.", "Then move on."}},
      {"Budget",
       {},
       {{"Item", "Cost"}, {"Servers", "1200"}, {"Licences", "300"}},
       {"Numbers are estimates."}},
      {"Risks & mitigations", {{0, "Late delivery * maybe"}, {0, "Staff <turnover>"}}, {}, {}},
  };
  return slides;
}

using Items = std::multiset<std::string>;

Items expected_items(const std::vector<SlideSpec>& slides) {
  Items items;
  for (std::size_t s = 0; s < slides.size(); ++s) {
    std::string p = "s" + std::to_string(s + 1) + "|";
    items.insert(p + "title|" + slides[s].title);
    for (const auto& [level, text] : slides[s].items)
      items.insert(p + "item|" + std::to_string(level) + "|" + text);
    for (std::size_t r = 0; r < slides[s].table.size(); ++r)
      for (std::size_t c = 0; c < slides[s].table[r].size(); ++c)
        items.insert(p + "cell|" + std::to_string(r) + "|" + std::to_string(c) + "|" + slides[s].table[r][c]);
    for (const std::string& n : slides[s].notes) items.insert(p + "note|" + n);
  }
  return items;
}

std::string escaped(const std::string& text) {
  std::string out;
  markdown::append_escaped(out, text, true);
  return out;
}

std::string pandoc_source(const std::vector<SlideSpec>& slides) {
  std::string md;
  for (const SlideSpec& s : slides) {
    md += "# " + escaped(s.title) + "\n\n";
    for (const auto& [level, text] : s.items) md += std::string(4 * level, ' ') + "- " + escaped(text) + "\n";
    if (!s.items.empty()) md += "\n";
    for (std::size_t r = 0; r < s.table.size(); ++r) {
      md += "|";
      for (const std::string& cell : s.table[r]) {
        std::string e;
        markdown::append_escaped(e, cell, false, true);
        md += " " + e + " |";
      }
      md += "\n";
      if (r == 0) {
        md += "|";
        for (std::size_t c = 0; c < s.table[r].size(); ++c) md += " --- |";
        md += "\n";
      }
    }
    if (!s.table.empty()) md += "\n";
    if (!s.notes.empty()) {
      md += "::: notes\n";
      for (const std::string& n : s.notes) md += escaped(n) + "\n\n";
      md += ":::\n\n";
    }
  }
  md += "# Picture\n\n![A dot](dot.png)\n";
  return md;
}

// A flat ODF presentation with real presentation objects (title, outline, notes).
std::string impress_source(const std::vector<SlideSpec>& slides) {
  std::string x =
      R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:automatic-styles><style:style style:name="pr1" style:family="presentation"/></office:automatic-styles>
<office:master-styles><style:master-page style:name="Default"/></office:master-styles>
<office:body><office:presentation>
)";
  const std::string object = R"(presentation:style-name="pr1" draw:layer="layout" presentation:class=)";
  for (std::size_t i = 0; i < slides.size(); ++i) {
    const SlideSpec& s = slides[i];
    x += R"(<draw:page draw:name="p)" + std::to_string(i + 1) + R"(" draw:master-page-name="Default">)";
    x += "<draw:frame " + object +
         R"("title" svg:x="2cm" svg:y="1cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>)" +
         xml_escape(s.title) + "</text:p></draw:text-box></draw:frame>";
    if (!s.items.empty()) {
      x += "<draw:frame " + object +
           R"("outline" svg:x="2cm" svg:y="5cm" svg:width="20cm" svg:height="10cm"><draw:text-box>)";
      int depth = -1;
      for (const auto& [level, text] : s.items) {
        for (; depth > level; --depth) x += "</text:list-item></text:list>";
        if (depth == level) x += "</text:list-item>";
        for (; depth < level; ++depth) x += "<text:list>";
        x += "<text:list-item><text:p>" + xml_escape(text) + "</text:p>";
      }
      for (; depth >= 0; --depth) x += "</text:list-item></text:list>";
      x += "</draw:text-box></draw:frame>";
    }
    if (!s.table.empty()) {
      x += R"(<draw:frame svg:x="2cm" svg:y="5cm" svg:width="16cm" svg:height="4cm"><table:table>)";
      x += R"(<table:table-column table:number-columns-repeated=")" + std::to_string(s.table[0].size()) +
           R"("/>)";
      for (const auto& row : s.table) {
        x += "<table:table-row>";
        for (const std::string& cell : row)
          x += "<table:table-cell><text:p>" + xml_escape(cell) + "</text:p></table:table-cell>";
        x += "</table:table-row>";
      }
      x += "</table:table></draw:frame>";
    }
    if (!s.notes.empty()) {
      x += "<presentation:notes><draw:frame " + object +
           R"("notes" svg:x="2cm" svg:y="14cm" svg:width="17cm" svg:height="10cm"><draw:text-box>)";
      for (const std::string& n : s.notes) x += "<text:p>" + xml_escape(n) + "</text:p>";
      x += "</draw:text-box></draw:frame></presentation:notes>";
    }
    x += "</draw:page>\n";
  }
  return x + "</office:presentation></office:body></office:document>\n";
}

std::string collapse(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The text a reader sees in a node: text and code literally, breaks as blanks.
void text_of(const pugi::xml_node& node, std::string& out) {
  for (pugi::xml_node n : node.children()) {
    std::string_view name = n.name();
    if (name == "text" || name == "code" || name == "html_inline")
      out += n.text().get();
    else if (name == "softbreak" || name == "linebreak")
      out += ' ';
    else if (name != "list")
      text_of(n, out);
  }
}

void list_items(const pugi::xml_node& list, int depth, const std::string& prefix, Items& items) {
  for (pugi::xml_node item : list.children("item")) {
    std::string text;
    for (pugi::xml_node b : item.children())
      if (std::string_view(b.name()) == "paragraph") text_of(b, text);
    items.insert(prefix + "item|" + std::to_string(depth) + "|" + collapse(text));
    for (pugi::xml_node sub : item.children("list")) list_items(sub, depth + 1, prefix, items);
  }
}

// What a CommonMark/GFM reader finds in our Markdown, slide by slide.
Items actual_items(const std::string& markdown) {
  test::TempDir dir;
  test::write_file(dir.path / "in.md", markdown);
  std::string cmd = "cmark-gfm -e table -t xml '" + dir.file("in.md") + "'";
  std::string xml = test::run_output(cmd);
  pugi::xml_document doc;
  doc.load_string(xml.c_str());
  Items items;
  int slide = 0;
  bool in_notes = false;
  for (pugi::xml_node b : doc.document_element().children()) {
    std::string_view name = b.name();
    std::string p = "s" + std::to_string(slide) + "|";
    std::string text;
    text_of(b, text);
    if (name == "html_block" &&
        std::string_view(b.child_value()).find("Slide number:") != std::string::npos) {
      ++slide;
      in_notes = false;
    } else if (name == "heading") {
      in_notes = b.attribute("level").as_int() == 3 && collapse(text) == "Notes:";
      if (b.attribute("level").as_int() == 1) items.insert(p + "title|" + collapse(text));
    } else if (name == "list") {
      list_items(b, 0, p, items);
    } else if (name == "table") {
      int r = 0;
      for (pugi::xml_node row : b.children()) {
        int c = 0;
        for (pugi::xml_node cell : row.children("table_cell")) {
          std::string t;
          text_of(cell, t);
          items.insert(p + "cell|" + std::to_string(r) + "|" + std::to_string(c++) + "|" + collapse(t));
        }
        ++r;
      }
    } else if (name == "paragraph" && in_notes) {
      items.insert(p + "note|" + collapse(text));
    }
  }
  return items;
}

struct Score {
  double f1 = 0;
  std::vector<std::string> missing, extra;
};

Score score(const Items& expected, const Items& actual) {
  Score s;
  std::size_t hits = 0;
  Items left = actual;
  for (const std::string& e : expected) {
    auto it = left.find(e);
    if (it == left.end()) {
      s.missing.push_back(e);
      continue;
    }
    ++hits;
    left.erase(it);
  }
  s.extra.assign(left.begin(), left.end());
  double precision = actual.empty() ? 0 : static_cast<double>(hits) / static_cast<double>(actual.size());
  double recall = expected.empty() ? 0 : static_cast<double>(hits) / static_cast<double>(expected.size());
  s.f1 = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
  return s;
}

TEST(PptxFidelity, DecksFromPandocAndLibreOfficeReadBackStructurally) {
  if (!test::have_program("pandoc") || !test::have_program("soffice") || !test::have_cmark_gfm())
    GTEST_SKIP() << "needs pandoc, LibreOffice Impress and cmark-gfm";
  test::TempDir dir;
  // A 1x1 PNG for the picture slide.
  test::write_file(
      dir.path / "dot.png",
      std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0\x90wS\xde\0\0\0\x0c"
                  "IDATx\x9c"
                  "c\xf8\xcf\xc0\0\0\x03\x01\x01\0\xc9\xfe\x92\xef\0\0\0\0IEND\xae"
                  "B`\x82",
                  69));
  test::write_file(dir.path / "pandoc.md", pandoc_source(pandoc_slides()));
  test::write_file(dir.path / "impress.fodp", impress_source(impress_slides()));
  std::string d = dir.path.string();
  ASSERT_EQ(std::system(
                ("cd '" + d + "' && pandoc -f commonmark_x-smart -t pptx -o pandoc.pptx pandoc.md").c_str()),
            0);
  // One LibreOffice start for both: a re-save of pandoc's deck and a deck of its own.
  ASSERT_EQ(std::system(("cd '" + d + "' && mkdir -p lo && soffice -env:UserInstallation=file://" + d +
                         "/profile --headless --convert-to pptx --outdir lo pandoc.pptx impress.fodp"
                         " >/dev/null 2>&1")
                            .c_str()),
            0);

  struct Case {
    std::string deck;
    Items expected;
  };
  std::vector<Case> cases = {{"pandoc.pptx", expected_items(pandoc_slides())},
                             {"lo/pandoc.pptx", expected_items(pandoc_slides())},
                             {"lo/impress.pptx", expected_items(impress_slides())}};
  for (Case& c : cases) {
    // Pandoc's last slide holds the picture.
    bool from_pandoc = c.deck.find("pandoc") != std::string::npos;
    if (from_pandoc) c.expected.insert("s" + std::to_string(pandoc_slides().size() + 1) + "|title|Picture");
    SCOPED_TRACE(c.deck);
    std::string md = readers::read_pptx(dir.file(c.deck), {});
    Score s = score(c.expected, actual_items(md));
    std::printf("PPTX fidelity %-16s F1 %.4f (%zu expected, %zu missing, %zu extra)\n", c.deck.c_str(), s.f1,
                c.expected.size(), s.missing.size(), s.extra.size());
    for (const std::string& m : s.missing) std::printf("  missing: %s\n", m.c_str());
    for (const std::string& e : s.extra) std::printf("  extra:   %s\n", e.c_str());
    EXPECT_GE(s.f1, 0.98) << md;
    if (from_pandoc) {
      EXPECT_NE(md.find("](image1.png)"), std::string::npos) << "the picture";
    }
  }
}

// Printed list labels, paragraphs that go on an item, and column alignment, in a deck pandoc
// writes from Markdown and in LibreOffice's re-save of it (which writes no alignment for a
// left one, the default).
TEST(PptxFidelity, ListLabelsContinuationsAndAlignmentAsPandocWritesThem) {
  if (!test::have_program("pandoc") || !test::have_program("soffice"))
    GTEST_SKIP() << "needs pandoc and LibreOffice Impress";
  test::TempDir dir;
  const std::string lists =
      "Lists can also be numbered:\n\n1. Tomatoes\n2. Potatoes of various sorts\n\n   a. sweet potatoes\n"
      "   b. russet potatoes\n\n3. Tornadoes, for the rhyme.\n";
  const std::string continued =
      "Paragraph.\n\n1. Top-level\n\n   Continuation\n\n   1. Sub-list\n\n      With continuation\n\n"
      "   2. (still sub-list)\n\n2. (back to top-level)\n\nParagraph.\n";
  test::write_file(dir.path / "in.md", "# Numbered\n\n" + lists + "\n# Continued\n\n" + continued +
                                           "\n# Aligned\n\n| Right | Left | Center | Default |\n"
                                           "|------:|:-----|:------:|---------|\n| 12 | 12 | 12 | 12 |\n");
  const std::string d = dir.path.string();
  ASSERT_EQ(std::system(("cd '" + d + "' && pandoc -f markdown -t pptx -o pandoc.pptx in.md").c_str()), 0);
  ASSERT_EQ(std::system(("cd '" + d + "' && mkdir -p lo && soffice -env:UserInstallation=file://" + d +
                         "/profile --headless --convert-to pptx --outdir lo pandoc.pptx >/dev/null 2>&1")
                            .c_str()),
            0);
  const std::string expected_lists =
      "Lists can also be numbered:\n\n1. Tomatoes\n2. Potatoes of various sorts\n   - a. sweet potatoes\n"
      "   - b. russet potatoes\n3. Tornadoes, for the rhyme.\n";
  const std::string expected_continued =
      "Paragraph.\n\n1. Top-level\n\n   Continuation\n\n   1. Sub-list\n\n      With continuation\n\n"
      "   2. (still sub-list)\n\n2. (back to top-level)\n\nParagraph.\n";
  for (const auto& [deck, left] : {std::pair{"pandoc.pptx", ":---"}, std::pair{"lo/pandoc.pptx", "---"}}) {
    SCOPED_TRACE(deck);
    const std::string md = _clean_markdown_output(readers::read_pptx(dir.file(deck), {}), false, ".pptx");
    EXPECT_NE(md.find(expected_lists), std::string::npos) << md;
    EXPECT_NE(md.find(expected_continued), std::string::npos) << md;
    EXPECT_NE(
        md.find("| Right | Left | Center | Default |\n| ---: | " + std::string(left) + " | :---: | --- |\n"),
        std::string::npos)
        << md;
  }
}

// ---------------------------------------------------------------- reading order

struct Frame {
  std::string text;
  double x, y, width, height;  // cm
};

// A flat ODF presentation of free text frames; `rtl` sets the paragraphs right to left.
std::string frames_source(const std::vector<std::vector<Frame>>& slides, bool rtl) {
  std::string x =
      R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:automatic-styles><style:style style:name="P1" style:family="paragraph"><style:paragraph-properties style:writing-mode=")" +
      std::string(rtl ? "rl-tb" : "lr-tb") + R"("/></style:style></office:automatic-styles>
<office:master-styles><style:master-page style:name="Default"/></office:master-styles>
<office:body><office:presentation>
)";
  auto cm = [](double v) { return std::to_string(v) + "cm"; };
  for (std::size_t i = 0; i < slides.size(); ++i) {
    x += R"(<draw:page draw:name="p)" + std::to_string(i + 1) + R"(" draw:master-page-name="Default">)";
    for (const Frame& f : slides[i])
      x += R"(<draw:frame svg:x=")" + cm(f.x) + R"(" svg:y=")" + cm(f.y) + R"(" svg:width=")" + cm(f.width) +
           R"(" svg:height=")" + cm(f.height) + R"("><draw:text-box><text:p text:style-name="P1">)" +
           xml_escape(f.text) + "</text:p></draw:text-box></draw:frame>";
    x += "</draw:page>\n";
  }
  return x + "</office:presentation></office:body></office:document>\n";
}

// The frames' texts in the order the Markdown gives them (each text is a unique line).
std::vector<std::string> order_in(const std::string& md, const std::vector<std::string>& texts) {
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const std::string& t : texts) {
    const std::size_t at = md.find("\n" + t + "\n");
    if (at != std::string::npos) found.emplace_back(at, t);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& [at, t] : found) out.push_back(t);
  return out;
}

// F1 of the longest common subsequence: texts in the right order over all texts.
double order_f1(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::vector<std::vector<std::size_t>> l(want.size() + 1, std::vector<std::size_t>(got.size() + 1, 0));
  for (std::size_t i = 1; i <= want.size(); ++i)
    for (std::size_t j = 1; j <= got.size(); ++j)
      l[i][j] = want[i - 1] == got[j - 1] ? l[i - 1][j - 1] + 1 : std::max(l[i - 1][j], l[i][j - 1]);
  const double total = static_cast<double>(want.size() + got.size());
  return total == 0 ? 1 : 2.0 * static_cast<double>(l[want.size()][got.size()]) / total;
}

TEST(PptxFidelity, CaptionedRowsAndRightToLeftDecksKeepTheirReadingOrder) {
  if (!test::have_program("soffice")) GTEST_SKIP() << "needs LibreOffice Impress";
  // Four labels in a row, each with its description below; then a two-column slide with a
  // picture-like box beside stacked paragraphs.
  std::vector<std::vector<Frame>> captioned = {
      {{"Level 1", 1, 3, 5.5, 1.2},
       {"Level 2", 7.5, 3, 5.5, 1.2},
       {"Level 3", 14, 3, 5.5, 1.2},
       {"Level 4", 20.5, 3, 5.5, 1.2},
       {"Basic use of the product", 1, 4.4, 5.5, 2.5},
       {"Daily use with reports", 7.5, 4.4, 5.5, 2.5},
       {"Automation and scripting", 14, 4.4, 5.5, 2.5},
       {"Running it for others", 20.5, 4.4, 5.5, 2.5},
       {"Pick the level that fits your team", 1, 9, 25, 1.5}},
      {{"Left column first point", 1, 3, 12, 1.5},
       {"Left column second point", 1, 5, 12, 1.5},
       {"Left column third point", 1, 7, 12, 1.5},
       {"Right column summary text", 15, 3, 12, 6}},
  };
  std::vector<std::string> captioned_order = {"Level 1",
                                              "Basic use of the product",
                                              "Level 2",
                                              "Daily use with reports",
                                              "Level 3",
                                              "Automation and scripting",
                                              "Level 4",
                                              "Running it for others",
                                              "Pick the level that fits your team",
                                              "Left column first point",
                                              "Left column second point",
                                              "Left column third point",
                                              "Right column summary text"};
  // Hebrew: the rightmost shape is read first.
  std::vector<std::vector<Frame>> hebrew = {
      {{"שלב ראשון", 20.5, 3, 5.5, 1.2},
       {"שלב שני", 14, 3, 5.5, 1.2},
       {"שלב שלישי", 7.5, 3, 5.5, 1.2},
       {"תיאור הראשון", 20.5, 4.4, 5.5, 2.5},
       {"תיאור השני", 14, 4.4, 5.5, 2.5},
       {"תיאור השלישי", 7.5, 4.4, 5.5, 2.5},
       {"סיכום בתחתית השקף", 1, 9, 25, 1.5}},
      {{"טור ימני עליון", 15, 3, 11, 1.5}, {"טור ימני תחתון", 15, 5, 11, 1.5}, {"טור שמאלי", 1, 3, 11, 4}},
  };
  std::vector<std::string> hebrew_order = {
      "שלב ראשון",    "תיאור הראשון",      "שלב שני",        "תיאור השני",     "שלב שלישי",
      "תיאור השלישי", "סיכום בתחתית השקף", "טור ימני עליון", "טור ימני תחתון", "טור שמאלי"};
  test::TempDir dir;
  test::write_file(dir.path / "captioned.fodp", frames_source(captioned, false));
  test::write_file(dir.path / "hebrew.fodp", frames_source(hebrew, true));
  const std::string d = dir.path.string();
  ASSERT_EQ(std::system(("cd '" + d + "' && soffice -env:UserInstallation=file://" + d +
                         "/profile --headless --convert-to pptx captioned.fodp hebrew.fodp >/dev/null 2>&1")
                            .c_str()),
            0);
  for (const auto& [deck, want] : {std::pair{std::string("captioned.pptx"), captioned_order},
                                   std::pair{std::string("hebrew.pptx"), hebrew_order}}) {
    const std::string md = readers::read_pptx(dir.file(deck), {});
    const std::vector<std::string> got = order_in(md, want);
    const double f1 = order_f1(want, got);
    std::printf("PPTX reading order %-15s F1 %.4f (%zu shapes, %zu found)\n", deck.c_str(), f1, want.size(),
                got.size());
    EXPECT_GE(f1, 0.95) << md;
  }
}

// ---------------------------------------------------------------- charts and equations

// A deck as PowerPoint writes one: a chart whose caches carry percent and currency formats
// (PowerPoint stores the values with binary noise: 0.60000000000000009), and a slide with
// an equation in Office Math with its picture fallback.
TEST(PptxFidelity, ChartFormatsAndEquationsAsPowerPointWritesThem) {
  auto points = [](const std::vector<std::string>& values) {
    std::string x = "<c:ptCount val=\"" + std::to_string(values.size()) + "\"/>";
    for (std::size_t i = 0; i < values.size(); ++i)
      x += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + values[i] + "</c:v></c:pt>";
    return x;
  };
  auto ser = [&](int idx, const std::string& name, const std::string& code,
                 const std::vector<std::string>& v) {
    return "<c:ser><c:idx val=\"" + std::to_string(idx) + "\"/><c:order val=\"" + std::to_string(idx) +
           "\"/><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt "
           "idx=\"0\"><c:v>" +
           name +
           "</c:v></c:pt></c:strCache></c:strRef></c:tx><c:cat><c:strRef><c:f>Sheet1!$A$2:$A$4</"
           "c:f><c:strCache>" +
           points({"North", "South", "West"}) +
           "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>x</c:f>" + "<c:numCache><c:formatCode>" +
           code + "</c:formatCode>" + points(v) + "</c:numCache></c:numRef></c:val></c:ser>";
  };
  const std::string chart =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:date1904 val="0"/><c:chart><c:autoTitleDeleted val="1"/><c:plotArea><c:barChart><c:barDir val="col"/>)" +
      ser(0, "Share", "0%", {"0.60000000000000009", "0.25", "0.15000000000000002"}) +
      ser(1, "Revenue", "\"$\"#,##0.00", {"16.600000000000001", "1234.5", "0.1"}) +
      ser(2, "Margin", "0.0%", {"0.125", "0.33300000000000002", "1"}) +
      "</c:barChart></c:plotArea></c:chart></c:chartSpace>";
  const std::string ns = std::string(test::PPTX_NS);
  const std::string frame =
      R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Chart 3"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x="838200" y="1825625"/><a:ext cx="10515600" cy="4351338"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId2"/></a:graphicData></a:graphic></p:graphicFrame>)";
  const std::string equation =
      R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="TextBox 1"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="838200" y="2000000"/><a:ext cx="6000000" cy="900000"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:Choice xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main" Requires="a14"><a14:m><m:oMathPara xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"><m:oMathParaPr><m:jc m:val="centerGroup"/></m:oMathParaPr><m:oMath><m:r><a:rPr lang="en-US" i="1"><a:latin typeface="Cambria Math"/></a:rPr><m:t>x</m:t></m:r><m:r><m:t>=</m:t></m:r><m:f><m:fPr><m:ctrlPr/></m:fPr><m:num><m:r><m:t>−</m:t></m:r><m:r><m:t>b</m:t></m:r><m:r><m:t>±</m:t></m:r><m:rad><m:radPr><m:degHide m:val="on"/></m:radPr><m:deg/><m:e><m:sSup><m:e><m:r><m:t>b</m:t></m:r></m:e><m:sup><m:r><m:t>2</m:t></m:r></m:sup></m:sSup><m:r><m:t>−4</m:t></m:r><m:r><m:t>ac</m:t></m:r></m:e></m:rad></m:num><m:den><m:r><m:t>2</m:t></m:r><m:r><m:t>a</m:t></m:r></m:den></m:f></m:oMath></m:oMathPara></a14:m></mc:Choice><mc:Fallback><a:r><a:rPr lang="en-US"><a:blipFill><a:blip r:embed="rId3"/></a:blipFill></a:rPr><a:t> </a:t></a:r></mc:Fallback></mc:AlternateContent></a:p></p:txBody></p:sp>)";
  test::TestDeck deck;
  deck.slides.push_back({frame, {{"rId2", "chart", "../charts/chart1.xml"}}, ""});
  deck.slides.push_back({test::title_sp("The quadratic formula") + equation, {}, ""});
  deck.extra = {{"ppt/charts/chart1.xml", chart}};
  test::TempDir dir;
  deck.write(dir.file("deck.pptx"));
  const std::string md = readers::read_pptx(dir.file("deck.pptx"), {});
  const std::vector<std::string> want = {
      "| Category | Share | Revenue | Margin |", "| North | 60% | $16.60 | 12.5% |",
      "| South | 25% | $1,234.50 | 33.3% |", "| West | 15% | $0.10 | 100.0% |",
      "$$x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}$$"};
  std::size_t found = 0;
  for (const std::string& line : want) {
    if (md.find(line) != std::string::npos) {
      ++found;
    } else {
      std::printf("  missing: %s\n", line.c_str());
    }
  }
  const double f1 = static_cast<double>(found) / static_cast<double>(want.size());
  std::printf("PPTX chart values and equation: %zu of %zu as shown (%.4f)\n", found, want.size(), f1);
  EXPECT_EQ(found, want.size()) << md;
}

}  // namespace
}  // namespace vellumo
