// vellumo-pdf-rules: the ruling lines the PDF reader sees on each page, so that the table
// benchmark can tell tables ruled into columns from tables ruled only across (or not at
// all). Prints "page N WIDTH HEIGHT", then "h Y X0 X1" or "v X Y0 Y1" per rule; points,
// origin at the page's top left.

#include <cstdio>
#include <exception>

#include "converter/readers/pdf/poppler_document.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vellumo-pdf-rules FILE.pdf\n");
    return 2;
  }
  try {
    const vellumo::pdf::PopplerDocument doc(vellumo::pdf::PopplerDocument::File{argv[1]});
    for (int i = 0; i < doc.page_count(); ++i) {
      const vellumo::pdf::RawPage page = doc.page(i, 0);
      std::printf("page %d %.1f %.1f\n", i + 1, page.width, page.height);
      for (const vellumo::pdf::Rule& r : page.rules)
        std::printf("%c %.1f %.1f %.1f\n", r.horizontal ? 'h' : 'v', r.pos, r.from, r.to);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vellumo-pdf-rules: %s\n", e.what());
    return 1;
  }
  return 0;
}
