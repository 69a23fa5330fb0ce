#include "converter/readers/pdf/poppler_document.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
// Poppler's core (the engine pdftotext is built on) only here: the reader's other files
// see the plain structures of page_text.hpp.
#include <Annot.h>
#include <Catalog.h>
#include <Error.h>
#include <ErrorCodes.h>
#include <Form.h>
#include <Gfx.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <Link.h>
#include <Outline.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <UTF.h>
#include <goo/GooString.h>

#include "base/file_names.hpp"
#include "converter/converter.hpp"
#include "converter/readers/pdf/bidi.hpp"
#include "converter/readers/pdf/hostile_objects.hpp"
#include "converter/readers/pdf/page_paths.hpp"
#include "converter/readers/pdf/symbol_glyphs.hpp"
#include "converter/readers/pdf/text_extraction.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::pdf {

// The engine's own words on a file it could not open, carried inside the failure (the log
// entry of whoever catches it names both).
class EngineMessages : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file the engine could not open, holding what the engine said about it.
class UnreadablePdf : public ConversionError, public std::nested_exception {
 public:
  using ConversionError::ConversionError;
};

namespace {

// Poppler reports every broken object it meets; a damaged file can give thousands.
// Keep the first few of the current document, for the log when opening fails.
constexpr std::size_t MAX_ENGINE_MESSAGES = 3;
constexpr std::size_t MAX_LINKS = 2000;
constexpr std::size_t MAX_TREE_NODES = 40000;  // of the page tree, looked at for annotations
thread_local std::vector<std::string> engine_messages;

void collect_engine_message(ErrorCategory, Goffset pos, const char* message) {
  if (engine_messages.size() >= MAX_ENGINE_MESSAGES || !message) return;
  engine_messages.push_back(pos >= 0 ? fmt::format("error ({}): {}", pos, message)
                                     : fmt::format("error: {}", message));
}

// The engine's settings object is one per process, and its error hook is global. Its
// colour management is process-wide too: the first GfxState made creates the sRGB and XYZ
// profiles behind shared pointers without any lock, so page threads whose first pages
// start together each made them and freed each other's ("double free or corruption").
// One state made here, before any document (and so any page thread) exists, creates them
// once for all.
void start_engine() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    setErrorCallback(collect_engine_message);
    const PDFRectangle box(0, 0, 1, 1);
    const GfxState colour_management(72, 72, &box, 0, true);
  });
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A subset font's name starts with six capitals and '+' ("ABCDEF+NotoSerif").
std::string font_name(const TextWord& word, int index) {
  const GooString* name = word.getFontName(index);
  if (!name || name->getLength() == 0) return "Default";
  const std::string& s = name->toStr();
  std::size_t i = 0;
  while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z') ++i;
  return (i > 0 && i < s.size() && s[i] == '+') ? s.substr(i + 1) : s;
}

// A hostile page (form objects nested nine deep, each drawing the next ten times) keeps
// the engine drawing for minutes at gigabytes: each page gets a time and an operation
// budget, checked by the engine about every ten operations.
constexpr std::chrono::seconds PAGE_TIME_BUDGET{10};
constexpr std::uint64_t PAGE_CHECK_BUDGET = 2'000'000;  // about twenty million operations

struct PageBudget {
  std::chrono::steady_clock::time_point deadline;
  std::uint64_t checks = 0;
  bool out_of_time = false;
  bool out_of_operations = false;
  bool after_drawing = false;  // the time ran out building the lines of what was drawn

  static bool spent(void* data) {
    auto* b = static_cast<PageBudget*>(data);
    if (b->out_of_time || b->out_of_operations) return true;
    if (++b->checks > PAGE_CHECK_BUDGET) b->out_of_operations = true;
    if (std::chrono::steady_clock::now() > b->deadline) b->out_of_time = true;
    return b->out_of_time || b->out_of_operations;
  }
};

struct TextPageRelease {
  void operator()(TextPage* page) const { page->decRefCnt(); }
};

// A link's target is whatever bytes the file holds: control bytes, and any byte of a
// target that is not UTF-8, are percent-escaped so that the Markdown stays valid text.
std::string clean_uri(const std::string& raw) {
  const bool utf8 = is_valid_utf8(raw);
  std::string out;
  out.reserve(raw.size());
  for (char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8))
      out += fmt::format("%{:02X}", c);
    else
      out += ch;
  }
  return out;
}

// The text device that also hands the paths it is asked to draw to a collector, so that
// one run of the content stream gives both the words and the ruling lines.
Rect box_of(const TextWord& word) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  word.getBBox(&x0, &y0, &x1, &y1);
  return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
}

// A rectangle in PDF space (origin at the crop box's bottom left, before the page's
// rotation) as a box on the page as shown, origin at the top left.
Rect page_box(Page& page, double width, double height, double x1, double y1, double x2, double y2) {
  const int rotate = page.getRotate();
  const PDFRectangle* crop = page.getCropBox();
  x1 -= crop->x1, x2 -= crop->x1, y1 -= crop->y1, y2 -= crop->y1;
  // Into the rotated page's frame, still bottom-left based.
  double ax = std::min(x1, x2), ay = std::min(y1, y2), aw = std::abs(x2 - x1), ah = std::abs(y2 - y1);
  const double lx = ax, ly = ay, lw = aw, lh = ah;
  if (rotate == 90) {
    ax = ly, ay = height - (lx + lw), aw = lh, ah = lw;
  } else if (rotate == 180) {
    ax = width - (lx + lw), ay = height - (ly + lh);
  } else if (rotate == 270) {
    ax = width - (ly + lh), ay = lx, aw = lh, ah = lw;
  }
  return {static_cast<float>(ax), static_cast<float>(height - (ay + ah)), static_cast<float>(ax + aw),
          static_cast<float>(height - ay)};
}

// A PDF text string (PDFDocEncoding, or UTF-16 with its mark) as UTF-8.
std::string text_string(const GooString* s) {
  std::string out;
  if (!s || s->getLength() == 0) return out;
  Unicode* codes = nullptr;
  const int n = TextStringToUCS4(s->toStr(), &codes);
  for (int i = 0; i < n; ++i) {
    const char32_t c = codes[i];
    if (c == '\r' || c == '\n')
      out += '\n';
    else if (c == '\t')
      out += ' ';
    else
      append_expanded(out, c);
  }
  gfree(codes);
  return out;
}

constexpr std::size_t MAX_PLACED = 2000;
constexpr std::size_t MAX_PLACED_BYTES = 20000;  // of one field or note

bool shown(const Annot* annot) {
  return annot && (annot->getFlags() & (Annot::flagHidden | Annot::flagNoView)) == 0;
}

// What a filled-in form holds and what free-text notes say, where they sit. Push
// buttons, signatures, password fields, empty text boxes and hidden fields are left out.
// The boxes of all of them but push buttons and signatures, filled in or not, go to `boxes`.
void read_fields(Page& page, double width, double height, std::vector<PlacedText>& out,
                 std::vector<Rect>& boxes) {
  auto place = [&](std::string text, double x1, double y1, double x2, double y2, float size) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    if (text.empty() || out.size() >= MAX_PLACED) return;
    if (text.size() > MAX_PLACED_BYTES) text.resize(MAX_PLACED_BYTES);
    PlacedText p;
    p.box = page_box(page, width, height, x1, y1, x2, y2);
    p.text = std::move(text);
    p.size = size;
    out.push_back(std::move(p));
  };
  if (std::unique_ptr<FormPageWidgets> widgets = page.getFormWidgets()) {
    for (int i = 0; i < widgets->getNumWidgets(); ++i) {
      FormWidget* w = widgets->getWidget(i);
      if (!w || (w->getWidgetAnnotation() && !shown(w->getWidgetAnnotation()))) continue;
      std::string value;
      float size = 0;
      switch (w->getType()) {
        case formText: {
          auto* t = static_cast<FormWidgetText*>(w);
          if (t->isPassword()) continue;
          value = text_string(t->getContent());
          size = static_cast<float>(t->getTextFontSize());
          break;
        }
        case formChoice: {
          auto* c = static_cast<FormWidgetChoice*>(w);
          if (c->isCombo() && c->getEditChoice()) value = text_string(c->getEditChoice());
          for (int k = 0; value.empty() && k < c->getNumChoices() && k < 1000; ++k)
            if (c->isSelected(k)) {
              if (!value.empty()) value += ", ";
              value += text_string(c->getChoice(k));
            }
          break;
        }
        case formButton: {
          auto* b = static_cast<FormWidgetButton*>(w);
          // A ticked box shows as ☒, an empty one as ☐ (the choice not made).
          if (b->getButtonType() == formButtonPush) continue;
          value = b->getState() ? "\xE2\x98\x92" : "\xE2\x98\x90";
          break;
        }
        default:
          continue;  // signatures and unknown kinds
      }
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      w->getRect(&x1, &y1, &x2, &y2);
      if (boxes.size() < MAX_PLACED) boxes.push_back(page_box(page, width, height, x1, y1, x2, y2));
      place(std::move(value), x1, y1, x2, y2, size);
    }
  }
  Annots* annots = page.getAnnots();
  if (!annots) return;
  for (Annot* a : annots->getAnnots()) {
    if (!a || a->getType() != Annot::typeFreeText || !shown(a)) continue;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    a->getRect(&x1, &y1, &x2, &y2);
    place(text_string(a->getContents()), x1, y1, x2, y2, 0);
  }
}

// Characters set turned another way than the page's text, at least, to be read apart.
constexpr std::size_t MIN_TURNED_CHARS = 40;

// Turns a box of a page `w` wide and `h` high into the frame where text of the engine's
// rotation `rot` runs left to right: 1 reads downwards, 2 upside down, 3 upwards.
Rect turned_box(const Rect& b, int rot, float w, float h) {
  switch (rot) {
    case 1:
      return {b.y0, w - b.x1, b.y1, w - b.x0};
    case 2:
      return {w - b.x1, h - b.y1, w - b.x0, h - b.y0};
    case 3:
      return {h - b.y1, b.x0, h - b.y0, b.x1};
    default:
      return b;
  }
}

// Glyphs, links, placed texts and rules into the turned frame; then the page's size.
void turn_page(RawPage& page, int rot) {
  if (rot == 0) return;
  for (Glyph& g : page.glyphs) g.box = turned_box(g.box, rot, page.width, page.height);
  for (LinkArea& l : page.links) l.box = turned_box(l.box, rot, page.width, page.height);
  for (PlacedText& p : page.placed) p.box = turned_box(p.box, rot, page.width, page.height);
  for (Rect& f : page.fields) f = turned_box(f, rot, page.width, page.height);
  // Ruling lines too, or a table set sideways would be ruled across its text.
  for (Rule& r : page.rules) {
    const Rect line = r.horizontal ? Rect{r.from, r.pos, r.to, r.pos} : Rect{r.pos, r.from, r.pos, r.to};
    const Rect b = turned_box(line, rot, page.width, page.height);
    r.horizontal = b.width() >= b.height();
    r.pos = r.horizontal ? b.y0 : b.x0;
    r.from = r.horizontal ? b.x0 : b.y0;
    r.to = r.horizontal ? b.x1 : b.y1;
  }
  for (Shape& s : page.shapes) s.box = turned_box(s.box, rot, page.width, page.height);
  if (rot == 1 || rot == 3) std::swap(page.width, page.height);
}

// Words of a page read in the content's order, as lines: words whose heights overlap by
// half the smaller one share a line, top to bottom, each line left to right.
std::vector<std::vector<const TextWord*>> lines_by_position(TextWordList&& list) {
  std::vector<const TextWord*> words;
  for (int i = 0; i < list.getLength(); ++i) words.push_back(list.get(i));
  auto mid = [](const TextWord* w) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    w->getBBox(&x0, &y0, &x1, &y1);
    return (y0 + y1) / 2;
  };
  std::stable_sort(words.begin(), words.end(),
                   [&](const TextWord* a, const TextWord* b) { return mid(a) < mid(b); });
  std::vector<std::vector<const TextWord*>> lines;
  double top = 0, bottom = 0;
  for (const TextWord* w : words) {
    const Rect box = box_of(*w);
    const double shared = std::min<double>(bottom, box.y1) - std::max<double>(top, box.y0);
    if (lines.empty() || shared < 0.5 * std::min<double>(bottom - top, box.height())) {
      lines.emplace_back();
      top = box.y0, bottom = box.y1;
    }
    lines.back().push_back(w);
    top = std::min<double>(top, box.y0), bottom = std::max<double>(bottom, box.y1);
  }
  for (auto& line : lines)
    std::stable_sort(line.begin(), line.end(),
                     [](const TextWord* a, const TextWord* b) { return box_of(*a).x0 < box_of(*b).x0; });
  return lines;
}

// The text device, counting the angles letters are drawn at: text set at a small angle
// is read again turned straight, since the engine breaks such lines into fragments and
// mixes neighbouring lines.
class AngleCountingDevice : public TextOutputDev {
 public:
  // With `paths`, the strokes and fills of the page are collected too (ruled tables).
  // `raw`: the engine keeps the words in the content's order and builds no lines.
  AngleCountingDevice(PathCollector* paths, std::size_t max_chars, bool raw)
      : TextOutputDev(nullptr, true, 0, raw, false), _paths(paths), _max_chars(max_chars) {}
  void stroke(GfxState* state) override {
    TextOutputDev::stroke(state);
    if (_paths) _paths->add(state, false);
  }
  void fill(GfxState* state) override {
    TextOutputDev::fill(state);
    if (_paths) _paths->add(state, true);
  }
  void eoFill(GfxState* state) override {
    TextOutputDev::eoFill(state);
    if (_paths) _paths->add(state, true);
  }
  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                CharCode c, int nBytes, const Unicode* u, int uLen) override {
    if (stacked(state, x, y)) return;
    count_apart(state, x, y, dx, dy);
    const double* m = state->getTextMat();
    const double* t = state->getCTM();
    // The baseline's direction on the page (y downwards), in whole degrees; letters mostly
    // come in runs of one direction, so the angle is worked out again only when it changes.
    const double vx = t[0] * m[0] + t[2] * m[1], vy = t[1] * m[0] + t[3] * m[1];
    if (vx != _last_vx || vy != _last_vy) {
      _last_vx = vx, _last_vy = vy;
      _last_degrees = std::lround(std::atan2(vy, vx) * 180 / M_PI);
    }
    if (vx != 0 || vy != 0) {
      const long degrees = _last_degrees;
      if (degrees == 0) {
        ++level;
      } else if (std::abs(degrees) <= 30) {
        ++sloped[static_cast<std::size_t>(degrees + 30)];
      }
    }
    TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, c, nBytes, u, uLen);
  }
  // Radians to turn the page's user space by to set most of its letters level; 0 when
  // most are level already (or upright, or upside down).
  double skew() const {
    const auto most = std::max_element(std::begin(sloped), std::end(sloped));
    if (*most <= level || *most < 10) return 0;
    const long degrees = static_cast<long>(most - std::begin(sloped)) - 30;
    return static_cast<double>(degrees) * M_PI / 180;
  }
  // The engine's layout makes a block of each word standing apart and compares blocks in
  // pairs: 10 000 of them (a table of numbers on one large page) took it 1.6 s, 22 500
  // took 10 s. Prose has a few hundred (its lines' starts); past this many the page is
  // read without the engine's layout.
  bool scattered() const { return _apart > MAX_APART; }

 private:
  // The engine's line building grows with the square of the letters that overlap: a page
  // of 60 000 letters 0.01 pt apart took it minutes. Past a few letters in one spot (bold
  // drawn as overprints takes up to four) more say nothing, and past `_max_chars` letters
  // in all the reader keeps none: those are not passed on. A page's first few thousand
  // letters cost little however they lie, and most pages have no more.
  bool stacked(GfxState* state, double x, double y) {
    if (++_chars > 2 * _max_chars) return true;
    if (_chars <= UNCOUNTED) return false;
    double tx = 0, ty = 0;
    state->transform(x, y, &tx, &ty);
    const double cell = std::max(1.0, state->getTransformedFontSize() / 2);
    if (!std::isfinite(tx) || !std::isfinite(ty)) return true;
    const auto row = static_cast<std::uint64_t>(std::llround(ty)),
               column = static_cast<std::uint64_t>(std::llround(tx / cell));
    return ++_at[(row << 32) ^ column] > MAX_STACKED;
  }
  // A word starts apart from the letter drawn before it: on another line, or past a gap as
  // wide as the engine's least between columns.
  void count_apart(GfxState* state, double x, double y, double dx, double dy) {
    double tx = 0, ty = 0, ax = 0, ay = 0;
    state->transform(x, y, &tx, &ty);
    state->transformDelta(dx, dy, &ax, &ay);
    const double size = std::max(1.0, state->getTransformedFontSize());
    if (std::abs(ty - _last_y) > size / 2 || std::abs(tx - _last_end) > COLUMN_GAP * size) ++_apart;
    _last_y = ty;
    _last_end = tx + ax;
  }
  static constexpr int MAX_STACKED = 8;
  static constexpr std::size_t UNCOUNTED = 4096;
  static constexpr std::size_t MAX_APART = 6000;
  static constexpr double COLUMN_GAP = 0.7;  // of the font size
  PathCollector* _paths;
  std::size_t _max_chars;
  std::size_t _chars = 0;
  std::unordered_map<std::uint64_t, int> _at;  // letters by spot
  std::size_t _apart = 0;
  double _last_y = -1e9, _last_end = -1e9;
  std::size_t level = 0;
  std::size_t sloped[61] = {};
  double _last_vx = 0, _last_vy = 0;
  long _last_degrees = 0;
};

}  // namespace

FontStyle style_from_font_name(const std::string& name, float size) {
  std::string n = lower(name.substr(name.find('+') == std::string::npos ? 0 : name.find('+') + 1));
  FontStyle style;
  style.size = size;
  for (const char* mark : {"bold", "black", "heavy", "semibold", "demibold", "extrabold", "ultrabold"})
    if (n.find(mark) != std::string::npos) style.bold = true;
  for (const char* mark : {"italic", "oblique", "slanted", "kursiv"})
    if (n.find(mark) != std::string::npos) style.italic = true;
  for (const char* mark : {"mono", "courier", "consol", "typewriter", "menlo", "fixed"})
    if (n.find(mark) != std::string::npos) style.mono = true;
  // Short PostScript styles: Times-BoldIt, Helvetica-BoldOblique, Arial,Bold, Foo-It.
  std::size_t dash = n.find_last_of("-,");
  if (dash != std::string::npos) {
    std::string suffix = n.substr(dash + 1);
    // URW's "Medi" (NimbusRomNo9L-Medi) and "Medium" are the bold of their families.
    if (suffix == "bd" || suffix == "b" || suffix.starts_with("bdit") || suffix.starts_with("medi"))
      style.bold = true;
    if (suffix == "it" || suffix.ends_with("it") || suffix == "i") style.italic = true;
  }
  return style;
}

struct PopplerDocument::Impl {
  // The engine reads from this buffer for the document's whole life; reopened copies
  // share it (a MemStream only reads).
  std::shared_ptr<std::string> bytes;
  std::string path;
  std::unique_ptr<PDFDoc> doc;
  int annotations_cut = 0;
  int rebuilt = 0;
};

namespace {

// `rebuilt` counts the times the engine rebuilds the file's table of objects from its
// bytes, which it does (once) on meeting a damaged entry.
std::unique_ptr<PDFDoc> open_bytes(std::string& bytes, int* rebuilt) {
  // The document owns the stream; the stream only points into `bytes`.
  auto* stream = new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
  return std::make_unique<PDFDoc>(stream, std::nullopt, std::nullopt, nullptr, [rebuilt] { ++*rebuilt; });
}

std::unique_ptr<PDFDoc> open_path(const std::string& path, int* rebuilt) {
#ifdef _WIN32
  // The narrow-path constructor takes the ANSI code page there; names are UTF-8 here.
  std::wstring wide = fs_path(path).wstring();
  return std::make_unique<PDFDoc>(wide.data(), static_cast<int>(wide.size()), std::nullopt, std::nullopt,
                                  nullptr, [rebuilt] { ++*rebuilt; });
#else
  return std::make_unique<PDFDoc>(std::make_unique<GooString>(path), std::nullopt, std::nullopt, nullptr,
                                  [rebuilt] { ++*rebuilt; });
#endif
}

}  // namespace

PopplerDocument::PopplerDocument(std::string bytes) : _impl(std::make_unique<Impl>()) {
  start_engine();
  engine_messages.clear();
  _impl->bytes = std::make_shared<std::string>(std::move(bytes));
  _impl->doc = open_bytes(*_impl->bytes, &_impl->rebuilt);
  _opened(!_impl->doc->isOk() && _impl->doc->getErrorCode() == errEncrypted);
}

std::unique_ptr<PopplerDocument> PopplerDocument::reopen() const {
  std::unique_ptr<PopplerDocument> copy(new PopplerDocument());
  copy->_impl = std::make_unique<Impl>();
  copy->_impl->bytes = _impl->bytes;
  copy->_impl->path = _impl->path;
  copy->_impl->doc = _impl->bytes ? open_bytes(*_impl->bytes, &copy->_impl->rebuilt)
                                  : open_path(_impl->path, &copy->_impl->rebuilt);
  copy->_opened(!copy->_impl->doc->isOk() && copy->_impl->doc->getErrorCode() == errEncrypted);
  return copy;
}

PDFDoc& PopplerDocument::core() const { return *_impl->doc; }

PopplerDocument::PopplerDocument(const File& file) : _impl(std::make_unique<Impl>()) {
  start_engine();
  engine_messages.clear();
  _impl->path = file.path;
  _impl->doc = open_path(file.path, &_impl->rebuilt);
  _opened(!_impl->doc->isOk() && _impl->doc->getErrorCode() == errEncrypted);
}

void PopplerDocument::_opened(bool locked) {
  if (_impl->doc && _impl->doc->isOk()) {
    // Before any page is made: the engine would refuse a page of too many annotations.
    _impl->annotations_cut = bound_annotations(*_impl->doc, MAX_TREE_NODES);
    return;
  }
  _impl->doc.reset();
  if (locked) throw ConversionError("the PDF is protected by a password and cannot be opened without it");
  const char* failure = "the PDF cannot be read: the file is damaged or is not a PDF";
  if (engine_messages.empty()) throw ConversionError(failure);
  std::string said = "the PDF engine reported:";
  for (const std::string& message : engine_messages) said += "\n    " + message;
  try {
    throw EngineMessages(said);
  } catch (const EngineMessages&) {
    throw UnreadablePdf(failure);  // takes the engine's words along as its cause
  }
}

PopplerDocument::~PopplerDocument() = default;

int PopplerDocument::page_count() const { return _impl->doc->getNumPages(); }

int PopplerDocument::pages_with_annotations_cut() const { return _impl->annotations_cut; }

PopplerDocument::LeftOut PopplerDocument::leave_out_costly(int index) const {
  // The engine rebuilds a damaged table of objects from the file's bytes when an entry
  // fails it, and whenever the catalog it gives is none; a rebuilt table may give other
  // objects for the same numbers, and forgets the streams left out before. The catalog is
  // asked for first (as drawing a page does); a table rebuilt while the page's objects are
  // looked at has them looked at again, and the content the engine's page holds (made from
  // the table before) too.
  LeftOut out;
  if (!_impl->doc->getXRef()->getCatalog().isDict()) {
    out.unremovable = "the file's table of objects is damaged: it gives no catalog";
    return out;
  }
  bool rebuilt_meanwhile = false;
  for (int pass = 0; pass < 3; ++pass) {
    const int rebuilt = _impl->rebuilt;
    std::vector<std::string> found = leave_out_costly_streams(*_impl->doc, index);
    out.streams.insert(out.streams.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
    if (_impl->rebuilt == rebuilt) break;
    rebuilt_meanwhile = true;
  }
  if (!rebuilt_meanwhile) return out;
  if (std::string why = costly_page_contents(*_impl->doc, index); !why.empty())
    out.unremovable =
        "the file's table of objects is damaged, and the content it now gives the page cannot be left out: " +
        why;
  return out;
}

int PopplerDocument::tables_rebuilt() const { return _impl->rebuilt; }

RawPage PopplerDocument::page(int index, std::size_t max_glyphs) const {
  RawPage out;
  Page* page = (index >= 0 && index < page_count()) ? _impl->doc->getPage(index + 1) : nullptr;
  if (!page) {
    out.missing = index >= 0 && index < page_count();
    return out;
  }
  const auto started = std::chrono::steady_clock::now();
  LeftOut left_out = leave_out_costly(index);
  out.left_out = std::move(left_out.streams);
  if (!left_out.unremovable.empty()) {
    out.skipped = std::move(left_out.unremovable);
    out.over_budget = true;
    return out;
  }
  const int rebuilt = _impl->rebuilt;
  const int rotate = page->getRotate();
  const bool sideways = rotate == 90 || rotate == 270;
  const double width = sideways ? page->getCropHeight() : page->getCropWidth();
  const double height = sideways ? page->getCropWidth() : page->getCropHeight();
  out.width = static_cast<float>(width);
  out.height = static_cast<float>(height);

  // The page's own content at 72 dpi, so that units are points with a top-left origin;
  // annotations' appearances are left out. Words come in the engine's reading order.
  // `skew` turns the page's user space about its centre first (radians). The first pass
  // also collects the ruling lines; both passes share the page's drawing budget.
  double skew = 0;
  PageBudget budget{started + PAGE_TIME_BUDGET};
  PathCollector paths;
  bool raw = false;  // words in the content's order, grouped into lines by position
  bool rebuilt_again = false;
  auto read_text = [&](double turn) {
    AngleCountingDevice device(turn == 0 ? &paths : nullptr, max_glyphs, raw);
    std::unique_ptr<Gfx> gfx(page->createGfx(&device, 72.0, 72.0, 0, false, true, -1, -1, -1, -1, false,
                                             &PageBudget::spent, &budget));
    if (turn != 0) {
      const PDFRectangle* crop = page->getCropBox();
      const double cx = (crop->x1 + crop->x2) / 2, cy = (crop->y1 + crop->y2) / 2;
      const double c = std::cos(turn), s = std::sin(turn);
      gfx->getState()->concatCTM(c, s, -s, c, cx - (c * cx - s * cy), cy - (s * cx + c * cy));
    }
    // Rebuilt since the page's streams were judged, the table gives back those left out.
    if (_impl->rebuilt != rebuilt) {
      rebuilt_again = true;
      TextPageRelease()(device.takeText());
      return std::unique_ptr<TextPage, TextPageRelease>();
    }
    page->display(gfx.get());
    // The engine builds its lines at the end of the page, with no check of the budget: the
    // device has bounded what it is given, and the time it took counts. (Its own end of
    // the page, when `gfx` goes, finds the page taken.)
    if (!raw && device.scattered()) {
      TextPageRelease()(device.takeText());
      return std::unique_ptr<TextPage, TextPageRelease>();
    }
    device.endPage();
    if (!budget.out_of_time && std::chrono::steady_clock::now() > budget.deadline)
      budget.out_of_time = budget.after_drawing = true;
    skew = device.skew();
    return std::unique_ptr<TextPage, TextPageRelease>(device.takeText());
  };
  auto over_budget = [&] {
    if (rebuilt_again) {
      out.skipped = "the file's table of objects is damaged (it was rebuilt while the page was drawn)";
      out.over_budget = true;
      return true;
    }
    if (!budget.out_of_time && !budget.out_of_operations) return false;
    // What was drawn of it is a fragment in no reliable order: the page is left out.
    out.skipped = budget.out_of_operations
                      ? fmt::format("drawing it took more than {} operations", PAGE_CHECK_BUDGET * 10)
                      : fmt::format("{} it took more than {} s", budget.after_drawing ? "reading" : "drawing",
                                    PAGE_TIME_BUDGET.count());
    out.over_budget = true;
    return true;
  };
  // Lines in the engine's reading order, flow by flow and block by block, as pdftotext
  // gives them (a selection of the whole page would miss right-to-left blocks at its ends).
  std::vector<std::vector<const TextWord*>> line_words;
  auto collect = [&](const TextPage& text) {
    line_words.clear();
    if (raw) {
      line_words = lines_by_position(TextWordList(&text, true));
      return;
    }
    for (const TextFlow* flow = text.getFlows(); flow; flow = flow->getNext())
      for (const TextBlock* block = flow->getBlocks(); block; block = block->getNext())
        for (const TextLine* line = block->getLines(); line; line = line->getNext()) {
          std::vector<const TextWord*> words;
          for (const TextWord* word = line->getWords(); word; word = word->getNext()) words.push_back(word);
          if (!words.empty()) line_words.push_back(std::move(words));
        }
  };
  std::unique_ptr<TextPage, TextPageRelease> text = read_text(0);
  if (!text && !over_budget()) {
    // Too many words apart for the engine's layout: read again, in the content's order.
    raw = true;
    paths = PathCollector();
    text = read_text(0);
  }
  if (over_budget()) return out;
  out.rules = paths.take_rules();
  out.shapes = paths.take_shapes();
  out.paths_capped = paths.capped();
  collect(*text);
  if (skew != 0 && rotate == 0 && !raw) {
    text = read_text(skew);
    if (over_budget()) return out;
    collect(*text);
  }

  std::map<std::pair<std::string, float>, std::uint32_t> font_ids;
  std::vector<GlyphSet> glyph_sets;  // of each font of `out.fonts`
  // A word's letters mostly share one font: the last one's id is kept at hand.
  const TextFontInfo* last_info = nullptr;
  float last_size = -1;
  std::uint32_t last_id = 0;
  auto font_of = [&](const TextWord& word, int k) {
    const float size = static_cast<float>(word.getFontSize());
    const TextFontInfo* here = word.getFontInfo(k);
    if (here && here == last_info && size == last_size) return last_id;
    last_info = here, last_size = size;
    auto [it, added] =
        font_ids.try_emplace({font_name(word, k), size}, static_cast<std::uint32_t>(out.fonts.size()));
    if (added) {
      FontStyle style = style_from_font_name(it->first.first, size);
      const TextFontInfo* info = word.getFontInfo(k);
      style.mono = style.mono || (info && info->isFixedWidth());
      out.fonts.push_back(style);
      glyph_sets.push_back(glyph_set(it->first.first));
    }
    return last_id = it->second;
  };

  // Most of the page's text turned (a landscape table set sideways, a page shown turned):
  // the page is read in the frame where that text runs left to right.
  std::size_t turned[4] = {0, 0, 0, 0};
  std::size_t words_in_all = 0;
  for (const auto& words : line_words) {
    words_in_all += words.size();
    for (const TextWord* w : words) turned[w->getRotation() & 3] += static_cast<std::size_t>(w->getLength());
  }
  int frame = static_cast<int>(std::max_element(std::begin(turned), std::end(turned)) - std::begin(turned));
  if (turned[frame] <= turned[0]) frame = 0;
  // Lines turned another way, enough of them to be more than a label along the edge (a
  // table set sideways on an upright page), are read apart in their own frame.
  std::vector<Glyph> side[4];
  auto glyphs_for = [&](const std::vector<const TextWord*>& words) -> std::vector<Glyph>& {
    const int rot = words.front()->getRotation() & 3;
    return rot != frame && turned[rot] >= MIN_TURNED_CHARS ? side[rot] : out.glyphs;
  };

  // Characters, a space between words the engine saw apart, '\n' between its lines.
  std::uint32_t font = 0;
  std::size_t taken = 0;
  std::vector<Glyph>* into = &out.glyphs;
  // Room for every letter with a space or a line's end after each word, taken at once: grown
  // by doubling, the page's glyphs would be copied over and over.
  out.glyphs.reserve(std::min(max_glyphs, turned[frame] + words_in_all));
  auto add = [&](char32_t code, const Rect& box) {
    if (taken >= max_glyphs) return false;
    into->push_back(Glyph{code, box, font});
    ++taken;
    return true;
  };
  bool room = true;
  for (std::size_t i = 0; i < line_words.size() && room; ++i) {
    const std::vector<const TextWord*>& words = line_words[i];
    into = &glyphs_for(words);
    Rect last{};
    for (std::size_t j = 0; j < words.size() && room; ++j) {
      const TextWord& word = *words[j];
      const std::size_t word_start = into->size();
      for (int k = 0; k < word.getLength() && room; ++k) {
        char32_t code = *word.getChar(k);
        if (code == 0) continue;
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        word.getCharBBox(k, &x0, &y0, &x1, &y1);
        font = font_of(word, k);
        code = symbol_glyph(glyph_sets[font], code);
        room = add(code, {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                          static_cast<float>(y1)});
      }
      // Fewer content bytes than letters: some glyphs stand for two letters (one-byte
      // codes, or two-byte codes when the bytes are fewer than twice the letters).
      const int letters = word.getLength(), bytes = word.getCharLen();
      const int split = bytes < letters                                            ? letters - bytes
                        : bytes > letters && bytes < 2 * letters && bytes % 2 == 0 ? letters - bytes / 2
                                                                                   : 0;
      if (split > 0) mend_split_ligatures(*into, word_start, static_cast<std::size_t>(split));
      last = box_of(word);
      if (room && word.hasSpaceAfter() && j + 1 < words.size()) {
        const Rect next = box_of(*words[j + 1]);
        room = add(U' ', {last.x1, last.y0, next.x0, last.y1});
      }
    }
    if (room && (i + 1 < line_words.size() || into != &out.glyphs))
      room = add(U'\n', {last.x1, last.y1, last.x1, last.y1});
  }
  if (out.fonts.empty()) out.fonts.push_back(FontStyle{10, false, false});
  for (int rot = 0; rot < 4; ++rot) {
    if (side[rot].empty()) continue;
    RawPage part;
    part.width = out.width, part.height = out.height;
    part.glyphs = std::move(side[rot]);
    part.fonts = out.fonts;
    part.rules = out.rules;
    part.shapes = out.shapes;
    turn_page(part, rot);
    out.turned.push_back(std::move(part));
  }

  // Link areas come in PDF space, whose origin is the crop box's bottom left.
  std::unique_ptr<Links> links = page->getLinks();
  const std::vector<AnnotLink*> all = links ? links->getLinks() : std::vector<AnnotLink*>{};
  for (auto it = all.rbegin(); it != all.rend() && out.links.size() < MAX_LINKS; ++it) {
    const LinkAction* action = (*it)->getAction();
    if (!action || action->getKind() != actionURI || !action->isOk()) continue;
    std::string uri = clean_uri(static_cast<const LinkURI*>(action)->getURI());
    if (uri.empty()) continue;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    (*it)->getRect(&x1, &y1, &x2, &y2);
    LinkArea area;
    area.box = page_box(*page, width, height, x1, y1, x2, y2);
    area.uri = std::move(uri);
    out.links.push_back(std::move(area));
  }
  read_fields(*page, width, height, out.placed, out.fields);
  turn_page(out, frame);
  return out;
}

namespace {

int destination_page(Catalog* catalog, const LinkDest* dest) {
  if (!dest || !dest->isOk()) return -1;
  const int number = dest->isPageRef() ? catalog->findPage(dest->getPageRef()) : dest->getPageNum();
  return number > 0 ? number - 1 : -1;
}

int goto_page(Catalog* catalog, const LinkAction* action) {
  if (!action || action->getKind() != actionGoTo) return -1;
  const auto* go = static_cast<const LinkGoTo*>(action);
  if (go->getDest()) return destination_page(catalog, go->getDest());
  if (!go->getNamedDest()) return -1;
  std::unique_ptr<LinkDest> found = catalog->findDest(go->getNamedDest());
  return destination_page(catalog, found.get());
}

std::string title_of(const OutlineItem& item) {
  std::string title;
  const Unicode* chars = item.getTitle();
  for (int i = 0; chars && i < item.getTitleLength(); ++i)
    append_expanded(title, chars[i] < 0x20 ? U' ' : static_cast<char32_t>(chars[i]));
  return title;
}

void walk_outline(Catalog* catalog, const std::vector<OutlineItem*>& items, int level, int max_depth,
                  std::size_t max_entries, std::vector<OutlineEntry>& out) {
  for (OutlineItem* item : items) {
    if (out.size() >= max_entries) return;
    OutlineEntry entry;
    entry.level = level;
    entry.title = title_of(*item);
    entry.page = goto_page(catalog, item->getAction());
    if (!entry.title.empty()) out.push_back(std::move(entry));
    if (level >= max_depth) continue;
    item->open();
    const std::vector<OutlineItem*>* kids = item->hasKids() ? item->getKids() : nullptr;
    if (kids) walk_outline(catalog, *kids, level + 1, max_depth, max_entries, out);
  }
}

}  // namespace

std::vector<OutlineEntry> PopplerDocument::outline(std::size_t max_entries, int max_depth) const {
  std::vector<OutlineEntry> out;
  Outline* outline = _impl->doc->getOutline();
  const std::vector<OutlineItem*>* items = outline ? outline->getItems() : nullptr;
  if (items) walk_outline(_impl->doc->getCatalog(), *items, 1, max_depth, max_entries, out);
  return out;
}

}  // namespace vellumo::pdf
