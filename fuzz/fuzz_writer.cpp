// The Markdown writer on arbitrary text: escaping alone, and the same text in every
// place of a document where the writer handles it differently.
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/document.hpp"
#include "converter/markdown_writer.hpp"

using vellumo::Block;
using vellumo::Document;
using vellumo::Inline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string out;
  vellumo::markdown::append_escaped(out, text, (flags & 1) != 0, (flags & 2) != 0);

  Document doc;
  doc.blocks.push_back(Block::heading(1 + flags % 6, {Inline::plain(text)}));
  doc.blocks.push_back(
      Block::paragraph({Inline::plain(text), Inline{Inline::Type::line_break, {}, {}, {}, {}},
                        Inline::wrap(Inline::Type::strong, {Inline::plain(text)}),
                        Inline{Inline::Type::code, text, {}, {}, {}},
                        Inline::link({Inline::plain(text)}, text, text), Inline::image(text, text, text)}));
  Block table;
  table.type = Block::Type::table;
  table.rows.push_back({{{Inline::plain(text)}, {Inline{Inline::Type::code, text, {}, {}, {}}}}, true});
  table.rows.push_back({{{Inline::plain(text)}}, false});
  doc.blocks.push_back(table);
  Block list;
  list.type = Block::Type::list;
  list.ordered = (flags & 4) != 0;
  list.start = flags;
  list.items.push_back({Block::paragraph({Inline::plain(text)}), Block::code(text, "x")});
  Block quote;
  quote.type = Block::Type::block_quote;
  quote.children.push_back(list);
  doc.blocks.push_back(quote);
  doc.footnotes.push_back({"1", {Block::paragraph({Inline::plain(text)})}});
  std::string md = vellumo::markdown::render(doc);
  if (!md.empty() && md.back() != '\n') __builtin_trap();
  return 0;
}
