// Plain text is Markdown already as far as its author is concerned: it is only
// decoded to UTF-8 and given "\n" line ends.
#include "converter/readers/readers.hpp"
#include "converter/source_file.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {

std::string read_plain_text(const std::string& path, const ConverterOptions&) {
  std::string text = decode_to_utf8(read_source_file(path));
  // CR LF to LF in place; a lone CR stays.
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[out++] = text[i];
  }
  text.resize(out);
  return text;
}

}  // namespace vellumo::readers
