#include "converter/readers/pdf/page_threads.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "converter/readers/pdf/poppler_document.hpp"

namespace vellumo::pdf {

int page_threads_for(int wanted) {
  constexpr int MAX_THREADS = 8;
  if (wanted > 0) return wanted;
  return std::max(1, std::min(MAX_THREADS, static_cast<int>(std::thread::hardware_concurrency())));
}

struct PageThreads::Impl {
  const PopplerDocument& doc;
  std::size_t max_threads = 1;
  std::mutex mutex;
  std::condition_variable work, finished;
  const Job* job = nullptr;
  std::size_t next = 0, count = 0, pending = 0;
  std::vector<std::exception_ptr> failures;  // by i, for the run in progress
  bool stopping = false;
  std::vector<std::thread> threads;

  Impl(const PopplerDocument& d, int n) : doc(d), max_threads(static_cast<std::size_t>(std::max(1, n))) {}

  void serve() {
    std::unique_ptr<PopplerDocument> mine;
    try {
      mine = doc.reopen();
    } catch (...) {
    }
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stopping || next < count; });
      if (stopping) return;
      const std::size_t i = next++;
      const Job& run = *job;
      lock.unlock();
      std::exception_ptr failed;
      try {
        run(mine.get(), i);
      } catch (...) {
        failed = std::current_exception();
      }
      lock.lock();
      if (failed) failures[i] = failed;
      if (--pending == 0) finished.notify_all();
    }
  }
};

PageThreads::PageThreads(const PopplerDocument& doc, int threads)
    : _impl(std::make_unique<Impl>(doc, threads)) {}

PageThreads::~PageThreads() {
  {
    std::lock_guard lock(_impl->mutex);
    _impl->stopping = true;
  }
  _impl->work.notify_all();
  for (std::thread& t : _impl->threads) t.join();
}

void PageThreads::run(std::size_t count, const Job& job) {
  if (count == 0) return;
  const std::size_t want = std::min(count, _impl->max_threads);
  try {
    while (_impl->threads.size() < want) _impl->threads.emplace_back([this] { _impl->serve(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those there are do the work, or this one.
  }
  if (_impl->threads.empty()) {
    for (std::size_t i = 0; i < count; ++i) job(&_impl->doc, i);
    return;
  }
  std::vector<std::exception_ptr> failures;
  {
    std::unique_lock lock(_impl->mutex);
    _impl->job = &job;
    _impl->failures.assign(count, nullptr);
    _impl->next = 0;
    _impl->count = count;
    _impl->pending = count;
    _impl->work.notify_all();
    _impl->finished.wait(lock, [&] { return _impl->pending == 0; });
    _impl->job = nullptr;
    _impl->count = _impl->next = 0;
    failures = std::move(_impl->failures);
  }
  for (const std::exception_ptr& failed : failures)
    if (failed) std::rethrow_exception(failed);
}

}  // namespace vellumo::pdf
