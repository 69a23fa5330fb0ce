// EPUB 2 and 3: the package document found through META-INF/container.xml gives the
// metadata, the manifest and the spine; each spine document goes through the HTML
// reader. Links between chapters become links to the headings they point at, or plain
// text, once all chapters are read.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <pugixml.hpp>

#include "base/file_names.hpp"
#include "converter/data_uri.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/markup_text.hpp"
#include "converter/ooxml/package.hpp"
#include "converter/readers.hpp"
#include "converter/readers/html/html_reader.hpp"
#include "converter/readers/html/notes.hpp"
#include "converter/text_decode.hpp"
#include "converter/zip_reader.hpp"

namespace vellumo::readers {
namespace {

using ooxml::local_name;

// Marks a link target as a place inside the book until all chapters are known.
constexpr char INTERNAL = '\x01';
// Font obfuscation: the IDPF and the Adobe algorithm. Anything else is real encryption.
constexpr std::string_view FONT_OBFUSCATION[] = {"http://www.idpf.org/2008/embedding",
                                                 "http://ns.adobe.com/pdf/enc#RC"};
// Images embedded as data URIs beyond this size are shortened instead.
constexpr std::size_t MAX_EMBEDDED_IMAGE = std::size_t{32} << 20;

struct ManifestItem {
  std::string path;  // inside the container
  std::string media_type;
};

struct Package {
  std::string title;
  std::vector<std::string> creators;
  std::string publisher, date, language;
  std::map<std::string, ManifestItem> manifest;  // by id
  std::vector<std::string> spine;                // idrefs in reading order
};

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex(s[i + 1]);
      int lo = hex(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool has_scheme(std::string_view href) {
  std::size_t colon = href.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = href[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
          (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
      return false;
  }
  return true;
}

pugi::xml_document parse_xml(ContainerReader& book, std::string_view part) {
  std::string data = book.read(part);
  // pugixml passes malformed UTF-8 through; a byte-order mark of UTF-16 it reads itself.
  if (!data.starts_with("\xFF\xFE") && !data.starts_with("\xFE\xFF") && !is_valid_utf8(data))
    data = charset_to_utf8(data, "UTF-8").value_or(std::string());
  pugi::xml_document doc;
  if (!doc.load_buffer(data.data(), data.size(), pugi::parse_default))
    throw ConversionError(fmt::format("not a valid EPUB file ({} is not well-formed XML)", part));
  return doc;
}

pugi::xml_node first_child(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node c : parent.children())
    if (c.type() == pugi::node_element && local_name(c) == name) return c;
  return {};
}

std::string package_path(ContainerReader& book) {
  if (!book.has("META-INF/container.xml"))
    throw ConversionError("not a valid EPUB file (META-INF/container.xml is missing)");
  pugi::xml_document doc = parse_xml(book, "META-INF/container.xml");
  std::string fallback;
  std::vector<pugi::xml_node> stack{doc.document_element()};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (local_name(n) == "rootfile") {
      std::string path = percent_decode(ooxml::attribute(n, "full-path").value());
      std::string_view type = ooxml::attribute(n, "media-type").value();
      if (type == "application/oebps-package+xml" && !path.empty()) return path;
      if (fallback.empty()) fallback = path;
    }
    for (pugi::xml_node c : n.children())
      if (c.type() == pugi::node_element) stack.push_back(c);
  }
  if (fallback.empty())
    throw ConversionError("not a valid EPUB file (container.xml names no package document)");
  return fallback;
}

Package read_package(ContainerReader& book, const std::string& opf_path) {
  if (!book.has(opf_path))
    throw ConversionError(
        fmt::format("not a valid EPUB file (the package document {} is missing)", opf_path));
  pugi::xml_document doc = parse_xml(book, opf_path);
  pugi::xml_node root = doc.document_element();
  Package pkg;
  if (pugi::xml_node meta = first_child(root, "metadata")) {
    for (pugi::xml_node m : meta.children()) {
      if (m.type() != pugi::node_element) continue;
      std::string_view name = local_name(m);
      std::string value = collapse_blanks(m.text().get());
      if (value.empty()) continue;
      if (name == "title" && pkg.title.empty()) pkg.title = value;
      if (name == "creator") pkg.creators.push_back(value);
      if (name == "publisher" && pkg.publisher.empty()) pkg.publisher = value;
      if (name == "date" && pkg.date.empty()) pkg.date = value;
      if (name == "language" && pkg.language.empty()) pkg.language = value;
    }
  }
  if (pugi::xml_node manifest = first_child(root, "manifest")) {
    for (pugi::xml_node item : manifest.children()) {
      if (item.type() != pugi::node_element || local_name(item) != "item") continue;
      // A fragment names a place in the file, not the file ("c.xhtml#start").
      std::string_view raw = item.attribute("href").value();
      std::string href = percent_decode(raw.substr(0, raw.find('#')));
      std::string id = item.attribute("id").value();
      if (href.empty() || id.empty() || has_scheme(href)) continue;
      pkg.manifest.emplace(
          id, ManifestItem{ooxml::resolve_target(opf_path, href), item.attribute("media-type").value()});
    }
  }
  if (pugi::xml_node spine = first_child(root, "spine"))
    for (pugi::xml_node ref : spine.children())
      if (ref.type() == pugi::node_element && local_name(ref) == "itemref")
        pkg.spine.emplace_back(ref.attribute("idref").value());
  return pkg;
}

// Paths of parts that are truly encrypted (not merely obfuscated fonts).
std::set<std::string> encrypted_parts(ContainerReader& book) {
  std::set<std::string> out;
  if (!book.has("META-INF/encryption.xml")) return out;
  pugi::xml_document doc = parse_xml(book, "META-INF/encryption.xml");
  for (pugi::xml_node data : doc.document_element().children()) {
    if (local_name(data) != "EncryptedData") continue;
    std::string algorithm = ooxml::attribute(ooxml::child(data, "EncryptionMethod"), "Algorithm").value();
    bool obfuscation = false;
    for (std::string_view f : FONT_OBFUSCATION) obfuscation = obfuscation || algorithm == f;
    if (obfuscation) continue;
    pugi::xml_node ref = ooxml::child(ooxml::child(data, "CipherData"), "CipherReference");
    std::string uri = percent_decode(ooxml::attribute(ref, "URI").value());
    if (!uri.empty()) out.insert(ooxml::resolve_target("", uri));
  }
  return out;
}

// --- in-book links --------------------------------------------------------------

void plain_text_of(const Inlines& ins, std::string& out) {
  for (const Inline& in : ins) {
    if (in.type == Inline::Type::text || in.type == Inline::Type::code) out += in.text;
    plain_text_of(in.children, out);
  }
}

// The anchor GitHub-style renderers give a heading: lower case, letters, digits, blanks
// as hyphens, "-" and "_" kept, everything else dropped; repeats numbered.
std::string heading_slug(const Inlines& ins, std::map<std::string, int>& used) {
  std::string text;
  plain_text_of(ins, text);
  std::string slug;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  int32_t i = 0, n = static_cast<int32_t>(std::min<std::size_t>(text.size(), 1 << 20));
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) continue;
    if (c == ' ') {
      slug += '-';
    } else if (c == '-' || c == '_' || u_isalnum(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0) {
      c = u_tolower(c);
      char buf[4];
      int32_t len = 0;
      UBool error = false;
      U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), len, 4, c, error);
      if (!error) slug.append(buf, static_cast<std::size_t>(len));
    }
  }
  int& count = used[slug];
  std::string result = count == 0 ? slug : slug + "-" + std::to_string(count);
  ++count;
  return result;
}

class LinkResolver {
 public:
  // Pass 1: the anchors each heading carries, "path#id" or "path" for a chapter's top.
  void collect(Blocks& blocks) {
    for (Block& b : blocks) {
      if (b.type == Block::Type::heading) {
        std::string slug = heading_slug(b.inlines, used_);
        std::size_t pos = 0;
        while (pos < b.text.size()) {
          std::size_t eol = b.text.find('\n', pos);
          std::string key = b.text.substr(pos, eol - pos);
          slugs_.emplace(key, slug);
          pos = eol == std::string::npos ? b.text.size() : eol + 1;
        }
        b.text.clear();
      }
      collect(b.children);
      for (Blocks& item : b.items) collect(item);
    }
  }
  // Pass 2: in-book targets become "#slug", or the link its text.
  void rewrite(Blocks& blocks) {
    for (Block& b : blocks) {
      rewrite(b.inlines);
      for (TableRow& row : b.rows)
        for (Inlines& cell : row.cells) rewrite(cell);
      rewrite(b.children);
      for (Blocks& item : b.items) rewrite(item);
    }
  }

 private:
  void rewrite(Inlines& ins) {
    for (std::size_t i = 0; i < ins.size(); ++i) {
      rewrite(ins[i].children);
      if (ins[i].type != Inline::Type::link || ins[i].target.empty() || ins[i].target[0] != INTERNAL)
        continue;
      auto found = slugs_.find(ins[i].target.substr(1));
      if (found != slugs_.end()) {
        ins[i].target = "#" + found->second;
        continue;
      }
      Inlines children = std::move(ins[i].children);
      ins.erase(ins.begin() + static_cast<std::ptrdiff_t>(i));
      ins.insert(ins.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(children.begin()),
                 std::make_move_iterator(children.end()));
      i += children.size();
      --i;
    }
  }

  std::map<std::string, int> used_;
  std::map<std::string, std::string> slugs_;
};

// A chapter's anchors ("" for its top, or an element id) keyed by the chapter's path.
void key_anchors(Blocks& blocks, const std::string& chapter) {
  for (Block& b : blocks) {
    if (b.type == Block::Type::heading && !b.text.empty()) {
      std::string keys;
      std::size_t pos = 0;
      while (pos < b.text.size()) {
        std::size_t eol = b.text.find('\n', pos);
        std::string id = b.text.substr(pos, eol - pos);
        keys += id.empty() ? chapter + '\n' : chapter + '#' + id + '\n';
        pos = eol == std::string::npos ? b.text.size() : eol + 1;
      }
      b.text = std::move(keys);
    }
    key_anchors(b.children, chapter);
    for (Blocks& item : b.items) key_anchors(item, chapter);
  }
}

// Text compared loosely: letters and digits only, in lower case.
std::string loose(const Inlines& ins) {
  std::string text, out;
  plain_text_of(ins, text);
  for (char c : text)
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80)
      out += c;
    else if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string loose(const std::string& s) { return loose(Inlines{Inline::plain(s)}); }

bool has_text(const Block& b) {
  return b.type != Block::Type::paragraph && b.type != Block::Type::heading ? true
                                                                            : !loose(b.inlines).empty();
}

// The book's title is written once, from the metadata: the text of a title page that
// only repeats the metadata goes (its pictures stay), and so does the first heading of
// the first chapter when it is the title again.
void drop_repeated_title(std::vector<Blocks>& parts, const Package& pkg) {
  const std::string title = loose(pkg.title);
  if (title.empty()) return;
  std::set<std::string> facts{title, loose(pkg.publisher), loose(pkg.date)};
  for (const std::string& c : pkg.creators) {
    facts.insert(loose(c));
    facts.insert("by" + loose(c));
  }
  auto repeats = [&](const Block& b) {
    return (b.type == Block::Type::heading || b.type == Block::Type::paragraph) &&
           facts.count(loose(b.inlines));
  };
  for (std::size_t k = 1; k < parts.size(); ++k) {
    Blocks& part = parts[k];
    bool text = false, only_facts = true;
    for (const Block& b : part) {
      if (!has_text(b)) continue;
      text = true;
      only_facts = only_facts && repeats(b);
    }
    if (!text) continue;  // a cover: its picture stays
    if (only_facts) {
      std::erase_if(part, [&](const Block& b) { return has_text(b) && repeats(b); });
      continue;
    }
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (!has_text(part[i])) continue;
      if (part[i].type == Block::Type::heading && loose(part[i].inlines) == title) {
        // Its anchors lead to what follows.
        std::string anchors = std::move(part[i].text);
        part.erase(part.begin() + static_cast<std::ptrdiff_t>(i));
        for (std::size_t j = i; j < part.size(); ++j)
          if (part[j].type == Block::Type::heading) {
            part[j].text = anchors + part[j].text;
            break;
          }
      }
      break;
    }
    return;
  }
}

bool is_html_type(std::string_view type) {
  return type == "application/xhtml+xml" || type == "text/html" || type == "application/xml" ||
         type == "text/xml" || type.empty();
}

}  // namespace

std::string read_epub(const std::string& path, const ConverterOptions& options) {
  ContainerReader book(path, "EPUB");
  const std::set<std::string> encrypted = encrypted_parts(book);
  const std::string opf = package_path(book);
  Package pkg = read_package(book, opf);
  if (pkg.spine.empty())
    throw ConversionError("not a valid EPUB file (its package document lists no chapters)");

  std::set<std::string> chapters;  // paths of the spine documents
  for (const std::string& idref : pkg.spine) {
    auto item = pkg.manifest.find(idref);
    if (item != pkg.manifest.end() && is_html_type(item->second.media_type))
      chapters.insert(item->second.path);
  }
  for (const std::string& part : chapters)
    if (encrypted.count(part))
      throw ConversionError(
          "this EPUB is protected by DRM (its chapters are encrypted) and cannot be converted");

  // The book's blocks chapter by chapter: links can point forward, so all are read before
  // any is written, but each is written and freed in turn.
  std::vector<Blocks> parts(1);
  Blocks& front = parts.front();
  front.push_back(
      Block::heading(1, {Inline::plain(pkg.title.empty() ? std::string(stem(file_name(path))) : pkg.title)}));
  Block facts;
  facts.type = Block::Type::list;
  auto fact = [&](std::string_view label, const std::string& value) {
    if (!value.empty())
      facts.items.push_back({Block::paragraph({Inline::plain(fmt::format("{}: {}", label, value))})});
  };
  std::string authors;
  for (const std::string& c : pkg.creators) authors += (authors.empty() ? "" : ", ") + c;
  fact(pkg.creators.size() > 1 ? "Authors" : "Author", authors);
  fact("Publisher", pkg.publisher);
  fact("Date", pkg.date);
  // "C" and "und" say that the language is not known.
  if (pkg.language != "C" && pkg.language != "und") fact("Language", pkg.language);
  if (!facts.items.empty()) front.push_back(std::move(facts));

  std::set<std::string> done;
  NoteMarks note_marks;
  std::vector<Footnote> notes;
  // Each picture is read and encoded once however many pages show it; every showing
  // counts against the budget.
  std::map<std::string, std::string> pictures;
  std::size_t picture_bytes = 0;
  std::uint64_t markdown_bytes = 0;  // Markdown is seldom longer than the chapters' XHTML
  for (const std::string& idref : pkg.spine) {
    auto item = pkg.manifest.find(idref);
    if (item == pkg.manifest.end()) {
      parts.emplace_back().push_back(Block::paragraph({Inline::wrap(
          Inline::Type::emphasis, {Inline::plain(fmt::format("(Missing chapter: {})", idref))})}));
      continue;
    }
    const std::string& chapter = item->second.path;
    if (!is_html_type(item->second.media_type) || !done.insert(chapter).second) continue;
    if (!book.has(chapter)) {
      parts.emplace_back().push_back(Block::paragraph({Inline::wrap(
          Inline::Type::emphasis, {Inline::plain(fmt::format("(Missing chapter: {})", chapter))})}));
      continue;
    }
    HtmlSettings settings;
    settings.options = options;
    settings.whole_page = false;
    settings.collect_anchors = true;
    settings.note_marks = &note_marks;
    settings.note_key = [&](std::string_view id) { return INTERNAL + chapter + "#" + std::string(id); };
    settings.link_target = [&](const std::string& href) -> std::string {
      if (has_scheme(href)) return href;
      std::size_t hash = href.find('#');
      std::string file = percent_decode(href.substr(0, hash));
      std::string fragment = hash == std::string::npos ? std::string() : href.substr(hash + 1);
      std::string target = file.empty() ? chapter : ooxml::resolve_target(chapter, file);
      if (!chapters.count(target)) return {};  // a file outside the reading order
      return INTERNAL + target + (fragment.empty() ? "" : "#" + percent_decode(fragment));
    };
    settings.image_target = [&](const std::string& src) -> std::string {
      if (src.size() >= 5 && lower_ascii(src.substr(0, 5)) == "data:") {
        if (!options.keep_data_uris || src.size() > MAX_EMBEDDED_PICTURE_BYTES - picture_bytes)
          return shortened_data_uri(src);
        picture_bytes += src.size();
        return src;
      }
      if (has_scheme(src)) return src;
      std::string part =
          ooxml::resolve_target(chapter, percent_decode(src.substr(0, src.find_first_of("?#"))));
      if (!book.has(part) || encrypted.count(part)) return {};
      std::string mime(ooxml::media_type(part));
      for (const auto& [id, m] : pkg.manifest)
        if (m.path == part && !m.media_type.empty()) mime = m.media_type;
      const std::string shortened = "data:" + mime + ";base64...";
      if (!options.keep_data_uris) return shortened;
      auto it = pictures.find(part);
      if (it == pictures.end()) {
        const ZipEntry* entry = nullptr;
        for (const ZipEntry& e : book.entries())
          if (e.name == part) entry = &e;
        if (entry && entry->size > MAX_EMBEDDED_IMAGE) return shortened;
        if (picture_bytes >= MAX_EMBEDDED_PICTURE_BYTES) return shortened;
        it = pictures.emplace(part, "data:" + mime + ";base64," + base64_encode(book.read(part))).first;
      }
      if (it->second.size() > MAX_EMBEDDED_PICTURE_BYTES - picture_bytes) return shortened;
      picture_bytes += it->second.size();
      return it->second;
    };
    HtmlPage page = html_to_document(decode_html(book.read(chapter)), settings);
    key_anchors(page.document.blocks, chapter);
    for (Footnote& note : page.document.footnotes) {
      key_anchors(note.blocks, chapter);
      notes.push_back(std::move(note));
    }
    parts.push_back(std::move(page.document.blocks));
    for (const ZipEntry& e : book.entries())
      if (e.name == chapter) markdown_bytes += e.size;
  }

  drop_repeated_title(parts, pkg);
  Blocks unreferenced;
  Document tail;
  tail.footnotes = resolve_notes(parts, std::move(notes), unreferenced);
  tail.blocks = std::move(unreferenced);

  LinkResolver links;
  for (Blocks& part : parts) links.collect(part);
  links.collect(tail.blocks);
  for (Footnote& note : tail.footnotes) links.collect(note.blocks);
  // Rendered part by part, which joins as the whole would: blocks apart by an empty line.
  std::string out;
  out.reserve(std::min<std::uint64_t>(markdown_bytes, std::uint64_t{1} << 30));
  Document one;
  for (Blocks& part : parts) {
    links.rewrite(part);
    one.blocks = std::move(part);
    std::string rendered = markdown::render(one);
    Blocks().swap(one.blocks);
    if (rendered.empty()) continue;
    if (!out.empty()) out += '\n';
    out += rendered;
  }
  links.rewrite(tail.blocks);
  for (Footnote& note : tail.footnotes) links.rewrite(note.blocks);
  if (std::string rendered = markdown::render(tail); !rendered.empty()) {
    if (!out.empty()) out += '\n';
    out += rendered;
  }
  return out;
}

}  // namespace vellumo::readers
