// The PPTX reader on hostile decks. An input that starts with "PK" is the file itself.
// Any other input is the XML of a fixed set of parts separated by "\n@@\n", stored
// uncompressed in a fresh package, so that mutations reach the XML instead of dying in
// the deflate stream. The first byte chooses the options. The reader may refuse a deck,
// but only with a ConversionError, and what it returns is UTF-8.
#include <array>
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
  const std::vector<std::string_view> pieces = vellumo::fuzz::split_input(input, "\n@@\n", PARTS.size());
  std::vector<std::pair<std::string, std::string_view>> entries{{"_rels/.rels", PACKAGE_RELS}};
  for (std::size_t i = 0; i < pieces.size(); ++i) entries.emplace_back(PARTS[i], pieces[i]);
  return vellumo::fuzz::write_stored_zip(path, entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const vellumo::fuzz::ScratchFile scratch(".pptx");
  const std::string& path = scratch.path;
  vellumo::ConverterOptions options;
  options.keep_data_uris = (data[0] & 1) != 0;
  options.table_infer_header = (data[0] & 2) == 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!(input.starts_with("PK") ? vellumo::fuzz::write_file(path, input) : write_package(path, input)))
    return 0;
  try {
    std::string md = vellumo::readers::read_pptx(path, options);
    if ((!md.empty() && md.back() != '\n') || !vellumo::is_valid_utf8(md)) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
