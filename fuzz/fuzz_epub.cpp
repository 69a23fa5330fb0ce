// The EPUB reader on books built from the input: the input's parts, split at lines of
// "=====", are the package document and chapters c1.xhtml, c2.xhtml, ... of a valid
// container, so that mutations reach the package and chapter logic. An input that starts
// with "PK" is written as the file itself, to reach the container checks too.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter.hpp"
#include "converter/readers/readers.hpp"
#include "converter/text_decode.hpp"

namespace {

const char* CONTAINER =
    "<?xml version=\"1.0\"?><container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
    "<rootfile full-path=\"OPS/book.opf\" "
    "media-type=\"application/oebps-package+xml\"/></rootfiles></container>";

bool write_book(const std::string& path, const std::vector<std::string>& parts) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return false;
  auto add = [&](const std::string& name, const std::string& data) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    if (src && zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) zip_source_free(src);
  };
  const std::string container = CONTAINER;
  add("META-INF/container.xml", container);
  add("OPS/book.opf", parts[0]);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string name = i + 1 == parts.size() && parts[i].starts_with("<encryption")
                           ? "META-INF/encryption.xml"
                           : "OPS/c" + std::to_string(i) + ".xhtml";
    add(name, parts[i]);
  }
  const std::string png = "\x89PNG\r\n";
  add("OPS/i.png", png);
  return zip_close(z) == 0 || (zip_discard(z), false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/vellumo-fuzz-epub-" + std::to_string(::getpid()) + ".epub";
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with("PK")) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  } else {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (parts.size() < 16) {
      std::size_t sep = input.find("\n=====\n", pos);
      parts.emplace_back(
          input.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos));
      if (sep == std::string_view::npos) break;
      pos = sep + 7;
    }
    if (!write_book(path, parts)) return 0;
  }
  vellumo::ConverterOptions options;
  options.keep_data_uris = size % 2 == 0;
  try {
    std::string md = vellumo::readers::read_epub(path, options);
    if (md.empty() || md.back() != '\n' || !vellumo::is_valid_utf8(md)) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
