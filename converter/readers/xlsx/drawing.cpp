#include "converter/readers/xlsx/drawing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "converter/conversion_note.hpp"
#include "converter/converter.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/ooxml/package.hpp"
#include "converter/readers/pptx/text.hpp"

namespace vellumo::readers::xlsx {
namespace {

using ooxml::child;
using ooxml::local_name;

std::int64_t number_of(const pugi::xml_node& n) {
  std::string_view v = n.text().get();
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  return ec == std::errc() && end == v.data() + v.size() ? value : 0;
}

struct Anchored {
  std::int64_t row = 0, column = 0;
  std::size_t order = 0;
  Blocks blocks;
};

// The text bodies below an anchor (shapes, text boxes, shapes in groups), in document
// order, without recursion.
void text_bodies(const pugi::xml_node& anchor, const ooxml::Relationships& rels, Blocks& out) {
  pugi::xml_node n = anchor.first_child();
  while (n) {
    bool skip = n.type() != pugi::node_element;
    if (!skip && local_name(n) == "txBody") {
      for (Block& b : pptx::text_body_blocks(n, pptx::TextRole::plain, rels)) out.push_back(std::move(b));
      skip = true;
    }
    if (!skip && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != anchor && !n.next_sibling()) n = n.parent();
    if (!n || n == anchor) break;
    n = n.next_sibling();
  }
}

}  // namespace

void append_drawing_text(ContainerReader& package, const std::string& sheet_part, std::string_view sheet_name,
                         std::string& out) {
  std::vector<Anchored> shapes;
  for (const auto& [id, rel] : ooxml::read_relationships(package, sheet_part)) {
    if (!rel.type_is("drawing") || rel.external || !package.has(rel.target)) continue;
    pugi::xml_document drawing;
    try {
      drawing = ooxml::parse_part(package, rel.target);
    } catch (const ConversionError& e) {
      log_conversion_note(
          fmt::format("the text boxes of the sheet \"{}\" are left out: {}", sheet_name, e.what()));
      continue;
    }
    const ooxml::Relationships drawing_rels = ooxml::read_relationships(package, rel.target);
    for (pugi::xml_node anchor : drawing.document_element().children()) {
      const std::string_view kind = local_name(anchor);
      if (!kind.ends_with("Anchor")) continue;
      Anchored a;
      a.order = shapes.size();
      if (pugi::xml_node from = child(anchor, "from")) {
        a.row = number_of(child(from, "row"));
        a.column = number_of(child(from, "col"));
      } else {
        a.row = INT64_MAX;  // an absolute anchor: after the ones on cells, in its own order
      }
      text_bodies(anchor, drawing_rels, a.blocks);
      if (!a.blocks.empty()) shapes.push_back(std::move(a));
    }
  }
  if (shapes.empty()) return;
  std::stable_sort(shapes.begin(), shapes.end(), [](const Anchored& a, const Anchored& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  Document doc;
  doc.blocks.push_back(Block::heading(3, {Inline::plain("Text boxes")}));
  for (Anchored& a : shapes)
    for (Block& b : a.blocks) doc.blocks.push_back(std::move(b));
  out += '\n';
  out += markdown::render(doc);
}

}  // namespace vellumo::readers::xlsx
