// How many threads one conversion may keep busy, a number that may change while it runs:
// the worker pool raises it as other workers fall idle and lowers it again when files
// start. The conversion tells what it could use (a long PDF its page threads, anything else
// one), so that no thread is given where nothing would run on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vellumo {

class ThreadBudget {
 public:
  explicit ThreadBudget(int threads = 1);
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  // Threads that may run now, the converting thread included; at least one.
  int threads() const { return threads_.load(std::memory_order_relaxed); }
  // Raises or lowers it; those listening hear of it at once.
  void set(int threads);

  // Called (on the thread that calls set) whenever the number changes. Removed by the
  // returned key's unlisten, which waits for a call in progress.
  std::uint64_t listen(std::function<void()> heard);
  void unlisten(std::uint64_t key);

  // The conversion's word on the threads it could use now; what the pool hears of it.
  void want(int threads);
  int wanted() const { return wanted_.load(std::memory_order_relaxed); }
  // Back to one, untold: a new conversion starts from there.
  void forget_wanted() { wanted_.store(1, std::memory_order_relaxed); }
  void on_want(std::function<void(int)> tell);

 private:
  std::atomic<int> threads_;
  std::atomic<int> wanted_{1};
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
  std::uint64_t next_key_ = 0;
  std::function<void(int)> tell_;
};

}  // namespace vellumo
