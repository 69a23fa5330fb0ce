#include "converter/readers/pdf/poppler_document.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
// Poppler's core (the engine pdftotext is built on) only here: the reader's other files
// see the plain structures of page_text.hpp.
#include <Catalog.h>
#include <Error.h>
#include <ErrorCodes.h>
#include <Gfx.h>
#include <GlobalParams.h>
#include <Link.h>
#include <Outline.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include "app/error_log.hpp"
#include "app/file_names.hpp"
#include "converter/converter.hpp"
#include "converter/readers/pdf/bidi.hpp"
#include "converter/readers/pdf/page_paths.hpp"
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
thread_local std::vector<std::string> engine_messages;

void collect_engine_message(ErrorCategory, Goffset pos, const char* message) {
  if (engine_messages.size() >= MAX_ENGINE_MESSAGES || !message) return;
  engine_messages.push_back(pos >= 0 ? fmt::format("error ({}): {}", pos, message)
                                     : fmt::format("error: {}", message));
}

// The engine's settings object is one per process, and its error hook is global.
void start_engine() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    setErrorCallback(collect_engine_message);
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
class TextAndRulesDevice : public TextOutputDev {
 public:
  explicit TextAndRulesDevice(PathCollector& paths)
      : TextOutputDev(nullptr, true, 0, false, false), _paths(paths) {}
  void stroke(GfxState* state) override {
    TextOutputDev::stroke(state);
    _paths.add(state, false);
  }
  void fill(GfxState* state) override {
    TextOutputDev::fill(state);
    _paths.add(state, true);
  }
  void eoFill(GfxState* state) override {
    TextOutputDev::eoFill(state);
    _paths.add(state, true);
  }

 private:
  PathCollector& _paths;
};

Rect box_of(const TextWord& word) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  word.getBBox(&x0, &y0, &x1, &y1);
  return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
}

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
    if (suffix == "bd" || suffix == "b" || suffix.starts_with("bdit")) style.bold = true;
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
};

namespace {

std::unique_ptr<PDFDoc> open_bytes(std::string& bytes) {
  // The document owns the stream; the stream only points into `bytes`.
  auto* stream = new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
  return std::make_unique<PDFDoc>(stream);
}

std::unique_ptr<PDFDoc> open_path(const std::string& path) {
#ifdef _WIN32
  // The narrow-path constructor takes the ANSI code page there; names are UTF-8 here.
  std::wstring wide = fs_path(path).wstring();
  return std::make_unique<PDFDoc>(wide.data(), static_cast<int>(wide.size()));
#else
  return std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
#endif
}

}  // namespace

PopplerDocument::PopplerDocument(std::string bytes) : _impl(std::make_unique<Impl>()) {
  start_engine();
  engine_messages.clear();
  _impl->bytes = std::make_shared<std::string>(std::move(bytes));
  _impl->doc = open_bytes(*_impl->bytes);
  _opened(!_impl->doc->isOk() && _impl->doc->getErrorCode() == errEncrypted);
}

std::unique_ptr<PopplerDocument> PopplerDocument::reopen() const {
  std::unique_ptr<PopplerDocument> copy(new PopplerDocument());
  copy->_impl = std::make_unique<Impl>();
  copy->_impl->bytes = _impl->bytes;
  copy->_impl->path = _impl->path;
  copy->_impl->doc = _impl->bytes ? open_bytes(*_impl->bytes) : open_path(_impl->path);
  copy->_opened(!copy->_impl->doc->isOk() && copy->_impl->doc->getErrorCode() == errEncrypted);
  return copy;
}

PDFDoc& PopplerDocument::core() const { return *_impl->doc; }

PopplerDocument::PopplerDocument(const File& file) : _impl(std::make_unique<Impl>()) {
  start_engine();
  engine_messages.clear();
  _impl->path = file.path;
  _impl->doc = open_path(file.path);
  _opened(!_impl->doc->isOk() && _impl->doc->getErrorCode() == errEncrypted);
}

void PopplerDocument::_opened(bool locked) {
  if (_impl->doc && _impl->doc->isOk()) return;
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

RawPage PopplerDocument::page(int index, std::size_t max_glyphs) const {
  RawPage out;
  Page* page = (index >= 0 && index < page_count()) ? _impl->doc->getPage(index + 1) : nullptr;
  if (!page) return out;
  const int rotate = page->getRotate();
  const bool sideways = rotate == 90 || rotate == 270;
  const double width = sideways ? page->getCropHeight() : page->getCropWidth();
  const double height = sideways ? page->getCropWidth() : page->getCropHeight();
  out.width = static_cast<float>(width);
  out.height = static_cast<float>(height);

  // The page's own content at 72 dpi, so that units are points with a top-left origin;
  // annotations' appearances are left out. Words come in the engine's reading order.
  std::unique_ptr<TextPage, TextPageRelease> text;
  PageBudget budget{std::chrono::steady_clock::now() + PAGE_TIME_BUDGET};
  PathCollector paths;
  {
    TextAndRulesDevice device(paths);
    std::unique_ptr<Gfx> gfx(page->createGfx(&device, 72.0, 72.0, 0, false, true, -1, -1, -1, -1, false,
                                             &PageBudget::spent, &budget));
    page->display(gfx.get());
    device.endPage();
    text.reset(device.takeText());
  }
  if (budget.out_of_time || budget.out_of_operations) {
    // What was drawn of it is a fragment in no reliable order: the page is left out.
    _log(fmt::format("PDF page {} skipped: drawing it took {}", index + 1,
                     budget.out_of_time ? fmt::format("more than {} s", PAGE_TIME_BUDGET.count())
                                        : fmt::format("more than {} operations", PAGE_CHECK_BUDGET * 10)));
    out.over_budget = true;
    return out;
  }
  out.rules = paths.take_rules();
  out.paths_capped = paths.capped();
  // Lines in the engine's reading order, flow by flow and block by block, as pdftotext
  // gives them (a selection of the whole page would miss right-to-left blocks at its ends).
  std::vector<std::vector<const TextWord*>> line_words;
  for (const TextFlow* flow = text->getFlows(); flow; flow = flow->getNext())
    for (const TextBlock* block = flow->getBlocks(); block; block = block->getNext())
      for (const TextLine* line = block->getLines(); line; line = line->getNext()) {
        std::vector<const TextWord*> words;
        for (const TextWord* word = line->getWords(); word; word = word->getNext()) words.push_back(word);
        if (!words.empty()) line_words.push_back(std::move(words));
      }

  std::map<std::pair<std::string, float>, std::uint32_t> font_ids;
  auto font_of = [&](const TextWord& word, int k) {
    const float size = static_cast<float>(word.getFontSize());
    auto [it, added] =
        font_ids.try_emplace({font_name(word, k), size}, static_cast<std::uint32_t>(out.fonts.size()));
    if (added) {
      FontStyle style = style_from_font_name(it->first.first, size);
      const TextFontInfo* info = word.getFontInfo(k);
      style.mono = style.mono || (info && info->isFixedWidth());
      out.fonts.push_back(style);
    }
    return it->second;
  };

  // Characters, a space between words the engine saw apart, '\n' between its lines.
  std::uint32_t font = 0;
  auto add = [&](char32_t code, const Rect& box) {
    if (out.glyphs.size() >= max_glyphs) return false;
    out.glyphs.push_back(Glyph{code, box, font});
    return true;
  };
  bool room = true;
  for (std::size_t i = 0; i < line_words.size() && room; ++i) {
    const std::vector<const TextWord*>& words = line_words[i];
    Rect last{};
    for (std::size_t j = 0; j < words.size() && room; ++j) {
      const TextWord& word = *words[j];
      const std::size_t word_start = out.glyphs.size();
      for (int k = 0; k < word.getLength() && room; ++k) {
        char32_t code = *word.getChar(k);
        if (code == 0) continue;
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        word.getCharBBox(k, &x0, &y0, &x1, &y1);
        font = font_of(word, k);
        room = add(code, {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                          static_cast<float>(y1)});
      }
      // Fewer content bytes than letters: some glyphs stand for two letters (one-byte
      // codes, or two-byte codes when the bytes are fewer than twice the letters).
      const int letters = word.getLength(), bytes = word.getCharLen();
      const int split = bytes < letters                                            ? letters - bytes
                        : bytes > letters && bytes < 2 * letters && bytes % 2 == 0 ? letters - bytes / 2
                                                                                   : 0;
      if (split > 0) mend_split_ligatures(out.glyphs, word_start, static_cast<std::size_t>(split));
      last = box_of(word);
      if (room && word.hasSpaceAfter() && j + 1 < words.size()) {
        const Rect next = box_of(*words[j + 1]);
        room = add(U' ', {last.x1, last.y0, next.x0, last.y1});
      }
    }
    if (room && i + 1 < line_words.size()) room = add(U'\n', {last.x1, last.y1, last.x1, last.y1});
  }
  if (out.fonts.empty()) out.fonts.push_back(FontStyle{10, false, false});

  // Link areas come in PDF space, whose origin is the crop box's bottom left.
  std::unique_ptr<Links> links = page->getLinks();
  const PDFRectangle* crop = page->getCropBox();
  const std::vector<AnnotLink*> all = links ? links->getLinks() : std::vector<AnnotLink*>{};
  for (auto it = all.rbegin(); it != all.rend() && out.links.size() < MAX_LINKS; ++it) {
    const LinkAction* action = (*it)->getAction();
    if (!action || action->getKind() != actionURI || !action->isOk()) continue;
    std::string uri = clean_uri(static_cast<const LinkURI*>(action)->getURI());
    if (uri.empty()) continue;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    (*it)->getRect(&x1, &y1, &x2, &y2);
    x1 -= crop->x1, x2 -= crop->x1, y1 -= crop->y1, y2 -= crop->y1;
    // Into the rotated page's frame, still bottom-left based.
    double ax = x1, ay = y1, aw = x2 - x1, ah = y2 - y1;
    if (rotate == 90) {
      ax = y1, ay = height - x2, aw = y2 - y1, ah = x2 - x1;
    } else if (rotate == 180) {
      ax = width - x2, ay = height - y2;
    } else if (rotate == 270) {
      ax = width - y2, ay = x1, aw = y2 - y1, ah = x2 - x1;
    }
    const double bx = ax + aw, by = ay + ah;
    LinkArea area;
    area.box = {static_cast<float>(std::min(ax, bx)), static_cast<float>(height - std::max(ay, by)),
                static_cast<float>(std::max(ax, bx)), static_cast<float>(height - std::min(ay, by))};
    area.uri = std::move(uri);
    out.links.push_back(std::move(area));
  }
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
