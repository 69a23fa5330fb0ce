#include "converter/readers/pdf/poppler_document.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>
// GLib only here: the core's headers stay free of it.
#include <poppler-global.h>
#include <poppler.h>

#include "app/error_log.hpp"
#include "app/file_names.hpp"
#include "converter/converter.hpp"

namespace vellumo::pdf {
namespace {

// Poppler reports every broken object it meets; a damaged file can give thousands.
// Keep the first few of the current document, for the log when opening fails.
constexpr std::size_t MAX_ENGINE_MESSAGES = 3;
thread_local std::vector<std::string> engine_messages;

void collect_engine_message(const std::string& message, void*) {
  if (engine_messages.size() < MAX_ENGINE_MESSAGES) engine_messages.push_back(message);
}

void route_engine_messages() {
  static std::once_flag once;
  // The hook lives in Poppler's core, which both interfaces share.
  std::call_once(once, [] { poppler::set_debug_error_function(collect_engine_message, nullptr); });
}

struct PageHandle {
  ::PopplerPage* page;
  explicit PageHandle(::PopplerPage* p) : page(p) {}
  ~PageHandle() {
    if (page) g_object_unref(page);
  }
  PageHandle(const PageHandle&) = delete;
  PageHandle& operator=(const PageHandle&) = delete;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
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
  std::string bytes;  // Poppler reads from this buffer for the document's whole life
  ::PopplerDocument* doc = nullptr;
  ~Impl() {
    if (doc) g_object_unref(doc);
  }
};

namespace {

bool is_locked(GError* error) {
  const bool locked = error && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
  if (error) g_error_free(error);
  return locked;
}

}  // namespace

PopplerDocument::PopplerDocument(std::string bytes) : _impl(std::make_unique<Impl>()) {
  route_engine_messages();
  engine_messages.clear();
  _impl->bytes = std::move(bytes);
  GBytes* data = g_bytes_new_static(_impl->bytes.data(), _impl->bytes.size());
  GError* error = nullptr;
  _impl->doc = poppler_document_new_from_bytes(data, nullptr, &error);
  g_bytes_unref(data);
  _opened(is_locked(error));
}

PopplerDocument::PopplerDocument(const File& file) : _impl(std::make_unique<Impl>()) {
  route_engine_messages();
  engine_messages.clear();
  std::error_code ec;
  const std::string absolute = path_string(std::filesystem::absolute(fs_path(file.path), ec));
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  GError* error = nullptr;
  if (uri) _impl->doc = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  _opened(is_locked(error));
}

void PopplerDocument::_opened(bool locked) {
  if (_impl->doc) return;
  if (locked) throw ConversionError("the PDF is protected by a password and cannot be opened without it");
  for (const std::string& message : engine_messages) _log(fmt::format("PDF engine: {}", message));
  throw ConversionError("the PDF cannot be read: the file is damaged or is not a PDF");
}

PopplerDocument::~PopplerDocument() = default;

int PopplerDocument::page_count() const { return poppler_document_get_n_pages(_impl->doc); }

RawPage PopplerDocument::page(int index, std::size_t max_glyphs) const {
  RawPage out;
  PageHandle handle(poppler_document_get_page(_impl->doc, index));
  if (!handle.page) return out;
  double width = 0, height = 0;
  poppler_page_get_size(handle.page, &width, &height);
  out.width = static_cast<float>(width);
  out.height = static_cast<float>(height);

  char* text = poppler_page_get_text(handle.page);
  PopplerRectangle* rects = nullptr;
  guint rect_count = 0;
  if (text && *text) poppler_page_get_text_layout(handle.page, &rects, &rect_count);
  GList* attributes = (text && *text) ? poppler_page_get_text_attributes(handle.page) : nullptr;

  std::map<std::pair<std::string, float>, std::uint32_t> font_ids;
  GList* attr = attributes;
  std::uint32_t current_font = 0;
  int current_end = -1;
  auto font_for = [&](int char_index) {
    if (char_index <= current_end) return current_font;
    while (attr && static_cast<PopplerTextAttributes*>(attr->data)->end_index < char_index) attr = attr->next;
    if (!attr) return current_font;
    auto* a = static_cast<PopplerTextAttributes*>(attr->data);
    const std::string name = a->font_name ? a->font_name : "";
    const float size = static_cast<float>(a->font_size);
    auto [it, added] = font_ids.try_emplace({name, size}, static_cast<std::uint32_t>(out.fonts.size()));
    if (added) out.fonts.push_back(style_from_font_name(name, size));
    current_font = it->second;
    current_end = a->end_index;
    return current_font;
  };

  if (text) {
    const gchar* p = text;
    std::size_t i = 0;
    out.glyphs.reserve(std::min<std::size_t>(rect_count, max_glyphs));
    while (*p && i < rect_count && out.glyphs.size() < max_glyphs) {
      gunichar c = g_utf8_get_char_validated(p, -1);
      if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;
      const PopplerRectangle& r = rects[i];
      Glyph g;
      g.code = c;
      g.box = {static_cast<float>(r.x1), static_cast<float>(r.y1), static_cast<float>(r.x2),
               static_cast<float>(r.y2)};
      g.font = font_for(static_cast<int>(i));
      out.glyphs.push_back(g);
      p = g_utf8_next_char(p);
      ++i;
    }
  }
  if (out.fonts.empty()) out.fonts.push_back(FontStyle{10, false, false});
  if (attributes) poppler_page_free_text_attributes(attributes);
  g_free(rects);
  g_free(text);

  GList* mapping = poppler_page_get_link_mapping(handle.page);
  for (GList* l = mapping; l; l = l->next) {
    auto* m = static_cast<PopplerLinkMapping*>(l->data);
    if (!m->action || m->action->type != POPPLER_ACTION_URI || !m->action->uri.uri) continue;
    // Link areas come in PDF space, whose origin is the bottom left.
    LinkArea area;
    area.box = {static_cast<float>(std::min(m->area.x1, m->area.x2)),
                static_cast<float>(height - std::max(m->area.y1, m->area.y2)),
                static_cast<float>(std::max(m->area.x1, m->area.x2)),
                static_cast<float>(height - std::min(m->area.y1, m->area.y2))};
    area.uri = m->action->uri.uri;
    out.links.push_back(std::move(area));
    if (out.links.size() >= 2000) break;
  }
  if (mapping) poppler_page_free_link_mapping(mapping);
  return out;
}

namespace {

int destination_page(::PopplerDocument* doc, PopplerDest* dest) {
  if (!dest) return -1;
  if (dest->type == POPPLER_DEST_NAMED) {
    if (!dest->named_dest) return -1;
    PopplerDest* found = poppler_document_find_dest(doc, dest->named_dest);
    int page = found ? found->page_num - 1 : -1;
    if (found) poppler_dest_free(found);
    return page;
  }
  return dest->page_num > 0 ? dest->page_num - 1 : -1;
}

void walk_outline(::PopplerDocument* doc, PopplerIndexIter* iter, int level, int max_depth,
                  std::size_t max_entries, std::vector<OutlineEntry>& out) {
  do {
    if (out.size() >= max_entries) return;
    PopplerAction* action = poppler_index_iter_get_action(iter);
    if (action) {
      OutlineEntry entry;
      entry.level = level;
      if (action->any.title) entry.title = action->any.title;
      if (action->type == POPPLER_ACTION_GOTO_DEST)
        entry.page = destination_page(doc, action->goto_dest.dest);
      poppler_action_free(action);
      if (!entry.title.empty()) out.push_back(std::move(entry));
    }
    if (level < max_depth) {
      PopplerIndexIter* child = poppler_index_iter_get_child(iter);
      if (child) {
        walk_outline(doc, child, level + 1, max_depth, max_entries, out);
        poppler_index_iter_free(child);
      }
    }
  } while (poppler_index_iter_next(iter));
}

}  // namespace

std::vector<OutlineEntry> PopplerDocument::outline(std::size_t max_entries, int max_depth) const {
  std::vector<OutlineEntry> out;
  PopplerIndexIter* iter = poppler_index_iter_new(_impl->doc);
  if (!iter) return out;
  walk_outline(_impl->doc, iter, 1, max_depth, max_entries, out);
  poppler_index_iter_free(iter);
  return out;
}

}  // namespace vellumo::pdf
