// Shared by the fuzz targets of the container formats: inputs are split into the parts
// of a package and stored uncompressed, so that mutations reach the XML instead of dying
// in a deflate stream; the readers take a path, so the package goes through a scratch file.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumo::fuzz {

// `input` cut at each `separator`, into at most `max_pieces` pieces (the last keeps the rest).
inline std::vector<std::string_view> split_input(std::string_view input, std::string_view separator,
                                                 std::size_t max_pieces) {
  std::vector<std::string_view> pieces;
  while (pieces.size() + 1 < max_pieces) {
    const std::size_t cut = input.find(separator);
    if (cut == std::string_view::npos) break;
    pieces.push_back(input.substr(0, cut));
    input.remove_prefix(cut + separator.size());
  }
  pieces.push_back(input);
  return pieces;
}

// This process's scratch file for one input, removed when the input is done (libFuzzer
// ends the process without running exit handlers, so nothing may wait for the end).
struct ScratchFile {
  std::string path;
  explicit ScratchFile(std::string_view extension)
      : path(std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vellumo-fuzz-" +
             std::to_string(::getpid()) + std::string(extension)) {}
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { std::remove(path.c_str()); }
};

inline bool write_file(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A ZIP at `path` holding `entries` (name, content), every one stored uncompressed.
inline bool write_stored_zip(const std::string& path,
                             const std::vector<std::pair<std::string, std::string_view>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    return false;
  }
  return true;
}

}  // namespace vellumo::fuzz
