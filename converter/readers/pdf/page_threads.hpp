// Pages of one document read side by side: threads that each hold a copy of the document
// of their own (Poppler's objects are not shared between threads), opened once and kept
// for the threads' whole life, which is this object's.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vellumo::pdf {

class PopplerDocument;

// The threads one conversion reads pages on: `wanted` when it is said (above 0), else the
// machine's cores, at most 8 (nothing was gained past 8); at least one.
int page_threads_for(int wanted);

class PageThreads {
 public:
  // At most `threads` threads, started as the work first needs them.
  PageThreads(const PopplerDocument& doc, int threads);
  ~PageThreads();
  PageThreads(const PageThreads&) = delete;
  PageThreads& operator=(const PageThreads&) = delete;

  // `copy` is null on a thread whose copy of the document could not be opened.
  using Job = std::function<void(const PopplerDocument* copy, std::size_t i)>;
  // Runs `job` for every i below `count` and returns once all have run. What a job throws
  // is rethrown here, after the others have run (the one of the lowest i).
  void run(std::size_t count, const Job& job);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace vellumo::pdf
