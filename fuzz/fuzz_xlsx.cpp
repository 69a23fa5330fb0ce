// The XLSX reader on arbitrary parts. The input is the workbook, two sheets, the shared
// strings and the styles, separated by \x01 bytes, packed with fixed relationships into
// an uncompressed ZIP so that the mutations reach the XML; an input that starts with
// "PK" is taken as the whole file instead. The reader may refuse the file, but only with
// a ConversionError, and what it returns is UTF-8 Markdown.
#include <zip.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter.hpp"
#include "converter/readers/readers.hpp"
#include "converter/text_decode.hpp"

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
const char* const PART_NAMES[] = {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                  "xl/sharedStrings.xml", "xl/styles.xml"};

bool write_package(const std::string& path, std::string_view input) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() < 5) {
    const std::size_t sep = input.find('\x01', start);
    parts.emplace_back(
        input.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  auto add = [&](const char* name, const std::string& data) {
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      zip_source_free(source);
      return;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  };
  const std::string package_rels = PACKAGE_RELS, workbook_rels = WORKBOOK_RELS;
  add("_rels/.rels", package_rels);
  add("xl/_rels/workbook.xml.rels", workbook_rels);
  for (std::size_t i = 0; i < parts.size(); ++i) add(PART_NAMES[i], parts[i]);
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/vellumo-fuzz-xlsx-" + std::to_string(::getpid()) + ".xlsx";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  vellumo::ConverterOptions options;
  options.table_infer_header = size % 2 == 0;
  if (input.starts_with("PK")) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else if (!write_package(path, input)) {
    return 0;
  }
  try {
    const std::string md = vellumo::readers::read_xlsx(path, options);
    if (!md.empty() && md.back() != '\n') __builtin_trap();
    if (!vellumo::is_valid_utf8(md) && vellumo::is_valid_utf8(std::string(input))) __builtin_trap();
  } catch (const vellumo::ConversionError&) {
  }
  return 0;
}
