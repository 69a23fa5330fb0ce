// Pages of one document read side by side. The thread that asks works on its own document;
// each other thread holds a copy of the document of its own (Poppler's objects are not
// shared between threads), opened when that thread is first needed and kept for its life,
// which is this object's. How many run at once follows a thread budget that may change
// while they run; none beyond the asking thread is started, and no copy opened, while the
// budget says one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vellumo {
class ThreadBudget;
}

namespace vellumo::pdf {

class PopplerDocument;

// The most threads one conversion reads pages on: the machine's cores, at most 8 (nothing
// was gained past 8); at least one. `wanted` (above 0) lowers it.
int page_threads_for(int wanted);

class PageThreads {
 public:
  // At most `max_threads` threads in all (the asking one included), as many of them at
  // once as `budget` says. With `asking_thread_reads` false the asking thread only waits
  // and hands its share to another (OCR: engines stay on threads that end with this object).
  PageThreads(const PopplerDocument& doc, ThreadBudget& budget, int max_threads,
              bool asking_thread_reads = true);
  ~PageThreads();
  PageThreads(const PageThreads&) = delete;
  PageThreads& operator=(const PageThreads&) = delete;

  // `copy` is the document a job reads: the asking thread's own, or a thread's copy; null
  // on a thread whose copy could not be opened (the job is then left for the caller).
  using Job = std::function<void(const PopplerDocument* copy, std::size_t i)>;
  // Runs `job` for every i below `count`, on this thread too (unless told otherwise), and
  // returns once all have run. What a job throws is rethrown here, after the others have run (the one of the
  // lowest i).
  void run(std::size_t count, const Job& job);
  // The same in two halves, so that the asking thread can do other work while the threads
  // read: `start` hands the jobs to the threads (none runs on this thread), `wait` takes its
  // share of those not yet begun and returns once all have run, rethrowing as `run` does.
  // Each `start` is followed by one `wait`; `job` is kept until then.
  void start(std::size_t count, Job job);
  void wait();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace vellumo::pdf
