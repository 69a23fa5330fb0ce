// The PDF reader on arbitrary bytes: it may refuse them, but only with a ConversionError,
// and what it returns is UTF-8 Markdown ending in one line feed. Input that starts with
// "%PDF" is taken as the whole file; any other input is split at "\n====\n" into the
// content streams of up to four pages of a small valid file (text in a proportional and a
// monospaced font), so that mutations reach the text, path and table code instead of
// dying in the file's structure. Pages without text go the whole way to the OCR input
// (drawn by Splash, at a low resolution for speed); the recognition itself is a stand-in
// that turns the drawing's dark area into lines of words as the engine gives them (a
// label, a Latin and a right-to-left word, their characters; the next line's label
// without its mark), which then become the page's glyphs as Tesseract's words do. The OCR
// module's measures of ink run on the drawing too, over those words' boxes.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <leptonica/allheaders.h>

#include "converter/converter.hpp"
#include "converter/readers/pdf/ocr.hpp"
#include "converter/readers/pdf/ocr_ink.hpp"
#include "converter/readers/pdf/pdf_reader.hpp"
#include "converter/text_decode.hpp"
#include "fuzz_package.hpp"

namespace {

std::string wrap_pages(std::string_view input) {
  const std::vector<std::string_view> pages = vellumo::fuzz::split_input(input, "\n====\n", 4);
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(5 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
        "/F2 4 0 R >> >> /Contents " +
        std::to_string(6 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(pages[i].size()) + " >>\nstream\n" +
                      std::string(pages[i]) + "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    std::string n = std::to_string(off);
    pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace

namespace {

// The drawing thresholded as the engine does, and the module's measures over each word.
void measure_ink(const vellumo::pdf::GreyImage& image, const vellumo::pdf::OcrScan& scan, float scale) {
  struct PixRelease {
    void operator()(Pix* p) const { pixDestroy(&p); }
  };
  std::unique_ptr<Pix, PixRelease> bin(pixCreate(image.width, image.height, 1));
  if (!bin) return;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(x)] < 128)
        pixSetPixel(bin.get(), x, y, 1);
  auto pixels = [&](const vellumo::pdf::Rect& r) {
    return vellumo::pdf::ink::PixelBox{static_cast<int>(r.x0 / scale), static_cast<int>(r.y0 / scale),
                                       static_cast<int>(r.x1 / scale) + 1,
                                       static_cast<int>(r.y1 / scale) + 1};
  };
  const vellumo::pdf::ink::PictureInk pictures(bin.get(), image.height / 8);
  for (const vellumo::pdf::OcrLine& line : scan.lines) {
    const int height = pixels(line.box).height();
    for (std::size_t k = 0; k < line.words.size(); ++k) {
      const vellumo::pdf::ink::PixelBox b = pixels(line.words[k].box);
      (void)pictures.share(b);
      (void)pictures.within(b);
      for (const vellumo::pdf::OcrSymbol& sym : line.words[k].symbols)
        (void)vellumo::pdf::ink::colon_or_semicolon(bin.get(), pixels(sym.box), height);
      if (k + 1 < line.words.size()) {
        const vellumo::pdf::ink::PixelBox n = pixels(line.words[k + 1].box);
        (void)vellumo::pdf::ink::low_bar(bin.get(), {b.x1, b.y0, n.x0, b.y1 + height / 4}, height,
                                         height / 2);
        (void)vellumo::pdf::ink::full_stop(bin.get(), b, {b.x1, b.y0, n.x0, b.y1});
      }
    }
  }
}

vellumo::pdf::OcrPage stand_in(const vellumo::pdf::GreyImage& image) {
  const float scale = 72.0f / static_cast<float>(image.dpi);
  vellumo::pdf::OcrScan scan;
  scan.width = static_cast<float>(image.width) * scale;
  scan.height = static_cast<float>(image.height) * scale;
  scan.recognized = true;
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(x)] < 128) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  if (x1 >= 0) {
    // The dark area in three words side by side; which words, by the area's shape.
    const float left = static_cast<float>(x0) * scale, top = static_cast<float>(y0) * scale;
    const float width = static_cast<float>(x1 + 1 - x0) * scale, bottom = static_cast<float>(y1 + 1) * scale;
    const char* texts[][3] = {{"1.", "word", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
                              {"\xE2\x80\xA2", "x", "code();"},
                              {"==", "|", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"}};
    const auto& pick = texts[static_cast<std::size_t>(x0 + y1) % 3];
    vellumo::pdf::OcrLine line;
    line.box = {left, top, left + width, bottom};
    line.size = std::max(1.0f, bottom - top);
    line.paragraph = 1;
    for (int k = 0; k < 3; ++k) {
      vellumo::pdf::OcrWord w;
      w.text = pick[k];
      w.box = {left + width * static_cast<float>(k) / 3, top, left + width * static_cast<float>(k + 1) / 3,
               bottom};
      w.confidence = static_cast<float>(40 + (x1 * 7 + k * 13) % 60);
      w.stroke = 0.1f * line.size;
      w.slant = static_cast<float>(y0 % 4) * 0.1f;
      w.ink = static_cast<float>(x0 % 10) / 10;
      std::vector<std::string> chars;  // by code point
      for (std::size_t c = 0; c < w.text.size();) {
        const auto lead = static_cast<unsigned char>(w.text[c]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        chars.push_back(w.text.substr(c, n));
        c += n;
      }
      const float step = w.box.width() / static_cast<float>(chars.size());
      for (std::size_t c = 0; c < chars.size(); ++c)
        w.symbols.push_back({chars[c],
                             {w.box.x0 + step * static_cast<float>(c), top,
                              w.box.x0 + step * static_cast<float>(c + 1), bottom}});
      line.words.push_back(std::move(w));
    }
    // The next line: its label's mark lost ("2" for "2."), its words in drawing order.
    vellumo::pdf::OcrLine next = line;
    const float down = bottom - top + 2;
    next.box.y0 += down, next.box.y1 += down;
    for (vellumo::pdf::OcrWord& w : next.words) {
      w.box.y0 += down, w.box.y1 += down;
      for (vellumo::pdf::OcrSymbol& sym : w.symbols) sym.box.y0 += down, sym.box.y1 += down;
    }
    if (!next.words[0].text.empty() && next.words[0].text.back() == '.') {
      next.words[0].text = "2";
      next.words[0].symbols.resize(1);
      next.words[0].symbols[0].text = "2";
    }
    if (x0 % 2) std::reverse(next.words.begin(), next.words.end());
    scan.lines.push_back(std::move(line));
    scan.lines.push_back(std::move(next));
  }
  measure_ink(image, scan, scale);
  return vellumo::pdf::page_of_scan(std::move(scan));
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
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes = input.starts_with("%PDF") ? std::string(input) : wrap_pages(input);
  // Pages read on several threads must give what one thread gives, failures included (the
  // time budgets aside, which no input the fuzzer keeps comes near).
  auto convert = [&](int threads) {
    vellumo::ConverterOptions options;
    options.page_threads = threads;
    try {
      std::string md = vellumo::readers::pdf_to_markdown(bytes, options);
      if (md.empty() || md.back() != '\n' || !vellumo::is_valid_utf8(md)) __builtin_trap();
      return md;
    } catch (const vellumo::ConversionError& e) {
      return std::string("error: ") + e.what();
    }
  };
  if (convert(3) != convert(1)) __builtin_trap();
  return 0;
}
