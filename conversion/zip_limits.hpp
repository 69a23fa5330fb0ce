// The limits that keep oversized or suspiciously compressed archive entries from being
// read: one decision per entry, on declared sizes only, before a byte is inflated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellumo {

// Adds `size` to `running_total` first (a skipped entry still counts), then says
// whether the entry may be read. Every comparison is strict: a value at its limit passes.
bool _zip_entry_allowed(std::uint64_t size, std::uint64_t compressed_size, std::uint64_t& running_total);

// For each entry of the archive's central directory, in its order: whether the entry's
// stored bytes (local header and data) overlap those of another entry. A directory whose
// entries share their data lets a few kilobytes pass the ratio limit entry by entry and
// still inflate without bound. Empty when the directory cannot be walked here (the
// archive reader then decides alone).
std::vector<bool> _zip_overlapping_entries(const std::string& archive);

}  // namespace vellumo
