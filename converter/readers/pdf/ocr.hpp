// Reading scanned pages: which pages have no usable text layer, and Tesseract's LSTM
// engine on their rendered images, giving the same glyphs-with-boxes shape the text
// layer gives (RawPage), so that both go through the same layout stages. Pages are read
// on several threads, each with its own Poppler document and its own engines.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "converter/readers/pdf/ocr_module.hpp"
#include "converter/readers/pdf/page_render.hpp"
#include "converter/readers/pdf/page_text.hpp"

namespace vellumo {
class ThreadBudget;
}

namespace vellumo::pdf {

class PopplerDocument;

// No text at all, or text that is mostly not text (unmapped glyphs, private-use codes):
// what a scanner's invisible layer or a broken font gives.
bool needs_ocr(const RawPage& page);

struct OcrPage {
  RawPage page;            // in points, the origin at the upright page's top left
  float confidence = 0;    // mean over the characters, 0 to 100
  bool noise = false;      // a photo or a drawing: nothing of it is kept
  std::string language;    // the Tesseract languages used, "eng+deu"
  int rotated = 0;         // degrees clockwise the image was turned to stand upright
  bool cut_short = false;  // a time budget ended the page early
  bool unread = false;     // the document's time was up before its turn came
};

// A page is read as noise below this mean confidence.
constexpr float NOISE_CONFIDENCE = 45;

// Recognises one rendered page. The default is Tesseract; the fuzzer puts a stand-in here.
using Recognizer = OcrPage (*)(const GreyImage& image);
struct OcrSettings {
  RenderLimits render;
  std::chrono::milliseconds page_budget{90000};  // recognition of one page
  int threads = 0;                               // 0: the machine's cores, at most 8
  std::shared_ptr<ThreadBudget> budget;          // when set, it says how many at once
  Recognizer recognize = nullptr;                // nullptr: Tesseract
  // The document's budget (see ScannedPages). The time stays under the five minutes after
  // which the worker pool stops a conversion and the whole file would be lost.
  int max_pages = 1000;
  std::chrono::seconds max_time{240};
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// Whether Tesseract and its English data are installed.
bool ocr_available();

// The languages Tesseract would read a page of `script` (OSD's name: "Latin", "Cyrillic",
// "Han") in, among the installed ones: English always, first unless the script is not Latin.
std::string languages_for_script(const std::string& script, const std::vector<std::string>& installed);
// Whether a script's letters look like Latin ones (Cyrillic, Greek): read together with
// English, the models tell them apart; other scripts' models read best without it.
bool shares_latin_letters(const std::string& script);
// The languages of a set but English ("ara+eng" gives "ara"); the set itself when that is all.
std::string own_languages(const std::string& languages);

// Tesseract on one image (orientation, skew, script and language found per page).
OcrPage recognize_with_tesseract(const GreyImage& image, std::chrono::milliseconds budget);

// What the engine read on a page as its glyphs: words in reading order, each line's type
// as measured, specks, marks and paper read as words left out; a page of noise, nothing.
OcrPage page_of_scan(OcrScan scan);

// Pages of one document read on worker threads that live as long as the reader, so that
// their engines are loaded once.
class OcrReader {
 public:
  OcrReader(const PopplerDocument& doc, OcrSettings settings);
  ~OcrReader();
  OcrReader(const OcrReader&) = delete;
  OcrReader& operator=(const OcrReader&) = delete;
  // The pages (from 0) read in parallel; the results in the order asked.
  std::vector<OcrPage> read(const std::vector<int>& pages);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// A document's scanned pages within the page budget (by default its first 1000 scanned
// pages, within 4 minutes from the start of its conversion); the engines start with the
// first scanned page.
class ScannedPages {
 public:
  explicit ScannedPages(const PopplerDocument& doc, OcrSettings settings = {});
  ~ScannedPages();
  // Each page of `raw` (`raw[i]` being page `numbers[i]`, in increasing order) that has no
  // usable text layer is replaced by what OCR reads on it (nothing, for noise).
  void read(std::vector<RawPage>& raw, const std::vector<int>& numbers);
  int read_count() const { return _read; }
  int unread() const { return _unread; }        // scanned pages the budget left out
  int cut_short() const { return _cut_short; }  // pages whose time ran out while read

 private:
  const PopplerDocument& _doc;
  OcrSettings _settings;
  std::unique_ptr<OcrReader> _reader;
  int _read = 0, _unread = 0, _cut_short = 0;
};

// What the fuzzer puts in place of Tesseract (nullptr: Tesseract), and its render limits.
void set_default_ocr(Recognizer recognize, const RenderLimits& limits);

}  // namespace vellumo::pdf
