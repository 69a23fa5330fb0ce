#include "converter/ooxml/package.hpp"

#include <vector>

#include <fmt/format.h>

#include "base/file_names.hpp"
#include "converter/converter.hpp"

namespace vellumo::ooxml {

// The result is a view into the argument: `w:p` gives `p`, and a name without a colon comes back
// whole.
std::string_view local_name(std::string_view qualified) {
  auto colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

namespace {

// The namespace URI bound to `prefix` at `node`, or null when no declaration is in scope.
const char* namespace_of(pugi::xml_node node, std::string_view prefix) {
  const std::string declaration = "xmlns:" + std::string(prefix);
  // Walking outwards from the node makes the nearest declaration win, as XML scoping demands.
  for (; node; node = node.parent())
    if (pugi::xml_attribute a = node.attribute(declaration.c_str())) return a.value();
  return nullptr;
}

}  // namespace

std::string_view relationship_attribute(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute a : node.attributes()) {
    const std::string_view qualified = a.name();
    const auto colon = qualified.find(':');
    // Unprefixed attributes are skipped: a slide entry with `id="256" r:id="rId2"` must yield
    // `rId2`. The returned view points into the document, which has to outlive it.
    if (colon == std::string_view::npos || qualified.substr(colon + 1) != name) continue;
    const std::string_view prefix = qualified.substr(0, colon);
    const char* uri = namespace_of(node, prefix);
    // Both the transitional and the strict relationships namespaces end so; a part that
    // declares nothing (hand-made, damaged) is read by the usual prefix.
    if (uri ? std::string_view(uri).ends_with("relationships") : prefix == "r") return a.value();
  }
  return {};
}

// Closing tags are counted as well, which covers the text nodes: `<a>x</a>` has two "<" and two
// nodes, giving 8 + 128 = 136 bytes. An "=" inside text also counts, which only raises the figure.
std::uint64_t tree_bytes_estimate(std::string_view xml) {
  // pugixml keeps a copy of the text and 64 bytes per node (elements and the text
  // between them: about one per "<") and 40 per attribute (one per "=").
  std::uint64_t tags = 0, attributes = 0;
  for (char c : xml) {
    tags += c == '<';
    attributes += c == '=';
  }
  return xml.size() + 64 * tags + 40 * attributes;
}

pugi::xml_document parse_part(ContainerReader& package, std::string_view part_name,
                              std::uint64_t max_tree_bytes) {
  std::string bytes = package.read(part_name);
  // Half a gigabyte of empty paragraphs would be a tree of several gigabytes: such a part
  // is refused before it is built.
  // No byte adds more than 65 bytes of tree (a "<" each), so a part too small to reach the
  // budget even then is not counted: the count would cost more than the rest of the check.
  if (bytes.size() > max_tree_bytes / 65 && tree_bytes_estimate(bytes) > max_tree_bytes)
    throw ConversionError(
        fmt::format("the part {} is too large to convert (it would take more than {} MB of memory)",
                    part_name, max_tree_bytes >> 20));
  pugi::xml_document doc;
  pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (!result)
    throw ConversionError(fmt::format("the part {} is not well-formed XML ({} at byte {})", part_name,
                                      result.description(), result.offset));
  return doc;
}

// Matches the last path segment of the type, so `image` fits a type ending in `/image` but not one
// ending in `/notimage`. The size test comes first to keep the index of the preceding character in
// range.
bool Relationship::type_is(std::string_view suffix) const {
  return type.size() > suffix.size() && type.ends_with(suffix) &&
         type[type.size() - suffix.size() - 1] == '/';
}

// A relative target starts from the folder of the source part: `../media/a.png` seen from
// `ppt/slides/slide1.xml` gives `ppt/media/a.png`. A leading slash starts from the package root.
std::string resolve_target(std::string_view source_part, std::string_view target) {
  std::string joined;
  if (target.starts_with('/')) {
    joined = std::string(target.substr(1));
  } else {
    auto slash = source_part.rfind('/');
    joined = slash == std::string_view::npos ? std::string() : std::string(source_part.substr(0, slash + 1));
    joined += target;
  }
  // These views point into `joined`, which must stay unchanged until the output is assembled.
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    auto slash = rest.find_first_of("/\\");
    std::string_view piece = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // A `..` with no folder left to remove is ignored, so `../../a.xml` from `word/document.xml`
      // gives `a.xml`.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(piece);
  }
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// The relationships of `word/document.xml` are in `word/_rels/document.xml.rels`; an empty source
// part stands for the package itself.
Relationships read_relationships(ContainerReader& package, std::string_view source_part) {
  std::string rels_name;
  auto slash = source_part.rfind('/');
  if (source_part.empty()) {
    rels_name = "_rels/.rels";
  } else if (slash == std::string_view::npos) {
    rels_name = fmt::format("_rels/{}.rels", source_part);
  } else {
    rels_name = fmt::format("{}/_rels/{}.rels", source_part.substr(0, slash), source_part.substr(slash + 1));
  }
  Relationships rels;
  // A part without a relationships file simply has none, but a file that exists and is malformed
  // throws from parse_part.
  if (!package.has(rels_name)) return rels;
  pugi::xml_document doc = parse_part(package, rels_name);
  for (pugi::xml_node r : doc.document_element().children()) {
    if (local_name(r) != "Relationship") continue;
    Relationship rel;
    rel.id = r.attribute("Id").value();
    rel.type = r.attribute("Type").value();
    rel.external = std::string_view(r.attribute("TargetMode").value()) == "External";
    std::string_view target = r.attribute("Target").value();
    // External targets stay as written, since resolving a URL like a part name would collapse its
    // double slash and put a folder in front.
    rel.target = rel.external ? std::string(target) : resolve_target(source_part, target);
    rels.emplace(rel.id, std::move(rel));
  }
  return rels;
}

// Finds the main part by relationship type instead of by a fixed name; the result is empty when no
// internal relationship of that type exists.
std::optional<std::string> main_part(ContainerReader& package) {
  for (const auto& [id, rel] : read_relationships(package, ""))
    if (rel.type_is("officeDocument") && !rel.external) return rel.target;
  return std::nullopt;
}

// Judges by the extension alone, ignoring case, so `image1.JPG` is a JPEG; the content is not
// examined. The views refer to string literals and stay valid.
std::string_view media_type(std::string_view part_name) {
  const std::string ext = lower_ascii(extension(zip_entry_file_name(part_name)));
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".bmp") return "image/bmp";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".webp") return "image/webp";
  if (ext == ".tif" || ext == ".tiff") return "image/tiff";
  if (ext == ".emf") return "image/emf";
  if (ext == ".wmf") return "image/wmf";
  return "application/octet-stream";
}

}  // namespace vellumo::ooxml
