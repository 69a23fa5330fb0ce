// Plain text is Markdown already as far as its author is concerned: it is only
// decoded to UTF-8 and given "\n" line ends.
#include "converter/readers.hpp"
#include "converter/source_file.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {

std::string read_plain_text(const std::string& path, const ConverterOptions&) {
  std::string text = decode_to_utf8(read_source_file(path));
  to_unix_line_ends(text);
  return text;
}

}  // namespace vellumo::readers
