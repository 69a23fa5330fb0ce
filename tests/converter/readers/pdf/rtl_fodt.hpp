// Flat ODF documents written for LibreOffice to lay out as PDF, with the Markdown each
// stands for: the head every such document opens with, and a writer of right-to-left
// documents (the PDF and scan fidelity tests' Arabic and Hebrew pages).
#pragma once

#include <string>
#include <vector>

#include <fmt/format.h>

namespace vellumo::test {

inline const char* const FODT_HEAD =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
)";

inline std::string fodt(const std::string& styles, const std::string& body, const std::string& pages = "") {
  return FODT_HEAD + styles + pages + "<office:body><office:text>" + body +
         "</office:text></office:body></office:document>";
}

// The styles of those documents: paragraphs P and headings H set right to left at the given
// sizes, a numbered list L1, a bullet list L2 and a right-aligned table T.
inline std::string rtl_styles(int body_pt, int head_pt) {
  return fmt::format(
      R"(<office:styles>
<style:style style:name="P" style:family="paragraph"><style:paragraph-properties style:writing-mode="rl-tb" fo:text-align="end" fo:margin-bottom="0.25cm"/><style:text-properties fo:font-size="{0}pt" style:font-size-complex="{0}pt"/></style:style>
<style:style style:name="H" style:family="paragraph"><style:paragraph-properties style:writing-mode="rl-tb" fo:text-align="end" fo:margin-top="0.3cm" fo:margin-bottom="0.3cm"/><style:text-properties fo:font-size="{1}pt" fo:font-weight="bold" style:font-size-complex="{1}pt" style:font-weight-complex="bold"/></style:style>
</office:styles>
<office:automatic-styles>
<text:list-style style:name="L1"><text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="1cm" fo:text-indent="-0.6cm" fo:margin-left="1cm"/></style:list-level-properties></text:list-level-style-number></text:list-style>
<text:list-style style:name="L2"><text:list-level-style-bullet text:level="1" text:bullet-char="•"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="1cm" fo:text-indent="-0.6cm" fo:margin-left="1cm"/></style:list-level-properties></text:list-level-style-bullet></text:list-style>
<style:style style:name="T" style:family="table"><style:table-properties style:width="12cm" table:align="right" style:writing-mode="rl-tb"/></style:style>
</office:automatic-styles>
)",
      body_pt, head_pt);
}

// A right-to-left document in flat ODF and the Markdown it stands for: headings in
// style H, paragraphs in P, lists in L1 (numbered) and L2 (bullets), tables in T.
struct RtlWriter {
  std::string body, md;
  void heading(const std::string& t) {
    body += "<text:p text:style-name=\"H\">" + t + "</text:p>";
    md += "# " + t + "\n\n";
  }
  void para(const std::string& t) {
    body += "<text:p text:style-name=\"P\">" + t + "</text:p>";
    md += t + "\n\n";
  }
  void list(bool numbered, const std::vector<std::string>& items) {
    body += numbered ? "<text:list text:style-name=\"L1\">" : "<text:list text:style-name=\"L2\">";
    for (std::size_t i = 0; i < items.size(); ++i) {
      body += "<text:list-item><text:p text:style-name=\"P\">" + items[i] + "</text:p></text:list-item>";
      md += (numbered ? std::to_string(i + 1) + ". " : std::string("- ")) + items[i] + "\n";
    }
    body += "</text:list>";
    md += "\n";
  }
  // `cell`: the cells' style, if any.
  void table(const std::vector<std::vector<std::string>>& rows, const std::string& cell = "") {
    body += fmt::format(
        "<table:table table:style-name=\"T\"><table:table-column table:number-columns-repeated=\"{}\"/>",
        rows.front().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      body += "<table:table-row>";
      md += "|";
      for (const std::string& c : rows[i]) {
        body += "<table:table-cell" + (cell.empty() ? "" : " table:style-name=\"" + cell + "\"") +
                "><text:p text:style-name=\"P\">" + c + "</text:p></table:table-cell>";
        md += " " + c + " |";
      }
      body += "</table:table-row>";
      md += "\n";
      if (i == 0) {
        md += "|";
        for (std::size_t k = 0; k < rows[i].size(); ++k) md += "---|";
        md += "\n";
      }
    }
    body += "</table:table>";
    md += "\n";
  }
};

}  // namespace vellumo::test
