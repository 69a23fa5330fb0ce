// The PDF reader on arbitrary bytes: it may refuse them, but only with a ConversionError,
// and what it returns is UTF-8 Markdown ending in one line feed. Pages without text go
// the whole way to the OCR input (drawn by Splash, at a low resolution for speed); the
// recognition itself is a stand-in that turns the drawing's dark area into one word.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/converter.hpp"
#include "converter/readers/pdf/ocr.hpp"
#include "converter/readers/pdf/pdf_reader.hpp"
#include "converter/text_decode.hpp"

namespace {

vellumo::pdf::OcrPage stand_in(const vellumo::pdf::GreyImage& image) {
  vellumo::pdf::OcrPage out;
  const float scale = 72.0f / static_cast<float>(image.dpi);
  out.page.width = static_cast<float>(image.width) * scale;
  out.page.height = static_cast<float>(image.height) * scale;
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(x)] < 128) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  out.page.fonts.push_back({10, false, false});
  if (x1 >= 0)
    out.page.glyphs.push_back({U'x', {x0 * scale, y0 * scale, (x1 + 1) * scale, (y1 + 1) * scale}, 0});
  out.confidence = 90;
  return out;
}

const bool stubbed = [] {
  vellumo::pdf::RenderLimits limits;
  limits.dpi = 36;
  limits.max_pixels = 1'000'000;
  limits.max_side = 4000;
  limits.min_dpi = 1;
  limits.budget = std::chrono::milliseconds(2000);
  vellumo::pdf::set_default_ocr(stand_in, limits);
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::string md = vellumo::readers::pdf_to_markdown(std::move(bytes), vellumo::ConverterOptions{});
    if (md.empty() || md.back() != '\n' || !vellumo::is_valid_utf8(md)) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
