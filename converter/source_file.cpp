#include "converter/source_file.hpp"

#include <cstdio>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "converter/converter.hpp"
#include "platform/platform.hpp"

namespace vellumo {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::FILE* open_source_file(const std::string& path) {
  try {
    return platform::open_regular_file(path);
  } catch (const platform::NotRegularFile&) {
    throw ConversionError("it is not a regular file");
  } catch (const std::system_error& e) {
    throw ConversionError(fmt::format("cannot open file: {}", e.code().message()));
  }
}

std::string read_source_file(const std::string& path, std::uint64_t max_bytes) {
  std::unique_ptr<std::FILE, FileCloser> file(open_source_file(path));
  // Read to the end rather than trust a size: files under /proc report 0 and cannot seek.
  // The size a file reports only sets the room to read into first, so that a large one is
  // read at once, without the copies of growing and the unused end of the last chunk.
  std::string bytes;
  constexpr std::size_t CHUNK = 1 << 20;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long end = std::ftell(file.get());
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) throw ConversionError("cannot read file: seek error");
    if (end > 0 && static_cast<std::uint64_t>(end) <= max_bytes)
      bytes.reserve(static_cast<std::size_t>(end) + 1);
  }
  for (;;) {
    const std::size_t at = bytes.size();
    const std::size_t room = bytes.capacity() - at;
    const std::size_t chunk = room > CHUNK / 2 ? room : CHUNK;
    bytes.resize(at + chunk);
    const std::size_t n = std::fread(bytes.data() + at, 1, chunk, file.get());
    bytes.resize(at + n);
    if (bytes.size() > max_bytes) {
      std::fseek(file.get(), 0, SEEK_END);
      const long end = std::ftell(file.get());
      const std::uint64_t size = end > 0 ? static_cast<std::uint64_t>(end) : bytes.size();
      throw ConversionError(
          fmt::format("file is too large to convert ({} MB, at most {} MB)", size >> 20, max_bytes >> 20));
    }
    if (n < chunk) break;
  }
  if (std::ferror(file.get())) throw ConversionError("cannot read file: read error");
  return bytes;
}

}  // namespace vellumo
