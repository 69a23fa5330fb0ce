// The converter a worker process converts with. The programs that ship get the document
// converter; the tests' own programs link one that also takes their test faults.
#pragma once

#include <cstdio>
#include <memory>

#include "converter/converter.hpp"

namespace vellumo::cli {

std::unique_ptr<Converter> worker_converter();

// A worker's whole life on its requests and replies (vellumo-worker, or a copy of
// vellumo-convert made by ChildProcess::copy_of_this).
int serve_requests(std::FILE* requests, std::FILE* replies);

}  // namespace vellumo::cli
