// vellumo-microbench: Google Benchmark timings of the hot text paths that every
// conversion goes through: the Markdown clean-up and the writer's escaping.

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "conversion/markdown_cleanup.hpp"
#include "converter/markdown_writer.hpp"
#include "text_source.hpp"

namespace {

using vellumo::bench::Rng;

// Converter-like output of about `bytes`: prose, runs of empty lines, an occasional
// shortened image reference and a replacement character, so every clean-up rule fires.
std::string markdown_like(std::size_t bytes) {
  Rng rng(7);
  std::string text;
  text.reserve(bytes + 4096);
  while (text.size() < bytes) {
    vellumo::bench::append_paragraph(text, rng);
    if (rng.percent(10)) text += "\n\n\n\n";
    if (rng.percent(3)) text += "![chart](data:image/png;base64...)\n\n";
    if (rng.percent(2)) text += "Caf\xEF\xBF\xBD menu\n\n";
  }
  return text;
}

// Ordinary prose with the characters that need escaping at their usual frequency.
std::string typical_text() {
  Rng rng(11);
  std::string text;
  for (int i = 0; i < 20; ++i) {
    text += ' ';
    vellumo::bench::append_sentence(text, rng);
  }
  text += " Costs rose 5*3 [est.] for item_no #42 <see> `code` & more!";
  return text;
}

void BM_clean_markdown_output(benchmark::State& state) {
  const std::string source = markdown_like(10u << 20);
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = source;
    state.ResumeTiming();
    std::string cleaned = vellumo::_clean_markdown_output(std::move(copy), false, ".txt");
    benchmark::DoNotOptimize(cleaned.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_clean_markdown_output)->Unit(benchmark::kMillisecond);

void BM_append_escaped(benchmark::State& state) {
  const std::string text = typical_text();
  const bool in_table = state.range(0) != 0;
  std::string out;
  for (auto _ : state) {
    out.clear();
    vellumo::markdown::append_escaped(out, text, true, in_table);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_append_escaped)->Arg(0)->Arg(1)->ArgName("in_table");

// One CSV-like row of eight cells, the path a streamed table takes.
void BM_append_table_row(benchmark::State& state) {
  const std::array<std::string_view, 8> cells = {"10423",
                                                 "Siobhan",
                                                 "O'Brien",
                                                 "siobhan.obrien@example.com",
                                                 "Washington, D.C.",
                                                 "-1234.50",
                                                 "2021-07-14",
                                                 "Marked \"urgent\" | see line\nSecond line"};
  std::string out;
  std::size_t bytes = 0;
  for (std::string_view cell : cells) bytes += cell.size();
  for (auto _ : state) {
    out.clear();
    vellumo::markdown::append_table_row(out, cells);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_append_table_row);

}  // namespace

BENCHMARK_MAIN();
