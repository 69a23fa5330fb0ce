// The OCR engine's side of the program: Tesseract and Leptonica live in a loadable module
// (vellumo-ocr) that the first page needing OCR loads. Linked into the program they cost
// every process about 9 MB at start-up, which conversions that never read a scan should
// not pay. The module and the program are built together from these sources; the version
// and the size check keep a module of another build out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/readers/pdf/page_render.hpp"
#include "converter/readers/pdf/page_text.hpp"

namespace vellumo::pdf {

// One character as the engine placed it.
struct OcrSymbol {
  std::string text;
  Rect box;
};
struct OcrWord {
  std::string text;  // as Tesseract gives it, not yet checked to be UTF-8
  Rect box;
  float confidence = 0;
  std::vector<OcrSymbol> symbols;  // in reading order
  // The type, measured on the page's ink: the strokes' mean width in points, and how far
  // they lean right (the tangent of the angle, 0 for upright type).
  float stroke = 0;
  float slant = 0;
  float ink = -1;  // the share of the box that is ink (-1: not measured); specks cover little
};
struct OcrLine {
  Rect box;
  int paragraph = 0;
  float size = 0;  // in points, from the x-height the engine measured
  // The height in points of the band the densest rows of its ink fill: the band Arabic
  // letters join in, whose letters' heights say nothing of the size.
  float core = 0;
  std::vector<OcrWord> words;
};

// What Tesseract read on one page, in points, before it becomes glyphs.
struct OcrScan {
  float width = 0, height = 0;  // the upright page
  int rotated = 0;              // degrees clockwise the image was turned
  std::string language;         // the languages read with, "eng+deu"; empty before that was chosen
  bool recognized = false;      // false: the engine stopped before reading (nothing else below is set)
  bool cut_short = false;       // the page's time ran out
  std::vector<OcrLine> lines;
};

inline constexpr std::uint32_t OCR_MODULE_VERSION = 2;
inline constexpr const char* OCR_MODULE_NAME = "vellumo-ocr";
inline constexpr const char* OCR_MODULE_ENTRY = "vellumo_ocr_entries";

enum : int { OCR_READ = 0, OCR_OUT_OF_MEMORY = 1 };

}  // namespace vellumo::pdf

extern "C" {
// The module's entry table, from its one exported function.
struct VellumoOcrEntries {
  std::uint32_t version;    // OCR_MODULE_VERSION
  std::uint32_t scan_size;  // sizeof(OcrScan)
  // Called once, first: where Tesseract's notes go (they stay off the terminal).
  void (*start)(const char* null_device);
  // Whether Tesseract starts with its English data.
  bool (*available)();
  // Reads one page on the calling thread, with its engines; OCR_READ or OCR_OUT_OF_MEMORY.
  int (*recognize)(const vellumo::pdf::GreyImage* image, std::int64_t budget_ms, vellumo::pdf::OcrScan* out);
};
// The one symbol the module exports.
const VellumoOcrEntries* vellumo_ocr_entries();
using VellumoOcrEntryPoint = const VellumoOcrEntries* (*)();
}
