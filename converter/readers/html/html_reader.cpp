#include "converter/readers/html/html_reader.hpp"

#include "base/file_names.hpp"
#include "converter/data_uri.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/readers.hpp"
#include "converter/readers/html/notes.hpp"
#include "converter/source_file.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {

std::string html_to_markdown(std::string bytes, const ConverterOptions& options) {
  const std::string text = decode_html(std::move(bytes));
  HtmlSettings settings;
  settings.options = options;
  std::size_t picture_bytes = 0;
  settings.image_target = [&](const std::string& src) -> std::string {
    if (src.size() < 5 || lower_ascii(src.substr(0, 5)) != "data:") return src;
    if (!options.keep_data_uris) return shortened_data_uri(src);
    std::string uri = src;
    std::erase_if(uri, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; });
    if (uri.size() > MAX_EMBEDDED_PICTURE_BYTES - picture_bytes) return shortened_data_uri(uri);
    picture_bytes += uri.size();
    return uri;
  };
  // Each block is written as soon as it is complete: one block at a time renders just as
  // the whole document does, blocks joined by an empty line.
  std::string out;
  // Markdown is seldom longer than its HTML: reserving that much spares the copies of
  // growing (pages not written to are never touched).
  out.reserve(text.size() + 1);
  Document one;
  StreamedNotes refs;
  std::vector<Footnote> notes;
  html_to_blocks(
      text, settings,
      [&](Block&& b) {
        one.blocks.assign(1, std::move(b));
        refs.mark(one.blocks);
        std::string rendered = markdown::render(one);
        if (rendered.empty()) return;
        if (!out.empty()) out += '\n';
        out += rendered;
      },
      &notes);
  // Attribute values (alt text, titles) come from the page as they are.
  return replace_invalid_utf8(refs.finish(std::move(out), std::move(notes)));
}

Blocks html_fragment_to_blocks(std::string_view html, const ConverterOptions& options) {
  HtmlSettings settings;
  settings.options = options;
  settings.whole_page = false;
  // A fragment's notes stay where they stand: its blocks join a larger document.
  Blocks blocks;
  html_to_blocks(html, settings, [&](Block&& b) { blocks.push_back(std::move(b)); });
  return blocks;
}

std::string read_html(const std::string& path, const ConverterOptions& options) {
  return html_to_markdown(read_source_file(path), options);
}

}  // namespace vellumo::readers
