// The PPTX reader on hostile decks. An input that starts with "PK" is the file itself.
// Any other input is the XML of a fixed set of parts separated by "\n@@\n", stored
// uncompressed in a fresh package, so that mutations reach the XML instead of dying in
// the deflate stream. The first byte chooses the options. The reader may refuse a deck,
// but only with a ConversionError, and what it returns is UTF-8.
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter.hpp"
#include "converter/readers/readers.hpp"
#include "converter/text_decode.hpp"

namespace {

constexpr std::array<const char*, 12> PARTS = {
    "ppt/presentation.xml",
    "ppt/_rels/presentation.xml.rels",
    "ppt/slides/slide1.xml",
    "ppt/slides/_rels/slide1.xml.rels",
    "ppt/slideLayouts/slideLayout1.xml",
    "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
    "ppt/slideMasters/slideMaster1.xml",
    "ppt/notesSlides/notesSlide1.xml",
    "ppt/charts/chart1.xml",
    "ppt/diagrams/data1.xml",
    "ppt/diagrams/drawing1.xml",
    "ppt/media/image1.png",
};
constexpr std::string_view PACKAGE_RELS =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)"
    R"(officeDocument" Target="ppt/presentation.xml"/></Relationships>)";

bool write_package(const std::string& path, std::string_view input) {
  std::vector<std::string_view> pieces;
  while (pieces.size() + 1 < PARTS.size()) {
    std::size_t cut = input.find("\n@@\n");
    if (cut == std::string_view::npos) break;
    pieces.push_back(input.substr(0, cut));
    input.remove_prefix(cut + 4);
  }
  pieces.push_back(input);
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  auto add = [&](const char* name, std::string_view data) {
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    zip_int64_t index = source ? zip_file_add(zip, name, source, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      zip_source_free(source);
      return;
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  };
  add("_rels/.rels", PACKAGE_RELS);
  for (std::size_t i = 0; i < pieces.size(); ++i) add(PARTS[i], pieces[i]);
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::string path = [] {
    std::string p = "/tmp/vellumo-fuzz-pptx-" + std::to_string(::getpid()) + ".pptx";
    std::atexit(
        [] { std::remove(("/tmp/vellumo-fuzz-pptx-" + std::to_string(::getpid()) + ".pptx").c_str()); });
    return p;
  }();
  vellumo::ConverterOptions options;
  options.keep_data_uris = (data[0] & 1) != 0;
  options.table_infer_header = (data[0] & 2) == 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (input.starts_with("PK")) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  } else if (!write_package(path, input)) {
    return 0;
  }
  try {
    std::string md = vellumo::readers::read_pptx(path, options);
    if ((!md.empty() && md.back() != '\n') || !vellumo::is_valid_utf8(md)) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
