// List labels against LibreOffice: one document with every number format this reader
// writes, custom label texts, legal multi-level numbering and numbered headings. The
// labels we give must be the ones LibreOffice prints when it renders the file as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

#include "converter/readers.hpp"
#include "test_support.hpp"
#include "zip_fixture.hpp"

namespace vellumo {
namespace {

constexpr const char* W = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";

// The formats LibreOffice renders as Word does. Left out, as LibreOffice writes them in
// plain decimal where Word does not: decimalEnclosedFullstop, decimalEnclosedParen,
// decimalFullWidth, numberInDash; and russianUpper, which it writes "Ач" for 52 (checked in
// the reader's own tests).
const char* const FORMATS[] = {"decimal",
                               "decimalZero",
                               "upperRoman",
                               "lowerRoman",
                               "upperLetter",
                               "lowerLetter",
                               "ordinal",
                               "cardinalText",
                               "ordinalText",
                               "chicago",
                               "decimalEnclosedCircle",
                               "ideographTraditional",
                               "ideographZodiac",
                               "chineseCounting",
                               "chineseCountingThousand",
                               "taiwaneseCounting",
                               "chineseLegalSimplified",
                               "ideographLegalTraditional",
                               "japaneseLegal",
                               "koreanDigital",
                               "koreanCounting",
                               "koreanDigital2",
                               "ganada",
                               "chosung",
                               "aiueo",
                               "aiueoFullWidth",
                               "russianLower",
                               "hebrew1",
                               "arabicAlpha",
                               "arabicAbjad",
                               "thaiLetters"};
const int STARTS[] = {1, 12, 19, 26, 27, 52, 99, 100, 400, 999};

struct Built {
  std::string numbering, body;
  int next_item = 0, next_num = 0;
};

// Legal numbering as Word shows it. LibreOffice (7.x) ignores isLgl and would print
// "I.1." for the second one, so these are checked against Word's labels instead.
const std::vector<std::string> LEGAL = {
    "Article I.", "1.1.",        "1.2.", "(a)", "(b)",     "1.2.2.1",      "1.2.2.2",     "(c)",
    "1.3.",       "Article II.", "2.1.", "(a)", "2.1.1.1", "Article III.", "Article IV.", "4.1."};
int first_legal_item = -1;

std::string lvl(int i, const std::string& format, const std::string& text, const std::string& extra = "") {
  return "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + format +
         "\"/>" + extra + "<w:lvlText w:val=\"" + text + "\"/></w:lvl>";
}

void paragraph(Built& b, int num, int level, const std::string& style = "") {
  b.body += "<w:p><w:pPr>" + (style.empty() ? "" : "<w:pStyle w:val=\"" + style + "\"/>") +
            "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
            std::to_string(num) + "\"/></w:numPr></w:pPr><w:r><w:t>item" + std::to_string(b.next_item++) +
            "</w:t></w:r></w:p>";
}

void separator(Built& b) { b.body += "<w:p><w:r><w:t>between</w:t></w:r></w:p>"; }

std::string build_document() {
  Built b;
  std::string abstracts, nums;
  int abstract = 0;
  auto instance = [&](int of, int start) {
    const int id = ++b.next_num;
    nums += "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"" + std::to_string(of) +
            "\"/>";
    if (start > 0)
      nums += "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"" + std::to_string(start) +
              "\"/></w:lvlOverride>";
    nums += "</w:num>";
    return id;
  };
  // Every format, from several starts; label texts around the number vary.
  const char* const shapes[] = {"%1.", "%1)", "(%1)", "[%1]"};
  int shape = 0;
  for (const char* format : FORMATS) {
    const int a = abstract++;
    abstracts += "<w:abstractNum w:abstractNumId=\"" + std::to_string(a) + "\">" +
                 lvl(0, format, shapes[shape++ % 4]) + "</w:abstractNum>";
    for (int start : STARTS) {
      const int id = instance(a, start);
      for (int k = 0; k < (start == 1 ? 11 : 2); ++k) paragraph(b, id, 0);
      separator(b);
    }
  }
  // Legal numbering: "Article I.", then 1.1., (a), 1.1.1.1 with legal decimals.
  {
    const int a = abstract++;
    abstracts += "<w:abstractNum w:abstractNumId=\"" + std::to_string(a) + "\">" +
                 lvl(0, "upperRoman", "Article %1.") + lvl(1, "decimal", "%1.%2.", "<w:isLgl/>") +
                 lvl(2, "lowerLetter", "(%3)") + lvl(3, "decimal", "%1.%2.%3.%4", "<w:isLgl/>") +
                 "</w:abstractNum>";
    const int id = instance(a, 0);
    first_legal_item = b.next_item;
    for (int level : {0, 1, 1, 2, 2, 3, 3, 2, 1, 0, 1, 2, 3, 0, 0, 1}) paragraph(b, id, level);
    separator(b);
  }
  // Numbered headings: "1 Introduction", "1.1 Scope".
  {
    const int a = abstract++;
    abstracts += "<w:abstractNum w:abstractNumId=\"" + std::to_string(a) + "\">" + lvl(0, "decimal", "%1") +
                 lvl(1, "decimal", "%1.%2") + "</w:abstractNum>";
    const int id = instance(a, 0);
    for (int level : {0, 1, 1, 0, 1, 0}) paragraph(b, id, level, level == 0 ? "Heading1" : "Heading2");
  }
  b.numbering = "<w:numbering " + std::string(W) + ">" + abstracts + nums + "</w:numbering>";
  return "<w:document " + std::string(W) + "><w:body>" + b.body + "</w:body></w:document>#" + b.numbering;
}

void write_package(const std::string& path) {
  const std::string both = build_document();
  const std::size_t cut = both.find("</w:document>#") + std::string("</w:document>").size();
  const std::string doc = both.substr(0, cut), numbering = both.substr(cut + 1);
  const std::string styles =
      std::string("<w:styles ") + W +
      "><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading "
      "2\"/></w:style></w:styles>";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string ct = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  test::write_zip(
      path, {{"[Content_Types].xml",
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" "
              "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/word/document.xml\" ContentType=\"" +
                  ct + "document.main+xml\"/><Override PartName=\"/word/numbering.xml\" ContentType=\"" + ct +
                  "numbering+xml\"/><Override PartName=\"/word/styles.xml\" ContentType=\"" + ct +
                  "styles+xml\"/></Types>"},
             {"_rels/.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" +
                  rel + "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
             {"word/_rels/document.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId2\" Type=\"" +
                  rel + "numbering\" Target=\"numbering.xml\"/><Relationship Id=\"rId3\" Type=\"" + rel +
                  "styles\" Target=\"styles.xml\"/></Relationships>"},
             {"word/document.xml", doc},
             {"word/numbering.xml", numbering},
             {"word/styles.xml", styles}});
}

// item number -> label, from lines "<label> itemN" (after list markers and heading signs).
std::map<int, std::string> labels_of(const std::string& text, bool markdown) {
  std::map<int, std::string> out;
  std::istringstream in(text);
  static const std::regex line(R"(^\s*(.*?)\s*item(\d+)\s*$)");
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    std::string label = m[1];
    if (label.starts_with("\xEF\xBB\xBF")) label = label.substr(3);
    while (label.starts_with(" ")) label = label.substr(1);
    if (markdown) {
      if (label.starts_with("- ")) label = label.substr(2);
      while (label.starts_with("#")) label = label.substr(1);
      if (label.starts_with(" ")) label = label.substr(1);
      std::string unescaped;
      for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '\\' && i + 1 < label.size() &&
            std::ispunct(static_cast<unsigned char>(label[i + 1])))
          ++i;
        unescaped += label[i];
      }
      label = unescaped;
    }
    out[std::stoi(m[2])] = label;
  }
  return out;
}

TEST(DocxNumberingFidelity, LabelsAsLibreOfficeShowsThem) {
  if (!test::have_program("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  test::TempDir dir;
  write_package(dir.file("labels.docx"));
  const std::string cmd = "soffice -env:UserInstallation=file://" + dir.file("profile") +
                          " --headless --convert-to txt:Text --outdir '" + dir.str() + "' '" +
                          dir.file("labels.docx") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::map<int, std::string> want = labels_of(test::read_file(dir.path / "labels.txt"), false);
  for (std::size_t i = 0; i < LEGAL.size(); ++i) want[first_legal_item + static_cast<int>(i)] = LEGAL[i];
  const std::map<int, std::string> got = labels_of(readers::read_docx(dir.file("labels.docx"), {}), true);
  ASSERT_FALSE(want.empty());
  int matched = 0;
  for (const auto& [item, label] : want) {
    auto it = got.find(item);
    if (it != got.end() && it->second == label) {
      ++matched;
    } else {
      std::printf("    item%d: LibreOffice \"%s\", ours \"%s\"\n", item, label.c_str(),
                  it == got.end() ? "<none>" : it->second.c_str());
    }
  }
  const double f1 = 2.0 * matched / static_cast<double>(want.size() + got.size());
  std::printf("  DOCX list labels vs LibreOffice: F1 %.4f (%d of %zu labels, %zu produced, %zu formats)\n",
              f1, matched, want.size(), got.size(), std::size(FORMATS));
  EXPECT_GE(f1, 0.99);
}

}  // namespace
}  // namespace vellumo
