#include "converter/readers/pdf/ocr.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

#include "base/file_names.hpp"
#include "converter/module_folders.hpp"
#include "converter/readers/pdf/list_markers.hpp"
#include "converter/readers/pdf/ocr_module.hpp"
#include "converter/readers/pdf/ocr_readings.hpp"
#include "converter/readers/pdf/ocr_type.hpp"
#include "converter/readers/pdf/page_threads.hpp"
#include "converter/readers/pdf/poppler_document.hpp"
#include "converter/text_decode.hpp"
#include "converter/thread_budget.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

namespace vellumo::pdf {
namespace {

constexpr std::size_t MAX_OCR_GLYPHS = 500000;
constexpr float NOISE_WORD = 50;  // a word read with less may be noise
constexpr float SPECKS = 0.03f;   // so little of its box inked: dust, not letters

bool is_bad_code(char32_t c) {
  return c == 0xFFFD || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000 || (c < 0x20 && c != '\n');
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

// A round mark, smaller than the x-height, before a line's text is a bullet, whatever
// letters Tesseract took it for ("e", "«", "°"); a speck of dust is far smaller.
bool is_bullet(const OcrWord& w, float x_height) {
  const float h = w.box.height(), wd = w.box.width();
  if (w.text.size() > 4 || h < 0.3f * x_height || h > 0.85f * x_height || wd > 1.2f * x_height) return false;
  return wd / h > 0.5f && wd / h < 2.0f;
}

// Grey paper, dust and the edges of pictures read as words: unsure, and either no letters
// at all or a few far too wide or too flat for them. A label ("-", "1.") stays.
bool noise_word(const OcrWord& w, float size) {
  if (w.confidence >= NOISE_WORD || list_marker(w.text)) return false;
  std::size_t letters = 0;
  for (unsigned char c : w.text) letters += (c & 0xC0) != 0x80 && (c >= 0x80 || std::isalnum(c));
  if (letters == 0 || (w.ink >= 0 && w.ink < SPECKS)) return true;
  return letters <= 3 &&
         (w.box.width() > (0.9f * static_cast<float>(letters) + 0.5f) * size || w.box.height() < 0.3f * size);
}

// Lines as glyphs: every word stands in its line's height, so that a line stays one line
// whatever skew is left; each character takes its share of the word's width, or on a line
// of fixed pitch the cell of the grid it stands in.
void to_glyphs(std::vector<OcrLine>& lines, RawPage& out) {
  const std::vector<LineType> types = type_lines(lines);
  std::map<std::tuple<float, bool, bool, bool>, std::uint32_t> fonts;
  auto font_of = [&](float size, const WordType& t, bool mono) {
    size = std::max(1.0f, std::round(size * 2) / 2);
    auto [it, added] =
        fonts.try_emplace({size, t.bold, t.italic, mono}, static_cast<std::uint32_t>(out.fonts.size()));
    if (added) out.fonts.push_back(FontStyle{size, t.bold, t.italic, mono});
    return it->second;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const OcrLine& line = lines[i];
    const LineType& type = types[i];
    // A line of marks alone is a rule, the side of a box or the hatching of a drawing read
    // as "|", "—" or "==": nothing a reader wants; but for a listing's "}".
    if (!type.mono && std::none_of(line.words.begin(), line.words.end(), [](const OcrWord& w) {
          return std::any_of(w.text.begin(), w.text.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c));
          });
        }))
      continue;
    for (std::size_t j = 0; j < line.words.size(); ++j) {
      const OcrWord& w = line.words[j];
      const float x_height = type.size * 0.55f;
      const bool bullet = j == 0 && line.words.size() > 1 && is_bullet(w, x_height);
      // A speck of dust the engine read as a mark, or paper read as letters.
      if (!bullet &&
          ((w.box.width() < 0.3f * x_height && w.box.height() < 0.3f * x_height) || noise_word(w, type.size)))
        continue;
      const std::u32string codes = bullet ? U"\u2022" : code_points(w.text);
      if (codes.empty()) continue;
      const std::uint32_t font = font_of(type.size, type.words[j], type.mono);
      const bool cells = type.mono && w.symbols.size() == codes.size();
      const float step = w.box.width() / static_cast<float>(codes.size());
      // A word of n characters on a grid fills n cells side by side. The engine's box of a
      // narrow mark reaches over the blank beside it (":" and ";" at a word's end), so the
      // cells stand where the word's ink is centred when it fits them, else each at its
      // character's centre.
      const float n = static_cast<float>(codes.size());
      const bool fits = cells && std::abs(w.box.width() - n * type.pitch) < type.pitch;
      const float first_cell = (w.box.x0 + w.box.x1) / 2 - n * type.pitch / 2;
      for (std::size_t k = 0; k < codes.size(); ++k) {
        float x0 = w.box.x0 + step * static_cast<float>(k), x1 = x0 + step;
        if (fits) {
          x0 = first_cell + type.pitch * static_cast<float>(k), x1 = x0 + type.pitch;
        } else if (cells) {
          const float middle = (w.symbols[k].box.x0 + w.symbols[k].box.x1) / 2;
          x0 = middle - type.pitch / 2, x1 = middle + type.pitch / 2;
        }
        out.glyphs.push_back(Glyph{codes[k], {x0, line.box.y0, x1, line.box.y1}, font});
      }
      // On a line of fixed pitch, words the engine parted with no cell between them are one
      // ("found." and "push(i);").
      bool abutting = false;
      if (type.mono && j + 1 < line.words.size()) {
        const OcrWord& next = line.words[j + 1];
        const float last = w.symbols.empty() ? w.box.x1 - type.pitch / 2
                                             : (w.symbols.back().box.x0 + w.symbols.back().box.x1) / 2;
        const float first = next.symbols.empty()
                                ? next.box.x0 + type.pitch / 2
                                : (next.symbols.front().box.x0 + next.symbols.front().box.x1) / 2;
        abutting = first - last < 1.5f * type.pitch;
      }
      if (j + 1 < line.words.size() && !abutting)
        out.glyphs.push_back(
            Glyph{U' ', {w.box.x1, line.box.y0, line.words[j + 1].box.x0, line.box.y1}, font});
      if (out.glyphs.size() >= MAX_OCR_GLYPHS) return;
    }
    if (i + 1 < lines.size() && !line.words.empty())
      out.glyphs.push_back(Glyph{U'\n', {line.box.x1, line.box.y1, line.box.x1, line.box.y1}, 0});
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

namespace {

// The OCR module, looked for beside the program, then in the installed tree (relative to the
// program, then where it was to be installed), then in the build tree (for the tests and
// fuzzers, which run from folders of their own).
struct OcrModule {
  const VellumoOcrEntries* entries = nullptr;
  void (*set_max_active_levels)(int) = nullptr;
};

const OcrModule& ocr_module() {
  static OcrModule loaded;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string name = platform::module_file_name(OCR_MODULE_NAME);
    for (const std::string& folder :
         module_folders(VELLUMO_OCR_FROM_BIN, VELLUMO_OCR_INSTALL_DIR, VELLUMO_OCR_BUILD_DIR)) {
      void* library = platform::open_library(join_path(folder, name));
      if (!library) continue;
      auto entry =
          reinterpret_cast<VellumoOcrEntryPoint>(platform::library_symbol(library, OCR_MODULE_ENTRY));
      const VellumoOcrEntries* entries = entry ? entry() : nullptr;
      if (!entries || entries->version != OCR_MODULE_VERSION || entries->scan_size != sizeof(OcrScan))
        continue;  // another build's module
      entries->start(platform::null_device());
      loaded.entries = entries;
      // The OpenMP runtime comes with libtesseract (see serial_openmp).
      loaded.set_max_active_levels =
          reinterpret_cast<void (*)(int)>(platform::library_symbol(library, "omp_set_max_active_levels"));
      return;
    }
  });
  return loaded;
}

// Tesseract parallelises parts of its network with OpenMP, a team of threads per call;
// pages already run on threads of their own, and the teams only made each page cost three
// times the processor time (measured on a 300 dpi page). Regions started from this thread
// stay serial.
void serial_openmp(const OcrModule& ocr) {
  thread_local bool done = false;
  if (done) return;
  done = true;
  if (ocr.set_max_active_levels) ocr.set_max_active_levels(0);
}

}  // namespace

bool ocr_available() {
  static const bool available = [] {
    const OcrModule& ocr = ocr_module();
    return ocr.entries && ocr.entries->available();
  }();
  return available;
}

OcrPage recognize_with_tesseract(const GreyImage& image, std::chrono::milliseconds budget) {
  OcrPage result;
  if (image.dpi <= 0 || image.width <= 0 || image.height <= 0) return result;
  const float scale = 72.0f / static_cast<float>(image.dpi);
  result.page.width = static_cast<float>(image.width) * scale;
  result.page.height = static_cast<float>(image.height) * scale;
  const OcrModule& ocr = ocr_module();
  if (!ocr.entries) return result;
  serial_openmp(ocr);
  OcrScan scan;
  if (ocr.entries->recognize(&image, budget.count(), &scan) == OCR_OUT_OF_MEMORY) throw std::bad_alloc();
  return page_of_scan(std::move(scan));
}

OcrPage page_of_scan(OcrScan scan) {
  OcrPage result;
  result.page.width = scan.width;
  result.page.height = scan.height;
  result.rotated = scan.rotated;
  result.language = std::move(scan.language);
  if (!scan.recognized) return result;
  result.cut_short = scan.cut_short;

  double confidence = 0;
  std::size_t chars = 0;
  for (OcrLine& line : scan.lines) {
    std::erase_if(line.words, [](const OcrWord& w) { return w.text.empty() || !is_valid_utf8(w.text); });
    for (const OcrWord& w : line.words) {
      confidence += static_cast<double>(w.confidence) * static_cast<double>(w.text.size());
      chars += w.text.size();
    }
  }
  result.confidence = chars ? static_cast<float>(confidence / static_cast<double>(chars)) : 0;
  result.noise = chars == 0 || result.confidence < NOISE_CONFIDENCE;
  result.page.scanned = true;
  if (!result.noise) {
    logical_order(scan.lines);
    mend_labels(scan.lines);
    to_glyphs(scan.lines, result.page);
  }
  if (result.page.fonts.empty()) result.page.fonts.push_back(FontStyle{10, false, false});
  return result;
}

struct OcrReader::Impl {
  OcrSettings settings;
  std::shared_ptr<ThreadBudget> budget;
  PageThreads threads;

  Impl(const PopplerDocument& doc, OcrSettings s)
      : settings(std::move(s)),
        budget(settings.budget ? settings.budget
                               : std::make_shared<ThreadBudget>(page_threads_for(settings.threads))),
        threads(doc, *budget, page_threads_for(0), false) {}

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
};

OcrReader::OcrReader(const PopplerDocument& doc, OcrSettings settings)
    : _impl(std::make_unique<Impl>(doc, std::move(settings))) {}

OcrReader::~OcrReader() = default;

std::vector<OcrPage> OcrReader::read(const std::vector<int>& pages) {
  std::vector<OcrPage> results(pages.size());
  _impl->threads.run(pages.size(), [&](const PopplerDocument* mine, std::size_t i) {
    if (mine) results[i] = _impl->read_one(*mine, pages[i]);
  });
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

void ScannedPages::read(std::vector<RawPage>& raw, const std::vector<int>& numbers) {
  std::vector<int> pages;
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < raw.size() && i < numbers.size(); ++i) {
    if (!needs_ocr(raw[i])) continue;
    if (_read >= _settings.max_pages || std::chrono::steady_clock::now() >= _settings.deadline ||
        (!_settings.recognize && !ocr_available())) {
      ++_unread;
      raw[i].glyphs.clear();
      continue;
    }
    ++_read;
    pages.push_back(numbers[i]);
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
