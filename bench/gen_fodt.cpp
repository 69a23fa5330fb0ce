// vellumo-gen-fodt: writes flat ODF text documents that LibreOffice turns into the PDF
// benchmark inputs: a long report, a two-column paper, a manual of many short pages.
// All have a running header and page numbers. Fixed seeds: the same bytes every time.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "text_source.hpp"

using vellumo::bench::Rng;

namespace {

// About how many paragraphs of append_sentence text fill one page of each layout.
constexpr int REPORT_PARAGRAPHS_PER_PAGE = 11;
// These figures only set how many paragraphs are written. The layout program places the page
// breaks, so the page count of these two kinds is approximate.
constexpr int PAPER_PARAGRAPHS_PER_PAGE = 12;

// Joins sentences with single spaces. The result goes into the XML unescaped, so the sentences
// must hold no "<" or "&".
std::string paragraph(Rng& rng, int sentences) {
  std::string p;
  for (int s = 0; s < sentences; ++s) {
    if (s > 0) p += ' ';
    vellumo::bench::append_sentence(p, rng);
  }
  return p;
}

// Builds the body first, then puts the styles and page layout in front of it. The style names used
// in the body (P, H, HB) must match those defined in the header text.
std::string document(const std::string& kind, int pages) {
  Rng rng(20240612);
  const bool columns = kind == "columns";
  std::string body;
  if (kind == "manual") {
    // The HB heading style breaks before the page, so each step starts a new one. The text is kept
    // short to fit, which ties the page count to the number of steps.
    for (int p = 1; p <= pages; ++p) {
      body +=
          "<text:h text:style-name=\"HB\" text:outline-level=\"2\">Step " + std::to_string(p) + "</text:h>";
      body += "<text:p text:style-name=\"P\">" + paragraph(rng, 3) + "</text:p>";
      body += "<text:list><text:list-item><text:p>" + paragraph(rng, 1) +
              "</text:p></text:list-item><text:list-item><text:p>" + paragraph(rng, 1) +
              "</text:p></text:list-item></text:list>";
    }
  } else {
    const int per_page = columns ? PAPER_PARAGRAPHS_PER_PAGE : REPORT_PARAGRAPHS_PER_PAGE;
    for (int i = 0; i < pages * per_page; ++i) {
      // A chapter starts every two pages' worth of paragraphs. With 11 per page, paragraph 22
      // gives 22 / 11 / 2 + 1 = chapter 2.
      if (i % (per_page * 2) == 0)
        body += "<text:h text:style-name=\"H\" text:outline-level=\"1\">Chapter " +
                std::to_string(i / per_page / 2 + 1) + "</text:h>";
      body += "<text:p text:style-name=\"P\">" + paragraph(rng, static_cast<int>(rng.between(3, 6))) +
              "</text:p>";
      // In the report, a short list follows paragraphs 5, 38, 71 and so on, once per three pages'
      // worth.
      if (!columns && i % (per_page * 3) == 5) {
        body += "<text:list><text:list-item><text:p>" + paragraph(rng, 1) +
                "</text:p></text:list-item><text:list-item><text:p>" + paragraph(rng, 1) +
                "</text:p></text:list-item></text:list>";
      }
    }
  }
  // The XML declaration must be the very first bytes of the file, so nothing may precede it in
  // this literal.
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.2cm" fo:text-align="justify"/><style:text-properties fo:font-size="10pt"/></style:style>
<style:style style:name="H" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.2cm"/><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
<style:style style:name="HB" style:family="paragraph"><style:paragraph-properties fo:break-before="page" fo:margin-bottom="0.2cm"/><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="2cm">)";
  // The literal above stops inside the open page-layout-properties element, because the columns
  // element has to be its child; the next literal closes it.
  out += columns ? R"(<style:columns fo:column-count="2" fo:column-gap="1cm"/>)" : "";
  out += R"(</style:page-layout-properties><style:header-style/><style:footer-style/></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">
<style:header><text:p>Benchmark Document</text:p></style:header>
<style:footer><text:p><text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>
</style:master-page></office:master-styles>
<office:body><office:text>)";
  return out + body + "</office:text></office:body></office:document>\n";
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count leaves kind empty, so the one test below rejects it too, before argv[2]
  // and argv[3] are read.
  const std::string kind = argc == 4 ? argv[1] : "";
  if (kind != "report" && kind != "columns" && kind != "manual") {
    std::fprintf(stderr, "usage: vellumo-gen-fodt report|columns|manual PAGES FILE\n");
    return 2;
  }
  // atoi gives 0 for text that does not begin with a number, and the range check then refuses it.
  const int pages = std::atoi(argv[2]);
  std::FILE* f = std::fopen(argv[3], "wb");
  if (pages <= 0 || pages > 100000 || !f) {
    std::fprintf(stderr, "vellumo-gen-fodt: bad page count or cannot create %s\n", argv[3]);
    // The file is opened before the count is judged, so with a bad count it may be open here and
    // has to be closed.
    if (f) std::fclose(f);
    return 1;
  }
  const std::string doc = document(kind, pages);
  const bool ok = std::fwrite(doc.data(), 1, doc.size(), f) == doc.size();
  // fclose stands first so that it runs even after a short write; success needs both.
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
