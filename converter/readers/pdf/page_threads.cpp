#include "converter/readers/pdf/page_threads.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "converter/readers/pdf/poppler_document.hpp"
#include "converter/thread_budget.hpp"

namespace vellumo::pdf {

int page_threads_for(int wanted) {
  constexpr int MAX_THREADS = 8;
  const int most = std::max(1, std::min(MAX_THREADS, static_cast<int>(std::thread::hardware_concurrency())));
  return wanted > 0 ? std::min(wanted, most) : most;
}

struct PageThreads::Impl {
  const PopplerDocument& doc;
  ThreadBudget& budget;
  bool asking_reads = true;
  std::size_t max_extra = 0;  // threads beside the asking one
  std::uint64_t listening = 0;
  std::mutex mutex;
  std::condition_variable work, finished;
  Job job;  // of the run in progress
  std::size_t next = 0, count = 0, pending = 0;
  std::size_t active = 0;                    // threads of ours running a job now
  std::vector<std::exception_ptr> failures;  // by i, for the run in progress
  bool stopping = false;
  bool cannot_grow = false;  // the system gave no more threads
  std::vector<std::thread> threads;

  Impl(const PopplerDocument& d, ThreadBudget& b, int most, bool asking)
      : doc(d),
        budget(b),
        asking_reads(asking),
        max_extra(static_cast<std::size_t>(std::max(1, most) - (asking ? 1 : 0))) {}

  // Threads of ours that may run at once now; an asking thread that reads holds one of the
  // budget itself.
  std::size_t allowed() const {
    const int share = budget.threads() - (asking_reads ? 1 : 0);
    return std::min(max_extra, static_cast<std::size_t>(std::max(0, share)));
  }

  void serve() {
    std::unique_ptr<PopplerDocument> mine;
    bool opened = false;
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stopping || (next < count && active < allowed()); });
      if (stopping) return;
      const std::size_t i = next++;
      ++active;
      const Job& run = job;
      lock.unlock();
      if (!opened) {
        opened = true;
        try {
          mine = doc.reopen();
        } catch (...) {
        }
      }
      std::exception_ptr failed;
      try {
        run(mine.get(), i);
      } catch (...) {
        failed = std::current_exception();
      }
      lock.lock();
      --active;
      if (failed) failures[i] = failed;
      if (--pending == 0) finished.notify_all();
    }
  }

  // Called under the lock: threads for what the budget allows and the work left needs.
  void grow() {
    const std::size_t want = std::min(allowed(), count - next);
    while (!cannot_grow && threads.size() < want) {
      try {
        threads.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        cannot_grow = true;  // those there are do the work, with this one
      }
    }
    work.notify_all();
  }
};

PageThreads::PageThreads(const PopplerDocument& doc, ThreadBudget& budget, int max_threads,
                         bool asking_thread_reads)
    : _impl(std::make_unique<Impl>(doc, budget, max_threads, asking_thread_reads)) {
  Impl* impl = _impl.get();
  // A budget raised in the middle of a page brings threads in at once, not after it.
  impl->listening = budget.listen([impl] {
    std::lock_guard lock(impl->mutex);
    impl->grow();
  });
}

PageThreads::~PageThreads() {
  _impl->budget.unlisten(_impl->listening);
  {
    std::lock_guard lock(_impl->mutex);
    _impl->stopping = true;
  }
  _impl->work.notify_all();
  for (std::thread& t : _impl->threads) t.join();
}

void PageThreads::run(std::size_t count, const Job& job) {
  if (count == 0) return;
  start(count, job);
  wait();
}

void PageThreads::start(std::size_t count, Job job) {
  Impl& impl = *_impl;
  std::lock_guard lock(impl.mutex);
  impl.job = std::move(job);
  impl.failures.assign(count, nullptr);
  impl.next = 0;
  impl.count = count;
  impl.pending = count;
  impl.grow();
}

void PageThreads::wait() {
  Impl& impl = *_impl;
  std::unique_lock lock(impl.mutex);
  // This thread takes pages too (or, told not to, waits while there are threads to do it),
  // and starts more threads whenever the budget has grown.
  while (impl.pending > 0) {
    impl.grow();
    if (impl.next >= impl.count || (!impl.asking_reads && !impl.threads.empty())) {
      impl.finished.wait(lock);
      continue;
    }
    const std::size_t i = impl.next++;
    lock.unlock();
    std::exception_ptr failed;
    try {
      impl.job(&impl.doc, i);
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    if (failed) impl.failures[i] = failed;
    --impl.pending;
  }
  impl.job = nullptr;
  impl.count = impl.next = 0;
  const std::vector<std::exception_ptr> failures = std::move(impl.failures);
  impl.failures.clear();
  lock.unlock();
  for (const std::exception_ptr& failed : failures)
    if (failed) std::rethrow_exception(failed);
}

}  // namespace vellumo::pdf
