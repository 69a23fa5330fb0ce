// The limits that keep oversized or suspiciously compressed archive entries from being
// read: one decision per entry, on declared sizes only, before a byte is inflated.
#pragma once

#include <cstdint>

namespace vellumo {

// Adds `size` to `running_total` first (a skipped entry still counts), then says
// whether the entry may be read. Every comparison is strict: a value at its limit passes.
bool _zip_entry_allowed(std::uint64_t size, std::uint64_t compressed_size, std::uint64_t& running_total);

}  // namespace vellumo
