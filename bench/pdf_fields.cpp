// vellumo-pdf-fields: the form fields of a PDF, for the form benchmark. `list FILE` prints one
// line per field widget: page, kind (Tx, Btn, Ch, Sig), its box (points, origin at the page's
// top left), its full name, its alternate name and its value, tab-separated. `fill IN OUT`
// writes IN with every text field holding a token of its own ("fv1", "fv2", ... in the order
// listed) and prints the same list, so that the benchmark knows where each value must show.
// It writes a PDF, which the reader never does: that is why it uses Poppler itself.

#include <cstdio>
#include <memory>
#include <string>

#include <Form.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>

#include "converter/text_decode.hpp"

namespace {

// A text string of the file (UTF-16BE with its mark, or PDFDocEncoding taken as Latin-1) as UTF-8.
std::string utf8(const GooString* s) {
  std::string out;
  if (!s) return out;
  const std::string& b = s->toStr();
  auto put = [&](char32_t c) { vellumo::append_utf8(out, c); };
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFE && static_cast<unsigned char>(b[1]) == 0xFF) {
    for (std::size_t i = 2; i + 1 < b.size(); i += 2) {
      char32_t c = (static_cast<unsigned char>(b[i]) << 8) | static_cast<unsigned char>(b[i + 1]);
      if (c >= 0xD800 && c < 0xDC00 && i + 3 < b.size()) {  // a pair of surrogates
        const char32_t low =
            (static_cast<unsigned char>(b[i + 2]) << 8) | static_cast<unsigned char>(b[i + 3]);
        if (low >= 0xDC00 && low < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), i += 2;
      }
      put(c);
    }
  } else {
    for (unsigned char c : b) put(c);
  }
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

const char* kind(FormFieldType t) {
  switch (t) {
    case formText:
      return "Tx";
    case formButton:
      return "Btn";
    case formChoice:
      return "Ch";
    default:
      return "Sig";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (!((mode == "list" && argc == 3) || (mode == "fill" && argc == 4))) {
    std::fprintf(stderr, "usage: vellumo-pdf-fields list FILE.pdf | fill IN.pdf OUT.pdf\n");
    return 2;
  }
  globalParams = std::make_unique<GlobalParams>();
  globalParams->setErrQuiet(true);
  PDFDoc doc(std::make_unique<GooString>(argv[2]));
  if (!doc.isOk()) {
    std::fprintf(stderr, "vellumo-pdf-fields: cannot read %s\n", argv[2]);
    return 1;
  }
  int filled = 0;
  for (int p = 1; p <= doc.getNumPages(); ++p) {
    Page* page = doc.getPage(p);
    if (!page) continue;
    const PDFRectangle* crop = page->getCropBox();
    std::unique_ptr<FormPageWidgets> widgets = page->getFormWidgets();
    if (!widgets) continue;
    for (int i = 0; i < widgets->getNumWidgets(); ++i) {
      FormWidget* w = widgets->getWidget(i);
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      w->getRect(&x1, &y1, &x2, &y2);
      std::string value;
      if (w->getType() == formText) {
        auto* text = static_cast<FormWidgetText*>(w);
        value = utf8(text->getContent());
        if (mode == "fill" && !text->isPassword()) {
          value = "fv" + std::to_string(++filled);
          GooString utf16("\xFE\xFF");
          for (char c : value) {
            utf16.append('\0');
            utf16.append(c);
          }
          text->setContent(&utf16);
        }
      }
      std::printf("%d\t%s\t%.1f\t%.1f\t%.1f\t%.1f\t%s\t%s\t%s\n", p, kind(w->getType()), x1 - crop->x1,
                  crop->y2 - y2, x2 - crop->x1, crop->y2 - y1, utf8(w->getFullyQualifiedName()).c_str(),
                  utf8(w->getAlternateUiName()).c_str(), value.c_str());
    }
  }
  if (mode == "fill" && doc.saveAs(GooString(argv[3])) != errNone) {
    std::fprintf(stderr, "vellumo-pdf-fields: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
