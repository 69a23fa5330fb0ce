// The XLSX reader on arbitrary parts. The input is the workbook, two sheets, the shared
// strings, the styles and the first sheet's drawing, separated by \x01 bytes, packed with fixed relationships
// into an uncompressed ZIP so that the mutations reach the XML; an input that starts with "PK" is taken as
// the whole file instead. The reader may refuse the file, but only with a ConversionError, and what it
// returns is UTF-8 Markdown.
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

const char* const PACKAGE_RELS =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
const char* const WORKBOOK_RELS =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://x/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"http://x/styles\" Target=\"styles.xml\"/></Relationships>";
const char* const SHEET_RELS =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://x/drawing\" "
    "Target=\"../drawings/drawing1.xml\"/></Relationships>";
const char* const PART_NAMES[] = {
    "xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/sharedStrings.xml",
    "xl/styles.xml",   "xl/drawings/drawing1.xml"};

bool write_package(const std::string& path, std::string_view input) {
  const std::vector<std::string_view> parts =
      vellumo::fuzz::split_input(input, "\x01", std::size(PART_NAMES));
  std::vector<std::pair<std::string, std::string_view>> entries{
      {"_rels/.rels", PACKAGE_RELS},
      {"xl/_rels/workbook.xml.rels", WORKBOOK_RELS},
      {"xl/worksheets/_rels/sheet1.xml.rels", SHEET_RELS}};
  for (std::size_t i = 0; i < parts.size(); ++i) entries.emplace_back(PART_NAMES[i], parts[i]);
  return vellumo::fuzz::write_stored_zip(path, entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vellumo::fuzz::ScratchFile scratch(".xlsx");
  const std::string& path = scratch.path;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  vellumo::ConverterOptions options;
  options.table_infer_header = size % 2 == 0;
  if (!(input.starts_with("PK") ? vellumo::fuzz::write_file(path, input) : write_package(path, input)))
    return 0;
  try {
    const std::string md = vellumo::readers::read_xlsx(path, options);
    if (!md.empty() && md.back() != '\n') __builtin_trap();
    if (!vellumo::is_valid_utf8(md) && vellumo::is_valid_utf8(std::string(input))) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
