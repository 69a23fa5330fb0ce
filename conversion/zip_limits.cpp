#include "conversion/zip_limits.hpp"

#include <algorithm>

#include "app/constants.hpp"

namespace vellumo {

bool _zip_entry_allowed(std::uint64_t size, std::uint64_t compressed_size, std::uint64_t& running_total) {
  const double ratio =
      static_cast<double>(size) / static_cast<double>(std::max<std::uint64_t>(compressed_size, 1));
  // Saturate rather than wrap: a forged directory can declare sizes near 2^64.
  running_total = size > UINT64_MAX - running_total ? UINT64_MAX : running_total + size;
  return size <= ZIP_MAX_ENTRY_BYTES && ratio <= ZIP_MAX_RATIO && running_total <= ZIP_MAX_TOTAL_BYTES;
}

}  // namespace vellumo
