// ZIP archives built inside the tests with libzip, and byte patches of their headers
// for the damaged and lying archives that libzip itself would never write.
#pragma once

#include <zip.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace vellumo::test {

struct ZipItem {
  std::string name;  // ending in "/" makes a directory entry
  std::string data;
};

inline void write_zip(const std::string& path, const std::vector<ZipItem>& items) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create test archive " + path);
  for (const ZipItem& item : items) {
    if (!item.name.empty() && item.name.back() == '/') {
      zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
    if (!source ||
        zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + item.name);
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("cannot write test archive " + path);
  }
}

// The parts of a workbook of a few kilobytes whose one shared string of `string_bytes`
// is shown in `cells` cells of one column: hundreds of MiB of Markdown from nothing.
inline std::vector<ZipItem> string_bomb_workbook(int cells, std::size_t string_bytes) {
  const std::string main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string rels_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  std::string rows;
  for (int i = 1; i <= cells; ++i)
    rows +=
        "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\" t=\"s\"><v>0</v></c></row>";
  return {
      {"_rels/.rels", "<Relationships xmlns=\"" + rels_ns + "\"><Relationship Id=\"r1\" Type=\"" + rel_ns +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" + rel_ns +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"" + rels_ns + "\"><Relationship Id=\"s1\" Type=\"" + rel_ns +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship " + "Id=\"t1\" Type=\"" + rel_ns +
           "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"" + main_ns + "\"><sheetData>" + rows + "</sheetData></worksheet>"},
      {"xl/sharedStrings.xml",
       "<sst xmlns=\"" + main_ns + "\"><si><t>" + std::string(string_bytes, 'x') + "</t></si></sst>"},
  };
}

// Offsets of the fields of the one-entry archives the patches apply to.
struct HeaderField {
  std::size_t local;    // in the local file header
  std::size_t central;  // in the central directory header
};
inline constexpr HeaderField ZIP_CRC{14, 16};
inline constexpr HeaderField ZIP_UNCOMPRESSED_SIZE{22, 24};

// Overwrites a 32-bit field of the first entry in the local header, the central
// directory header, or both.
inline void patch_zip_field(const std::string& path, HeaderField field, std::uint32_t value, bool local,
                            bool central) {
  std::string bytes = read_file(path);
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i)
      bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  if (local) {
    if (bytes.compare(0, 4, "PK\x03\x04") != 0) throw std::runtime_error("no local header");
    put(field.local);
  }
  if (central) {
    std::size_t at = bytes.find("PK\x01\x02");
    if (at == std::string::npos) throw std::runtime_error("no central directory");
    put(at + field.central);
  }
  write_file(path, bytes);
}

inline std::uint32_t read_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// Replaces every occurrence of `from` by `to` (same length) in the file's bytes: the way
// to give two entries one name, which libzip refuses to write.
inline void replace_bytes(const std::string& path, const std::string& from, const std::string& to) {
  if (from.size() != to.size()) throw std::runtime_error("replace_bytes needs equal lengths");
  std::string bytes = read_file(path);
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
  write_file(path, bytes);
}

// A minimal OLE compound file (512-byte sectors, one FAT sector, one directory sector)
// holding empty streams of the given names (at most three): enough for the directory
// to be read as Office reads it.
inline std::string compound_file(const std::vector<std::string>& streams) {
  if (streams.size() > 3) throw std::runtime_error("compound_file holds at most three streams");
  std::string out(512 * 3, '\0');
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  out.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  put16(0x18, 0x3E);
  put16(0x1A, 3);
  put16(0x1C, 0xFFFE);
  put16(0x1E, 9);
  put16(0x20, 6);
  put32(0x2C, 1);           // FAT sectors
  put32(0x30, 1);           // first directory sector
  put32(0x38, 4096);        // mini stream cutoff
  put32(0x3C, 0xFFFFFFFE);  // no mini FAT
  put32(0x44, 0xFFFFFFFE);  // no further DIFAT
  for (std::size_t i = 0; i < 109; ++i) put32(0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  const std::size_t fat = 512, dir = 1024;
  for (std::size_t i = 0; i < 128; ++i) put32(fat + 4 * i, 0xFFFFFFFF);
  put32(fat, 0xFFFFFFFD);      // sector 0 holds the FAT
  put32(fat + 4, 0xFFFFFFFE);  // sector 1, the directory, ends its chain
  auto entry = [&](std::size_t index, const std::string& name, unsigned char type) {
    const std::size_t at = dir + 128 * index;
    for (std::size_t i = 0; i < name.size(); ++i) put16(at + 2 * i, static_cast<unsigned char>(name[i]));
    put16(at + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
    out[at + 0x42] = static_cast<char>(type);
    put32(at + 0x44, 0xFFFFFFFF);
    put32(at + 0x48, 0xFFFFFFFF);
    put32(at + 0x4C, index == 0 && !streams.empty() ? 1 : 0xFFFFFFFF);
    put32(at + 0x74, 0xFFFFFFFE);
  };
  entry(0, "Root Entry", 5);
  for (std::size_t i = 0; i < streams.size(); ++i) entry(i + 1, streams[i], 2);
  return out;
}

}  // namespace vellumo::test
