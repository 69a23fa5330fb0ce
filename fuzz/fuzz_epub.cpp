// The EPUB reader on books built from the input: the input's parts, split at lines of
// "=====", are the package document and chapters c1.xhtml, c2.xhtml, ... of a valid
// container (stored uncompressed), so that mutations reach the package and chapter logic. An input that
// starts with "PK" is written as the file itself, to reach the container checks too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter.hpp"
#include "converter/readers.hpp"
#include "converter/text_decode.hpp"
#include "fuzz_package.hpp"

namespace {

const char* CONTAINER =
    "<?xml version=\"1.0\"?><container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
    "<rootfile full-path=\"OPS/book.opf\" "
    "media-type=\"application/oebps-package+xml\"/></rootfiles></container>";

bool write_book(const std::string& path, const std::vector<std::string_view>& parts) {
  std::vector<std::pair<std::string, std::string_view>> entries{{"META-INF/container.xml", CONTAINER},
                                                                {"OPS/book.opf", parts[0]}};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string name = i + 1 == parts.size() && parts[i].starts_with("<encryption")
                           ? "META-INF/encryption.xml"
                           : "OPS/c" + std::to_string(i) + ".xhtml";
    entries.emplace_back(std::move(name), parts[i]);
  }
  entries.emplace_back("OPS/i.png", "\x89PNG\r\n");
  return vellumo::fuzz::write_stored_zip(path, entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vellumo::fuzz::ScratchFile scratch(".epub");
  const std::string& path = scratch.path;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool written = input.starts_with("PK")
                           ? vellumo::fuzz::write_file(path, input)
                           : write_book(path, vellumo::fuzz::split_input(input, "\n=====\n", 16));
  if (!written) return 0;
  vellumo::ConverterOptions options;
  options.keep_data_uris = size % 2 == 0;
  try {
    std::string md = vellumo::readers::read_epub(path, options);
    if (md.empty() || md.back() != '\n' || !vellumo::is_valid_utf8(md)) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
