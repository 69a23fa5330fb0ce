// The loadable OCR module: Tesseract's engines and Leptonica's images. Everything else about
// scanned pages (which pages, glyphs, threads, budgets) stays in the program; this file
// must not use any of its symbols, only the pure helpers compiled in with it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "converter/readers/pdf/ocr.hpp"
#include "converter/readers/pdf/ocr_ink.hpp"
#include "converter/readers/pdf/ocr_module.hpp"
#include "converter/readers/pdf/ocr_readings.hpp"
#include "converter/readers/pdf/ocr_type.hpp"

namespace vellumo::pdf {
namespace {

constexpr std::size_t MAX_ENGINES_PER_THREAD = 3;  // language sets kept loaded
constexpr float ORIENTATION_CONFIDENCE = 2.0f;     // OSD's scale: 15 is sure
constexpr float SCRIPT_SURE = 2.0f;                // the same scale, for the script
constexpr float SKEW_CONFIDENCE = 3.0f;            // Leptonica's, for the angle a page is turned by
constexpr float MIN_SKEW = 0.1f;                   // degrees
constexpr std::size_t MAX_REGIONS = 16;            // regions of a page read again
constexpr float FOUND_CONFIDENCE = 50;             // text found again is kept from this mean confidence
constexpr float FOUND_IN_INK = 60;                 // the same for text found where nothing was read
constexpr std::size_t MIN_FOUND_LETTERS = 3;       // and its letters, at least
constexpr float DOUBTFUL_LINE = 70;                // a line read with less is read by other models
constexpr std::size_t MIN_DOUBTFUL_CHARS = 6;      // so many characters of such lines at least
constexpr std::size_t MAX_DOUBTFUL_RUNS = 12;      // runs of such lines (or halves) whose script is asked
constexpr std::size_t MAX_OTHER_SCRIPTS = 2;       // scripts read besides a page's first
constexpr float BETTER_BY = 5;                     // what another model's reading must gain to be taken
constexpr float OWN_LANGUAGES_FIRST = 3;           // what English must gain over a script's own models
constexpr std::size_t MAX_LABELS = 40;             // such words read again on one page
constexpr float MARK_CONFIDENCE = 90;              // a bullet told from its shape alone
constexpr float PICTURE_WORD = 0.5f;               // a word this much of whose ink is a picture's is none
constexpr float UNSURE_IN_PICTURE = 40;            // a word within a picture read less sure is none
constexpr float SURE_BESIDE_PICTURE = 80;  // a word on a line of such words read surer than this stays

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

// The engine's text without the direction marks it puts around numbers and Latin words in
// right-to-left lines (LRM, RLM, embeddings, isolates, the Arabic letter mark): the words are
// in logical order already, and a label wrapped in them ("\u200E.1\u200F") is not seen as one.
std::string take_text(char* text) {
  std::string s = text ? text : "";
  delete[] text;
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0xE2 && i + 2 < s.size()) {
      const auto b = static_cast<unsigned char>(s[i + 1]), d = static_cast<unsigned char>(s[i + 2]);
      if ((b == 0x80 && (d == 0x8E || d == 0x8F || (d >= 0xAA && d <= 0xAE))) ||
          (b == 0x81 && d >= 0xA6 && d <= 0xA9)) {
        i += 2;
        continue;
      }
    }
    if (c == 0xD8 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x9C) {
      ++i;
      continue;
    }
    if (c == ' ') continue;  // a word holds none; marks came with some
    out += s[i];
  }
  return out;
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

// A page's script as orientation-and-script detection sees it, and how sure it is.
struct Script {
  std::string name = "Latin";
  float confidence = 0;
  int degrees = 0;  // how far the image is turned clockwise
  float orientation_confidence = 0;
};

Script detect_script(Pix* pix, int dpi) {
  Script found;
  if (!engines.osd) return found;
  engines.osd->SetImage(pix);
  engines.osd->SetSourceResolution(dpi);
  const char* name = nullptr;
  if (engines.osd->DetectOrientationScript(&found.degrees, &found.orientation_confidence, &name,
                                           &found.confidence) &&
      name && found.confidence > 0)
    found.name = name;
  engines.osd->Clear();
  return found;
}

// The angle in degrees a page's lines are turned by (0 when there is too little to tell),
// as Leptonica finds it.
float skew_of(Pix* pix) {
  PixPtr bin(pixConvertTo1(pix, 130));
  if (!bin) return 0;
  l_float32 angle = 0, confidence = 0;
  if (pixFindSkew(bin.get(), &angle, &confidence) != 0 || confidence < SKEW_CONFIDENCE ||
      std::abs(angle) < MIN_SKEW)
    return 0;
  return angle;
}

// Recognition with what is left of the page's time; false when it ran out.
bool run(tesseract::TessBaseAPI& api, std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  tesseract::ETEXT_DESC monitor;
  monitor.set_deadline_msecs(static_cast<std::int32_t>(std::min<std::int64_t>(left.count(), 1 << 30)));
  api.Recognize(&monitor);
  return !monitor.deadline_exceeded();
}

ink::PixelBox pixels(const Rect& r, float scale) {
  return {static_cast<int>(r.x0 / scale), static_cast<int>(r.y0 / scale),
          static_cast<int>(std::ceil(r.x1 / scale)), static_cast<int>(std::ceil(r.y1 / scale))};
}

// The page the words' type is measured on: its grey image and the engine's thresholded
// one, in pixels of `scale` points.
struct PageInk {
  const Pix* grey = nullptr;
  const Pix* bin = nullptr;
  float scale = 1;
};

// The words the engine read, as lines in points; the type of each word measured on `page`.
void collect(tesseract::TessBaseAPI& api, const PageInk& page, int& paragraph, std::vector<OcrLine>& out) {
  const float scale = page.scale;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it || it->Empty(tesseract::RIL_WORD)) return;
  bool fresh = true;
  do {
    if (it->IsAtBeginningOf(tesseract::RIL_PARA)) ++paragraph;
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || fresh) {
      fresh = false;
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
      out.push_back(std::move(line));
    }
    OcrWord word;
    word.text = take_text(it->GetUTF8Text(tesseract::RIL_WORD));
    if (word.text.empty()) continue;
    word.box = box_at(*it, tesseract::RIL_WORD, scale);
    word.confidence = it->Confidence(tesseract::RIL_WORD);
    if (page.bin) {
      const ink::PixelBox b = pixels(word.box, scale);
      word.stroke = ink::stroke_width(page.grey, b) * scale;
      word.slant = ink::slant(page.bin, b);
      word.ink = ink::coverage(page.bin, b);
    }
    // The characters of the word, which the iterator gives until the next word begins.
    do {
      OcrSymbol symbol;
      symbol.text = take_text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
      symbol.box = box_at(*it, tesseract::RIL_SYMBOL, scale);
      if (!symbol.text.empty()) word.symbols.push_back(std::move(symbol));
    } while (!it->IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
             it->Next(tesseract::RIL_SYMBOL));
    out.back().words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  std::erase_if(out, [](const OcrLine& l) { return l.words.empty(); });
  if (page.bin)
    for (OcrLine& line : out) {
      std::vector<ink::PixelBox> words;
      // Words of Arabic letters only: figures and Latin letters stand on the line otherwise.
      for (const OcrWord& w : line.words)
        if (std::any_of(w.text.begin(), w.text.end(), [](char c) {
              const auto b = static_cast<unsigned char>(c);
              return b >= 0xD8 && b <= 0xDB;  // lead bytes of U+0600-U+06FF
            }))
          words.push_back(pixels(w.box, scale));
      line.core = static_cast<float>(ink::core_height(page.bin, words, 0.4f)) * scale;
    }
}

// Bullets the engine left unread (a dot alone looks like a speck to it): each round mark
// that stands on a line's band, a little before its start, opens that line.
void add_bullets(std::vector<OcrLine>& lines, const std::vector<ink::PixelBox>& marks, float line_height,
                 float scale) {
  for (const ink::PixelBox& m : marks) {
    const Rect box{static_cast<float>(m.x0) * scale, static_cast<float>(m.y0) * scale,
                   static_cast<float>(m.x1) * scale, static_cast<float>(m.y1) * scale};
    const float middle = (box.y0 + box.y1) / 2, reach = 4 * line_height * scale;
    OcrLine* best = nullptr;
    float nearest = reach;
    for (OcrLine& l : lines) {
      if (l.words.empty() || middle < l.box.y0 || middle > l.box.y1) continue;
      const bool rtl = right_to_left(l);
      const float gap = rtl ? box.x0 - l.box.x1 : l.box.x0 - box.x1;
      if (gap > 0 && gap < nearest) nearest = gap, best = &l;
    }
    if (!best) continue;
    OcrWord bullet;
    bullet.text = "\u2022";
    bullet.box = box;
    bullet.confidence = MARK_CONFIDENCE;
    bullet.symbols.push_back({bullet.text, box});
    best->words.insert(best->words.begin(), std::move(bullet));
    fit_line_box(*best);
  }
}

// The page again, line by line, where the engine's layout analysis went wrong: a column of
// labels it took for one line, each of them read apart, and ink it left unread (a line it
// missed) read as a block of its own.
void read_missed(tesseract::TessBaseAPI& api, const PageInk& page, float skew,
                 std::chrono::steady_clock::time_point deadline, int& paragraph,
                 std::vector<OcrLine>& lines) {
  const float scale = page.scale;
  const Pix* bin = page.bin;
  std::vector<float> heights;
  for (const OcrLine& l : lines)
    if (l.words.size() >= 3) heights.push_back(l.box.height() / scale);
  if (heights.empty()) return;
  std::nth_element(heights.begin(), heights.begin() + static_cast<long>(heights.size() / 2), heights.end());
  const float line_height = heights[heights.size() / 2];
  // A line far taller than the page's lines, of a few words: labels the engine stacked.
  auto misread = [&](const OcrLine& l) {
    return stacked(l) || (l.box.height() / scale > 2.2f * line_height && l.words.size() <= 6);
  };
  struct Region {
    ink::PixelBox box;
    bool block;           // of several lines
    bool unread = false;  // ink no word covered (not a word read again)
  };
  std::vector<Region> regions;
  std::vector<ink::PixelBox> read;
  for (const OcrLine& l : lines) {
    for (const OcrWord& w : l.words) {
      const ink::PixelBox b = pixels(w.box, scale);
      if (!misread(l)) {
        read.push_back(b);
        continue;
      }
      // A column of labels is narrow; a word far wider and taller is a picture.
      const bool block = static_cast<float>(b.height()) > 1.8f * line_height;
      if (!block || static_cast<float>(b.width()) <= 6 * line_height) regions.push_back({b, block});
    }
  }
  const bool any_misread = !regions.empty();
  const ink::Unread unread = ink::unread_ink(bin, read, static_cast<int>(line_height), MAX_REGIONS);
  for (const ink::PixelBox& b : unread.lines) regions.push_back({b, false, true});
  add_bullets(lines, unread.marks, line_height, scale);
  if (regions.size() > MAX_REGIONS) regions.resize(MAX_REGIONS);
  if (regions.empty()) return;
  std::vector<OcrLine> found;
  const int width = pixGetWidth(bin), height = pixGetHeight(bin);
  for (const Region& r : regions) {
    // A region of one line is read as one (the engine's block analysis can miss it again).
    api.SetPageSegMode(r.block ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_SINGLE_LINE);
    const int h = r.block ? static_cast<int>(line_height) : r.box.height();
    const int x0 = std::max(0, r.box.x0 - h / 3), y0 = std::max(0, r.box.y0 - h / 2);
    const int x1 = std::min(width, r.box.x1 + h / 3), y1 = std::min(height, r.box.y1 + h / 2);
    if (x1 <= x0 || y1 <= y0) continue;
    api.SetRectangle(x0, y0, x1 - x0, y1 - y0);
    if (!run(api, deadline)) break;
    std::vector<OcrLine> got;
    ++paragraph;
    collect(api, page, paragraph, got);
    if (got.empty() && !r.block) {
      // Some lines the engine's line finding rejects outright (a title in large bold
      // Arabic) it reads as a raw line.
      api.SetPageSegMode(tesseract::PSM_RAW_LINE);
      api.SetRectangle(x0, y0, x1 - x0, y1 - y0);
      if (!run(api, deadline)) break;
      collect(api, page, paragraph, got);
    }
    for (OcrLine& l : got) {
      // Words the page holds already (the region took in a neighbour's edge) stay out.
      std::erase_if(l.words, [&](const OcrWord& w) {
        const ink::PixelBox b = pixels(w.box, scale);
        return std::any_of(read.begin(), read.end(), [&](const ink::PixelBox& k) {
          const int dx = std::min(b.x1, k.x1) - std::max(b.x0, k.x0),
                    dy = std::min(b.y1, k.y1) - std::max(b.y0, k.y0);
          return dx > 0 && dy > 0 && 2L * dx * dy >= static_cast<long>(b.width()) * b.height();
        });
      });
      // Ink nothing was read in is often a picture's: what is found there must read as words.
      std::size_t letters = 0;
      for (const OcrWord& w : l.words)
        for (char c : w.text)
          letters += static_cast<unsigned char>(c) >= 0xC0 || std::isalnum(static_cast<unsigned char>(c));
      if (r.unread && (letters < MIN_FOUND_LETTERS || mean_confidence(l) < FOUND_IN_INK)) continue;
      if (!l.words.empty() && mean_confidence(l) >= FOUND_CONFIDENCE) {
        for (const OcrWord& w : l.words) read.push_back(pixels(w.box, scale));
        fit_line_box(l);
        found.push_back(std::move(l));
      }
    }
  }
  api.SetPageSegMode(tesseract::PSM_AUTO);
  if (any_misread) std::erase_if(lines, misread);
  for (OcrLine& l : found) insert_in_reading_order(lines, std::move(l), skew);
}

bool all_figures(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A list's label read unsure as the first word of its line ("22" for "2."): read alone, the
// engine sees it better. A number label is read alone too when it lost its mark ("2" for
// "2.", the full stop taken for a speck), with only figures and marks to choose from, out
// to halfway to the line's next word (where a right-to-left label's mark stands).
void reread_labels(tesseract::TessBaseAPI& api, const PageInk& page,
                   std::chrono::steady_clock::time_point deadline, std::vector<OcrLine>& lines) {
  std::size_t done = 0;
  const int width = pixGetWidth(page.bin), height = pixGetHeight(page.bin);
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (OcrLine& line : lines) {
    if (line.words.size() < 2 || done >= MAX_LABELS) continue;
    OcrWord& first = line.words.front();
    const bool number = std::any_of(first.text.begin(), first.text.end(),
                                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (first.text.size() > 6 || (first.confidence >= UNSURE_LABEL && (!number || number_label(first.text))))
      continue;
    ++done;
    const ink::PixelBox b = pixels(first.box, page.scale), next = pixels(line.words[1].box, page.scale);
    const int pad = std::max(2, b.height() / 3);
    const int before = next.x1 <= b.x0 ? std::max(pad, (b.x0 - next.x1) / 2) : pad;
    const int after = next.x0 >= b.x1 ? std::max(pad, (next.x0 - b.x1) / 2) : pad;
    const int x0 = std::max(0, b.x0 - before), y0 = std::max(0, b.y0 - pad);
    const int x1 = std::min(width, b.x1 + after), y1 = std::min(height, b.y1 + pad);
    if (x1 <= x0 || y1 <= y0) continue;
    if (number) api.SetVariable("tessedit_char_whitelist", "0123456789.)");
    api.SetRectangle(x0, y0, x1 - x0, y1 - y0);
    const bool in_time = run(api, deadline);
    std::vector<OcrLine> got;
    int paragraph = 0;
    if (in_time) collect(api, page, paragraph, got);
    if (number) api.SetVariable("tessedit_char_whitelist", "");
    if (!in_time) break;
    if (got.size() == 1 && got[0].words.size() == 1) {
      OcrWord& alone = got[0].words[0];
      // Figures read alone: a label, or figures where the engine read more than figures.
      const bool label =
          number && (number_label(alone.text) || (all_figures(alone.text) && !all_figures(first.text))) &&
          alone.confidence >= FOUND_CONFIDENCE;
      if (label || alone.confidence >= first.confidence + BETTER_BY) {
        first.text = std::move(alone.text);  // a right-to-left label read in drawing order is mended later
        first.confidence = alone.confidence;
        first.symbols = std::move(alone.symbols);
      }
    }
    // Figures whose full stop the engine took for a speck: the dot on the ink.
    if (all_figures(first.text) && first.text.size() <= 3) {
      const ink::PixelBox f = pixels(first.box, page.scale);
      const int reach = f.height() * 3 / 5;
      const ink::PixelBox beside = next.x1 <= f.x0
                                       ? ink::PixelBox{std::max(next.x1, f.x0 - reach), f.y0, f.x0, f.y1}
                                       : ink::PixelBox{f.x1, f.y0, std::min(next.x0, f.x1 + reach), f.y1};
      if (ink::full_stop(page.bin, f, beside)) first.text += '.';
    }
  }
  api.SetPageSegMode(tesseract::PSM_AUTO);
}

// A listing or a fixed-width report: lines of fixed pitch, with wide blanks inside them
// that the engine's layout analysis takes for gaps between columns, cutting lines and
// losing characters at the cuts. Read again as one column, each line whole.
void read_fixed_pitch(tesseract::TessBaseAPI& api, const PageInk& page,
                      std::chrono::steady_clock::time_point deadline, int& paragraph,
                      std::vector<OcrLine>& lines) {
  const float scale = page.scale;
  const Pix* bin = page.bin;
  std::vector<std::size_t> mono;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (fixed_pitch(lines[i]) > 0) mono.push_back(i);
  if (mono.size() < 2) return;
  std::sort(mono.begin(), mono.end(),
            [&](std::size_t a, std::size_t b) { return lines[a].box.y0 < lines[b].box.y0; });
  std::vector<Rect> regions;
  std::size_t count = 0;
  for (std::size_t k = 0; k < mono.size(); ++k) {
    const Rect& b = lines[mono[k]].box;
    if (!regions.empty() && b.y0 - regions.back().y1 <= 3 * b.height()) {
      Rect& r = regions.back();
      r = {std::min(r.x0, b.x0), std::min(r.y0, b.y0), std::max(r.x1, b.x1), std::max(r.y1, b.y1)};
      ++count;
      continue;
    }
    if (regions.size() && count < 2) regions.pop_back();
    regions.push_back(b);
    count = 1;
  }
  if (count < 2) regions.pop_back();
  const float width = static_cast<float>(pixGetWidth(bin)) * scale,
              height = static_cast<float>(pixGetHeight(bin)) * scale;
  api.SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
  for (const Rect& r : regions) {
    const float pad = 6;
    const Rect area{std::max(0.0f, r.x0 - pad), std::max(0.0f, r.y0 - pad), std::min(width, r.x1 + pad),
                    std::min(height, r.y1 + pad)};
    auto inside = [&](const OcrLine& l) {
      const float x = (l.box.x0 + l.box.x1) / 2, y = (l.box.y0 + l.box.y1) / 2;
      return x >= area.x0 && x <= area.x1 && y >= area.y0 && y <= area.y1;
    };
    const ink::PixelBox p = pixels(area, scale);
    api.SetRectangle(p.x0, p.y0, p.width(), p.height());
    if (!run(api, deadline)) break;
    std::vector<OcrLine> again;
    ++paragraph;
    collect(api, page, paragraph, again);
    std::size_t before = 0, after = 0;
    double before_sum = 0, after_sum = 0;
    for (const OcrLine& l : lines)
      if (inside(l))
        before += char_count(l), before_sum += mean_confidence(l) * static_cast<double>(char_count(l));
    for (const OcrLine& l : again)
      after += char_count(l), after_sum += mean_confidence(l) * static_cast<double>(char_count(l));
    if (after == 0 || after * 10 < before * 9 ||
        after_sum / static_cast<double>(after) <
            before_sum / static_cast<double>(std::max<std::size_t>(before, 1)) - 5)
      continue;
    const auto first = std::find_if(lines.begin(), lines.end(), inside);
    const auto at = first - lines.begin();
    std::erase_if(lines, inside);
    lines.insert(lines.begin() + std::min<long>(at, static_cast<long>(lines.size())),
                 std::make_move_iterator(again.begin()), std::make_move_iterator(again.end()));
  }
  api.SetPageSegMode(tesseract::PSM_AUTO);
}

// Words read off a picture's ink (an engraving's hatching, a photograph's grain read as
// "—", "ILL ] 7" or "area HE)") are left out: the ink of most of such a word is a piece of
// the picture, where letters are pieces of their own. So are words read very unsure within
// a picture (off its loose strokes), and the unsure words that stand on a line made mostly
// of such words.
void leave_out_pictures(const PageInk& page, std::vector<OcrLine>& lines) {
  const float scale = page.scale;
  std::vector<float> heights;
  for (const OcrLine& l : lines)
    if (l.words.size() >= 3) heights.push_back(l.box.height() / scale);
  if (heights.empty()) return;
  std::nth_element(heights.begin(), heights.begin() + static_cast<long>(heights.size() / 2), heights.end());
  const ink::PictureInk pictures(page.bin, static_cast<int>(heights[heights.size() / 2]));
  if (pictures.empty()) return;
  for (OcrLine& line : lines) {
    const std::size_t before = line.words.size();
    std::erase_if(line.words, [&](const OcrWord& w) {
      const ink::PixelBox b = pixels(w.box, scale);
      return pictures.share(b) >= PICTURE_WORD || (w.confidence < UNSURE_IN_PICTURE && pictures.within(b));
    });
    if (line.words.size() == before) continue;
    if (2 * line.words.size() < before)
      std::erase_if(line.words, [](const OcrWord& w) { return w.confidence < SURE_BESIDE_PICTURE; });
    if (!line.words.empty()) fit_line_box(line);
  }
  std::erase_if(lines, [](const OcrLine& l) { return l.words.empty(); });
}

// Marks of program code the engine misreads, told again from their ink: ";" and ":" by
// whether the lower mark has a comma's tail, and on a line of fixed pitch an underscore it
// left out between two words ("count words" for "count_words"), seen as a thin bar low in
// the cells between them.
void mend_code_marks(const PageInk& page, std::vector<OcrLine>& lines) {
  const float scale = page.scale;
  for (OcrLine& line : lines) {
    const int height = pixels(line.box, scale).height();
    for (OcrWord& w : line.words) {
      bool changed = false;
      for (OcrSymbol& sym : w.symbols) {
        if (sym.text != ":" && sym.text != ";") continue;
        const char mark = ink::colon_or_semicolon(page.bin, pixels(sym.box, scale), height);
        if (mark && sym.text[0] != mark) sym.text = std::string(1, mark), changed = true;
      }
      if (!changed) continue;
      w.text.clear();
      for (const OcrSymbol& sym : w.symbols) w.text += sym.text;
    }
  }
  // Underscores on lines of fixed pitch, or beside one (a short line has too few
  // characters to show its pitch).
  std::vector<float> pitches;
  for (const OcrLine& line : lines) pitches.push_back(fixed_pitch(line));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    OcrLine& line = lines[i];
    float pitch = pitches[i];
    for (std::size_t k = 1; k <= 2 && pitch <= 0; ++k) {
      if (i >= k && pitches[i - k] > 0) pitch = pitches[i - k];
      if (i + k < lines.size() && pitches[i + k] > 0 && pitch <= 0) pitch = pitches[i + k];
    }
    if (pitch <= 0) continue;
    const int height = pixels(line.box, scale).height();
    for (std::size_t j = 0; j + 1 < line.words.size();) {
      OcrWord &a = line.words[j], &b = line.words[j + 1];
      const float blank = b.box.x0 - a.box.x1;
      const ink::PixelBox pa = pixels(a.box, scale), pb = pixels(b.box, scale);
      // Below halfway from the words' middle to the nearer baseline, down to past the lower.
      const int middle = (pa.y0 + pa.y1 + pb.y0 + pb.y1) / 4;
      const ink::PixelBox gap{pa.x1 + 1, (middle + std::min(pa.y1, pb.y1)) / 2, pb.x0 - 1,
                              std::max(pa.y1, pb.y1) + height / 4};
      if (blank <= 0 || blank > 4.5f * pitch || gap.width() <= 0 ||
          !ink::low_bar(page.bin, gap, height, static_cast<int>(pitch / scale))) {
        ++j;
        continue;
      }
      const auto bars = static_cast<std::size_t>(std::max(1.0f, std::round(blank / pitch)));
      const float step = blank / static_cast<float>(bars);
      const float chars_a = static_cast<float>(a.text.size()), chars_b = static_cast<float>(b.text.size());
      for (std::size_t k = 0; k < bars; ++k) {
        const float x0 = a.box.x1 + step * static_cast<float>(k);
        a.symbols.push_back({"_", {x0, a.box.y0, x0 + step, a.box.y1}});
      }
      a.symbols.insert(a.symbols.end(), b.symbols.begin(), b.symbols.end());
      a.text += std::string(bars, '_') + b.text;
      a.confidence = (a.confidence * chars_a + b.confidence * chars_b) / std::max(1.0f, chars_a + chars_b);
      a.box = {a.box.x0, std::min(a.box.y0, b.box.y0), b.box.x1, std::max(a.box.y1, b.box.y1)};
      line.words.erase(line.words.begin() + static_cast<long>(j) + 1);
    }
  }
}

// Lines the first reading is unsure of, read by the models of the script that detection
// finds in them alone (a Hebrew paragraph on an Arabic page, Greek among Russian), each
// stretch kept from the surer reading. Runs of such lines are told apart, as a page may
// hold several scripts besides its first.
void read_doubtful(Pix* pix, int dpi, const PageInk& page, const std::string& first_script, OcrScan& out,
                   std::chrono::steady_clock::time_point deadline, int& paragraph) {
  const float scale = page.scale;
  std::vector<bool> doubtful(out.lines.size(), false);
  for (std::size_t i = 0; i < out.lines.size(); ++i)
    doubtful[i] = mean_confidence(out.lines[i]) < DOUBTFUL_LINE;
  // The lines on a blank of the page's own paper: edges of paper on white read as lines.
  l_uint32 paper = 255;
  pixGetRankValue(pix, 8, 0.5f, &paper);
  auto only = [&](const std::vector<std::size_t>& which) {
    PixPtr alone(pixCreate(pixGetWidth(pix), pixGetHeight(pix), 8));
    if (!alone) return alone;
    pixSetAllGray(alone.get(), static_cast<l_int32>(paper));
    for (std::size_t i : which) {
      // A reading in the wrong script places the line's ends badly: a letter's width more.
      const ink::PixelBox b = pixels(out.lines[i].box, scale);
      const int pad = b.height() / 2;
      pixRasterop(alone.get(), b.x0 - pad, b.y0, b.width() + 2 * pad, b.height(), PIX_SRC, pix, b.x0 - pad,
                  b.y0);
    }
    pixSetResolution(alone.get(), dpi, dpi);
    return alone;
  };
  // Runs of doubtful lines, each with the script detection finds in it. A run may hold
  // several scripts (a heading in one, the paragraph below in another), which can leave
  // detection unsure of the whole: each half of it is asked then.
  std::map<std::string, std::vector<std::size_t>> by_script;
  std::vector<std::size_t> unsure;  // lines whose script detection could not tell
  std::vector<std::vector<std::size_t>> runs;
  for (std::size_t i = 0; i < out.lines.size();) {
    if (!doubtful[i]) {
      ++i;
      continue;
    }
    runs.emplace_back();
    for (; i < out.lines.size() && doubtful[i]; ++i) runs.back().push_back(i);
  }
  std::size_t asked = 0;
  while (!runs.empty() && asked < MAX_DOUBTFUL_RUNS) {
    const std::vector<std::size_t> run_lines = std::move(runs.front());
    runs.erase(runs.begin());
    std::size_t chars = 0;
    for (std::size_t k : run_lines) chars += char_count(out.lines[k]);
    if (chars < MIN_DOUBTFUL_CHARS) continue;
    ++asked;
    PixPtr alone = only(run_lines);
    if (!alone) return;
    const Script script = detect_script(alone.get(), dpi);
    if (script.confidence < SCRIPT_SURE && run_lines.size() > 1) {
      const auto half = run_lines.begin() + static_cast<long>(run_lines.size() / 2);
      runs.emplace_back(run_lines.begin(), half);
      runs.emplace_back(half, run_lines.end());
      continue;
    }
    if (script.confidence < SCRIPT_SURE) unsure.insert(unsure.end(), run_lines.begin(), run_lines.end());
    if (script.confidence < SCRIPT_SURE || script.name == first_script) continue;
    if (!by_script.contains(script.name) && by_script.size() >= MAX_OTHER_SCRIPTS) continue;
    auto& lines = by_script[script.name];
    lines.insert(lines.end(), run_lines.begin(), run_lines.end());
  }
  // A short line says too little for detection (a heading in Hebrew on an Arabic page): it
  // is read by the models of each other script the page holds, the surer stretches kept.
  for (auto& [name, which] : by_script) which.insert(which.end(), unsure.begin(), unsure.end());
  for (const auto& [name, which] : by_script) {
    const std::string languages = languages_for_script(name, engines.installed);
    if (languages == out.language) continue;
    tesseract::TessBaseAPI* api = engines.reader(languages);
    if (!api) continue;
    PixPtr alone = only(which);
    if (!alone) return;
    api->SetImage(alone.get());
    api->SetSourceResolution(dpi);
    std::vector<OcrLine> other;
    if (run(*api, deadline)) collect(*api, page, paragraph, other);
    api->Clear();
    std::vector<bool> open(out.lines.size(), false);
    for (std::size_t i : which) open[i] = true;
    merge_readings(out.lines, other, BETTER_BY, open);
    out.language += "," + languages;
  }
}

void read_page(const GreyImage& image, std::int64_t budget_ms, OcrScan& out) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  const float scale = 72.0f / static_cast<float>(image.dpi);
  out.width = static_cast<float>(image.width) * scale;
  out.height = static_cast<float>(image.height) * scale;
  engines.start();
  if (engines.readers.empty()) return;
  PixPtr pix = to_pix(image);
  if (!pix) return;

  const Script script = detect_script(pix.get(), image.dpi);
  if (script.degrees != 0 && script.orientation_confidence >= ORIENTATION_CONFIDENCE) {
    // OSD gives how far the image is turned clockwise; turning it on by the rest of the
    // circle stands it upright.
    const int quads = ((360 - script.degrees) % 360) / 90;
    PixPtr turned(pixRotateOrth(pix.get(), quads));
    if (turned) {
      pix = std::move(turned);
      out.rotated = quads * 90;
    }
  }
  // Small skew is measured, not straightened: the engine reads a slightly turned page as
  // well as a straight one, and turning the image blurs it (a 200 dpi scan read worse);
  // the words' boxes are turned instead, so that they stay on their lines.
  const float skew = skew_of(pix.get());
  out.width = static_cast<float>(pixGetWidth(pix.get())) * scale;
  out.height = static_cast<float>(pixGetHeight(pix.get())) * scale;

  // A few glyphs of another script in a drawing are no evidence: thin evidence reads as Latin.
  const std::string first_script = script.confidence >= SCRIPT_SURE ? script.name : "Latin";
  out.language = languages_for_script(first_script, engines.installed);
  // Letters unlike Latin ones are read best by their script's own models alone; read with
  // English too, the page gives its Latin words, and each stretch comes from the surer
  // reading, English having to be surer by a little.
  const bool own_first = !shares_latin_letters(first_script) && own_languages(out.language) != out.language;
  tesseract::TessBaseAPI* api = engines.reader(own_first ? own_languages(out.language) : out.language);
  if (!api) return;
  api->SetImage(pix.get());
  api->SetSourceResolution(image.dpi);
  out.recognized = true;
  out.cut_short = !run(*api, deadline);
  int paragraph = 0;
  PixPtr bin(api->GetThresholdedImage());
  const PageInk page{pix.get(), bin.get(), scale};
  collect(*api, page, paragraph, out.lines);
  if (!out.cut_short && bin) read_fixed_pitch(*api, page, deadline, paragraph, out.lines);
  if (!out.cut_short && bin) read_missed(*api, page, skew, deadline, paragraph, out.lines);
  if (!out.cut_short && bin) reread_labels(*api, page, deadline, out.lines);
  api->Clear();
  if (!out.cut_short && own_first) {
    if (tesseract::TessBaseAPI* with_latin = engines.reader(out.language)) {
      with_latin->SetImage(pix.get());
      with_latin->SetSourceResolution(image.dpi);
      std::vector<OcrLine> other;
      if (run(*with_latin, deadline)) collect(*with_latin, page, paragraph, other);
      with_latin->Clear();
      merge_readings(out.lines, other, OWN_LANGUAGES_FIRST);
    }
  }
  if (!out.cut_short) read_doubtful(pix.get(), image.dpi, page, first_script, out, deadline, paragraph);
  if (bin) leave_out_pictures(page, out.lines);
  if (bin) mend_code_marks(page, out.lines);
  if (skew != 0) straighten(out.lines, skew, out.width / 2, out.height / 2);
  if (std::chrono::steady_clock::now() >= deadline) out.cut_short = true;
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
