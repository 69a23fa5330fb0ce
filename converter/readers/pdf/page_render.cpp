#include "converter/readers/pdf/page_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <splash/SplashBitmap.h>

#include "converter/readers/pdf/poppler_document.hpp"

namespace vellumo::pdf {
namespace {

// The drawing's time, and the document's table of objects: rebuilt while the page is drawn,
// it gives back what was left out of the page, and the drawing stops.
struct Deadline {
  std::chrono::steady_clock::time_point end;
  const PopplerDocument* source = nullptr;
  int rebuilt = 0;
  bool passed = false;
};

bool past_deadline(void* data) {
  auto* d = static_cast<Deadline*>(data);
  if (!d->passed && std::chrono::steady_clock::now() >= d->end) d->passed = true;
  return d->passed || d->source->tables_rebuilt() != d->rebuilt;
}

constexpr int MIN_SCAN_DPI = 150;  // a scan of lower resolution is drawn larger: the engine reads it better
constexpr int MAX_IMAGES = 64;     // image resources looked at on one page

// The resolution of the one image that covers a page (a scan), as placed on the page: its
// pixels over the page's inches, alike across and down; 0 when the page is not such a scan.
int scan_dpi(Page& page) {
  Dict* resources = page.getResourceDict();
  if (!resources) return 0;
  const Object xobjects = resources->lookup("XObject");
  if (!xobjects.isDict()) return 0;
  const double w_in = page.getCropWidth() / 72, h_in = page.getCropHeight() / 72;
  if (!(w_in > 0) || !(h_in > 0)) return 0;
  double best = 0, largest = 0;
  const Dict* images = xobjects.getDict();
  for (int i = 0; i < images->getLength() && i < MAX_IMAGES; ++i) {
    const Object image = images->getVal(i);
    if (!image.isStream()) continue;
    const Dict* d = image.getStream()->getDict();
    const Object subtype = d->lookup("Subtype"), width = d->lookup("Width"), height = d->lookup("Height");
    if (!subtype.isName("Image") || !width.isInt() || !height.isInt()) continue;
    const double across = width.getInt() / w_in, down = height.getInt() / h_in;
    const double pixels = static_cast<double>(width.getInt()) * height.getInt();
    if (across <= 0 || std::abs(across - down) > 0.03 * across || pixels <= largest) continue;
    largest = pixels;
    best = (across + down) / 2;
  }
  return static_cast<int>(std::lround(best));
}

}  // namespace

int render_dpi(double width_pt, double height_pt, const RenderLimits& limits) {
  if (!(width_pt > 0) || !(height_pt > 0) || !std::isfinite(width_pt) || !std::isfinite(height_pt)) return 0;
  double dpi = limits.dpi;
  const double w_in = width_pt / 72, h_in = height_pt / 72;
  // Pixels grow with the square of the resolution.
  const double fit_area = std::sqrt(static_cast<double>(limits.max_pixels) / (w_in * h_in));
  const double fit_side = limits.max_side / std::max(w_in, h_in);
  dpi = std::min({dpi, fit_area, fit_side});
  if (dpi < limits.min_dpi) return 0;
  return static_cast<int>(std::floor(dpi));
}

GreyImage render_page(const PopplerDocument& source, int index, const RenderLimits& limits) {
  GreyImage out;
  PDFDoc& doc = source.core();
  if (index < 0 || index >= doc.getNumPages()) return out;
  Page* page = doc.getPage(index + 1);
  if (!page) return out;
  RenderLimits asked = limits;
  // A scan drawn at a higher resolution than its own gains nothing but blur.
  if (const int own = scan_dpi(*page); own >= MIN_SCAN_DPI && own < asked.dpi) asked.dpi = own;
  const int dpi = render_dpi(page->getCropWidth(), page->getCropHeight(), asked);
  if (dpi == 0) return out;

  // What the text pass left out of this page is left out of the document it is drawn from.
  if (!source.leave_out_costly(index).unremovable.empty()) return out;
  SplashColor white = {0xFF, 0xFF, 0xFF, 0xFF};
  SplashOutputDev device(splashModeMono8, 1, false, white);
  device.setFontAntialias(true);
  device.setVectorAntialias(true);
  device.startDoc(&doc);
  Deadline deadline{std::chrono::steady_clock::now() + limits.budget, &source, source.tables_rebuilt()};
  // Annotations are drawn: on a scan a stamp or a filled-in field is part of what was read.
  doc.displayPage(&device, index + 1, dpi, dpi, 0, false, true, false, past_deadline, &deadline, nullptr,
                  nullptr, false);
  SplashBitmap* bitmap = device.getBitmap();
  if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 || !bitmap->getDataPtr()) return out;
  out.width = bitmap->getWidth();
  out.height = bitmap->getHeight();
  out.dpi = dpi;
  out.cut_short = deadline.passed;
  const int row_size = bitmap->getRowSize();
  out.rows.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  const unsigned char* data = bitmap->getDataPtr();
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width),
                data + static_cast<std::ptrdiff_t>(y) * row_size, static_cast<std::size_t>(out.width));
  return out;
}

}  // namespace vellumo::pdf
