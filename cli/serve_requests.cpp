#include "cli/worker_converter.hpp"
#include "conversion/worker_protocol.hpp"

namespace vellumo::cli {

int serve_requests(std::FILE* requests, std::FILE* replies) {
  const std::unique_ptr<Converter> converter = worker_converter();
  return _worker_main(requests, replies, *converter);
}

}  // namespace vellumo::cli
