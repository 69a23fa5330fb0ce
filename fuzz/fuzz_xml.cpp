// The XML reader on arbitrary bytes: it may refuse them, but only with a ConversionError,
// and what it returns is UTF-8 Markdown ending in one line feed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/converter.hpp"
#include "converter/readers/xml/xml_reader.hpp"
#include "converter/text_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::string md = vellumo::readers::xml_to_markdown(std::move(bytes), vellumo::ConverterOptions{});
    if (md.empty() || md.back() != '\n' || !vellumo::is_valid_utf8(md)) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
