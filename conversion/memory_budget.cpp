#include "conversion/memory_budget.hpp"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "platform/process.hpp"

namespace vellumo {
namespace {

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
constexpr std::uint64_t GIB = std::uint64_t{1} << 30;
// Far above any real document; the largest of our test documents needs a few hundred MiB.
constexpr std::uint64_t PER_CONVERSION = 4 * GIB;
// Leaves the machine three quarters for everything else, the program itself included.
constexpr std::uint64_t SHARE_DIVISOR = 4;
// However busy the machine is at the start, a pool gets this share to work in.
constexpr std::uint64_t FLOOR_DIVISOR = 16;
// A worker with a small document already holds some tens of MiB; a PDF page drawn for OCR
// at 300 dpi and its recognition take a few hundred.
constexpr std::uint64_t RESERVE_FLOOR = 256 * MIB;

}  // namespace

MemoryBudget _memory_budget_for(std::uint64_t physical, std::uint64_t available) {
  if (physical == 0) return {0, PER_CONVERSION};
  std::uint64_t total = physical / SHARE_DIVISOR;
  if (available > 0) total = std::min(total, std::max(available / 2, physical / FLOOR_DIVISOR));
  return {total, std::min(PER_CONVERSION, total)};
}

MemoryBudget _default_memory_budget() {
  return _memory_budget_for(platform::physical_memory(), platform::available_memory());
}

std::uint64_t _memory_reserve(std::uint64_t source_bytes) {
  return std::max(RESERVE_FLOOR, source_bytes > UINT64_MAX / 2 ? UINT64_MAX : 2 * source_bytes);
}

bool _memory_admits(const MemoryBudget& budget, std::uint64_t in_use, std::uint64_t reserve, int running) {
  if (running == 0 || budget.total == 0) return true;
  return in_use <= budget.total && reserve <= budget.total - in_use;
}

std::optional<std::size_t> _memory_to_stop(const MemoryBudget& budget,
                                           const std::vector<std::uint64_t>& resident) {
  if (budget.total == 0 || resident.size() < 2) return std::nullopt;  // one alone has its own limit
  const std::uint64_t sum = std::accumulate(resident.begin(), resident.end(), std::uint64_t{0});
  if (sum <= budget.total) return std::nullopt;
  return static_cast<std::size_t>(std::max_element(resident.begin(), resident.end()) - resident.begin());
}

std::string _memory_text(std::uint64_t bytes) {
  if (bytes >= GIB && bytes % GIB == 0) return fmt::format("{} GiB", bytes / GIB);
  if (bytes >= GIB) return fmt::format("{:.1f} GiB", static_cast<double>(bytes) / static_cast<double>(GIB));
  return fmt::format("{} MiB", bytes / MIB);
}

}  // namespace vellumo
