// Writes small PDFs with exact layouts for the PDF reader's tests: text placed at given
// points in the standard fonts, link annotations, a flat outline, and a lock (an
// encryption dictionary whose user password is not empty).
#pragma once

#include <string>
#include <vector>

#include <fmt/format.h>

namespace vellumo::test {

struct PdfText {
  float x, y;  // from the page's top left, y at the baseline
  float size;
  std::string text;         // Latin-1 (WinAnsi) bytes
  std::string font = "F1";  // F1 Helvetica, F2 bold, F3 oblique, F4 bold oblique, F5 Courier
  // Pieces in other fonts that follow `text` on its line: {font, text}.
  std::vector<std::pair<std::string, std::string>> more = {};
};

struct PdfLink {
  float x0, y0, x1, y1;  // from the top left
  std::string uri;
};

// A form field ("Tx" text, "Btn" check box or push button, "Ch" choice, "Sig") or a
// free-text note ("FreeText"), from the top left.
struct PdfField {
  float x0, y0, x1, y1;
  std::string kind;
  std::string value;  // a text's value, a check box's "Yes"/"Off", a choice's selection
  std::string extra;  // more entries for its dictionary ("/F 2", "/Ff 65536")
};

struct PdfPage {
  std::vector<PdfText> texts;
  std::vector<PdfLink> links;
  std::string drawing = {};  // content operators drawn before the text, in PDF space
  std::vector<PdfField> fields;
  int rotate = 0;
  std::string raw_content;  // content stream operators added as they are
};

struct PdfOutline {
  std::string title;
  int page;
};

inline std::string pdf_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A PDF of the given objects (object n is objects[n - 1], the catalog first), with
// `trailer` added to the trailer dictionary.
inline std::string pdf_from_objects(const std::vector<std::string>& objects,
                                    const std::string& trailer = {}) {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (std::size_t off : offsets) pdf += fmt::format("{:010} 00000 n \n", off);
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R{} >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1,
                     trailer, xref);
  return pdf;
}

inline std::string make_pdf(const std::vector<PdfPage>& pages, const std::vector<PdfOutline>& outline = {},
                            bool locked = false, float width = 612, float height = 792) {
  std::vector<std::string> objects;  // object n is objects[n - 1]
  const int n_pages = static_cast<int>(pages.size());
  // 1 catalog, 2 pages, 3-7 fonts, then per page: page, content; then outline, encrypt.
  const int first_page = 8;
  auto page_obj = [&](int i) { return first_page + 2 * i; };
  const int outline_obj = first_page + 2 * n_pages;
  const int encrypt_obj = outline.empty() ? outline_obj : outline_obj + 1 + static_cast<int>(outline.size());
  const int first_field = encrypt_obj + (locked ? 1 : 0);
  std::vector<int> field_page;
  for (int i = 0; i < n_pages; ++i)
    for (std::size_t k = 0; k < pages[i].fields.size(); ++k) field_page.push_back(i);
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  std::string form_fields;
  for (std::size_t k = 0; k < field_page.size(); ++k)
    form_fields += fmt::format("{} 0 R ", first_field + static_cast<int>(k));
  if (!field_page.empty())
    catalog +=
        " /AcroForm << /Fields [" + form_fields + "] /DA (/F1 0 Tf 0 g) /DR << /Font << /F1 3 0 R >> >> >>";
  if (!outline.empty()) catalog += fmt::format(" /Outlines {} 0 R /PageMode /UseOutlines", outline_obj);
  objects.push_back(catalog + " >>");
  std::string kids;
  for (int i = 0; i < n_pages; ++i) kids += fmt::format("{} 0 R ", page_obj(i));
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n_pages));
  for (const char* base :
       {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier"})
    objects.push_back(
        fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /{} /Encoding /WinAnsiEncoding >>", base));
  int next_field = first_field;
  for (int i = 0; i < n_pages; ++i) {
    std::string annots;
    for (std::size_t k = 0; k < pages[i].fields.size(); ++k) annots += fmt::format("{} 0 R ", next_field++);
    for (const PdfLink& l : pages[i].links)
      annots += fmt::format(
          "<< /Type /Annot /Subtype /Link /Rect [{} {} {} {}] /Border [0 0 0] /A << /S /URI /URI ({}) >> >> ",
          l.x0, height - l.y1, l.x1, height - l.y0, pdf_escape(l.uri));
    objects.push_back(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 3 0 R /F2 "
                    "4 0 R /F3 5 0 R "
                    "/F4 6 0 R /F5 7 0 R >> >> /Contents {} 0 R{}{} >>",
                    width, height, page_obj(i) + 1, annots.empty() ? "" : " /Annots [" + annots + "]",
                    pages[i].rotate ? fmt::format(" /Rotate {}", pages[i].rotate) : ""));
    std::string content = pages[i].drawing;
    for (const PdfText& t : pages[i].texts) {
      content +=
          fmt::format("BT /{} {} Tf {} {} Td ({}) Tj", t.font, t.size, t.x, height - t.y, pdf_escape(t.text));
      for (const auto& [font, piece] : t.more)
        content += fmt::format(" /{} {} Tf ({}) Tj", font, t.size, pdf_escape(piece));
      content += " ET\n";
    }
    content += pages[i].raw_content;
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
  }
  if (!outline.empty()) {
    const int n = static_cast<int>(outline.size());
    objects.push_back(fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R /Count {} >>",
                                  outline_obj + 1, outline_obj + n, n));
    for (int i = 0; i < n; ++i) {
      std::string item =
          fmt::format("<< /Title ({}) /Parent {} 0 R /Dest [{} 0 R /XYZ 0 {} 0]",
                      pdf_escape(outline[i].title), outline_obj, page_obj(outline[i].page), height);
      if (i > 0) item += fmt::format(" /Prev {} 0 R", outline_obj + i);
      if (i + 1 < n) item += fmt::format(" /Next {} 0 R", outline_obj + i + 2);
      objects.push_back(item + " >>");
    }
  }
  if (locked) {
    // No password is given, and the empty one does not match /U: the file stays shut.
    const std::string junk(64, 'A');
    objects.push_back(fmt::format("<< /Filter /Standard /V 1 /R 2 /O <{}> /U <{}> /P -4 >>", junk, junk));
  }
  for (int i = 0; i < n_pages; ++i)
    for (const PdfField& f : pages[i].fields) {
      const std::string rect = fmt::format("/Rect [{} {} {} {}]", f.x0, height - f.y1, f.x1, height - f.y0);
      const std::string common = fmt::format("/Type /Annot {} /P {} 0 R {}", rect, page_obj(i), f.extra);
      if (f.kind == "FreeText")
        objects.push_back(fmt::format("<< /Subtype /FreeText {} /Contents ({}) /DA (/F1 10 Tf 0 g) >>",
                                      common, pdf_escape(f.value)));
      else if (f.kind == "Btn")
        objects.push_back(fmt::format("<< /Subtype /Widget /FT /Btn /T (f{}) {} /V /{} /AS /{} >>",
                                      objects.size(), common, f.value, f.value));
      else if (f.kind == "Ch")
        objects.push_back(
            fmt::format("<< /Subtype /Widget /FT /Ch /T (f{}) {} /Opt [(One) (Two) ({})] /V ({}) "
                        "/DA (/F1 10 Tf 0 g) >>",
                        objects.size(), common, pdf_escape(f.value), pdf_escape(f.value)));
      else
        objects.push_back(
            fmt::format("<< /Subtype /Widget /FT /{} /T (f{}) {} /V ({}) /DA (/F1 10 Tf 0 g) >>", f.kind,
                        objects.size(), common, pdf_escape(f.value)));
    }
  std::string encrypt;
  if (locked)
    encrypt = fmt::format(
        " /Encrypt {} 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]",
        encrypt_obj);
  return pdf_from_objects(objects, encrypt);
}

// A stream object holding `data`, with no filter.
inline std::string pdf_stream(const std::string& data) {
  return fmt::format("<< /Length {} >>\nstream\n{}\nendstream", data.size(), data);
}

// `count` ordinary pages, but page `bomb` (from 0) nests form objects nine deep, each
// drawing the next ten times, which no page budget lets the engine finish.
inline std::string pages_with_a_bomb(int count, int bomb) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  const int first_form = 4 + 2 * count;
  std::string kids;
  for (int i = 0; i < count; ++i) {
    const int page = 4 + 2 * i;
    kids += fmt::format("{} 0 R ", page);
    const std::string resources =
        i == bomb ? fmt::format("/XObject << /X0 {} 0 R >>", first_form) : "/Font << /F1 3 0 R >>";
    objects.push_back(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R /Resources << {} >> >>",
        page + 1, resources));
    objects.push_back(pdf_stream(
        i == bomb ? "/X0 Do"
                  : fmt::format("BT /F1 12 Tf 72 700 Td (Page {} says a few words.) Tj ET", i + 1)));
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count);
  const int depth = 9;
  for (int k = 0; k <= depth; ++k) {
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
    std::string calls;
    for (int i = 0; i < 10; ++i) calls += fmt::format("/X{} Do ", k + 1);
    objects.push_back(
        k == depth
            ? fmt::format("<< {} /Resources << /Font << /F1 3 0 R >> >> /Length 29 >>\nstream\n"
                          "BT /F1 1 Tf 10 10 Td (x) Tj ET\nendstream",
                          form)
            : fmt::format("<< {} /Resources << /XObject << /X{} {} 0 R >> >> /Length {} >>\nstream\n{}\n"
                          "endstream",
                          form, k + 1, first_form + k + 1, calls.size(), calls));
  }
  return pdf_from_objects(objects);
}

}  // namespace vellumo::test
