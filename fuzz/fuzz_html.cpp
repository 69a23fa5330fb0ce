// The HTML reader on arbitrary bytes: decoding, parsing and the walk must never crash,
// leak or hang; the Markdown is UTF-8 and ends in one line feed when not empty. The page
// is also converted in small pieces, so that the piecewise parse meets hostile markup.
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/converter.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/readers/html/html_reader.hpp"
#include "converter/text_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  vellumo::ConverterOptions options;
  options.keep_data_uris = size % 2 == 0;
  options.table_infer_header = size % 3 != 0;
  try {
    const std::string text = vellumo::readers::decode_html(bytes);
    std::string md = vellumo::readers::html_to_markdown(std::move(bytes), options);
    if (!md.empty() && md.back() != '\n') __builtin_trap();
    if (!vellumo::is_valid_utf8(md)) __builtin_trap();

    vellumo::readers::HtmlSettings settings;
    settings.options = options;
    settings.piece_bytes = 1 + size % 61;
    settings.whole_page = size % 5 != 0;
    settings.collect_anchors = size % 7 == 0;
    vellumo::Document doc;
    vellumo::readers::html_to_blocks(text, settings,
                                     [&](vellumo::Block&& b) { doc.blocks.push_back(std::move(b)); });
    if (!vellumo::is_valid_utf8(vellumo::markdown::render(doc))) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
