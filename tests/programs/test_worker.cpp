// vellumo-worker as the tests build it (never installed): the real worker, which also
// takes faults on demand while VELLUMO_WORKER_TEST_FAULTS is set, so that the pool's
// defences can be tried. A source beginning with one of these words makes it crash, hang
// or eat memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

#include "base/file_names.hpp"
#include "conversion/worker_protocol.hpp"
#include "converter/document_converter.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

namespace vellumo {
namespace {

void test_fault(const std::string& path) {
  static const bool enabled = std::getenv("VELLUMO_WORKER_TEST_FAULTS") != nullptr;
  if (!enabled) return;
  std::ifstream in(fs_path(path), std::ios::binary);
  char head[32] = {};
  in.read(head, sizeof head - 1);
  const std::string_view start(head);
  if (start.starts_with("VELLUMO-FAULT crash")) std::abort();
  if (start.starts_with("VELLUMO-FAULT hang"))
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  if (start.starts_with("VELLUMO-FAULT memory")) {
    std::vector<char*> blocks;
    for (;;) {
      char* block = static_cast<char*>(std::malloc(64 << 20));
      if (!block) continue;
      std::memset(block, 1, 64 << 20);
      blocks.push_back(block);
    }
  }
}

class FaultyConverter final : public Converter {
 public:
  std::string convert(const std::string& path, const ConverterOptions& options) override {
    test_fault(path);
    return real_.convert(path, options);
  }

 private:
  DocumentConverter real_;
};

}  // namespace
}  // namespace vellumo

int main() {
  vellumo::platform::cache_time_zone();
  std::FILE* replies = vellumo::platform::claim_standard_output();
  vellumo::FaultyConverter converter;
  return vellumo::_worker_main(stdin, replies, converter);
}
