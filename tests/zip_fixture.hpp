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

}  // namespace vellumo::test
