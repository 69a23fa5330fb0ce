// Fidelity of the PDF reader, measured: Markdown documents of our own become PDF
// through pandoc (to DOCX) and LibreOffice, come back through the reader, and both
// sides are compared as a CommonMark/GFM parser (cmark-gfm) sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include <fmt/format.h>

#include "converter/readers/readers.hpp"
#include "markdown_render.hpp"
#include "table_fodt.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

// What a reader of the rendered HTML sees.
struct Seen {
  std::vector<std::string> tokens;
  std::vector<std::string> headings;  // "rank|text", rank among the levels used
  std::vector<std::string> items, links, cells;
};

std::string unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (auto [from, to] : entities)
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += std::string_view(to).size())
      s.replace(p, std::string_view(from).size(), to);
  return s;
}

std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

Seen see(const std::string& html) {
  Seen seen;
  std::string text_all;
  std::vector<std::string> li_stack;
  std::string heading, cell, link_text, href;
  int heading_level = 0;
  bool in_cell = false, in_link = false;
  std::vector<std::pair<int, std::string>> heads;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      std::size_t end = html.find('>', i);
      if (end == std::string::npos) break;
      std::string tag = html.substr(i + 1, end - i - 1);
      i = end + 1;
      std::string name = tag.substr(0, tag.find_first_of(" /\n") == 0 ? 1 : tag.find_first_of(" \n"));
      if (!name.empty() && name.back() == '/') name.pop_back();
      text_all += ' ';
      if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        heading_level = name[1] - '0';
        heading.clear();
      } else if (name.size() == 3 && name[0] == '/' && name[1] == 'h' && heading_level) {
        heads.emplace_back(heading_level, squeeze(unescape(heading)));
        heading_level = 0;
      } else if (name == "li") {
        li_stack.emplace_back();
      } else if (name == "/li" && !li_stack.empty()) {
        seen.items.push_back(squeeze(unescape(li_stack.back())));
        li_stack.pop_back();
      } else if (name == "td" || name == "th") {
        in_cell = true;
        cell.clear();
      } else if ((name == "/td" || name == "/th") && in_cell) {
        seen.cells.push_back(squeeze(unescape(cell)));
        in_cell = false;
      } else if (name == "a") {
        std::size_t h = tag.find("href=\"");
        href = h == std::string::npos ? "" : tag.substr(h + 6, tag.find('"', h + 6) - h - 6);
        in_link = !href.empty() && href[0] != '#';
        link_text.clear();
      } else if (name == "/a" && in_link) {
        seen.links.push_back(unescape(href) + "|" + squeeze(unescape(link_text)));
        in_link = false;
      }
      continue;
    }
    std::size_t end = html.find('<', i);
    if (end == std::string::npos) end = html.size();
    std::string t = html.substr(i, end - i);
    i = end;
    text_all += t;
    if (heading_level) heading += t;
    if (!li_stack.empty()) li_stack.back() += t;
    if (in_cell) cell += t;
    if (in_link) link_text += t;
  }
  std::set<int> levels;
  for (auto& [l, t] : heads) levels.insert(l);
  for (auto& [l, t] : heads)
    seen.headings.push_back(fmt::format("{}|{}", std::distance(levels.begin(), levels.find(l)), t));
  std::string word;
  for (char c : unescape(text_all) + " ") {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) seen.tokens.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return seen;
}

double f1(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  if (want.empty() && got.empty()) return 1;
  std::map<std::string, int> count;
  for (const auto& w : want) ++count[w];
  std::size_t hit = 0;
  for (const auto& g : got)
    if (count[g]-- > 0) ++hit;
  if (hit == 0) return 0;
  const double p = static_cast<double>(hit) / static_cast<double>(got.size());
  const double r = static_cast<double>(hit) / static_cast<double>(want.size());
  return 2 * p * r / (p + r);
}

// The share of tokens that stand in the original order: the longest increasing run of
// positions, each token matched to the next unused occurrence of it in the original.
double in_order(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::map<std::string, std::vector<std::size_t>> where;
  for (std::size_t i = 0; i < want.size(); ++i) where[want[i]].push_back(i);
  std::map<std::string, std::size_t> used;
  std::vector<std::size_t> positions;
  for (const auto& g : got) {
    auto it = where.find(g);
    if (it == where.end() || used[g] >= it->second.size()) continue;
    positions.push_back(it->second[used[g]++]);
  }
  std::vector<std::size_t> tails;
  for (std::size_t p : positions) {
    auto t = std::lower_bound(tails.begin(), tails.end(), p);
    if (t == tails.end())
      tails.push_back(p);
    else
      *t = p;
  }
  return want.empty() ? 1 : static_cast<double>(tails.size()) / static_cast<double>(want.size());
}

std::string features_md() {
  return R"(# Field Guide to Small Birds

This guide covers **common garden birds** and a few *rare visitors* of the region. It was written for
walkers and is kept short. See the [society website](https://birds.example.org/guide) for more.

## Identification

Look at the size, the colour of the breast and the song. A robin has an orange breast, a wren is small
and brown, and a blackbird sings at dusk.[^1]

### Songs and calls

- Robin: a thin, sad warble
- Wren: loud trills for its size
    - short calls in winter
    - long songs in spring
- Blackbird: a mellow flute

1. Listen first.
2. Then look for movement.
3. Write down what you saw.

## Counts by season

| Bird | Spring | Autumn |
|------|--------|--------|
| Robin | 12 | 9 |
| Wren | 7 | 11 |
| Blackbird | 15 | 14 |
| Starling | 40 | 120 |

## Names in other languages

Зарянка живёт в садах и парках. Ο κότσυφας τραγουδά το σούρουπο. 知更鸟在花园里唱歌。

More reading at [the archive](https://archive.example.net/birds) and in the
[winter notes](https://birds.example.org/winter).

[^1]: Blackbirds also sing before dawn in spring.
)";
}

std::string report_md() {
  std::mt19937 rng(7);
  const std::vector<std::string> words = {
      "budget",    "review",   "growth",  "market",   "staff",    "quarter", "region",  "supply",
      "demand",    "result",   "policy",  "target",   "output",   "income",  "profit",  "expense",
      "project",   "schedule", "partner", "customer", "service",  "quality", "process", "energy",
      "transport", "network",  "storage", "safety",   "training", "planning"};
  auto sentence = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + words[rng() % words.size()];
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s + ".";
  };
  std::string md = "# Annual Operations Report\n\n";
  for (int c = 1; c <= 16; ++c) {
    md += fmt::format("## Chapter {} {}\n\n", c, words[c % words.size()]);
    for (int s = 1; s <= 4; ++s) {
      md += fmt::format("### Section {}.{} {}\n\n", c, s, words[(c * 7 + s) % words.size()]);
      for (int p = 0; p < 4; ++p) {
        std::string para;
        for (int k = 0; k < 5; ++k) para += (k ? " " : "") + sentence(8 + static_cast<int>(rng() % 10));
        md += para + "\n\n";
      }
      if (s == 2) {
        md += fmt::format("- first point on {}\n- second point on {}\n- third point on {}\n\n", words[c % 30],
                          words[(c + 3) % 30], words[(c + 5) % 30]);
        md +=
            fmt::format("Details are in the [appendix {}](https://reports.example.com/{}/{}).\n\n", c, c, s);
      }
      if (s == 3) {
        md += "| Measure | Plan | Actual |\n|---|---|---|\n";
        for (int r = 0; r < 4; ++r)
          md += fmt::format("| {} | {} | {} |\n", words[(c + r) % 30], 100 + c * 10 + r, 95 + c * 11 + r * 3);
        md += "\n";
      }
    }
  }
  return md;
}

// Columns, a running header and page numbers: LibreOffice's flat ODF lays it out.
std::pair<std::string, std::string> column_fodt(int columns) {
  std::mt19937 rng(11);
  const std::vector<std::string> words = {"river",  "stone",  "cloud",  "market", "garden",
                                          "window", "silver", "letter", "paper",  "orange",
                                          "planet", "summer", "winter", "yellow", "forest"};
  std::string body, md;
  for (int s = 1; s <= 4; ++s) {
    body += fmt::format("<text:h text:style-name=\"H\" text:outline-level=\"1\">Part {}</text:h>", s);
    md += fmt::format("# Part {}\n\n", s);
    for (int p = 0; p < 6; ++p) {
      std::string para;
      for (int k = 0; k < 60; ++k) para += (k ? " " : "") + words[rng() % words.size()];
      para += ".";
      body += "<text:p text:style-name=\"P\">" + para + "</text:p>";
      md += para + "\n\n";
    }
  }
  std::string fodt = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.2cm" fo:text-align="justify"/><style:text-properties fo:font-size="10pt"/></style:style>
<style:style style:name="H" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.2cm"/><style:text-properties fo:font-size="15pt" fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="2cm"><style:columns fo:column-count=")" +
                     std::to_string(columns) + R"(" fo:column-gap="1cm"/></style:page-layout-properties>
<style:header-style><style:header-footer-properties fo:margin-bottom="0.5cm"/></style:header-style><style:footer-style><style:header-footer-properties fo:margin-top="0.5cm"/></style:footer-style></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">
<style:header><text:p>Journal of Test Layouts</text:p></style:header>
<style:footer><text:p>Page <text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>
</style:master-page></office:master-styles>
<office:body><office:text>)" +
                     body + "</office:text></office:body></office:document>";
  return {fodt, md};
}

struct Scores {
  double tokens, order, headings, items, links, cells;
};

Scores score(const std::string& original_md, const std::string& ours_md) {
  Seen want = see(test::render_gfm(original_md));
  Seen got = see(test::render_gfm(ours_md));
  return {f1(want.tokens, got.tokens), in_order(want.tokens, got.tokens), f1(want.headings, got.headings),
          f1(want.items, got.items),   f1(want.links, got.links),         f1(want.cells, got.cells)};
}

class PdfFidelity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::have_program("soffice") || !test::have_program("pandoc") || !test::have_cmark_gfm()) return;
    dir = new test::TempDir;
    test::write_file(dir->path / "features.md", features_md());
    test::write_file(dir->path / "report.md", report_md());
    for (int columns : {2, 3}) {
      auto [fodt, md] = column_fodt(columns);
      const std::string name = columns == 2 ? "columns" : "columns3";
      test::write_file(dir->path / (name + ".fodt"), fodt);
      test::write_file(dir->path / (name + ".md"), md);
    }
    const std::string d = dir->str();
    std::string cmd = fmt::format(
        "cd '{0}' && pandoc features.md -o features.docx && pandoc report.md -o report.docx && "
        "soffice -env:UserInstallation=file://{0}/lo --headless --convert-to pdf features.docx report.docx "
        "columns.fodt columns3.fodt >/dev/null 2>&1",
        d);
    ready = std::system(cmd.c_str()) == 0 && std::filesystem::exists(dir->path / "columns.pdf");
    // The same document shut by an open password, and one only restricted by an owner password.
    const std::string options[] = {
        R"({"EncryptFile":{"type":"boolean","value":"true"},"DocumentOpenPassword":{"type":"string","value":"s3cret"}})",
        R"({"RestrictPermissions":{"type":"boolean","value":"true"},"PermissionPassword":{"type":"string","value":"owner"},)"
        R"("EnableCopyingOfContent":{"type":"boolean","value":"false"}})"};
    const char* folders[] = {"locked", "restricted"};
    for (int i = 0; i < 2 && ready; ++i)
      std::system(
          fmt::format("cd '{0}' && soffice -env:UserInstallation=file://{0}/lo --headless --convert-to "
                      "'pdf:writer_pdf_Export:{1}' --outdir {2} features.docx >/dev/null 2>&1",
                      d, options[i], folders[i])
              .c_str());
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "needs soffice, pandoc and cmark-gfm";
  }
  static std::string ours(const std::string& name) { return readers::read_pdf(dir->file(name + ".pdf"), {}); }
  static std::string original(const std::string& name) { return test::read_file(dir->path / (name + ".md")); }
  static void report(const std::string& name, const Scores& s) {
    std::cout << fmt::format(
        "[fidelity] {}: tokens F1 {:.4f}, in order {:.4f}, headings F1 {:.3f}, list items F1 {:.3f}, links "
        "F1 "
        "{:.3f}, table cells F1 {:.3f}\n",
        name, s.tokens, s.order, s.headings, s.items, s.links, s.cells);
  }
  static inline test::TempDir* dir = nullptr;
  static inline bool ready = false;
};

TEST_F(PdfFidelity, FeaturesDocument) {
  const Scores s = score(original("features"), ours("features"));
  report("features", s);
  EXPECT_GE(s.tokens, 0.99);
  EXPECT_GE(s.order, 0.99);
  EXPECT_GE(s.headings, 0.9);
  EXPECT_GE(s.items, 0.9);
  EXPECT_GE(s.links, 0.9);
  EXPECT_GE(s.cells, 0.8);
}

TEST_F(PdfFidelity, LongReport) {
  const std::string md = ours("report");
  const Scores s = score(original("report"), md);
  report("report", s);
  EXPECT_GE(s.tokens, 0.99);
  EXPECT_GE(s.order, 0.99);
  EXPECT_GE(s.headings, 0.9);
  EXPECT_GE(s.items, 0.9);
  EXPECT_GE(s.links, 0.9);
  EXPECT_GE(s.cells, 0.8);
}

TEST_F(PdfFidelity, TwoColumnsWithRunningHeaderAndPageNumbers) {
  const std::string md = ours("columns");
  const Scores s = score(original("columns"), md);
  report("columns", s);
  EXPECT_GE(s.tokens, 0.99);
  EXPECT_GE(s.order, 0.99);
  EXPECT_GE(s.headings, 0.9);
  EXPECT_EQ(md.find("Journal of Test Layouts"), std::string::npos);
  EXPECT_EQ(md.find("Page "), std::string::npos);
}

TEST_F(PdfFidelity, ThreeColumns) {
  const Scores s = score(original("columns3"), ours("columns3"));
  report("three columns", s);
  EXPECT_GE(s.tokens, 0.99);
  EXPECT_GE(s.order, 0.99);
  EXPECT_GE(s.headings, 0.9);
  EXPECT_EQ(s.cells, 1.0);  // no table invented from justified lines
}

TEST_F(PdfFidelity, OwnerPasswordOnlyConvertsAndOpenPasswordFails) {
  ASSERT_TRUE(std::filesystem::exists(dir->path / "restricted" / "features.pdf"));
  EXPECT_EQ(readers::read_pdf(dir->file("restricted/features.pdf"), {}), ours("features"));
  try {
    readers::read_pdf(dir->file("locked/features.pdf"), {});
    ADD_FAILURE() << "a locked PDF converted";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "the PDF is protected by a password and cannot be opened without it");
  }
}

TEST_F(PdfFidelity, LongReportHasFiftyPagesAndNoPageNumbersLeft) {
  const std::string pdf = test::read_file(dir->path / "report.pdf");
  std::size_t pages = 0;
  for (std::size_t p = 0; (p = pdf.find("/Type/Page", p)) != std::string::npos; ++p)
    if (pdf.compare(p, 11, "/Type/Pages") != 0) ++pages;
  EXPECT_GE(pages, 50u);
  const std::string md = ours("report");
  // No paragraph that is only a number.
  for (std::size_t p = 0; p < md.size();) {
    std::size_t e = md.find('\n', p);
    if (e == std::string::npos) e = md.size();
    const std::string line = md.substr(p, e - p);
    EXPECT_FALSE(!line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
      return std::isdigit(c);
    })) << line;
    p = e + 1;
  }
}

void print_scores(const std::string& name, const Scores& s) {
  std::cout << fmt::format("[fidelity] {}: tokens F1 {:.4f}, in order {:.4f}, table cells F1 {:.3f}\n", name,
                           s.tokens, s.order, s.cells);
}

// Tables of every kind, a table of contents, two columns and a listing, laid out by
// LibreOffice from flat ODF.
class PdfTableFidelity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::have_program("soffice") || !test::have_cmark_gfm()) return;
    dir = new test::TempDir;
    std::string names;
    for (const test::FodtCase& c : test::table_cases()) {
      test::write_file(dir->path / (c.name + ".fodt"), c.fodt);
      test::write_file(dir->path / (c.name + ".md"), c.md);
      names += " " + c.name + ".fodt";
    }
    const std::string cmd = fmt::format(
        "cd '{0}' && soffice -env:UserInstallation=file://{0}/lo --headless --convert-to pdf{1} >/dev/null "
        "2>&1",
        dir->str(), names);
    ready = std::system(cmd.c_str()) == 0 && std::filesystem::exists(dir->path / "listing.pdf");
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "needs soffice and cmark-gfm";
  }
  static test::FodtCase find(const std::string& name) {
    for (test::FodtCase& c : test::table_cases())
      if (c.name == name) return c;
    return {};
  }
  static std::string ours(const std::string& name) { return readers::read_pdf(dir->file(name + ".pdf"), {}); }
  static inline test::TempDir* dir = nullptr;
  static inline bool ready = false;
};

TEST_F(PdfTableFidelity, TablesComeBackCellForCell) {
  // A long table over pages, ruling lines with spanning cells, dot leaders, wrapped cells,
  // a table in one of two columns.
  for (const char* name : {"longtable", "ruled", "leaders", "wrapped", "twocolumn"}) {
    const test::FodtCase c = find(name);
    const std::string md = ours(name);
    const Scores s = score(c.md, md);
    print_scores(name, s);
    EXPECT_GE(s.cells, 0.95) << name << "\n" << md.substr(0, 3000);
    EXPECT_GE(s.tokens, 0.99) << name;
    EXPECT_GE(s.order, 0.99) << name;
  }
}

TEST_F(PdfTableFidelity, LongTableIsOneTableWithItsHeaderOnce) {
  const std::string md = ours("longtable");
  std::size_t tables = 0, headers = 0;
  for (std::size_t p = 0; (p = md.find("\n| --- |", p)) != std::string::npos; ++p) ++tables;
  for (std::size_t p = 0; (p = md.find("| Code | Item |", p)) != std::string::npos; ++p) ++headers;
  EXPECT_EQ(tables, 1u);
  EXPECT_EQ(headers, 1u);
}

TEST_F(PdfTableFidelity, NoTableInventedOnContentsOrListing) {
  for (const char* name : {"toc", "listing"}) {
    const test::FodtCase c = find(name);
    const std::string md = ours(name);
    const Scores s = score(c.md, md);
    print_scores(name, s);
    EXPECT_EQ(md.find("| --- |"), std::string::npos) << name << "\n" << md;
    EXPECT_GE(s.tokens, 0.99) << name << "\n" << md;
  }
  // Each entry of the contents keeps its own line.
  const std::string toc = ours("toc");
  EXPECT_NE(toc.find("1 Introduction 1\\\n2 The river and its banks 4\\\n"), std::string::npos) << toc;
}

TEST_F(PdfTableFidelity, ListingLinesComeBackVerbatimInAFence) {
  const test::FodtCase c = find("listing");
  const std::string md = ours("listing");
  const std::size_t open = md.find("```\n"), close = md.find("\n```", open + 4);
  ASSERT_NE(open, std::string::npos) << md;
  ASSERT_NE(close, std::string::npos) << md;
  const std::string fenced = md.substr(open + 4, close - open - 4) + "\n";
  for (const std::string& line : c.listing)
    EXPECT_NE(fenced.find(line + "\n"), std::string::npos) << "[" << line << "]\n" << fenced;
}

}  // namespace
}  // namespace vellumo
