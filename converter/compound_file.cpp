#include "converter/compound_file.hpp"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace vellumo {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr std::string_view MAGIC = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::uint32_t MAX_REGULAR_SECTOR = 0xFFFFFFFA;
// Directories of real files take a few sectors; the bound only stops loops and lies.
constexpr int MAX_DIRECTORY_SECTORS = 4096;
constexpr int MAX_DIFAT_SECTORS = 4096;

std::uint32_t u32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

class Compound {
 public:
  Compound(std::FILE* file, unsigned sector_shift)
      : file_(file), sector_size_(std::size_t{1} << sector_shift) {}

  bool read_sector(std::uint32_t sector, std::vector<unsigned char>& out) const {
    if (sector > MAX_REGULAR_SECTOR) return false;
    out.resize(sector_size_);
    const auto offset = (static_cast<std::uint64_t>(sector) + 1) * sector_size_;
    if (offset > static_cast<std::uint64_t>(LONG_MAX)) return false;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out.data(), 1, sector_size_, file_) == sector_size_;
  }

  std::size_t sector_size() const { return sector_size_; }
  std::vector<std::uint32_t> fat_sectors;  // the DIFAT: where the FAT's own sectors lie

  // The FAT entry of `sector`: the next sector of its chain.
  std::uint32_t next(std::uint32_t sector) {
    const std::size_t per_sector = sector_size_ / 4;
    const std::size_t fat_index = sector / per_sector;
    if (fat_index >= fat_sectors.size()) return END_OF_CHAIN;
    if (cached_fat_ != fat_index) {
      if (!read_sector(fat_sectors[fat_index], fat_)) return END_OF_CHAIN;
      cached_fat_ = fat_index;
    }
    return u32(fat_.data() + (sector % per_sector) * 4);
  }

 private:
  std::FILE* file_;
  std::size_t sector_size_;
  std::vector<unsigned char> fat_;
  std::size_t cached_fat_ = SIZE_MAX;
};

// A directory entry's name (UTF-16LE, at most 31 characters) against an ASCII name,
// ignoring case as the format does.
bool name_is(const unsigned char* entry, std::string_view name) {
  const std::size_t bytes = u16(entry + 64);
  if (bytes != (name.size() + 1) * 2) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned c = u16(entry + 2 * i);
    auto lower = [](unsigned ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; };
    if (lower(c) != lower(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

CompoundFileKind compound_file_kind(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file;
  try {
    file.reset(platform::open_regular_file(path));
  } catch (const std::exception&) {
    return CompoundFileKind::none;
  }
  std::array<unsigned char, 512> header{};
  if (std::fread(header.data(), 1, header.size(), file.get()) != header.size()) return CompoundFileKind::none;
  if (std::string_view(reinterpret_cast<const char*>(header.data()), MAGIC.size()) != MAGIC)
    return CompoundFileKind::none;

  const unsigned shift = u16(header.data() + 0x1E);
  if (shift != 9 && shift != 12) return CompoundFileKind::other;
  Compound cf(file.get(), shift);
  for (std::size_t i = 0; i < 109; ++i) {
    const std::uint32_t s = u32(header.data() + 0x4C + 4 * i);
    if (s <= MAX_REGULAR_SECTOR) cf.fat_sectors.push_back(s);
  }
  // Files past about 7 MB keep the rest of the DIFAT in a chain of its own sectors.
  std::vector<unsigned char> sector;
  std::uint32_t difat = u32(header.data() + 0x44);
  for (int n = 0; difat <= MAX_REGULAR_SECTOR && n < MAX_DIFAT_SECTORS; ++n) {
    if (!cf.read_sector(difat, sector)) break;
    const std::size_t count = cf.sector_size() / 4 - 1;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t s = u32(sector.data() + 4 * i);
      if (s <= MAX_REGULAR_SECTOR) cf.fat_sectors.push_back(s);
    }
    difat = u32(sector.data() + 4 * count);
  }

  bool info = false, package = false, word = false, excel = false, powerpoint = false;
  std::uint32_t dir = u32(header.data() + 0x30);
  for (int n = 0; dir <= MAX_REGULAR_SECTOR && n < MAX_DIRECTORY_SECTORS; ++n) {
    if (!cf.read_sector(dir, sector)) break;
    for (std::size_t at = 0; at + 128 <= sector.size(); at += 128) {
      const unsigned char* entry = sector.data() + at;
      if (entry[0x42] != 2) continue;  // streams only
      info = info || name_is(entry, "EncryptionInfo");
      package = package || name_is(entry, "EncryptedPackage");
      word = word || name_is(entry, "WordDocument");
      excel = excel || name_is(entry, "Workbook") || name_is(entry, "Book");
      powerpoint = powerpoint || name_is(entry, "PowerPoint Document");
    }
    dir = cf.next(dir);
  }
  if (info && package) return CompoundFileKind::encrypted;
  if (word) return CompoundFileKind::word;
  if (excel) return CompoundFileKind::excel;
  if (powerpoint) return CompoundFileKind::powerpoint;
  return CompoundFileKind::other;
}

}  // namespace vellumo
