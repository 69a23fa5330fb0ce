// The converter of vellumo-worker as the tests build it (never installed), linked into
// the tests' worker and command-line programs: the real converter, which also takes
// faults on demand while VELLUMO_WORKER_TEST_FAULTS is set, so that the pool's
// defences can be tried. A source beginning with one of these words makes it crash (at
// once, or after a moment), hang or eat memory, or ask for threads ("threads N": it wants
// N and says how many it was given once it has them, or after half a minute). With
// VELLUMO_WORKER_TEST_STARTS set, each conversion appends its file's name to that file as
// it starts.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/file_names.hpp"
#include "cli/worker_converter.hpp"
#include "converter/document_converter.hpp"
#include "converter/thread_budget.hpp"

namespace vellumo {
namespace {

// The text a fault converts to, or none.
std::optional<std::string> test_fault(const std::string& path, const ConverterOptions& options) {
  if (const char* starts = std::getenv("VELLUMO_WORKER_TEST_STARTS"))
    std::ofstream(starts, std::ios::app) << file_name(path) << "\n";
  static const bool enabled = std::getenv("VELLUMO_WORKER_TEST_FAULTS") != nullptr;
  if (!enabled) return std::nullopt;
  std::ifstream in(fs_path(path), std::ios::binary);
  char head[32] = {};
  in.read(head, sizeof head - 1);
  const std::string_view start(head);
  if (start.starts_with("VELLUMO-FAULT threads ") && options.thread_budget) {
    ThreadBudget& budget = *options.thread_budget;
    const int want = std::atoi(head + std::strlen("VELLUMO-FAULT threads "));
    budget.want(want);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (budget.threads() < want && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return "given " + std::to_string(budget.threads()) + " threads\n";
  }
  if (start.starts_with("VELLUMO-FAULT crash later")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::abort();
  }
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
  return std::nullopt;
}

class FaultyConverter final : public Converter {
 public:
  std::string convert(const std::string& path, const ConverterOptions& options) override {
    if (std::optional<std::string> text = test_fault(path, options)) return *text;
    return real_.convert(path, options);
  }

 private:
  DocumentConverter real_;
};

}  // namespace

// Both test programs convert with it: the worker, and the command-line program's copy
// of itself that takes its first file.
std::unique_ptr<Converter> cli::worker_converter() { return std::make_unique<FaultyConverter>(); }

}  // namespace vellumo
