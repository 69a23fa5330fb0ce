// Reading ZIP archives with libzip: the batch job's archives and the containers of
// DOCX, XLSX, PPTX and EPUB. No entry is ever read past its declared size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vellumo {

// The file is not a ZIP archive, or its directory is damaged.
class ZipFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file could not be opened at all (missing, access denied, read failure).
class ZipAccessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ZipEntry {
  std::uint64_t index = 0;
  std::string name;                   // full name inside the archive, folders included
  std::uint64_t size = 0;             // declared uncompressed size
  std::uint64_t compressed_size = 0;  // declared compressed size
  bool is_directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

class ZipReader {
 public:
  explicit ZipReader(const std::string& path);  // ZipFormatError or ZipAccessError
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // In the order of the central directory.
  const std::vector<ZipEntry>& entries() const { return entries_; }
  // Exact name match; null when absent.
  const ZipEntry* find(std::string_view name) const;

  // Whole content, at most the declared size. Throws std::runtime_error on a damaged
  // entry (CRC or inflate error, data shorter than declared).
  std::string read(const ZipEntry& entry) const;
  // The content in chunks, at most the declared size.
  void stream(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const;

  void close();

 private:
  // What reading an entry in one piece needs to know of it, by entry.
  struct Packing {
    bool deflated = false;  // deflate, not encrypted, CRC known
    std::uint32_t crc = 0;
  };
  std::optional<std::string> read_whole(const ZipEntry& entry) const;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::vector<ZipEntry> entries_;
  std::vector<Packing> packing_;
  std::unordered_map<std::string, std::size_t> by_name_;  // first entry of each name
};

// The ZIP container of a document format, with bounds that keep a hostile file from
// exhausting memory. Every failure is a ConversionError naming the problem.
class ContainerReader {
 public:
  struct Limits {
    std::uint64_t max_part_bytes = std::uint64_t{512} << 20;  // declared size of one part
    double max_ratio = 1000;                                  // for parts above ratio_floor
    std::uint64_t ratio_floor = std::uint64_t{1} << 20;
    std::uint64_t max_total_bytes = std::uint64_t{2} << 30;  // bytes actually read, all parts
  };

  // `format` names the format in messages ("DOCX", "EPUB", ...).
  ContainerReader(const std::string& path, std::string format, Limits limits);
  ContainerReader(const std::string& path, std::string format)
      : ContainerReader(path, std::move(format), Limits{}) {}

  const std::vector<ZipEntry>& entries() const { return zip_.entries(); }
  // Lookup by part name; a leading "/" is ignored.
  bool has(std::string_view name) const;
  std::string read(std::string_view name);
  void stream(std::string_view name, const std::function<void(std::string_view)>& sink);

 private:
  const ZipEntry& checked(std::string_view name);
  std::string format_;
  Limits limits_;
  ZipReader zip_;
  std::uint64_t total_read_ = 0;
};

}  // namespace vellumo
