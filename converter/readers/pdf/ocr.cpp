#include "converter/readers/pdf/ocr.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <dlfcn.h>
#endif
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "converter/readers/pdf/poppler_document.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::pdf {
namespace {

constexpr int MAX_THREADS = 8;
constexpr std::size_t MAX_ENGINES_PER_THREAD = 3;  // language sets kept loaded
constexpr float ORIENTATION_CONFIDENCE = 2.0f;     // OSD's scale: 15 is sure
constexpr std::size_t MAX_OCR_GLYPHS = 500000;

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
#else
constexpr const char* NULL_DEVICE = "/dev/null";
#endif

bool is_bad_code(char32_t c) {
  return c == 0xFFFD || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000 || (c < 0x20 && c != '\n');
}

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

// Tesseract parallelises parts of its network with OpenMP, a team of threads per call;
// pages already run on threads of their own, and the teams only made each page cost three
// times the processor time (measured on a 300 dpi page). Regions started from this thread
// stay serial. The runtime is looked up in the process: it comes with libtesseract.
void serial_openmp() {
#ifndef _WIN32
  thread_local bool done = false;
  if (done) return;
  done = true;
  using SetLevels = void (*)(int);
  if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
#endif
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
    // Tesseract's notes ("Estimating resolution", "Too few characters") stay off the terminal.
    std::vector<std::string> names = {"debug_file"}, values = {NULL_DEVICE};
    if (api->Init(nullptr, languages.c_str(), mode, nullptr, 0, &names, &values, false) != 0) return nullptr;
    api->SetVariable("debug_file", NULL_DEVICE);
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

struct OcrWord {
  std::string text;
  Rect box;
  float confidence = 0;
};
struct OcrLine {
  Rect box;
  int paragraph = 0;
  float size = 0;  // in points, from the x-height
  std::vector<OcrWord> words;
};

Rect box_at(const tesseract::PageIterator& it, tesseract::PageIteratorLevel level, float scale) {
  int l = 0, t = 0, r = 0, b = 0;
  if (!it.BoundingBox(level, &l, &t, &r, &b)) return {};
  return {l * scale, t * scale, r * scale, b * scale};
}

// `text` is valid UTF-8 already.
std::u32string code_points(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(n);
    if (cp != U' ') out += cp;
  }
  return out;
}

std::string take_text(char* text) {
  std::string s = text ? text : "";
  delete[] text;
  return s;
}

// A round mark, smaller than the x-height, before a line's text is a bullet, whatever
// letters Tesseract took it for ("e", "«", "°").
bool is_bullet(const OcrWord& w, float x_height) {
  const float h = w.box.height(), wd = w.box.width();
  if (w.text.size() > 4 || h <= 0 || h > 0.85f * x_height || wd > 1.2f * x_height) return false;
  return wd / h > 0.5f && wd / h < 2.0f;
}

// Lines as glyphs: each word's characters share its width, and every word stands in its
// line's height, so that a line stays one line whatever skew is left.
void to_glyphs(std::vector<OcrLine>& lines, RawPage& out) {
  std::map<int, std::vector<float>> heights;
  for (const OcrLine& l : lines) heights[l.paragraph].push_back(l.size);
  std::map<int, float> size_of;
  for (auto& [p, h] : heights) {
    std::nth_element(h.begin(), h.begin() + static_cast<long>(h.size() / 2), h.end());
    size_of[p] = std::max(1.0f, h[h.size() / 2]);
  }
  std::map<float, std::uint32_t> fonts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const OcrLine& line = lines[i];
    const float size = std::round(size_of[line.paragraph] * 2) / 2;
    auto [it, added] = fonts.try_emplace(size, static_cast<std::uint32_t>(out.fonts.size()));
    if (added) out.fonts.push_back(FontStyle{size, false, false});
    const std::uint32_t font = it->second;
    for (std::size_t j = 0; j < line.words.size(); ++j) {
      const OcrWord& w = line.words[j];
      const bool bullet = j == 0 && line.words.size() > 1 && is_bullet(w, line.size * 0.55f);
      const std::u32string codes = bullet ? U"\u2022" : code_points(w.text);
      if (codes.empty()) continue;
      const float step = w.box.width() / static_cast<float>(codes.size());
      for (std::size_t k = 0; k < codes.size(); ++k) {
        const float x0 = w.box.x0 + step * static_cast<float>(k);
        out.glyphs.push_back(Glyph{codes[k], {x0, line.box.y0, x0 + step, line.box.y1}, font});
      }
      if (j + 1 < line.words.size())
        out.glyphs.push_back(
            Glyph{U' ', {w.box.x1, line.box.y0, line.words[j + 1].box.x0, line.box.y1}, font});
      if (out.glyphs.size() >= MAX_OCR_GLYPHS) return;
    }
    if (i + 1 < lines.size() && !line.words.empty())
      out.glyphs.push_back(Glyph{U'\n', {line.box.x1, line.box.y1, line.box.x1, line.box.y1}, font});
  }
}

}  // namespace

bool needs_ocr(const RawPage& page) {
  if (page.over_budget) return false;
  std::size_t seen = 0, bad = 0;
  for (const Glyph& g : page.glyphs) {
    if (g.code == U' ' || g.code == U'\n' || g.code == U'\t') continue;
    ++seen;
    if (is_bad_code(g.code)) ++bad;
  }
  return seen == 0 || bad * 2 > seen;
}

std::string languages_for_script(const std::string& script, const std::vector<std::string>& installed) {
  auto have = [&](const std::string& l) {
    return std::find(installed.begin(), installed.end(), l) != installed.end();
  };
  // In the order tried; Tesseract reads each word with the first and tries the others
  // only where it is unsure.
  static const std::map<std::string, std::vector<std::string>> by_script = {
      {"Latin", {"deu", "fra", "spa", "ita", "por", "nld", "pol", "ces", "swe", "dan", "nor",
                 "fin", "hun", "ron", "tur", "hrv", "slk", "slv", "lit", "lav", "est", "cat"}},
      {"Cyrillic", {"rus", "ukr", "bul", "srp", "bel", "mkd"}},
      {"Greek", {"ell", "grc"}},
      {"Arabic", {"ara", "fas", "urd"}},
      {"Hebrew", {"heb"}},
      {"Han", {"chi_sim", "chi_tra", "jpn"}},
      {"Japanese", {"jpn", "chi_sim"}},
      {"Katakana", {"jpn"}},
      {"Hiragana", {"jpn"}},
      {"Hangul", {"kor"}},
      {"Korean", {"kor"}},
  };
  auto it = by_script.find(script);
  std::vector<std::string> chosen;
  if (it != by_script.end())
    for (const std::string& l : it->second)
      if (have(l) && chosen.size() < 2) chosen.push_back(l);
  // A Latin page is read as English first; a page of another script in its own language,
  // with English for the Latin words it holds.
  std::string out = "eng";
  if (script == "Latin" || chosen.empty()) {
    for (const std::string& l : chosen) out += "+" + l;
  } else {
    out.clear();
    for (const std::string& l : chosen) out += (out.empty() ? "" : "+") + l;
    out += "+eng";
  }
  return out;
}

bool ocr_available() {
  // Asked once per process, by an engine that goes again at once: the thread asking is
  // not one that reads pages, and should not keep a loaded engine.
  static const bool available = [] { return Engines::make("eng", tesseract::OEM_LSTM_ONLY) != nullptr; }();
  return available;
}

OcrPage recognize_with_tesseract(const GreyImage& image, std::chrono::milliseconds budget) {
  OcrPage result;
  if (image.dpi <= 0 || image.width <= 0 || image.height <= 0) return result;
  const float scale = 72.0f / static_cast<float>(image.dpi);
  result.page.width = static_cast<float>(image.width) * scale;
  result.page.height = static_cast<float>(image.height) * scale;
  serial_openmp();
  engines.start();
  if (engines.readers.empty()) return result;
  PixPtr pix = to_pix(image);
  if (!pix) return result;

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
          result.rotated = quads * 90;
        }
      }
    }
    engines.osd->Clear();
  }
  // Small skew: straightened, so that word boxes stay on their lines.
  if (PixPtr straight{pixDeskew(pix.get(), 0)}) pix = std::move(straight);
  result.page.width = static_cast<float>(pixGetWidth(pix.get())) * scale;
  result.page.height = static_cast<float>(pixGetHeight(pix.get())) * scale;

  result.language = languages_for_script(script, engines.installed);
  tesseract::TessBaseAPI* api = engines.reader(result.language);
  if (!api) return result;
  api->SetImage(pix.get());
  api->SetSourceResolution(image.dpi);
  tesseract::ETEXT_DESC monitor;
  monitor.set_deadline_msecs(static_cast<std::int32_t>(std::min<long long>(budget.count(), 1 << 30)));
  api->Recognize(&monitor);
  result.cut_short = monitor.deadline_exceeded();

  std::vector<OcrLine> lines;
  double confidence = 0;
  std::size_t chars = 0;
  std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
  int paragraph = 0;
  if (it && !it->Empty(tesseract::RIL_WORD)) {
    do {
      if (it->IsAtBeginningOf(tesseract::RIL_PARA)) ++paragraph;
      if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lines.empty()) {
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
        lines.push_back(std::move(line));
      }
      OcrWord word;
      word.text = take_text(it->GetUTF8Text(tesseract::RIL_WORD));
      if (word.text.empty() || !is_valid_utf8(word.text)) continue;
      word.box = box_at(*it, tesseract::RIL_WORD, scale);
      word.confidence = it->Confidence(tesseract::RIL_WORD);
      confidence += static_cast<double>(word.confidence) * static_cast<double>(word.text.size());
      chars += word.text.size();
      lines.back().words.push_back(std::move(word));
    } while (it->Next(tesseract::RIL_WORD));
  }
  it.reset();
  api->Clear();
  result.confidence = chars ? static_cast<float>(confidence / static_cast<double>(chars)) : 0;
  result.noise = chars == 0 || result.confidence < NOISE_CONFIDENCE;
  if (!result.noise) to_glyphs(lines, result.page);
  if (result.page.fonts.empty()) result.page.fonts.push_back(FontStyle{10, false, false});
  return result;
}

struct OcrReader::Impl {
  const PopplerDocument& doc;
  OcrSettings settings;
  int max_threads = 1;
  std::mutex mutex;
  std::condition_variable work, finished;
  std::deque<std::pair<std::size_t, int>> jobs;  // slot in `results`, page
  std::vector<OcrPage>* results = nullptr;
  std::size_t pending = 0;
  bool stopping = false;
  std::vector<std::thread> threads;

  Impl(const PopplerDocument& d, OcrSettings s) : doc(d), settings(std::move(s)) {}

  OcrPage read_one(const PopplerDocument& mine, int page) const {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    if (now >= settings.deadline) {
      OcrPage late;
      late.unread = true;
      return late;
    }
    // No page runs past the document's time by more than a second.
    const auto left = duration_cast<milliseconds>(settings.deadline - now) + seconds(1);
    try {
      RenderLimits limits = settings.render;
      limits.budget = std::min(limits.budget, left);
      GreyImage image = render_page(mine, page, limits);
      if (image.dpi == 0) return {};
      OcrPage got = settings.recognize
                        ? settings.recognize(image)
                        : recognize_with_tesseract(image, std::min(settings.page_budget, left));
      got.cut_short = got.cut_short || image.cut_short;
      return got;
    } catch (const std::bad_alloc&) {
      return {};  // a page too large for the memory left: it contributes nothing
    }
  }

  void run() {
    std::unique_ptr<PopplerDocument> mine;
    try {
      mine = doc.reopen();
    } catch (...) {
    }
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stopping || !jobs.empty(); });
      if (stopping) return;
      auto [slot, page] = jobs.front();
      jobs.pop_front();
      lock.unlock();
      OcrPage got = mine ? read_one(*mine, page) : OcrPage{};
      lock.lock();
      (*results)[slot] = std::move(got);
      if (--pending == 0) finished.notify_all();
    }
  }
};

OcrReader::OcrReader(const PopplerDocument& doc, OcrSettings settings)
    : _impl(std::make_unique<Impl>(doc, std::move(settings))) {
  int n = _impl->settings.threads;
  if (n <= 0) n = std::min(MAX_THREADS, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  _impl->max_threads = n;
}

OcrReader::~OcrReader() {
  {
    std::lock_guard lock(_impl->mutex);
    _impl->stopping = true;
  }
  _impl->work.notify_all();
  for (std::thread& t : _impl->threads) t.join();
}

std::vector<OcrPage> OcrReader::read(const std::vector<int>& pages) {
  std::vector<OcrPage> results(pages.size());
  if (pages.empty()) return results;
  const std::size_t want = std::min(pages.size(), static_cast<std::size_t>(_impl->max_threads));
  while (_impl->threads.size() < want) _impl->threads.emplace_back([this] { _impl->run(); });
  std::unique_lock lock(_impl->mutex);
  _impl->results = &results;
  _impl->pending = pages.size();
  for (std::size_t i = 0; i < pages.size(); ++i) _impl->jobs.emplace_back(i, pages[i]);
  _impl->work.notify_all();
  _impl->finished.wait(lock, [&] { return _impl->pending == 0; });
  _impl->results = nullptr;
  return results;
}

namespace {
std::mutex default_mutex;
Recognizer default_recognizer = nullptr;
RenderLimits default_limits;
}  // namespace

void set_default_ocr(Recognizer recognize, const RenderLimits& limits) {
  std::lock_guard lock(default_mutex);
  default_recognizer = recognize;
  default_limits = limits;
}

ScannedPages::ScannedPages(const PopplerDocument& doc, OcrSettings settings)
    : _doc(doc), _settings(std::move(settings)) {
  if (_settings.deadline == std::chrono::steady_clock::time_point::max())
    _settings.deadline = std::chrono::steady_clock::now() + _settings.max_time;
  std::lock_guard lock(default_mutex);
  if (!_settings.recognize && default_recognizer) {
    _settings.recognize = default_recognizer;
    _settings.render = default_limits;
  }
}

ScannedPages::~ScannedPages() = default;

void ScannedPages::read(std::vector<RawPage>& raw, int first) {
  std::vector<int> pages;
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (!needs_ocr(raw[i])) continue;
    if (_read >= _settings.max_pages || std::chrono::steady_clock::now() >= _settings.deadline ||
        (!_settings.recognize && !ocr_available())) {
      ++_unread;
      raw[i].glyphs.clear();
      continue;
    }
    ++_read;
    pages.push_back(first + static_cast<int>(i));
    slots.push_back(i);
  }
  if (pages.empty()) return;
  if (!_reader) _reader = std::make_unique<OcrReader>(_doc, _settings);
  std::vector<OcrPage> got = _reader->read(pages);
  for (std::size_t k = 0; k < got.size(); ++k) {
    RawPage& page = raw[slots[k]];
    if (got[k].unread) --_read, ++_unread;
    if (got[k].cut_short) ++_cut_short;
    // Links stay where the page put them; the page's size is the upright scan's.
    std::vector<LinkArea> links = std::move(page.links);
    if (got[k].page.width > 0) {
      page = std::move(got[k].page);
      if (got[k].rotated != 0) links.clear();  // their boxes belong to the unturned page
    } else {
      page.glyphs.clear();
    }
    page.links = std::move(links);
  }
}

}  // namespace vellumo::pdf
