#include "converter/readers/pdf/hostile_objects.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>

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
constexpr int MAX_DEPTH = 12;              // forms within forms
constexpr std::size_t MAX_STREAMS = 4000;  // looked at on one page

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
    for (const std::string& f : filter_names(content.streamGetDict()))
      if (is_image_filter(f)) {
        refuse(ref, fmt::format("{} was left out: it is given as image data ({})", what, f));
        return true;
      }
    const ContentScan scan = scan_content(content.getStream(), MAX_CONTENT_BYTES);
    if (scan.too_long) {
      refuse(ref, fmt::format("{} was left out: it holds more than {} MB", what, MAX_CONTENT_BYTES >> 20));
      return true;
    }
    if (scan.inline_filter) {
      refuse(ref, fmt::format("{} was left out: it draws an image inline in {}, which is decoded whole", what,
                              scan.inline_filter));
      return true;
    }
    return false;
  }

  bool first_visit(const Object& ref) {
    return ref.isRef() && seen.size() < MAX_STREAMS && seen.insert(ref.getRefNum()).second;
  }

  // An XObject, a pattern, a glyph procedure or an appearance: a stream, by reference.
  void stream(const Object& ref, int depth, const char* what) {
    if (!first_visit(ref) || depth > MAX_DEPTH) return;
    Object obj = ref.fetch(xref);
    if (!obj.isStream()) return;
    Dict* dict = obj.streamGetDict();
    Object subtype = dict->lookup("Subtype");
    if (subtype.isName("Image")) {
      std::string why = judge_image(obj);
      if (!why.empty()) {
        refuse(ref.getRef(), "an image was left out: " + why);
        return;
      }
      for (const char* mask : {"SMask", "Mask"}) stream(dict->lookupNF(mask), depth + 1, "its mask");
      return;
    }
    if (costly_content(ref.getRef(), obj, what)) return;
    Object res = dict->lookup("Resources");
    if (res.isDict()) resources(res.getDict(), depth + 1);
  }

  void each_stream(Object dict, int depth, const char* what) {
    for (int i = 0; dict.isDict() && i < dict.dictGetLength(); ++i) stream(dict.dictGetValNF(i), depth, what);
  }

  void resources(Dict* res, int depth) {
    if (depth > MAX_DEPTH) return;
    each_stream(res->lookup("XObject"), depth, "a form");
    each_stream(res->lookup("Pattern"), depth, "a pattern");
    Object fonts = res->lookup("Font");
    for (int i = 0; fonts.isDict() && i < fonts.dictGetLength(); ++i) {
      Object font = fonts.dictGetVal(i);
      if (!font.isDict() || !font.dictLookup("Subtype").isName("Type3")) continue;
      each_stream(font.dictLookup("CharProcs"), depth + 1, "a glyph");
      Object own = font.dictLookup("Resources");
      if (own.isDict()) resources(own.getDict(), depth + 1);
    }
    Object states = res->lookup("ExtGState");
    for (int i = 0; states.isDict() && i < states.dictGetLength(); ++i) {
      Object state = states.dictGetVal(i);
      Object mask = state.isDict() ? state.dictLookup("SMask") : Object(objNull);
      if (mask.isDict()) stream(mask.dictLookupNF("G"), depth + 1, "a soft mask");
    }
  }

  void annotations(Object annots) {
    for (int i = 0; annots.isArray() && i < annots.arrayGetLength(); ++i) {
      Object annot = annots.arrayGet(i);
      Object ap = annot.isDict() ? annot.dictLookup("AP") : Object(objNull);
      Object normal = ap.isDict() ? ap.dictLookup("N") : Object(objNull);
      if (normal.isStream())
        stream(ap.dictLookupNF("N"), 1, "an annotation");
      else
        each_stream(std::move(normal), 1, "an annotation");
    }
  }
};

Object empty_stream(XRef* xref) {
  static const char nothing[1] = {0};
  return Object(static_cast<Stream*>(new MemStream(nothing, 0, 0, Object(new Dict(xref)))));
}

}  // namespace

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

  Object dict = xref->fetch(*page_ref);
  if (dict.isDict()) {
    const Object& contents = dict.dictLookupNF("Contents");
    Object list = contents.fetch(xref);
    std::vector<Object> parts;
    if (list.isArray()) {
      for (int i = 0; i < list.arrayGetLength(); ++i) parts.push_back(list.arrayGetNF(i).copy());
    } else {
      parts.push_back(contents.copy());
    }
    for (const Object& part : parts) {
      if (!walk.first_visit(part)) continue;
      Object content = part.fetch(xref);
      if (content.isStream()) walk.costly_content(part.getRef(), content, "a content stream");
    }
  }
  if (Dict* res = page->getResourceDict()) walk.resources(res, 0);
  walk.annotations(page->getAnnotsObject());

  for (auto& [ref, why] : walk.refused) {
    Object nothing = empty_stream(xref);
    xref->setModifiedObject(&nothing, ref);
    out.push_back(std::move(why));
  }
  return out;
}

}  // namespace vellumo::pdf
