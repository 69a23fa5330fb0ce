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

#include "converter/readers.hpp"
#include "converter/readers/pdf/pdf_reader.hpp"
#include "fidelity_score.hpp"
#include "markdown_render.hpp"
#include "pdf_fixture.hpp"
#include "rtl_fodt.hpp"
#include "table_fodt.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

using test::fidelity::score;
using test::fidelity::Scores;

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

using test::fodt;
using test::RtlWriter;

// Arabic and Hebrew set right to left, with a numbered list, a bullet list and a table.
std::pair<std::string, std::string> rtl_fodt() {
  const std::string styles = test::rtl_styles(11, 16);
  RtlWriter w;
  w.heading("تقرير الحديقة");
  w.para(
      "هذه فقرة عربية عن الحديقة فيها رقم 2024 وكلمة PDF داخلها، وهي طويلة بما يكفي لتمتد على أكثر من سطر "
      "واحد في "
      "الصفحة حتى نرى أن الأسطر تعود معا في فقرة واحدة كما كانت في الأصل.");
  w.list(true, {"نزرع الورد في الربيع.", "نسقي الأشجار كل صباح.", "نقطف الثمار في الخريف."});
  w.table({{"النبات", "العدد"}, {"ورد", "12"}, {"نخيل", "7"}});
  w.para("وأن تبقى الأرقام مثل 3.14 والكلمات اللاتينية مثل Hello World كما هي في مكانها الصحيح من الجملة.");
  w.heading("דוח הגינה");
  w.para(
      "זוהי פסקה בעברית עם המספר 42 והמילה Linux באמצע, והיא ארוכה מספיק כדי להימשך על פני יותר משורה אחת "
      "בעמוד "
      "ולחזור יחד לפסקה אחת.");
  w.list(false, {"תפוחים ירוקים", "תפוזים מתוקים", "לימונים חמוצים"});
  return {fodt(styles, w.body), w.md};
}

// Right-to-left structure as Writer sets it: labels drawn right against their items at
// the right edge, a table whose first column is the right-most with two columns of
// figures, sentences ending in full stops next to numbers and Latin words, a line with
// more Latin letters than Arabic ones.
std::pair<std::string, std::string> rtl_structure_fodt() {
  const std::string styles = R"(<office:styles>
<style:style style:name="P" style:family="paragraph"><style:paragraph-properties style:writing-mode="rl-tb" fo:text-align="end" fo:margin-bottom="0.25cm"/><style:text-properties fo:font-size="11pt" style:font-size-complex="11pt"/></style:style>
<style:style style:name="H" style:family="paragraph"><style:paragraph-properties style:writing-mode="rl-tb" fo:text-align="end" fo:margin-top="0.3cm" fo:margin-bottom="0.3cm"/><style:text-properties fo:font-size="16pt" fo:font-weight="bold" style:font-size-complex="16pt" style:font-weight-complex="bold"/></style:style>
</office:styles>
<office:automatic-styles>
<text:list-style style:name="L1"><text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1"><style:list-level-properties text:space-before="0.5cm" text:min-label-width="0.5cm"/></text:list-level-style-number></text:list-style>
<text:list-style style:name="L2"><text:list-level-style-bullet text:level="1" text:bullet-char="•"><style:list-level-properties text:space-before="0.5cm" text:min-label-width="0.5cm"/></text:list-level-style-bullet></text:list-style>
<style:style style:name="T" style:family="table"><style:table-properties style:width="14cm" table:align="right" style:writing-mode="rl-tb"/></style:style>
<style:style style:name="C" style:family="table-cell"><style:table-cell-properties fo:padding="0.1cm" fo:border="0.5pt solid #000000"/></style:style>
</office:automatic-styles>
)";
  RtlWriter w;
  w.heading("سجل المكتبة");
  w.para(
      "تفتح المكتبة أبوابها في الساعة 9 صباحا. يمكن للزوار استخدام نظام Koha للبحث عن الكتب، وهو نظام حر. "
      "تضم المكتبة أكثر من 12000 كتاب في مجالات كثيرة، وتستقبل كل يوم عددا كبيرا من الطلاب والباحثين من "
      "المدينة.");
  w.para("نستخدم LibreOffice Writer و Linux.");
  w.list(false, {"احضر بطاقة المكتبة.", "أعد الكتب في موعدها.", "حافظ على الهدوء في القاعة."});
  w.table({{"القسم", "الكتب", "الرفوف"},
           {"التاريخ", "340", "12"},
           {"العلوم", "515", "20"},
           {"الأدب", "780", "31"}},
          "C");
  w.para("هل قرأت كتاب Python اليوم؟ نعم، قرأت 3 فصول منه.");
  w.heading("יומן הספרייה");
  w.para(
      "הספרייה פתוחה בימים א עד ה. אפשר לחפש ספרים במערכת Koha מכל מחשב, גם מהבית. "
      "בשנה שעברה השאילו הקוראים יותר מ 8000 ספרים, והספרייה מקווה להגיע השנה למספר גבוה עוד יותר.");
  w.list(true, {"להירשם בדלפק", "לקבל כרטיס קורא", "להחזיר ספרים בזמן"});
  w.para("תודה רבה לכל המתנדבים!");
  return {fodt(styles, w.body), w.md};
}

// Labels typed as text before a tab, with hanging indents: letters, roman numerals,
// parenthesised numbers and legal numbering, items of several lines.
std::pair<std::string, std::string> legal_fodt() {
  const std::string styles = R"(<office:styles>
<style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.2cm" fo:text-align="justify"/><style:text-properties fo:font-size="11pt"/></style:style>
<style:style style:name="H" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.4cm" fo:margin-bottom="0.2cm"/><style:text-properties fo:font-size="15pt" fo:font-weight="bold"/></style:style>
<style:style style:name="L1" style:family="paragraph" style:parent-style-name="P"><style:paragraph-properties fo:margin-left="1cm" fo:text-indent="-1cm"><style:tab-stops><style:tab-stop style:position="0cm"/></style:tab-stops></style:paragraph-properties></style:style>
<style:style style:name="L2" style:family="paragraph" style:parent-style-name="P"><style:paragraph-properties fo:margin-left="2cm" fo:text-indent="-1cm"><style:tab-stops><style:tab-stop style:position="0cm"/></style:tab-stops></style:paragraph-properties></style:style>
</office:styles>
)";
  const std::vector<std::tuple<int, std::string, std::string>> items = {
      {1, "(a)",
       "The tenant shall pay the rent on the first day of every month, without any deduction or set-off, "
       "into the "
       "account that the landlord names in writing from time to time."},
      {2, "(i)",
       "a payment that arrives more than ten days late carries interest at the rate stated in paragraph (b) "
       "below, "
       "counted from the day it fell due;"},
      {2, "(ii)",
       "a payment made by cheque counts as made only on the day the cheque is cleared by the bank of the "
       "landlord."},
      {1, "(b)",
       "Interest on late payments runs at four percent above the base rate of the central bank, compounded "
       "monthly, until the whole amount owed has been paid."},
      {1, "(12)",
       "The landlord may enter the premises to inspect them or to carry out repairs after giving at least "
       "forty-eight hours notice, except in an emergency."},
      {1, "3.1.1",
       "Notices under this agreement must be given in writing and delivered by hand or sent by registered "
       "post to "
       "the address of the other party shown above."},
      {1, "3.1.2",
       "A notice sent by registered post is treated as received on the second working day after the day it "
       "was "
       "posted, unless it is returned undelivered."},
      {1, "1.", "Each party bears its own costs of preparing this agreement and of any dispute about it."},
      {1, "1.", "This agreement is governed by the law of the place where the premises are situated."}};
  std::string body =
      "<text:p text:style-name=\"H\">Lease Agreement</text:p><text:p text:style-name=\"P\">The parties agree "
      "to the "
      "following terms, which bind them and their successors for the whole term of this lease.</text:p>";
  std::string md =
      "# Lease Agreement\n\nThe parties agree to the following terms, which bind them and their successors "
      "for "
      "the whole term of this lease.\n\n";
  for (const auto& [level, label, text] : items) {
    body += fmt::format("<text:p text:style-name=\"L{}\">{}<text:tab/>{}</text:p>", level, label, text);
    std::string escaped;
    for (char c : label) {
      if (c == '(' || c == ')' || c == '.') escaped += '\\';
      escaped += c;
    }
    md += (level == 2 ? "    - " : "- ") + escaped + " " + text + "\n";
  }
  body += "<text:p text:style-name=\"P\">Signed by both parties on the date written above.</text:p>";
  md += "\nSigned by both parties on the date written above.\n";
  return {fodt(styles, body), md};
}

std::string random_sentence(std::mt19937& rng, const std::vector<std::string>& words, int from, int to) {
  std::string s;
  const int n = from + static_cast<int>(rng() % static_cast<unsigned>(to - from + 1));
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + words[rng() % words.size()];
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s + ".";
}

// Numbered headings: chapters set large, sections in bold and subsections in italic at
// body size, in plain paragraph styles (no outline to confirm them).
std::pair<std::string, std::string> headings_fodt() {
  const std::string styles = R"(<office:styles>
<style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.2cm"/><style:text-properties fo:font-size="11pt"/></style:style>
<style:style style:name="H1" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.4cm" fo:margin-bottom="0.2cm"/><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
<style:style style:name="B" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.2cm" fo:margin-bottom="0.1cm"/><style:text-properties fo:font-size="11pt" fo:font-weight="bold"/></style:style>
<style:style style:name="I" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.1cm" fo:margin-bottom="0cm"/><style:text-properties fo:font-size="11pt" fo:font-style="italic"/></style:style>
</office:styles>
)";
  const std::vector<std::string> words = {"soil",   "water", "root",     "clay",     "sand",
                                          "silt",   "grain", "layer",    "field",    "crop",
                                          "season", "rain",  "drainage", "nutrient", "texture"};
  std::mt19937 rng(5);
  std::string body, md;
  auto add = [&](const char* style, const std::string& text, const std::string& mark) {
    body += fmt::format("<text:p text:style-name=\"{}\">{}</text:p>", style, text);
    md += mark + text + "\n\n";
  };
  auto cap = [](std::string w) {
    w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    return w;
  };
  for (int c = 1; c <= 3; ++c) {
    add("H1", fmt::format("{} {} Studies", c, cap(words[c])), "# ");
    add("P", random_sentence(rng, words, 25, 45), "");
    for (int s = 1; s <= 2; ++s) {
      add("B", fmt::format("{}.{} {} and {}", c, s, cap(words[c + s]), words[c + s + 3]), "## ");
      add("P", random_sentence(rng, words, 25, 45), "");
      for (int u = 1; u <= 2; ++u) {
        add("I", fmt::format("{}.{}.{} {}", c, s, u, cap(words[(c + s + u) % words.size()])), "### ");
        add("P", random_sentence(rng, words, 25, 45), "");
      }
    }
  }
  return {fodt(styles, body), md};
}

// A paper in two columns under a title block: an abstract, sections numbered in roman
// numerals set in capitals at body size, lettered subsections in italic, paragraphs
// opened by bold run-in heads, theorems and proofs opened by bold labels, references.
std::pair<std::string, std::string> paper_fodt() {
  const std::string styles = R"(<office:styles>
<style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.1cm" fo:text-indent="0.35cm" fo:text-align="justify"/><style:text-properties fo:font-size="10pt"/></style:style>
<style:style style:name="T" style:family="paragraph"><style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.3cm"/><style:text-properties fo:font-size="20pt"/></style:style>
<style:style style:name="A" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="11pt"/></style:style>
<style:style style:name="S" style:family="paragraph"><style:paragraph-properties fo:text-align="center" fo:margin-top="0.3cm" fo:margin-bottom="0.15cm"/><style:text-properties fo:font-size="10pt"/></style:style>
<style:style style:name="AB" style:family="paragraph"><style:paragraph-properties fo:text-align="center" fo:margin-top="0.2cm" fo:margin-bottom="0.1cm"/><style:text-properties fo:font-size="10pt" fo:font-weight="bold"/></style:style>
<style:style style:name="U" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.2cm" fo:margin-bottom="0.1cm"/><style:text-properties fo:font-size="10pt" fo:font-style="italic"/></style:style>
<style:style style:name="R" style:family="paragraph"><style:paragraph-properties fo:margin-left="0.6cm" fo:text-indent="-0.6cm" fo:margin-bottom="0.05cm"/><style:text-properties fo:font-size="8pt"/></style:style>
<style:style style:name="Bold" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="Italic" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
<style:style style:name="Two" style:family="section"><style:section-properties><style:columns fo:column-count="2" fo:column-gap="0.6cm"/></style:section-properties></style:style>
</office:styles>
)";
  const std::vector<std::string> words = {"signal", "robot",  "control", "voltage", "array",  "sensor",
                                          "motion", "design", "model",   "field",   "system", "state",
                                          "cycle",  "plate",  "beam",    "device",  "energy"};
  std::mt19937 rng(17);
  auto sentences = [&](int n) {
    std::string p;
    for (int k = 0; k < n; ++k) p += (k ? " " : "") + random_sentence(rng, words, 12, 22);
    return p;
  };
  std::string head, body, md;
  head += R"(<text:p text:style-name="T">Control of Many Small Robots by One Signal</text:p>)";
  head += R"(<text:p text:style-name="A">Ada Lovelace and Charles Babbage</text:p>)";
  head +=
      R"(<text:p text:style-name="A">Analytical Engine Society<text:line-break/>12 Harbour Road, Bristol</text:p>)";
  md +=
      "# Control of Many Small Robots by One Signal\n\nAda Lovelace and Charles Babbage\n\n"
      "Analytical Engine Society\\\n12 Harbour Road, Bristol\n\n";
  auto para = [&](const std::string& text) {
    body += "<text:p text:style-name=\"P\">" + text + "</text:p>";
    md += text + "\n\n";
  };
  auto labelled = [&](const std::string& label, const std::string& text, bool heading) {
    body += "<text:p text:style-name=\"P\"><text:span text:style-name=\"Bold\">" + label + "</text:span> " +
            text + "</text:p>";
    md += heading ? "#### " + label.substr(0, label.size() - 1) + "\n\n" + text + "\n\n"
                  : "**" + label + "** " + text + "\n\n";
  };
  auto section = [&](const std::string& style, const std::string& title, const std::string& mark) {
    body += "<text:p text:style-name=\"" + style + "\">" + title + "</text:p>";
    md += mark + title + "\n\n";
  };
  section("AB", "Abstract", "## ");
  para(sentences(5));
  const char* numerals[] = {"I", "II", "III", "IV"};
  const char* names[] = {"INTRODUCTION", "THE ROBOTS", "CONTROL BY ONE SIGNAL", "CONCLUSION"};
  for (int s = 0; s < 4; ++s) {
    section("S", fmt::format("{}. {}", numerals[s], names[s]), "## ");
    para(sentences(4));
    if (s == 1 || s == 2) {
      for (int u = 0; u < 2; ++u) {
        std::string sub =
            fmt::format("{}. {} of the {}", static_cast<char>('A' + u), s == 1 ? "Design" : "Model",
                        words[static_cast<std::size_t>(s * 2 + u)]);
        section("U", sub, "### ");
        para(sentences(3));
        labelled(u == 0 ? "Setup." : "Results.", sentences(3), true);
        // IEEE's third level: a numbered head in italic, run into its paragraph.
        const std::string head = u == 0 ? "1) Field Tests:" : "2) Bench Tests:", text = sentences(3);
        body += "<text:p text:style-name=\"P\"><text:span text:style-name=\"Italic\">" + head +
                "</text:span> " + text + "</text:p>";
        md += "#### " + head.substr(0, head.size() - 1) + "\n\n" + text + "\n\n";
      }
      labelled(fmt::format("Theorem {}.", s), sentences(2), false);
      labelled("Proof:", sentences(3), false);
    }
  }
  section("S", "REFERENCES", "## ");
  for (int r = 1; r <= 4; ++r) {
    std::string title = random_sentence(rng, words, 4, 7);
    title.pop_back();
    const std::string ref = fmt::format("[{}] A. Author and B. Writer, {}, vol. {}, pp. {}-{}, 20{:02}.", r,
                                        title, r + 3, 10 * r, 10 * r + 9, r + 10);
    body += "<text:p text:style-name=\"R\">" + ref + "</text:p>";
    md += ref + "\n\n";
  }
  const std::string pages =
      R"(<office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21.6cm" fo:page-height="27.9cm" fo:margin-top="1.8cm" fo:margin-bottom="1.8cm" fo:margin-left="1.6cm" fo:margin-right="1.6cm"/></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
)";
  return {fodt(styles,
               head + "<text:section text:style-name=\"Two\" text:name=\"Body\">" + body + "</text:section>",
               pages),
          md};
}

// Two notices, each under an agency's title block set in bold capitals and centred: in
// the first its lines close together, in the second each a paragraph of its own, as a
// register sets them. Labels in bold open the paragraphs; an address keeps its lines.
std::pair<std::string, std::string> notice_fodt() {
  const std::string styles = R"(<office:styles>
<style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.2cm" fo:text-align="justify"/><style:text-properties fo:font-size="10pt"/></style:style>
<style:style style:name="L" style:family="paragraph"><style:text-properties fo:font-size="10pt"/></style:style>
<style:style style:name="C" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="12pt" fo:font-weight="bold"/></style:style>
<style:style style:name="CS" style:family="paragraph" style:parent-style-name="C"><style:paragraph-properties fo:margin-bottom="0.3cm"/></style:style>
<style:style style:name="Bold" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
</office:styles>
)";
  std::mt19937 rng(23);
  const std::vector<std::string> words = {"airplane", "inspection", "operator", "flight", "control",
                                          "system",   "sensor",     "pilot",    "manual", "procedure",
                                          "wing",     "engine",     "action",   "safety", "condition"};
  std::string body, md;
  auto title = [&](const std::vector<std::string>& lines, bool spaced) {
    for (const std::string& line : lines)
      body += fmt::format("<text:p text:style-name=\"{}\">{}</text:p>", spaced ? "CS" : "C", line);
    md += "# " + lines[0] + "\n\n";
    for (std::size_t i = 1; i < lines.size(); ++i) md += lines[i] + (i + 1 < lines.size() ? "\\\n" : "\n\n");
  };
  auto labelled = [&](const std::string& label, const std::string& text) {
    body += "<text:p text:style-name=\"P\"><text:span text:style-name=\"Bold\">" + label + "</text:span> " +
            text + "</text:p>";
    md += "**" + label + "** " + text + "\n\n";
  };
  auto address = [&](const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      body += "<text:p text:style-name=\"L\">" + lines[i] + "</text:p>";
      md += lines[i] + (i + 1 < lines.size() ? "\\\n" : "\n\n");
    }
  };
  for (int n = 0; n < 2; ++n) {
    title({"DEPARTMENT OF TRANSPORTATION", "Federal Aviation Administration",
           n == 0 ? "14 CFR Part 39" : "14 CFR Part 71",
           n == 0 ? "Airworthiness Directives; Small Airplanes" : "Amendment of Class E Airspace"},
          n == 1);
    labelled("AGENCY:", "Federal Aviation Administration (FAA), DOT.");
    labelled("ACTION:", n == 0 ? "Notice of proposed rulemaking (NPRM)." : "Final rule.");
    labelled("SUMMARY:", random_sentence(rng, words, 40, 60) + " " + random_sentence(rng, words, 30, 40));
    labelled("ADDRESSES:", "Send comments on this proposal to the address below.");
    address({"U.S. Department of Transportation", "Docket Operations, M-30", "1200 New Jersey Avenue SE",
             "Washington, DC 20590"});
    labelled("DATES:", "We must receive comments by the end of the month.");
  }
  return {fodt(styles, body), md};
}

// A bibliography whose only title is its running header, on every page the first too;
// entries with hanging indents, and a footer with the page's label.
std::pair<std::string, std::string> running_title_fodt() {
  const std::string styles = R"(<office:styles>
<style:style style:name="E" style:family="paragraph"><style:paragraph-properties fo:margin-left="0.75cm" fo:text-indent="-0.75cm" fo:margin-bottom="0.2cm"/><style:text-properties fo:font-size="12pt"/></style:style>
<style:style style:name="HT" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
<style:style style:name="FT" style:family="paragraph"><style:paragraph-properties fo:text-align="end"/><style:text-properties fo:font-size="10pt"/></style:style>
</office:styles>
)";
  const std::string pages =
      R"(<office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21.6cm" fo:page-height="27.9cm" fo:margin-top="1.2cm" fo:margin-bottom="1.2cm" fo:margin-left="2.3cm" fo:margin-right="2.3cm"/>
<style:header-style><style:header-footer-properties fo:margin-bottom="0.5cm"/></style:header-style><style:footer-style><style:header-footer-properties fo:margin-top="0.5cm"/></style:footer-style></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">
<style:header><text:p text:style-name="HT">BARIATRIC HANDLING BIBLIOGRAPHY</text:p></style:header>
<style:footer><text:p text:style-name="FT">Bariatric Toolkit | G-<text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>
</style:master-page></office:master-styles>
)";
  const std::vector<std::string> names = {"Adami",    "Adams",    "Adler",    "Allison",  "Allon",
                                          "Anderson", "Andrews",  "Bacon",    "Barr",     "Becker",
                                          "Black",    "Blumberg", "Boccheri", "Buffalino"};
  const std::vector<std::string> words = {"body",    "image",  "weight",  "patients",
                                          "surgery", "care",   "obesity", "journal",
                                          "nursing", "health", "study",   "attitudes"};
  std::mt19937 rng(29);
  std::string body, md = "# BARIATRIC HANDLING BIBLIOGRAPHY\n\n";
  for (int k = 0; k < 60; ++k) {
    std::string title = random_sentence(rng, words, 10, 20);
    std::string journal = random_sentence(rng, words, 2, 4);
    journal.pop_back();
    const std::string entry = fmt::format(
        "{}, {}. (19{}). {} {}, {}, {}-{}.", names[static_cast<std::size_t>(k) % names.size()],
        static_cast<char>('A' + k % 26), 70 + k % 30, title, journal, 2 + k % 40, 100 + k, 109 + k);
    body += "<text:p text:style-name=\"E\">" + entry + "</text:p>";
    md += entry + "\n\n";
  }
  return {fodt(styles, body, pages), md};
}

// A report whose header alternates: the chapter's name on right-hand pages, the title
// on left-hand ones, "Page N of M" below, and full pages whose last body line sits just
// above the footer.
std::pair<std::string, std::string> alternating_fodt() {
  const std::string styles = R"(<office:styles>
<style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.2cm" fo:text-align="justify"/><style:text-properties fo:font-size="11pt"/></style:style>
<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.4cm" fo:margin-bottom="0.2cm"/><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
<style:style style:name="HF" style:family="paragraph"><style:text-properties fo:font-size="9pt"/></style:style>
</office:styles>
)";
  const std::string pages =
      R"(<office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.2cm" fo:margin-bottom="1.2cm" fo:margin-left="2.5cm" fo:margin-right="2.5cm"/>
<style:header-style><style:header-footer-properties fo:margin-bottom="0.4cm"/></style:header-style><style:footer-style><style:header-footer-properties fo:margin-top="0.3cm"/></style:footer-style></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">
<style:header><text:p text:style-name="HF"><text:chapter text:display="name" text:outline-level="1">x</text:chapter></text:p></style:header>
<style:header-left><text:p text:style-name="HF">Annual Soil Survey Report</text:p></style:header-left>
<style:footer><text:p text:style-name="HF">Page <text:page-number text:select-page="current">1</text:page-number> of <text:page-count>9</text:page-count></text:p></style:footer>
</style:master-page></office:master-styles>
)";
  const std::vector<std::string> words = {"soil",   "water", "root",     "clay",     "sand",
                                          "silt",   "grain", "layer",    "field",    "crop",
                                          "season", "rain",  "drainage", "nutrient", "texture"};
  std::mt19937 rng(9);
  std::string body, md;
  for (int c = 1; c <= 5; ++c) {
    std::string title = fmt::format("Chapter {} {} Survey", c, words[c + 4]);
    title[11] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[11])));
    body +=
        fmt::format("<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">{}</text:h>", title);
    md += "# " + title + "\n\n";
    for (int k = 0; k < 22; ++k) {
      const std::string p = random_sentence(rng, words, 25, 45);
      body += "<text:p text:style-name=\"P\">" + p + "</text:p>";
      md += p + "\n\n";
    }
  }
  return {fodt(styles, body, pages), md};
}

class PdfFidelity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::have_program("soffice") || !test::have_program("pandoc") || !test::have_cmark_gfm()) return;
    dir = new test::TempDir;
    test::write_file(dir->path / "features.md", features_md());
    test::write_file(dir->path / "report.md", report_md());
    // Arabic through pandoc: a table of two columns of figures, laid out left to right.
    test::write_file(
        dir->path / "figures.md",
        "---\ndir: rtl\nlang: ar\n---\n\n\xD9\x87\xD8\xB0\xD9\x87 \xD9\x81\xD9\x82\xD8\xB1\xD8\xA9 "
        "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9.\n\n| \xD8\xA7\xD9\x84\xD9\x86\xD8\xA8\xD8\xA7\xD8\xAA | "
        "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xAF\xD8\xAF | \xD8\xA7\xD9\x84\xD8\xB3\xD8\xB9\xD8\xB1 "
        "|\n|---|---|---|\n"
        "| \xD9\x88\xD8\xB1\xD8\xAF | 12 | 30 |\n| \xD9\x86\xD8\xAE\xD9\x8A\xD9\x84 | 7 | 45 |\n"
        "| \xD8\xB2\xD9\x8A\xD8\xAA\xD9\x88\xD9\x86 | 9 | 60 |\n");
    const std::pair<const char*, std::pair<std::string, std::string>> made[] = {
        {"rtl", rtl_fodt()},           {"rtl2", rtl_structure_fodt()},         {"paper", paper_fodt()},
        {"notice", notice_fodt()},     {"bibliography", running_title_fodt()}, {"legal", legal_fodt()},
        {"headings", headings_fodt()}, {"alternating", alternating_fodt()}};
    std::string made_names;
    for (const auto& [name, doc] : made) {
      test::write_file(dir->path / (std::string(name) + ".fodt"), doc.first);
      test::write_file(dir->path / (std::string(name) + ".md"), doc.second);
      made_names += fmt::format(" {}.fodt", name);
    }
    for (int columns : {2, 3}) {
      auto [fodt, md] = column_fodt(columns);
      const std::string name = columns == 2 ? "columns" : "columns3";
      test::write_file(dir->path / (name + ".fodt"), fodt);
      test::write_file(dir->path / (name + ".md"), md);
    }
    const std::string d = dir->str();
    std::string cmd = fmt::format(
        "cd '{0}' && pandoc features.md -o features.docx && pandoc report.md -o report.docx && "
        "pandoc figures.md -o figures.docx && "
        "soffice -env:UserInstallation=file://{0}/lo --headless --convert-to pdf features.docx report.docx "
        "figures.docx "
        "columns.fodt columns3.fodt{1} >/dev/null 2>&1",
        d, made_names);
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

TEST_F(PdfFidelity, ArabicAndHebrewInLogicalOrder) {
  const std::string md = ours("rtl");
  const Scores s = score(original("rtl"), md);
  report("arabic and hebrew", s);
  EXPECT_GE(s.tokens, 0.99);
  EXPECT_GE(s.headings, 0.95);
  EXPECT_GE(s.items, 0.95);
  EXPECT_GE(s.cells, 0.95);
  EXPECT_NE(md.find("مثل Hello World كما"), std::string::npos) << md;
  EXPECT_NE(md.find("הגינה"), std::string::npos) << md;
}

TEST_F(PdfFidelity, RightToLeftListsTablesAndSentencesInLogicalOrder) {
  const std::string md = ours("rtl2");
  const std::string want = original("rtl2");
  const Scores s = score(want, md);
  report("right-to-left structure", s);
  EXPECT_GE(s.tokens, 0.99) << md;
  EXPECT_GE(s.order, 0.99) << md;
  EXPECT_GE(s.items, 0.95) << md;
  EXPECT_GE(s.cells, 0.95) << md;
  // The first column is the right-most; full stops and question marks end their sentences.
  EXPECT_NE(md.find("| القسم | الكتب | الرفوف |"), std::string::npos) << md;
  for (const char* sentence :
       {"نستخدم LibreOffice Writer و Linux.", "نعم، قرأت 3 فصول منه.", "תודה רבה לכל המתנדבים!"})
    EXPECT_NE(md.find(sentence), std::string::npos) << sentence << "\n" << md;
}

TEST_F(PdfFidelity, RightToLeftTableOfFiguresStartsAtTheRight) {
  // Whether its lines of figures are read with their row or apart, the right-most
  // column comes first.
  const std::string md = ours("figures");
  EXPECT_NE(md.find("| \xD8\xA7\xD9\x84\xD8\xB3\xD8\xB9\xD8\xB1 | \xD8\xA7\xD9\x84\xD8\xB9\xD8\xAF\xD8\xAF | "
                    "\xD8\xA7\xD9\x84\xD9\x86\xD8\xA8\xD8\xA7\xD8\xAA |"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("| 30 | 12 | \xD9\x88\xD8\xB1\xD8\xAF |"), std::string::npos) << md;
}

TEST_F(PdfFidelity, PaperHeadingsWithoutTheLabelsOfProofs) {
  const std::string md = ours("paper");
  const Scores s = score(original("paper"), md);
  report("two-column paper", s);
  EXPECT_GE(s.tokens, 0.99) << md;
  EXPECT_GE(s.order, 0.99) << md;
  EXPECT_GE(s.headings, 0.95) << md;
  EXPECT_EQ(md.find("# Proof"), std::string::npos) << md;
  EXPECT_EQ(md.find("# Theorem"), std::string::npos) << md;
  // Each reference, set with a hanging indent, is a paragraph of its own.
  for (int r = 2; r <= 4; ++r)
    EXPECT_NE(md.find(fmt::format("\n\n\\[{}] A. Author", r)), std::string::npos) << md;
}

TEST_F(PdfFidelity, NoticeTitleBlockIsOneHeadingAndAddressesKeepTheirLines) {
  const std::string md = ours("notice");
  const Scores s = score(original("notice"), md);
  report("notices", s);
  EXPECT_GE(s.tokens, 0.99) << md;
  EXPECT_GE(s.headings, 0.95) << md;
  EXPECT_NE(md.find("Docket Operations, M-30\\\n1200 New Jersey Avenue SE\\\n"), std::string::npos) << md;
  EXPECT_NE(md.find("Federal Aviation Administration\\\n14 CFR Part 71\\\n"), std::string::npos) << md;
}

TEST_F(PdfFidelity, TitleThatIsAlsoTheRunningHeaderStaysOnItsFirstPage) {
  const std::string md = ours("bibliography");
  const Scores s = score(original("bibliography"), md);
  report("running title", s);
  EXPECT_GE(s.tokens, 0.99) << md;
  EXPECT_GE(s.order, 0.99) << md;
  EXPECT_EQ(s.headings, 1.0) << md;
  EXPECT_EQ(md.find("BARIATRIC", 10), std::string::npos) << md;  // once, at the start
  EXPECT_EQ(md.find("Toolkit"), std::string::npos) << md;
}

TEST_F(PdfFidelity, LegalLabelsVerbatimAndItemsWhole) {
  const std::string md = ours("legal");
  const Scores s = score(original("legal"), md);
  report("legal labels", s);
  EXPECT_GE(s.tokens, 0.99);
  EXPECT_EQ(s.items, 1.0) << md;  // every label as printed, every item with all its lines
}

TEST_F(PdfFidelity, NumberedBoldAndItalicSubheadings) {
  const std::string md = ours("headings");
  const Scores s = score(original("headings"), md);
  report("numbered sub-headings", s);
  EXPECT_GE(s.tokens, 0.99);
  EXPECT_GE(s.headings, 0.95) << md;
}

TEST_F(PdfFidelity, AlternatingHeadersGoAndNoBodyLineIsLost) {
  const std::string md = ours("alternating");
  const std::string want = original("alternating");
  const Scores s = score(want, md);
  report("alternating headers", s);
  EXPECT_GE(s.tokens, 0.99);
  EXPECT_GE(s.headings, 0.95);
  EXPECT_EQ(md.find("Annual Soil Survey Report"), std::string::npos);
  EXPECT_EQ(md.find("Page "), std::string::npos);
  // Each chapter's name once, as its heading: none left from the headers.
  for (std::size_t p = 0; (p = want.find("# Chapter", p)) != std::string::npos; ++p) {
    const std::string title = want.substr(p + 2, want.find('\n', p) - p - 2);
    std::size_t count = 0;
    for (std::size_t q = 0; (q = md.find(title, q)) != std::string::npos; ++q) ++count;
    EXPECT_EQ(count, 1u) << title;
  }
  // Every paragraph whole, its last line too where it ends low on a page.
  for (std::size_t p = 0, e = 0; p < want.size(); p = e + 2) {
    e = want.find("\n\n", p);
    if (e == std::string::npos) e = want.size();
    const std::string para = want.substr(p, e - p);
    if (!para.starts_with("#")) {
      EXPECT_NE(md.find(para), std::string::npos) << para;
    }
  }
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

// Written by hand, without LibreOffice: text turned on the page, and a filled-in form.
class PdfFidelityMade : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_cmark_gfm()) GTEST_SKIP() << "needs cmark-gfm";
  }
};

TEST_F(PdfFidelityMade, RotatedPages) {
  const std::vector<std::string> lines = {"Isso e um problema grande para todos os leitores do texto.",
                                          "A segunda linha vem logo abaixo da primeira e continua a frase."};
  // Upwards, downwards, a page shown turned, and a small angle.
  const std::string matrices[] = {"0 1 -1 0 100 200", "0 -1 1 0 300 700", "",
                                  "0.9962 0.0872 -0.0872 0.9962 72 600"};
  std::vector<test::PdfPage> pages;
  std::string want;
  for (const std::string& m : matrices) {
    test::PdfPage page;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (m.empty()) {
        page.rotate = 90;
        page.texts.push_back({72, 100 + 15.0f * static_cast<float>(i), 12, lines[i]});
        continue;
      }
      // Each next line 15 pt below the one before, "below" as the turned text sees it.
      double a = 0, b = 0, c = 0, d = 0, x = 0, y = 0;
      std::sscanf(m.c_str(), "%lf %lf %lf %lf %lf %lf", &a, &b, &c, &d, &x, &y);
      const double down = 15.0 * static_cast<double>(i);
      page.raw_content += fmt::format("BT /F1 12 Tf {} {} {} {} {} {} Tm ({}) Tj ET\n", a, b, c, d,
                                      x - down * c, y - down * d, lines[i]);
    }
    pages.push_back(std::move(page));
    want += lines[0] + " " + lines[1] + "\n\n";
  }
  const std::string md = readers::pdf_to_markdown(test::make_pdf(pages), {});
  const Scores s = score(want, md);
  std::cout << fmt::format("[fidelity] rotated pages: tokens F1 {:.4f}, in order {:.4f}\n", s.tokens,
                           s.order);
  EXPECT_GE(s.tokens, 0.99) << md;
  EXPECT_GE(s.order, 0.99) << md;
  EXPECT_EQ(md.find("umproblema"), std::string::npos);
}

TEST_F(PdfFidelityMade, FilledInForm) {
  test::PdfPage page;
  const char* labels[] = {"Full name:", "Street:", "Town:", "Plan:", "Member:"};
  for (int i = 0; i < 5; ++i) page.texts.push_back({72, 100 + 24.0f * static_cast<float>(i), 11, labels[i]});
  page.texts.push_back({72, 240, 11, "Comments:"});
  page.texts.push_back({72, 330, 11, "Please return the form by the end of the month."});
  page.fields = {{150, 89, 400, 103, "Tx", "Ada Lovelace"},
                 {150, 113, 400, 127, "Tx", "12 Harbour Road"},
                 {150, 137, 400, 151, "Tx", "Bristol"},
                 {150, 161, 400, 175, "Ch", "Gold"},
                 {150, 185, 162, 199, "Btn", "Yes"},
                 {420, 185, 500, 199, "Btn", "Off", "/Ff 65536"},
                 {72, 250, 400, 290, "Tx", "Please call\nbefore noon.", "/Ff 4096"},
                 {420, 250, 560, 290, "Sig", ""},
                 {72, 296, 400, 310, "Tx", "not shown", "/F 2"},
                 {420, 320, 560, 340, "FreeText", "Received 3 May"}};
  const std::string want =
      "Full name: Ada Lovelace\n\nStreet: 12 Harbour Road\n\nTown: Bristol\n\nPlan: Gold\n\nMember: "
      "\xE2\x98\x92\n\n"
      "Comments:\n\nPlease call before noon.\n\nPlease return the form by the end of the month. Received 3 "
      "May\n";
  const std::string md = readers::pdf_to_markdown(test::make_pdf({page}), {});
  const Scores s = score(want, md);
  std::cout << fmt::format("[fidelity] filled-in form: tokens F1 {:.4f}, in order {:.4f}\n", s.tokens,
                           s.order);
  EXPECT_GE(s.tokens, 0.99) << md;
  EXPECT_GE(s.order, 0.99) << md;
  EXPECT_EQ(md.find("not shown"), std::string::npos);
}

TEST_F(PdfFidelityMade, FormInBoxesReadsEachLabelThenItsValue) {
  test::PdfPage page;
  page.texts.push_back({72, 60, 16, "Application for a Reader Card", "F2"});
  page.texts.push_back(
      {72, 84, 10, "Fill in every box in capital letters and sign at the foot of the page."});
  // Boxes drawn two to a row, each with its label at its top left and its field under it.
  struct Box {
    float x0, y0, x1, y1;
    std::string label, value;
  };
  const std::vector<Box> boxes = {{72, 100, 300, 136, "1 First name", "Ada"},
                                  {300, 100, 540, 136, "2 Last name", "Lovelace"},
                                  {72, 136, 300, 172, "3 Street and number", "12 Harbour Road"},
                                  {300, 136, 540, 172, "4 Town", "Bristol"},
                                  {72, 172, 300, 208, "5 Date of birth", "10 December 1815"},
                                  {300, 172, 540, 208, "6 Telephone", ""}};
  for (const Box& b : boxes) {
    page.drawing += fmt::format("0.5 w {} {} {} {} re S\n", b.x0, 792 - b.y1, b.x1 - b.x0, b.y1 - b.y0);
    page.texts.push_back({b.x0 + 3, b.y0 + 9, 7, b.label});
    page.fields.push_back({b.x0 + 3, b.y0 + 14, b.x1 - 3, b.y1 - 3, "Tx", b.value});
  }
  // Tick boxes before their labels, the one ticked and the one not; a signature and a
  // date on lines beside their labels.
  page.texts.push_back({72, 228, 10, "Kind of card:"});
  page.texts.push_back({190, 228, 10, "Adult"});
  page.texts.push_back({270, 228, 10, "Child"});
  page.fields.push_back({175, 219, 185, 229, "Btn", "Yes"});
  page.fields.push_back({255, 219, 265, 229, "Btn", "Off"});
  page.texts.push_back({72, 260, 10, "Signature"});
  page.texts.push_back({300, 260, 10, "Date"});
  page.fields.push_back({125, 248, 290, 262, "Tx", "A. Lovelace"});
  page.fields.push_back({330, 248, 540, 262, "Tx", "3 May 1840"});
  const std::string want =
      "# Application for a Reader Card\n\nFill in every box in capital letters and sign at the foot of the "
      "page.\n\n1 First name Ada 2 Last name Lovelace\n\n3 Street and number 12 Harbour Road 4 Town "
      "Bristol\n\n5 Date of birth 10 December 1815 6 Telephone\n\nKind of card: \xE2\x98\x92 Adult "
      "\xE2\x98\x90 Child\n\nSignature A. Lovelace Date 3 May 1840\n";
  const std::string md = readers::pdf_to_markdown(test::make_pdf({page}), {});
  const Scores s = score(want, md);
  std::cout << fmt::format("[fidelity] form in boxes: tokens F1 {:.4f}, in order {:.4f}\n", s.tokens,
                           s.order);
  EXPECT_GE(s.tokens, 0.99) << md;
  EXPECT_GE(s.order, 0.99) << md;
  EXPECT_EQ(md.find("| --- |"), std::string::npos) << md;  // the boxes are no table
  // Every label, then its value, then the next label.
  std::size_t at = 0;
  for (const Box& b : boxes) {
    at = md.find(b.label, at);
    ASSERT_NE(at, std::string::npos) << b.label << "\n" << md;
    at = md.find(b.value, at + b.label.size());
    ASSERT_NE(at, std::string::npos) << b.value << "\n" << md;
  }
}

// A tax form's lines, as government forms are set: a section's name in the margin, each
// line's number, label and leader dots, then the line's number again by its amount box (dollars
// and cents), one line's box in a middle column; ruled across and down. Under them a grid of
// boxes for dependents below its heads. Filled in or empty, the lines are no table and read
// one after the other, each label with its value; the grid of boxes stays a table.
TEST_F(PdfFidelityMade, FormLinesReadInOrderAndOnlyAGridOfBoxesIsATable) {
  struct Row {
    const char* number;
    const char* label;
    bool middle;  // its box in the middle column
    const char* value;
  };
  const std::vector<Row> rows = {
      {"8", "Wages, salaries and tips", false, "41250"}, {"9a", "Taxable interest", false, "310"},
      {"9b", "Interest free of tax", true, "75"},        {"10", "Ordinary dividends", false, "1200"},
      {"11", "Refunds of state taxes", false, "95"},     {"12", "Business income or loss", false, "8800"},
      {"13", "Total income of the year", false, "51655"}};
  for (bool filled : {false, true}) {
    test::PdfPage page;
    page.texts.push_back({72, 60, 16, "Form 77 Household Return", "F2"});
    page.texts.push_back({72, 84, 9, "Read the notes before you fill in this form."});
    page.texts.push_back({36, 132, 9, "Income", "F2"});
    page.texts.push_back({36, 146, 6, "Attach slips"});
    float y = 120;
    for (const Row& r : rows) {
      const float base = y + 10;
      page.texts.push_back({100, base, 8, r.number, "F2"});
      page.texts.push_back({118, base, 8, r.label});
      const float box = r.middle ? 340 : 470;
      page.texts.push_back({r.middle ? 250.0f : 330.0f, base, 8, ". . . . . . . . . . . . ."});
      page.texts.push_back({box - 18, base, 8, r.number, "F2"});
      page.fields.push_back({box, y, box + 60, y + 14, "Tx", filled ? r.value : ""});
      page.fields.push_back({box + 60, y, box + 78, y + 14, "Tx", filled ? "00" : ""});
      page.drawing += fmt::format("0.5 w 100 {} m 576 {} l S\n", 792 - y - 14, 792 - y - 14);
      y += 14;
    }
    for (float x : {352.0f, 410.0f, 468.0f, 530.0f, 548.0f, 576.0f})
      page.drawing += fmt::format("0.5 w {} {} m {} {} l S\n", x, 792 - 120, x, 792 - y);
    page.texts.push_back({100, 250, 8, "Dependents", "F2"});
    const char* heads[] = {"First name", "Last name", "Relationship"};
    const char* people[][3] = {
        {"Ann", "Byrd", "daughter"}, {"Carl", "Byrd", "son"}, {"Dora", "Byrd", "mother"}};
    for (int c = 0; c < 3; ++c) page.texts.push_back({102 + 130.0f * c, 266, 8, heads[c]});
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        page.fields.push_back({102 + 130.0f * c, 272 + 16.0f * r, 222 + 130.0f * c, 286 + 16.0f * r, "Tx",
                               filled ? people[r][c] : ""});
    for (int r = 0; r <= 4; ++r) {
      const float ry = r == 0 ? 256.0f : 270 + 16.0f * (r - 1);
      page.drawing += fmt::format("0.5 w 100 {} m 490 {} l S\n", 792 - ry, 792 - ry);
    }
    for (int c = 0; c <= 3; ++c)
      page.drawing +=
          fmt::format("0.5 w {} {} m {} {} l S\n", 100 + 130.0f * c, 792 - 256, 100 + 130.0f * c, 792 - 318);
    const std::string md = readers::pdf_to_markdown(test::make_pdf({page}), {});
    std::size_t tables = 0;
    for (std::size_t at = md.find("\n| ---"); at != std::string::npos; at = md.find("\n| ---", at + 1))
      ++tables;
    EXPECT_EQ(tables, 1u) << md;  // the dependents' grid
    std::size_t at = 0;
    for (const Row& r : rows) {
      at = md.find(r.label, at);
      ASSERT_NE(at, std::string::npos) << r.label << "\n" << md;
      const std::size_t next = &r == &rows.back() ? md.size() : md.find((&r + 1)->label, at);
      if (filled) {
        EXPECT_LT(md.find(r.value, at), next) << r.label << " then " << r.value << "\n" << md;
      }
    }
    if (filled) {
      const std::size_t head = md.find("First name");
      ASSERT_NE(head, std::string::npos) << md;
      // Its first row of values is a row of the grid, not words after the heads.
      EXPECT_NE(md.find("| Ann | Byrd | daughter |", head), std::string::npos) << md;
      EXPECT_NE(md.find("| Carl | Byrd | son |", head), std::string::npos) << md;
    }
  }
}

}  // namespace
}  // namespace vellumo
