#include "converter/zip_reader.hpp"

#include <libdeflate.h>
#include <zip.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/file_names.hpp"
#include "converter/compound_file.hpp"
#include "converter/converter.hpp"
#include "platform/platform.hpp"

namespace vellumo {

struct ZipReader::Handle {
  zip_t* archive = nullptr;
  ~Handle() { discard(); }
  void discard() {
    // Read-only: nothing to write back, so discarding is the whole of closing.
    if (archive) zip_discard(archive);
    archive = nullptr;
  }
};

namespace {

// Codes that say the bytes are not a (usable) ZIP archive, as opposed to the file
// being unreachable. Our own open already found the file, so a "No such file" from
// libzip is about the archive: an entry record that lacks what it claims to have.
bool is_format_error(int code) {
  switch (code) {
    case ZIP_ER_NOENT:
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_EOF:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return true;
    default:
      return false;
  }
}

std::string error_text(zip_error_t* error) {
  // libzip says "No such file" when an entry's record announces 64-bit sizes or a
  // position in an extra field that is not there.
  if (zip_error_code_zip(error) == ZIP_ER_NOENT)
    return "the archive's directory is damaged: an entry's sizes are missing";
  return zip_error_strerror(error);
}

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using FilePtr = std::unique_ptr<zip_file_t, FileCloser>;

constexpr std::size_t CHUNK = 64 * 1024;

}  // namespace

ZipReader::ZipReader(const std::string& path) : handle_(std::make_unique<Handle>()) {
  zip_error_t error;
  zip_error_init(&error);
  // Opened by us, so that a FIFO never blocks and system errors keep their errno text.
  std::FILE* file = nullptr;
  try {
    file = platform::open_regular_file(path);
  } catch (const platform::NotRegularFile&) {
    throw ZipAccessError("it is not a regular file");
  } catch (const std::system_error& e) {
    throw ZipAccessError(e.code().message());
  }
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
  if (!source) std::fclose(file);
  if (source) {
    // No ZIP_CHECKCONS: it refuses archives every other reader opens (a byte after the
    // end record, local extra fields or data descriptors that differ from the central
    // directory, names given twice). The central directory is trusted, and every read
    // is held to its declared size and checked by CRC, so a lying entry fails alone.
    handle_->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!handle_->archive) zip_source_free(source);
  }
  if (!handle_->archive) {
    const int code = zip_error_code_zip(&error);
    std::string message = error_text(&error);
    zip_error_fini(&error);
    if (is_format_error(code)) throw ZipFormatError(message);
    throw ZipAccessError(message);
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(handle_->archive, 0);
  entries_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle_->archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      throw ZipFormatError(error_text(zip_get_error(handle_->archive)));
    }
    ZipEntry entry;
    entry.index = static_cast<std::uint64_t>(i);
    if (st.valid & ZIP_STAT_NAME) entry.name = st.name;
    if (st.valid & ZIP_STAT_SIZE) entry.size = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE) entry.compressed_size = st.comp_size;
    Packing packing;
    packing.deflated = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE &&
                       (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE &&
                       (st.valid & ZIP_STAT_CRC);
    packing.crc = st.crc;
    by_name_.try_emplace(entry.name, entries_.size());
    entries_.push_back(std::move(entry));
    packing_.push_back(packing);
  }
}

ZipReader::~ZipReader() = default;

void ZipReader::close() { handle_->discard(); }

const ZipEntry* ZipReader::find(std::string_view name) const {
  // Packages look parts up by name hundreds of times (a deck: several per slide).
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

void ZipReader::stream(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const {
  if (!handle_->archive) throw std::runtime_error("the archive is closed");
  FilePtr file(zip_fopen_index(handle_->archive, entry.index, 0));
  if (!file) throw std::runtime_error(error_text(zip_get_error(handle_->archive)));

  auto fail = [&](std::string_view what) {
    throw std::runtime_error(fmt::format("{}: {}", entry.name, what));
  };
  // libzip does not hold an entry to its declared size, so the count is ours.
  std::string buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, std::max<std::uint64_t>(entry.size, 1))), '\0');
  std::uint64_t left = entry.size;
  while (left > 0) {
    const auto want = static_cast<zip_uint64_t>(std::min<std::uint64_t>(left, buffer.size()));
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), want);
    if (n < 0) fail(error_text(zip_file_get_error(file.get())));
    if (n == 0) fail("the data ends before the declared size");
    sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    left -= static_cast<std::uint64_t>(n);
  }
  // One more byte: reaching the end is what makes libzip check the CRC, and data
  // beyond the declared size means the directory lies about it.
  char extra;
  const zip_int64_t n = zip_fread(file.get(), &extra, 1);
  if (n < 0) fail(error_text(zip_file_get_error(file.get())));
  if (n > 0) fail("the data is longer than the declared size");
}

namespace {

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Entries worth reading in one piece, and how large one may be for that.
constexpr std::uint64_t WHOLE_FROM = 64 * 1024;
constexpr std::uint64_t WHOLE_UP_TO = std::uint64_t{256} << 20;
constexpr std::uint64_t WHOLE_PACKED_UP_TO = std::uint64_t{64} << 20;

}  // namespace

// A large part (a document's body, a sheet) read at once: its packed bytes, unpacked in
// one call and checked against its CRC at several bytes a cycle, where the stream takes a
// byte at a time through four layers. Only what comes out exactly as declared is taken;
// anything else (damage, a size that lies) is read again as a stream, which says why.
std::optional<std::string> ZipReader::read_whole(const ZipEntry& entry) const {
  const Packing& packing = packing_[static_cast<std::size_t>(entry.index)];
  if (!packing.deflated || entry.size < WHOLE_FROM || entry.size > WHOLE_UP_TO ||
      entry.compressed_size == 0 || entry.compressed_size > WHOLE_PACKED_UP_TO)
    return std::nullopt;
  FilePtr file(zip_fopen_index(handle_->archive, entry.index, ZIP_FL_COMPRESSED));
  if (!file) return std::nullopt;
  std::string packed(static_cast<std::size_t>(entry.compressed_size), '\0');
  for (std::size_t at = 0; at < packed.size();) {
    const zip_int64_t n = zip_fread(file.get(), packed.data() + at, packed.size() - at);
    if (n <= 0) return std::nullopt;
    at += static_cast<std::size_t>(n);
  }
  const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return std::nullopt;
  std::string out(static_cast<std::size_t>(entry.size), '\0');
  std::size_t used = 0, made = 0;
  if (libdeflate_deflate_decompress_ex(decompressor.get(), packed.data(), packed.size(), out.data(),
                                       out.size(), &used, &made) != LIBDEFLATE_SUCCESS ||
      made != out.size() || libdeflate_crc32(0, out.data(), out.size()) != packing.crc)
    return std::nullopt;
  return out;
}

std::string ZipReader::read(const ZipEntry& entry) const {
  if (!handle_->archive) throw std::runtime_error("the archive is closed");
  if (std::optional<std::string> whole = read_whole(entry)) return std::move(*whole);
  std::string out;
  // The declared size is the caller's to bound; reserving it whole saves the copies.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, std::uint64_t{256} << 20)));
  stream(entry, [&](std::string_view chunk) { out.append(chunk); });
  return out;
}

// --- ContainerReader ------------------------------------------------------------

namespace {

std::string old_format_message(std::string_view program, std::string_view extension) {
  return fmt::format(
      "this file is in the {0} 97–2003 format, not .{1}: open it in {0} or LibreOffice and save it in the "
      "newer format (.{1}) to convert it",
      program, extension);
}

ZipReader open_container(const std::string& path, const std::string& format) {
  try {
    return ZipReader(path);
  } catch (const ZipFormatError& e) {
    // Office 97–2003 files and password-protected Office files are compound files, not ZIPs.
    const std::string_view program = format == "DOCX"   ? "Word"
                                     : format == "XLSX" ? "Excel"
                                     : format == "PPTX" ? "PowerPoint"
                                                        : "";
    switch (compound_file_kind(path)) {
      case CompoundFileKind::none:
        break;
      case CompoundFileKind::encrypted:
        throw ConversionError("the document is protected by a password and cannot be converted without it");
      case CompoundFileKind::word:
        throw ConversionError(old_format_message("Word", "docx"));
      case CompoundFileKind::excel:
        throw ConversionError(old_format_message("Excel", "xlsx"));
      case CompoundFileKind::powerpoint:
        throw ConversionError(old_format_message("PowerPoint", "pptx"));
      case CompoundFileKind::other:
        if (!program.empty()) throw ConversionError(old_format_message(program, lower_ascii(format)));
        break;
    }
    throw ConversionError(
        fmt::format("not a valid {} file (the ZIP container is damaged: {})", format, e.what()));
  } catch (const ZipAccessError& e) {
    throw ConversionError(fmt::format("cannot open file: {}", e.what()));
  }
}

std::string_view part_name(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return name;
}

}  // namespace

ContainerReader::ContainerReader(const std::string& path, std::string format, Limits limits)
    : format_(std::move(format)), limits_(limits), zip_(open_container(path, format_)) {}

bool ContainerReader::has(std::string_view name) const { return zip_.find(part_name(name)) != nullptr; }

const ZipEntry& ContainerReader::checked(std::string_view name) {
  const ZipEntry* entry = zip_.find(part_name(name));
  if (!entry) throw ConversionError(fmt::format("the {} file has no part {}", format_, part_name(name)));
  if (entry->size > limits_.max_part_bytes)
    throw ConversionError(
        fmt::format("the {} part {} is too large ({} bytes)", format_, entry->name, entry->size));
  const double ratio = static_cast<double>(entry->size) /
                       static_cast<double>(std::max<std::uint64_t>(entry->compressed_size, 1));
  if (entry->size > limits_.ratio_floor && ratio > limits_.max_ratio)
    throw ConversionError(
        fmt::format("the {} part {} is suspiciously compressed ({:.0f} to 1)", format_, entry->name, ratio));
  if (entry->size > limits_.max_total_bytes || total_read_ > limits_.max_total_bytes - entry->size)
    throw ConversionError(
        fmt::format("the {} file unpacks to more than {} bytes", format_, limits_.max_total_bytes));
  return *entry;
}

void ContainerReader::stream(std::string_view name, const std::function<void(std::string_view)>& sink) {
  const ZipEntry& entry = checked(name);
  // The caller's own failures pass through untouched; only the reader's are reworded.
  bool in_sink = false;
  try {
    zip_.stream(entry, [&](std::string_view chunk) {
      total_read_ += chunk.size();
      in_sink = true;
      sink(chunk);
      in_sink = false;
    });
  } catch (const std::runtime_error& e) {
    if (in_sink) throw;
    throw ConversionError(fmt::format("the {} file is damaged ({})", format_, e.what()));
  }
}

std::string ContainerReader::read(std::string_view name) {
  const ZipEntry& entry = checked(name);
  try {
    std::string data = zip_.read(entry);
    total_read_ += data.size();
    return data;
  } catch (const std::runtime_error& e) {
    throw ConversionError(fmt::format("the {} file is damaged ({})", format_, e.what()));
  }
}

}  // namespace vellumo
