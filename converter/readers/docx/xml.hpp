// Small readers for WordprocessingML property elements: `<w:x w:val="..."/>`, toggles
// and numbers, matched by local name like everything else in the OOXML readers.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "converter/ooxml/package.hpp"

namespace vellumo::docx {

// The `val` attribute of the child property `name` of `props`; empty when absent.
inline std::string_view prop_val(const pugi::xml_node& props, std::string_view name) {
  return ooxml::attribute(ooxml::child(props, name), "val").value();
}

// A toggle: present without a value, or with a value other than "0"/"false"/"off".
inline std::optional<bool> prop_toggle(const pugi::xml_node& props, std::string_view name) {
  pugi::xml_node p = ooxml::child(props, name);
  if (!p) return std::nullopt;
  std::string_view v = ooxml::attribute(p, "val").value();
  return !(v == "0" || v == "false" || v == "off" || v == "none");
}

inline std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr == text.data()) return std::nullopt;
  return value;
}

// Calls `visit` on every element below `root` in document order, without recursion
// (hostile files nest elements tens of thousands deep). `visit` returns false to
// skip the element's descendants.
template <typename F>
void for_each_descendant(const pugi::xml_node& root, F&& visit) {
  pugi::xml_node n = root.first_child();
  while (n && n != root) {
    bool descend = n.type() == pugi::node_element && visit(n);
    if (descend && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) break;
    n = n.next_sibling();
  }
}

}  // namespace vellumo::docx
