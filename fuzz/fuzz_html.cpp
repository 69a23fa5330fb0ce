// The HTML reader on arbitrary bytes: decoding, parsing and the walk must never crash,
// leak or hang; the Markdown is UTF-8 and ends in one line feed when not empty. The page
// is also converted in small pieces, so that the piecewise parse meets hostile markup,
// and as a book's chapter whose notes are resolved across the book.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/readers/html/html_reader.hpp"
#include "converter/readers/html/notes.hpp"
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
    // Scored whole, or in pieces with only the marked chrome left out.
    settings.scored_page_bytes = size % 3 == 0 ? 0 : vellumo::readers::HTML_SCORED_PAGE_BYTES;
    vellumo::Document doc;
    vellumo::readers::html_to_blocks(text, settings,
                                     [&](vellumo::Block&& b) { doc.blocks.push_back(std::move(b)); });
    if (!vellumo::is_valid_utf8(vellumo::markdown::render(doc))) __builtin_trap();

    // As a book's chapter: notes keyed into a book, resolved across two readings.
    vellumo::readers::NoteMarks marks;
    settings.whole_page = false;
    settings.note_marks = &marks;
    settings.note_key = [](std::string_view id) { return "c#" + std::string(id); };
    std::vector<vellumo::Blocks> parts;
    std::vector<vellumo::Footnote> notes;
    for (int reading = 0; reading < 2; ++reading) {
      vellumo::readers::HtmlPage page = vellumo::readers::html_to_document(text, settings);
      parts.push_back(std::move(page.document.blocks));
      for (vellumo::Footnote& note : page.document.footnotes) notes.push_back(std::move(note));
    }
    vellumo::Document book;
    book.footnotes = vellumo::readers::resolve_notes(parts, std::move(notes), book.blocks);
    for (vellumo::Blocks& part : parts)
      for (vellumo::Block& b : part) book.blocks.push_back(std::move(b));
    const std::string rendered = vellumo::markdown::render(book);
    if (!vellumo::is_valid_utf8(rendered)) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
