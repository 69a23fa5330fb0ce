// The most Markdown one source may produce. A few kilobytes of workbook or slides can
// describe gigabytes of repeated or empty cells; past this budget the source fails
// with a clear message instead of filling memory and the disk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace vellumo {

// 512 MiB, about a quarter of a million printed pages, or four times the source's own
// size when that is more (a large CSV or log file is its own Markdown, near enough).
inline std::uint64_t output_budget(std::uint64_t source_bytes) {
  constexpr std::uint64_t FLOOR = std::uint64_t{512} << 20;
  return std::max(FLOOR, source_bytes > UINT64_MAX / 4 ? UINT64_MAX : source_bytes * 4);
}

inline std::string output_too_large_message(std::uint64_t budget) {
  return fmt::format(
      "the Markdown would be larger than {} MB, more than any document needs; it was not written",
      budget >> 20);
}

}  // namespace vellumo
