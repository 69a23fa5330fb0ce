// vellumo-worker: one isolated conversion process of the batch job's pool. It answers
// requests on its standard input until that ends; a crash here costs one file only.
#include <cstdio>
#include <cstdlib>

#include "cli/worker_converter.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

int main() {
  vellumo::platform::cache_time_zone();
  vellumo::platform::keep_heap_top();
  std::FILE* replies = vellumo::platform::claim_standard_output();
  const int status = vellumo::cli::serve_requests(stdin, replies);
  std::fflush(replies);
  std::_Exit(status);  // its reader thread may still wait on the input
}
