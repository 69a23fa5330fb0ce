#include "converter/readers/pdf/hostile_objects.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>
// Poppler's core: objects, streams and the page tree.
#include <Catalog.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <XRef.h>

#include "converter/readers/pdf/image_headers.hpp"

namespace vellumo::pdf {
namespace {

// An image may be as fine as a 600 dpi scan with its margins; past that its pixels are
// more than the page can show when drawn for OCR at 300 dpi.
constexpr double MAX_IMAGE_DPI = 720;
constexpr std::uint64_t MAX_IMAGE_PIXELS = 160'000'000;  // four times what a page is drawn at, at most
// No JBIG2 image needs more data than this; a filter below it that gives more is a bomb.
constexpr std::size_t MAX_JBIG2_BYTES = 32 << 20;
constexpr std::size_t JPX_HEADER_BYTES = 1 << 20;  // where its sizes are
// The content of the largest real pages (maps, drawings) is a few tens of megabytes.
constexpr std::size_t MAX_CONTENT_BYTES = std::size_t{128} << 20;
constexpr int MAX_DEPTH = 12;               // forms within forms
constexpr std::size_t MAX_OBJECTS = 20000;  // looked at for one page

bool is_image_filter(std::string_view name) {
  return name == "JBIG2Decode" || name == "JPXDecode" || name == "DCTDecode" || name == "DCT" ||
         name == "CCITTFaxDecode" || name == "CCF";
}

std::vector<std::string> filter_names(Dict* dict) {
  std::vector<std::string> names;
  Object filter = dict->lookup("Filter");
  if (filter.isNull()) filter = dict->lookup("F");  // as the engine reads it too
  if (filter.isName()) names.emplace_back(filter.getName());
  for (int i = 0; filter.isArray() && i < filter.arrayGetLength() && i < 16; ++i) {
    Object name = filter.arrayGet(i);
    if (name.isName()) names.emplace_back(name.getName());
  }
  return names;
}

// Up to `limit` bytes of a stream, from its start; `more` tells whether it goes on.
std::string read_bytes(Stream* stream, std::size_t limit, bool& more) {
  std::string out;
  more = false;
  if (!stream) return out;
  stream->reset();
  unsigned char buf[1 << 16];
  while (out.size() < limit) {
    const int want = static_cast<int>(std::min(sizeof buf, limit - out.size()));
    const int n = stream->doGetChars(want, buf);
    if (n <= 0) break;
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  more = out.size() >= limit && stream->getChar() != EOF;
  stream->close();
  return out;
}

// What a content stream decodes to, read without keeping it: more than `limit` bytes, or
// an image drawn inline in an encoding decoded whole. Those names appear in content only in
// an inline image's dictionary, where they have no place (they are for image objects).
struct ContentScan {
  bool too_long = false;
  const char* inline_filter = nullptr;
};

ContentScan scan_content(Stream* stream, std::size_t limit) {
  ContentScan out;
  if (!stream) return out;
  static constexpr const char* WHOLE[] = {"/JBIG2Decode", "/JPXDecode"};
  constexpr std::size_t KEEP = 16;  // of the bytes before, for a name across two reads
  stream->reset();
  std::string window;
  unsigned char buf[1 << 16];
  std::size_t seen = 0;
  int n = 0;
  while (seen <= limit && (n = stream->doGetChars(static_cast<int>(sizeof buf), buf)) > 0) {
    seen += static_cast<std::size_t>(n);
    window.erase(0, window.size() > KEEP ? window.size() - KEEP : 0);
    window.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    for (const char* name : WHOLE)
      if (!out.inline_filter && window.find(name) != std::string::npos) out.inline_filter = name + 1;
  }
  stream->close();
  out.too_long = seen > limit;
  return out;
}

std::string pixel_count(std::uint64_t n) { return fmt::format("{} pixels", n); }

// Why a stream of content is not to be drawn ("" when it may be).
std::string content_problem(Object& content) {
  for (const std::string& f : filter_names(content.streamGetDict()))
    if (is_image_filter(f)) return fmt::format("it is given as image data ({})", f);
  const ContentScan scan = scan_content(content.getStream(), MAX_CONTENT_BYTES);
  if (scan.too_long) return fmt::format("it holds more than {} MB", MAX_CONTENT_BYTES >> 20);
  if (scan.inline_filter)
    return fmt::format("it draws an image inline in {}, which is decoded whole", scan.inline_filter);
  return {};
}

struct PageWalk {
  XRef* xref;
  std::uint64_t budget;  // pixels an image may have
  std::set<int> seen;
  std::vector<std::pair<Ref, std::string>> refused;

  void refuse(Ref ref, std::string why) { refused.emplace_back(ref, std::move(why)); }

  // What an image stream would cost the engine, or why it is left out ("" keeps it).
  std::string judge_image(Object& image) {
    Dict* dict = image.streamGetDict();
    const std::vector<std::string> filters = filter_names(dict);
    for (std::size_t i = 0; i + 1 < filters.size(); ++i)
      if (filters[i] == "JBIG2Decode" || filters[i] == "JPXDecode")
        return fmt::format("its {} data is filtered again after decoding", filters[i]);
    if (filters.empty() || (filters.back() != "JBIG2Decode" && filters.back() != "JPXDecode")) return {};
    const std::string& kind = filters.back() == "JBIG2Decode" ? "JBIG2" : "JPEG 2000";
    Object w = dict->lookup("Width"), h = dict->lookup("Height");
    if (w.isInt() && h.isInt() && w.getInt() > 0 && h.getInt() > 0) {
      const auto declared = static_cast<std::uint64_t>(w.getInt()) * static_cast<std::uint64_t>(h.getInt());
      if (declared > budget)
        return fmt::format("it is a {} image of {} x {} pixels, more than the page can show ({})", kind,
                           w.getInt(), h.getInt(), pixel_count(budget));
    }
    Stream* top = image.getStream();
    if (!top || (top->getKind() != strJBIG2 && top->getKind() != strJPX)) return {};
    bool more = false;
    DeclaredImage declared;
    if (top->getKind() == strJBIG2) {
      std::string globals;
      Object parms = dict->lookup("DecodeParms");
      if (parms.isNull()) parms = dict->lookup("DP");
      if (parms.isArray() && parms.arrayGetLength() > 0) parms = parms.arrayGet(parms.arrayGetLength() - 1);
      if (parms.isDict()) {
        Object g = parms.dictLookup("JBIG2Globals");
        bool more_globals = false;
        if (g.isStream()) globals = read_bytes(g.getStream(), MAX_JBIG2_BYTES, more_globals);
        if (more_globals) return "its JBIG2 globals hold more data than any image needs";
      }
      const std::string data = read_bytes(top->getNextStream(), MAX_JBIG2_BYTES, more);
      if (more) return "its JBIG2 data is larger than any image needs";
      declared = jbig2_declared(globals, data);
    } else {
      declared = jpx_declared(read_bytes(top->getNextStream(), JPX_HEADER_BYTES, more));
    }
    if (!declared.damage.empty()) return fmt::format("its {} data is damaged ({})", kind, declared.damage);
    if (declared.pixels > budget)
      return fmt::format("its {} data declares {}, more than the page can show ({})", kind,
                         pixel_count(declared.pixels), pixel_count(budget));
    return {};
  }

  // A stream of content (a page's, a form's, a pattern's or a glyph's) that an image
  // decoder would have to decode first (no content is ever written so), that holds more
  // than any page's content, or that draws a JBIG2 or JPEG 2000 image inline: one operator
  // of it (a string of a thousand million letters, that image, which even the text pass
  // decodes to skip it) runs to its end before the engine looks at the page's budget again.
  bool costly_content(Ref ref, Object& content, const char* what) {
    std::string why = content_problem(content);
    if (why.empty()) return false;
    refuse(ref, fmt::format("{} was left out: {}", what, why));
    return true;
  }

  // Where an object stands decides what its streams are: content (drawn with the page's
  // operators), a dictionary whose entries are content (glyph procedures, appearances), or
  // data (fonts, functions, colour profiles, images).
  enum class Role { data, content, contents };

  static Role role_of(const char* key, Role around) {
    if (around == Role::contents) return Role::content;
    if (std::string_view(key) == "CharProcs" || std::string_view(key) == "AP") return Role::contents;
    return Role::data;
  }

  // Entries that lead away from the page (to its tree, other pages, other annotations).
  static bool away(const char* key) {
    for (const char* k :
         {"Parent", "P", "Popup", "IRT", "Dest", "A", "AA", "Next", "Prev", "First", "Last", "Kids"})
      if (std::string_view(key) == k) return true;
    return false;
  }

  // Everything the page reaches through `obj`: each stream on the way is judged.
  void reach(const Object& obj, int depth, Role role, const char* what) {
    if (depth > MAX_DEPTH || seen.size() >= MAX_OBJECTS) return;
    if (obj.isRef()) {
      if (!seen.insert(obj.getRefNum()).second) return;
      Object target = obj.fetch(xref);
      visit(target, obj.getRef(), depth, role, what);
    } else if (obj.isDict() || obj.isArray() || obj.isStream()) {
      Object direct = obj.copy();
      visit(direct, Ref::INVALID(), depth, role, what);
    }
  }

  void visit(Object& obj, Ref ref, int depth, Role role, const char* what) {
    if (obj.isArray()) {
      for (int i = 0; i < obj.arrayGetLength(); ++i) reach(obj.arrayGetNF(i), depth + 1, role, what);
      return;
    }
    Dict* dict = obj.isStream() ? obj.streamGetDict() : obj.isDict() ? obj.getDict() : nullptr;
    if (!dict) return;
    if (obj.isStream() && ref != Ref::INVALID()) {
      if (dict->lookup("Subtype").isName("Image")) {
        if (std::string why = judge_image(obj); !why.empty()) {
          refuse(ref, "an image was left out: " + why);
          return;
        }
      } else if (role == Role::content || dict->lookup("Subtype").isName("Form") ||
                 dict->lookup("PatternType").isInt()) {
        const char* label = role == Role::content                 ? what
                            : dict->lookup("PatternType").isInt() ? "a pattern"
                                                                  : "a form";
        if (costly_content(ref, obj, label)) return;
      } else {
        for (const std::string& f : filter_names(dict))
          if (is_image_filter(f)) {
            refuse(ref, fmt::format("a stream of data was left out: it is given as image data ({})", f));
            return;
          }
      }
    }
    for (int i = 0; i < dict->getLength(); ++i) {
      const char* key = dict->getKey(i);
      if (away(key)) continue;
      const Role inner = role_of(key, role);
      reach(dict->getValNF(i), depth + 1, inner, inner == Role::data ? what : "an appearance or a glyph");
    }
  }
};

Object empty_stream(XRef* xref) {
  static const char nothing[1] = {0};
  return Object(static_cast<Stream*>(new MemStream(nothing, 0, 0, Object(new Dict(xref)))));
}

}  // namespace

std::string costly_page_contents(PDFDoc& doc, int index) {
  Catalog* catalog = doc.getCatalog();
  Page* page = catalog ? catalog->getPage(index + 1) : nullptr;
  if (!page) return {};
  Object contents = page->getContents();
  std::vector<Object> parts;
  if (contents.isArray())
    for (int i = 0; i < contents.arrayGetLength(); ++i) parts.push_back(contents.arrayGet(i));
  else
    parts.push_back(std::move(contents));
  for (Object& part : parts)
    if (part.isStream())
      if (std::string why = content_problem(part); !why.empty()) return why;
  return {};
}

int bound_annotations(PDFDoc& doc, std::size_t max_nodes) {
  XRef* xref = doc.getXRef();
  Object catalog = xref->getCatalog();
  if (!catalog.isDict()) return 0;
  std::vector<Object> todo;
  todo.push_back(catalog.dictLookupNF("Pages").copy());
  std::set<int> seen;
  int cut = 0;
  while (!todo.empty() && seen.size() < max_nodes) {
    const Object ref = std::move(todo.back());
    todo.pop_back();
    if (!ref.isRef() || !seen.insert(ref.getRefNum()).second) continue;
    Object node = ref.fetch(xref);
    if (!node.isDict()) continue;
    Object kids = node.dictLookup("Kids");
    if (kids.isArray()) {
      for (int i = kids.arrayGetLength() - 1; i >= 0 && todo.size() < max_nodes; --i)
        todo.push_back(kids.arrayGetNF(i).copy());
      continue;
    }
    const Object& listed = node.dictLookupNF("Annots");
    Object annots = listed.fetch(xref);
    if (!annots.isArray() || static_cast<std::size_t>(annots.arrayGetLength()) <= MAX_ANNOTATIONS) continue;
    auto* kept = new Array(xref);
    for (std::size_t i = 0; i < MAX_ANNOTATIONS; ++i)
      kept->add(annots.arrayGetNF(static_cast<int>(i)).copy());
    Object bounded(kept);
    if (listed.isRef()) {
      xref->setModifiedObject(&bounded, listed.getRef());
    } else {
      node.dictSet("Annots", std::move(bounded));
      xref->setModifiedObject(&node, ref.getRef());
    }
    ++cut;
  }
  return cut;
}

std::vector<std::string> leave_out_costly_streams(PDFDoc& doc, int index) {
  std::vector<std::string> out;
  Catalog* catalog = doc.getCatalog();
  Page* page = catalog ? catalog->getPage(index + 1) : nullptr;
  Ref* page_ref = catalog ? catalog->getPageRef(index + 1) : nullptr;
  if (!page || !page_ref) return out;
  XRef* xref = doc.getXRef();
  const double area = std::max(1.0, page->getCropWidth() / 72) * std::max(1.0, page->getCropHeight() / 72);
  PageWalk walk{xref,
                std::min(MAX_IMAGE_PIXELS, static_cast<std::uint64_t>(area * MAX_IMAGE_DPI * MAX_IMAGE_DPI))};

  // The content as the engine's page holds it: a list of streams by number, or one stream,
  // whose number only the page's dictionary tells.
  if (Object listed = page->getContents(); listed.isArray()) {
    walk.reach(listed, 0, PageWalk::Role::content, "a content stream");
  } else if (Object dict = xref->fetch(*page_ref); dict.isDict()) {
    walk.reach(dict.dictLookupNF("Contents"), 0, PageWalk::Role::content, "a content stream");
  }
  if (Object* res = page->getResourceDictObject()) walk.reach(*res, 0, PageWalk::Role::data, "a form");
  walk.reach(page->getAnnotsObject(), 0, PageWalk::Role::data, "an annotation");

  for (auto& [ref, why] : walk.refused) {
    Object nothing = empty_stream(xref);
    xref->setModifiedObject(&nothing, ref);
    out.push_back(std::move(why));
  }
  return out;
}

}  // namespace vellumo::pdf
