// Reading a source file whole, with messages fit for a user.
#pragma once

#include <cstdint>
#include <string>

namespace vellumo {

// The file's bytes. Throws ConversionError ("cannot open file: No such file or
// directory", "file is too large to convert (…)") on failure.
std::string read_source_file(const std::string& path, std::uint64_t max_bytes = std::uint64_t{4} << 30);

}  // namespace vellumo
