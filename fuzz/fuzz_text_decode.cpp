// Charset decoding on arbitrary bytes: either a ConversionError or valid UTF-8. (A second
// mark after the first is content, U+FEFF, and stays.)
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/converter.hpp"
#include "converter/text_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::string text = vellumo::decode_to_utf8(std::move(bytes));
    if (!vellumo::is_valid_utf8(text)) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
