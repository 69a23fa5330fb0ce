#include "gen_xlsx.hpp"

#include <zip.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "text_source.hpp"

namespace vellumo::bench {

namespace {

constexpr std::uint64_t SEED = 20240612;
constexpr int COLUMNS = 10;
constexpr std::size_t DISTINCT_STRINGS = 5000;
constexpr const char* NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string column_name(int c) {
  std::string s;
  for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

}  // namespace

// Columns: id, name, date, amount, share, quantity, flag, note, ratio, city; the first
// row holds their titles.
void write_xlsx(int cells, const std::string& path) {
  Rng rng(SEED);
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < DISTINCT_STRINGS; ++i) {
    std::string s;
    append_sentence(s, rng);
    strings.push_back(s.substr(0, 40));
  }
  constexpr std::array<const char*, COLUMNS> TITLES = {"id",       "name", "date", "amount", "share",
                                                       "quantity", "flag", "note", "ratio",  "city"};
  std::string sst =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"") + NS +
      "\">";
  for (const char* t : TITLES) sst += std::string("<si><t>") + t + "</t></si>";
  for (const std::string& s : strings) sst += "<si><t>" + escape(s) + "</t></si>";
  sst += "</sst>";

  std::string sheet =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") + NS +
      "\"><sheetData>";
  const int rows = (cells + COLUMNS - 1) / COLUMNS;
  int written = 0;
  char buf[160];
  for (int r = 1; r <= rows && written < cells; ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < COLUMNS && written < cells; ++c, ++written) {
      const std::string ref = column_name(c) + std::to_string(r);
      if (r == 1) {
        std::snprintf(buf, sizeof buf, "<c r=\"%s\" t=\"s\"><v>%d</v></c>", ref.c_str(), c);
      } else {
        switch (c) {
          case 0:
            std::snprintf(buf, sizeof buf, "<c r=\"%s\"><v>%d</v></c>", ref.c_str(), r - 1);
            break;
          case 1:
          case 7:
          case 9:
            std::snprintf(buf, sizeof buf, "<c r=\"%s\" t=\"s\"><v>%llu</v></c>", ref.c_str(),
                          static_cast<unsigned long long>(COLUMNS + rng.between(0, DISTINCT_STRINGS - 1)));
            break;
          case 2:
            std::snprintf(buf, sizeof buf, "<c r=\"%s\" s=\"1\"><v>%llu</v></c>", ref.c_str(),
                          static_cast<unsigned long long>(rng.between(36526, 47482)));
            break;
          case 3:
            std::snprintf(buf, sizeof buf, "<c r=\"%s\" s=\"2\"><v>%.2f</v></c>", ref.c_str(),
                          static_cast<double>(rng.between(0, 10000000)) / 100 - 20000);
            break;
          case 4:
            std::snprintf(buf, sizeof buf, "<c r=\"%s\" s=\"3\"><v>%.4f</v></c>", ref.c_str(),
                          static_cast<double>(rng.between(0, 10000)) / 10000);
            break;
          case 5:
            std::snprintf(buf, sizeof buf, "<c r=\"%s\"><v>%llu</v></c>", ref.c_str(),
                          static_cast<unsigned long long>(rng.between(0, 500)));
            break;
          case 6:
            std::snprintf(buf, sizeof buf, "<c r=\"%s\" t=\"b\"><v>%d</v></c>", ref.c_str(),
                          rng.percent(50) ? 1 : 0);
            break;
          default:
            std::snprintf(buf, sizeof buf, "<c r=\"%s\"><v>%.15g</v></c>", ref.c_str(),
                          static_cast<double>(rng.next() % 1000000007) / 1000000007.0);
            break;
        }
      }
      sheet += buf;
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";

  const std::string styles =
      std::string("<styleSheet xmlns=\"") + NS +
      "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/>"
      "</numFmts><cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"4\"/><xf numFmtId=\"10\"/></cellXfs></styleSheet>";
  const std::string workbook =
      std::string("<workbook xmlns=\"") + NS + "\" xmlns:r=\"" + REL +
      "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string rels_head =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::string package_rels = rels_head + "<Relationship Id=\"rId1\" Type=\"" + REL +
                                   "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  const std::string workbook_rels =
      rels_head + "<Relationship Id=\"rId1\" Type=\"" + REL +
      "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" + "<Relationship Id=\"rId2\" Type=\"" + REL +
      "/sharedStrings\" Target=\"sharedStrings.xml\"/>" + "<Relationship Id=\"rId3\" Type=\"" + REL +
      "/styles\" Target=\"styles.xml\"/></Relationships>";
  const std::string content_types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>";

  const std::vector<std::pair<const char*, const std::string*>> parts = {
      {"[Content_Types].xml", &content_types},
      {"_rels/.rels", &package_rels},
      {"xl/workbook.xml", &workbook},
      {"xl/_rels/workbook.xml.rels", &workbook_rels},
      {"xl/styles.xml", &styles},
      {"xl/sharedStrings.xml", &sst},
      {"xl/worksheets/sheet1.xml", &sheet}};
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + path);
  for (const auto& [name, data] : parts) {
    zip_source_t* source = zip_source_buffer(archive, data->data(), data->size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 || zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 1704067200, 0) != 0) {
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + std::string(name));
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace vellumo::bench
