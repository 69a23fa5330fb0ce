// The HTML reader on arbitrary bytes: decoding, parsing and the walk must never crash,
// leak or hang; the Markdown is UTF-8 and ends in one line feed when not empty.
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/converter.hpp"
#include "converter/readers/html_reader.hpp"
#include "converter/text_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  vellumo::ConverterOptions options;
  options.keep_data_uris = size % 2 == 0;
  options.table_infer_header = size % 3 != 0;
  try {
    std::string md = vellumo::readers::html_to_markdown(std::move(bytes), options);
    if (!md.empty() && md.back() != '\n') __builtin_trap();
    if (!vellumo::is_valid_utf8(md)) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
