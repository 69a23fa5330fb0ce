// What JBIG2 and JPEG 2000 images declare, on arbitrary bytes: the input split at
// "\n====\n" into a JBIG2 globals stream and its image's segments, and the whole of it as
// JPEG 2000 data. Reading their headers must never read past them, whatever they say.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/readers/pdf/image_headers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find("\n====\n");
  const std::string_view globals = cut == std::string_view::npos ? std::string_view() : input.substr(0, cut);
  const std::string_view image = cut == std::string_view::npos ? input : input.substr(cut + 6);
  const vellumo::pdf::DeclaredImage jbig2 = vellumo::pdf::jbig2_declared(globals, image);
  const vellumo::pdf::DeclaredImage jpx = vellumo::pdf::jpx_declared(input);
  // What is said of damage stays short whatever the input.
  if (jbig2.damage.size() > 200 || jpx.damage.size() > 200) __builtin_trap();
  return 0;
}
