// Reading a source file whole, with messages fit for a user.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vellumo {

// Opens a source for reading: only regular files, and without ever blocking (a FIFO).
// Throws ConversionError ("it is not a regular file", "cannot open file: …").
std::FILE* open_source_file(const std::string& path);

// The file's bytes. Throws ConversionError ("cannot open file: No such file or
// directory", "file is too large to convert (…)") on failure.
std::string read_source_file(const std::string& path, std::uint64_t max_bytes = std::uint64_t{4} << 30);

}  // namespace vellumo
