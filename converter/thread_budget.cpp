#include "converter/thread_budget.hpp"

#include <algorithm>

namespace vellumo {

ThreadBudget::ThreadBudget(int threads) : threads_(std::max(1, threads)) {}

void ThreadBudget::set(int threads) {
  threads = std::max(1, threads);
  std::lock_guard lock(mutex_);
  if (threads_.exchange(threads) == threads) return;
  for (const auto& [key, heard] : listeners_) heard();
}

std::uint64_t ThreadBudget::listen(std::function<void()> heard) {
  std::lock_guard lock(mutex_);
  listeners_.emplace_back(next_key_, std::move(heard));
  return next_key_++;
}

void ThreadBudget::unlisten(std::uint64_t key) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [key](const auto& l) { return l.first == key; });
}

void ThreadBudget::want(int threads) {
  threads = std::max(1, threads);
  std::function<void(int)> tell;
  {
    std::lock_guard lock(mutex_);
    if (wanted_.exchange(threads) == threads) return;
    tell = tell_;
  }
  if (tell) tell(threads);
}

void ThreadBudget::on_want(std::function<void(int)> tell) {
  std::lock_guard lock(mutex_);
  tell_ = std::move(tell);
}

}  // namespace vellumo
