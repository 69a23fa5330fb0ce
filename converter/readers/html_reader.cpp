#include "converter/readers/html_reader.hpp"

#include "converter/markdown_writer.hpp"
#include "converter/readers/readers.hpp"
#include "converter/source_file.hpp"

namespace vellumo::readers {

std::string html_to_markdown(std::string bytes, const ConverterOptions& options) {
  const std::string text = decode_html(std::move(bytes));
  HtmlSettings settings;
  settings.options = options;
  HtmlPage page = html_to_document(text, settings);
  return markdown::render(page.document);
}

Blocks html_fragment_to_blocks(std::string_view html, const ConverterOptions& options) {
  HtmlSettings settings;
  settings.options = options;
  settings.whole_page = false;
  return html_to_document(html, settings).document.blocks;
}

std::string read_html(const std::string& path, const ConverterOptions& options) {
  return html_to_markdown(read_source_file(path), options);
}

}  // namespace vellumo::readers
