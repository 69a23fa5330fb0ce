// A pool of isolated worker processes (vellumo-worker) that converts the batch job's
// files side by side, within one budget of threads: a worker's page threads grow as others
// fall idle, so that a long document started late still ends soon after the rest, and a
// file long enough to end the batch on its own starts first. A worker that crashes, runs past its time budget
// or grows past its memory budget is stopped and replaced; that costs the one file it was converting. When
// the workers together near the pool's memory budget, the largest conversion is stopped
// and goes again alone once the others are done.
// Finished texts wait for the batch job to take them in order: a long one on disk beside
// its output, and while too much waits, only the file the job needs next is started.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "conversion/conversion_service.hpp"
#include "conversion/memory_budget.hpp"

namespace vellumo {

namespace platform {
class ChildProcess;
}

struct PoolSettings {
  std::string program;  // the worker executable
  int workers = 1;
  // Conversion threads the batch may keep busy in all (--jobs); 0: one per worker.
  int threads = 0;
  // Far above any real document (the slowest of our test documents takes seconds).
  std::chrono::milliseconds time_budget = std::chrono::minutes(5);
  // For the workers together and for each; conversions start only while they fit.
  MemoryBudget memory = _default_memory_budget();
};

// The worker program beside the running executable; empty when there is none.
std::string _default_worker_program();
// As many workers as cores, no more than physical memory / 1.5 GiB allows; at least one.
int _default_worker_count();
// Threads for each running conversion out of the batch's `threads`: one each, and what is
// left to those that `want` more (a long PDF's pages), evenly, none beyond what it wants.
std::vector<int> _thread_grants(int threads, const std::vector<int>& want);
// The time a source is taken to need on one core, in seconds, from its kind and size
// (throughputs measured on documents of each kind), to tell which must start first.
double _work_estimate(std::string_view extension, std::uintmax_t bytes);
// No more workers than a batch can keep busy: one per source, unless an archive's
// entries can use them all.
int _workers_for(const std::vector<std::string>& files, int wanted);

class WorkerPool final : public ConversionService {
 public:
  explicit WorkerPool(PoolSettings settings);
  // With a worker already running (ChildProcess::copy_of_this), which the first slot takes.
  WorkerPool(PoolSettings settings, std::unique_ptr<platform::ChildProcess> started);
  // Ends every worker at once; requests still waiting are answered as cancelled.
  ~WorkerPool() override;

  // The whole batch: the pool chooses what to start first from all of it.
  int lookahead() const override { return LOOKAHEAD; }
  std::uint64_t submit(ConversionRequest request) override;
  void submitted() override;
  ConversionResult take(std::uint64_t ticket) override;

 private:
  static constexpr int LOOKAHEAD = 1 << 30;
  struct Job {
    std::uint64_t ticket = 0;
    ConversionRequest request;
    std::uintmax_t size = 0;    // of the source, in bytes
    double work = 0;            // the time it is taken to need (_work_estimate)
    std::uint64_t reserve = 0;  // the memory it is taken to need until it shows its own
    bool done = false;
    ConversionResult result;
    std::uint64_t held = 0;  // bytes of its finished text, until it is taken
    bool again = false;      // stopped once for the others' sake, it runs again first in line
  };
  // The order the batch job takes results in: by source, an archive's entries in its place.
  struct ByPlace {
    bool operator()(const std::shared_ptr<Job>& a, const std::shared_ptr<Job>& b) const;
  };
  struct ByWork {
    bool operator()(const std::shared_ptr<Job>& a, const std::shared_ptr<Job>& b) const;
  };
  struct Slot {
    std::unique_ptr<platform::ChildProcess> process;
    std::shared_ptr<Job> job;    // the one being converted
    int threads = 0;             // the threads it may keep busy now
    int want = 1;                // the threads it could use, as its worker last said
    bool asked = false;          // its request has gone to the worker
    int told = 0;                // the threads its worker was last told of
    std::uint64_t resident = 0;  // the worker's memory when the watch last looked
    std::chrono::steady_clock::time_point started;
    std::string stop_reason;  // set by the watch when it stops the worker
    bool for_room = false;    // stopped because the workers together passed the budget
  };

  void serve(Slot& slot);
  std::shared_ptr<Job> pick();
  void unqueue(std::shared_ptr<Job> job);
  void share_threads();
  void watch();
  std::string time_text() const;

  PoolSettings settings_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable result_ready_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  // Waiting to start, in the order they are taken, and the same largest first.
  std::set<std::shared_ptr<Job>, ByPlace> queue_;
  std::set<std::shared_ptr<Job>, ByWork> largest_;
  double queued_work_ = 0;
  std::shared_ptr<Job> again_;  // stopped for room: it goes next, alone
  bool handed_over_ = false;    // no run of submissions is under way
  // Handed over and not yet taken, by ticket and in the order they are taken.
  std::unordered_map<std::uint64_t, std::shared_ptr<Job>> jobs_;
  std::set<std::shared_ptr<Job>, ByPlace> untaken_;
  std::uint64_t next_ticket_ = 0;
  // Finished texts waiting to be taken, in memory and on disk.
  std::uint64_t held_in_memory_ = 0;
  std::uint64_t held_on_disk_ = 0;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::thread> threads_;
  std::thread watcher_;
};

}  // namespace vellumo
