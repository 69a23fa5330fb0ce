// The loadable OCR module: Tesseract's engines and Leptonica's images. Everything else about
// scanned pages (which pages, glyphs, threads, budgets) stays in the program; this file
// must not use any of its symbols, only the pure helpers compiled in with it.
#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "converter/readers/pdf/ocr.hpp"
#include "converter/readers/pdf/ocr_module.hpp"

namespace vellumo::pdf {
namespace {

constexpr std::size_t MAX_ENGINES_PER_THREAD = 3;  // language sets kept loaded
constexpr float ORIENTATION_CONFIDENCE = 2.0f;     // OSD's scale: 15 is sure

struct PixRelease {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixRelease>;

PixPtr to_pix(const GreyImage& image) {
  PixPtr pix(pixCreate(image.width, image.height, 8));
  if (!pix) return nullptr;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < image.height; ++y) {
    l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
    const std::uint8_t* row =
        image.rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
    for (int x = 0; x < image.width; ++x) SET_DATA_BYTE(line, x, row[x]);
  }
  pixSetResolution(pix.get(), image.dpi, image.dpi);
  return pix;
}

// A thread's engines: one for orientation and script, one per language set in use.
struct Engines {
  bool started = false;
  std::vector<std::string> installed;
  std::unique_ptr<tesseract::TessBaseAPI> osd;
  std::deque<std::pair<std::string, std::unique_ptr<tesseract::TessBaseAPI>>> readers;  // most recent first

  void start() {
    if (started) return;
    started = true;
    auto probe = make("eng", tesseract::OEM_LSTM_ONLY);
    if (probe) probe->GetAvailableLanguagesAsVector(&installed);
    if (std::find(installed.begin(), installed.end(), "osd") != installed.end()) {
      osd = make("osd", tesseract::OEM_TESSERACT_ONLY);
      if (osd) osd->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    }
    if (probe) readers.emplace_front("eng", std::move(probe));
  }

  static std::unique_ptr<tesseract::TessBaseAPI> make(const std::string& languages,
                                                      tesseract::OcrEngineMode mode) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, languages.c_str(), mode) != 0) return nullptr;
    return api;
  }

  tesseract::TessBaseAPI* reader(const std::string& languages) {
    for (auto it = readers.begin(); it != readers.end(); ++it)
      if (it->first == languages) {
        if (it != readers.begin()) {
          auto entry = std::move(*it);
          readers.erase(it);
          readers.push_front(std::move(entry));
        }
        return readers.front().second.get();
      }
    auto api = make(languages, tesseract::OEM_LSTM_ONLY);
    if (!api) return languages == "eng" ? nullptr : reader("eng");
    api->SetPageSegMode(tesseract::PSM_AUTO);
    readers.emplace_front(languages, std::move(api));
    while (readers.size() > MAX_ENGINES_PER_THREAD) readers.pop_back();
    return readers.front().second.get();
  }
};

thread_local Engines engines;

Rect box_at(const tesseract::PageIterator& it, tesseract::PageIteratorLevel level, float scale) {
  int l = 0, t = 0, r = 0, b = 0;
  if (!it.BoundingBox(level, &l, &t, &r, &b)) return {};
  return {l * scale, t * scale, r * scale, b * scale};
}

std::string take_text(char* text) {
  std::string s = text ? text : "";
  delete[] text;
  return s;
}

// Tesseract's notes ("Estimating resolution", "Too few characters") stay off the terminal.
// Where they go is one setting for the whole process, not one per engine: set here, once,
// before any page thread makes an engine (threads that each set it wrote one string at once).
void start(const char* null_device) {
  tesseract::TessBaseAPI settings;
  settings.SetVariable("debug_file", null_device ? null_device : "/dev/null");
}

bool available() {
  // Asked once per process, by an engine that goes again at once: the thread asking is
  // not one that reads pages, and should not keep a loaded engine.
  return Engines::make("eng", tesseract::OEM_LSTM_ONLY) != nullptr;
}

void read_page(const GreyImage& image, std::int64_t budget_ms, OcrScan& out) {
  const float scale = 72.0f / static_cast<float>(image.dpi);
  out.width = static_cast<float>(image.width) * scale;
  out.height = static_cast<float>(image.height) * scale;
  engines.start();
  if (engines.readers.empty()) return;
  PixPtr pix = to_pix(image);
  if (!pix) return;

  std::string script = "Latin";
  if (engines.osd) {
    engines.osd->SetImage(pix.get());
    engines.osd->SetSourceResolution(image.dpi);
    int degrees = 0;
    float orientation_confidence = 0, script_confidence = 0;
    const char* script_name = nullptr;
    if (engines.osd->DetectOrientationScript(&degrees, &orientation_confidence, &script_name,
                                             &script_confidence)) {
      if (script_name && script_confidence > 0) script = script_name;
      if (degrees != 0 && orientation_confidence >= ORIENTATION_CONFIDENCE) {
        // OSD gives how far the image is turned clockwise; turning it on by the rest of
        // the circle stands it upright.
        const int quads = ((360 - degrees) % 360) / 90;
        PixPtr turned(pixRotateOrth(pix.get(), quads));
        if (turned) {
          pix = std::move(turned);
          out.rotated = quads * 90;
        }
      }
    }
    engines.osd->Clear();
  }
  // Small skew: straightened, so that word boxes stay on their lines.
  if (PixPtr straight{pixDeskew(pix.get(), 0)}) pix = std::move(straight);
  out.width = static_cast<float>(pixGetWidth(pix.get())) * scale;
  out.height = static_cast<float>(pixGetHeight(pix.get())) * scale;

  out.language = languages_for_script(script, engines.installed);
  tesseract::TessBaseAPI* api = engines.reader(out.language);
  if (!api) return;
  api->SetImage(pix.get());
  api->SetSourceResolution(image.dpi);
  tesseract::ETEXT_DESC monitor;
  monitor.set_deadline_msecs(static_cast<std::int32_t>(std::min<std::int64_t>(budget_ms, 1 << 30)));
  api->Recognize(&monitor);
  out.recognized = true;
  out.cut_short = monitor.deadline_exceeded();

  std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
  int paragraph = 0;
  if (it && !it->Empty(tesseract::RIL_WORD)) {
    do {
      if (it->IsAtBeginningOf(tesseract::RIL_PARA)) ++paragraph;
      if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || out.lines.empty()) {
        OcrLine line;
        line.box = box_at(*it, tesseract::RIL_TEXTLINE, scale);
        line.paragraph = paragraph;
        float row_height = 0, descenders = 0, ascenders = 0;
        it->RowAttributes(&row_height, &descenders, &ascenders);
        // The x-height tells sizes apart better than the line's height, which depends on
        // whether its words have ascenders and descenders; as Tesseract measures it, about 0.55 of the font
        // size (12-point serif body text measured 6.7 points), so that scanned and text pages agree.
        const float x_height = row_height - ascenders + descenders;
        line.size = (x_height > 0 ? x_height * scale : 0.5f * line.box.height()) / 0.55f;
        out.lines.push_back(std::move(line));
      }
      OcrWord word;
      word.text = take_text(it->GetUTF8Text(tesseract::RIL_WORD));
      if (word.text.empty()) continue;
      word.box = box_at(*it, tesseract::RIL_WORD, scale);
      word.confidence = it->Confidence(tesseract::RIL_WORD);
      out.lines.back().words.push_back(std::move(word));
    } while (it->Next(tesseract::RIL_WORD));
  }
  it.reset();
  api->Clear();
}

int recognize(const GreyImage* image, std::int64_t budget_ms, OcrScan* out) {
  try {
    read_page(*image, budget_ms, *out);
    return OCR_READ;
  } catch (const std::bad_alloc&) {
    return OCR_OUT_OF_MEMORY;  // the program's caller gives up the page, as for its own allocations
  }
}

constexpr VellumoOcrEntries ENTRIES = {OCR_MODULE_VERSION, sizeof(OcrScan), start, available, recognize};

}  // namespace
}  // namespace vellumo::pdf

extern "C" const VellumoOcrEntries* vellumo_ocr_entries() { return &vellumo::pdf::ENTRIES; }
