// One memory budget for all the conversions of a worker pool, read from the machine when
// the pool starts: however many workers a batch has, together they stay within a share of
// the physical memory, so that a batch never makes the machine swap or sets the kernel's
// out-of-memory killer on some other program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellumo {

struct MemoryBudget {
  std::uint64_t total = 0;           // all running conversions together; 0: no limit
  std::uint64_t per_conversion = 0;  // any one of them; 0: no limit
};

// A quarter of `physical` for the pool, but no more than half of what is `available` when
// it starts (another batch or program may hold much already), and never less than a
// sixteenth of `physical`; for one conversion as much of that as it likes up to 4 GiB.
// Unknown memory (0) gives 4 GiB each and no total; unknown availability, the quarter.
MemoryBudget _memory_budget_for(std::uint64_t physical, std::uint64_t available);
// The same for this machine.
MemoryBudget _default_memory_budget();

// What a conversion is taken to need before it shows its own size: no document is
// converted in less, and a large source takes more.
std::uint64_t _memory_reserve(std::uint64_t source_bytes);

// Whether a conversion taken to need `reserve` may start beside `running` others that hold
// (or are taken to need) `in_use` bytes together. With none running, one always may.
bool _memory_admits(const MemoryBudget& budget, std::uint64_t in_use, std::uint64_t reserve, int running);

// Of running conversions that hold `resident` bytes each, the one to stop so that the rest
// fit: the largest, once together they hold more than the total; none while they fit.
std::optional<std::size_t> _memory_to_stop(const MemoryBudget& budget,
                                           const std::vector<std::uint64_t>& resident);

// "4 GiB", "2.3 GiB", "256 MiB": an amount of memory as a message shows it.
std::string _memory_text(std::uint64_t bytes);

}  // namespace vellumo
