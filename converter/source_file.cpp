#include "converter/source_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "app/file_names.hpp"
#include "converter/converter.hpp"

namespace vellumo {

std::string read_source_file(const std::string& path, std::uint64_t max_bytes) {
  std::ifstream in(fs_path(path), std::ios::binary);
  if (!in) throw ConversionError(fmt::format("cannot open file: {}", std::strerror(errno)));
  in.seekg(0, std::ios::end);
  auto size = static_cast<std::uint64_t>(in.tellg());
  if (size > max_bytes)
    throw ConversionError(
        fmt::format("file is too large to convert ({} MB, at most {} MB)", size >> 20, max_bytes >> 20));
  in.seekg(0, std::ios::beg);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uint64_t>(in.gcount()) != size) throw ConversionError("cannot read file: read error");
  return bytes;
}

}  // namespace vellumo
