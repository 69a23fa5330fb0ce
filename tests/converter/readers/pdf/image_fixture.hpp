// JBIG2 segments as a PDF embeds them (no file header) and the start of a JPEG 2000
// codestream, written byte by byte for the tests of what the reader judges from an image's
// headers.
#pragma once

#include <cstdint>
#include <string>

namespace vellumo::test::coded {

inline std::string be(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// One segment of `type` on page 1, referring to no other.
inline std::string segment(std::uint32_t number, int type, const std::string& data) {
  return be(number, 4) + static_cast<char>(type) + '\0' + '\1' + be(data.size(), 4) + data;
}

inline std::string page_info(std::uint32_t width, std::uint32_t height) {
  return segment(0, 48, be(width, 4) + be(height, 4) + be(0, 4) + be(0, 4) + '\0' + be(0, 2));
}

// An immediate generic region (template 0) of `width` x `height`, with a little coded data.
inline std::string generic_region(std::uint32_t number, std::uint32_t width, std::uint32_t height) {
  const std::string info = be(width, 4) + be(height, 4) + be(0, 4) + be(0, 4) + '\0';
  const std::string at = "\x03\xff\xfd\xff\x02\xfe\xfe\xfe";
  return segment(number, 38, info + '\0' + at + std::string(16, '\x55'));
}

// A symbol dictionary (arithmetic coding, template 0) of `added` new symbols in `bytes`
// bytes of coded data.
inline std::string symbol_dictionary(std::uint32_t number, std::uint32_t added, std::size_t bytes) {
  const std::string at = "\x03\xff\xfd\xff\x02\xfe\xfe\xfe";
  return segment(number, 0, be(0, 2) + at + be(added, 4) + be(added, 4) + std::string(bytes, '\x2a'));
}

// A code table from `low` to `high`, its lines `lines` (prefix and range lengths of 8 bits).
inline std::string code_table(std::uint32_t number, std::int32_t low, std::int32_t high,
                              const std::string& lines) {
  const char flags = static_cast<char>((7 << 1) | (7 << 4));
  return segment(number, 53,
                 std::string(1, flags) + be(static_cast<std::uint32_t>(low), 4) +
                     be(static_cast<std::uint32_t>(high), 4) + lines);
}

inline std::string end_of_file() { return segment(99, 51, ""); }

// A JPEG 2000 codestream's start: its size marker, one component, tiles of `tile` pixels.
inline std::string jpx_start(std::uint32_t width, std::uint32_t height, std::uint32_t tile) {
  return "\xff\x4f\xff\x51" + be(41, 2) + be(0, 2) + be(width, 4) + be(height, 4) + be(0, 8) + be(tile, 4) +
         be(tile, 4) + be(0, 8) + be(1, 2) + "\x07\x01\x01";
}

}  // namespace vellumo::test::coded
