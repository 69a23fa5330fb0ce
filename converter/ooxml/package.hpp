// Shared pieces of the Office Open XML packages (DOCX, XLSX, PPTX): parsing a part,
// element names without their prefixes, and the relationships between parts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "converter/zip_reader.hpp"

namespace vellumo::ooxml {

// "w:p" → "p". pugixml keeps prefixes; real files use other prefixes than the usual
// ones, and strict and transitional OOXML differ only in namespace URIs, so readers
// match elements by local name.
std::string_view local_name(std::string_view qualified);
// The same for pugixml's own (NUL-ended) names: one pass over the short name, where a
// string_view would first count it and then search it. Asked for every element and
// attribute a reader visits.
inline std::string_view local_name(const char* qualified) {
  const char* start = qualified;
  const char* end = qualified;
  for (bool prefixed = false; *end; ++end)
    if (*end == ':' && !prefixed) prefixed = true, start = end + 1;
  return {start, static_cast<std::size_t>(end - start)};
}
inline std::string_view local_name(const pugi::xml_node& node) { return local_name(node.name()); }
// local_name(qualified) == name, without measuring the whole name first.
inline bool is_named(const char* qualified, std::string_view name) {
  const char* local = qualified;
  for (const char* p = qualified; *p; ++p)
    if (*p == ':') {
      local = p + 1;
      break;
    }
  for (char c : name)
    if (*local++ != c) return false;  // a shorter name stops at its NUL
  return *local == '\0';
}
// The attribute whose local name is `name` ("r:id" for "id"), or an empty attribute.
inline pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (is_named(a.name(), name)) return a;
  return {};
}
// The value of the relationship reference `name` ("r:id", "r:embed", "r:link"): an
// attribute with that local name in the relationships namespace (transitional or strict),
// so that a plain "id" or "w:id" beside it is never taken. Empty when absent.
std::string_view relationship_attribute(const pugi::xml_node& node, std::string_view name);
// First child element with the local name, or an empty node.
inline pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && is_named(c.name(), name)) return c;
  return {};
}

// The most memory the tree of one part may take (document, styles, numbering, notes,
// slides): far above real parts, whose trees stay below a few hundred megabytes.
inline constexpr std::uint64_t MAX_PART_TREE_BYTES = std::uint64_t{1} << 30;

// What pugixml's tree of `xml` will take, counted from its tags and attributes.
std::uint64_t tree_bytes_estimate(std::string_view xml);

// Parses a part, keeping whitespace-only text (xml:space="preserve" runs). Throws
// ConversionError naming the part when it is missing, not well-formed, or would make a
// tree larger than `max_tree_bytes`.
pugi::xml_document parse_part(ContainerReader& package, std::string_view part_name,
                              std::uint64_t max_tree_bytes = MAX_PART_TREE_BYTES);

struct Relationship {
  std::string id;
  std::string type;    // the full type URI; compare with type_is()
  std::string target;  // part name resolved against the source part, or the external URI
  bool external = false;
  // True when the type URI ends with "/{suffix}" ("officeDocument", "image", "hyperlink").
  bool type_is(std::string_view suffix) const;
};
using Relationships = std::map<std::string, Relationship, std::less<>>;

// The relationships of `source_part` ("" for the package itself: _rels/.rels).
// Missing relationship part: empty map.
Relationships read_relationships(ContainerReader& package, std::string_view source_part);

// The package's main part, from _rels/.rels (type officeDocument); none when absent.
std::optional<std::string> main_part(ContainerReader& package);

// `target` relative to the folder of `source_part`, normalised ("../media/a.png" from
// "word/document.xml" → "media/a.png" under "word/" → "word/media/a.png"); a leading
// "/" means from the package root.
std::string resolve_target(std::string_view source_part, std::string_view target);

// The MIME type for a media part by its extension ("image/png"); "application/octet-stream" if unknown.
std::string_view media_type(std::string_view part_name);

}  // namespace vellumo::ooxml
