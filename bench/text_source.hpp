// Deterministic made-up content for the benchmarks: a small fixed-seed random source and
// prose built from common words, so that every run measures the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumo::bench {

// splitmix64: tiny, fast, and the same sequence on every platform and library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : _state(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi]; the modulo bias is irrelevant here.
  std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + next() % (hi - lo + 1); }
  // True with the given chance in percent.
  bool percent(unsigned chance) { return next() % 100 < chance; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[next() % N];
  }

 private:
  std::uint64_t _state;
};

inline constexpr std::array<std::string_view, 96> WORDS = {
    "the",      "of",        "and",       "to",        "in",        "a",         "is",       "that",
    "for",      "it",        "as",        "was",       "with",      "be",        "by",       "on",
    "not",      "he",        "this",      "are",       "or",        "his",       "from",     "at",
    "which",    "but",       "have",      "an",        "had",       "they",      "you",      "were",
    "their",    "one",       "all",       "we",        "can",       "her",       "has",      "there",
    "been",     "if",        "more",      "when",      "will",      "would",     "who",      "so",
    "report",   "quarter",   "market",    "customer",  "delivery",  "contract",  "schedule", "budget",
    "meeting",  "decision",  "council",   "library",   "harbour",   "weather",   "village",  "engineer",
    "document", "summary",   "request",   "approval",  "district",  "analysis",  "estimate", "supplier",
    "measured", "expected",  "reviewed",  "confirmed", "increased", "described", "returned", "opened",
    "quickly",  "carefully", "together",  "although",  "because",   "however",   "between",  "during",
    "several",  "important", "available", "different", "previous",  "following", "regional", "annual"};

// One sentence: a capital first letter, sometimes a comma, a full stop at the end.
inline void append_sentence(std::string& out, Rng& rng, unsigned comma_percent = 6) {
  const auto words = rng.between(6, 20);
  for (std::uint64_t w = 0; w < words; ++w) {
    std::string_view word = rng.pick(WORDS);
    if (w == 0) {
      out += static_cast<char>(word[0] - 'a' + 'A');
      out += word.substr(1);
    } else {
      out += ' ';
      out += word;
    }
    if (w + 1 < words && w > 2 && rng.percent(comma_percent)) out += ',';
  }
  out += '.';
}

// One paragraph of 3-8 sentences wrapped near 78 columns, then an empty line.
inline void append_paragraph(std::string& out, Rng& rng) {
  std::string para;
  const auto sentences = rng.between(3, 8);
  for (std::uint64_t s = 0; s < sentences; ++s) {
    if (s > 0) para += ' ';
    append_sentence(para, rng);
  }
  std::size_t column = 0;
  std::size_t word_start = 0;
  while (word_start < para.size()) {
    std::size_t word_end = para.find(' ', word_start);
    if (word_end == std::string::npos) word_end = para.size();
    const std::size_t length = word_end - word_start;
    if (column > 0 && column + 1 + length > 78) {
      out += '\n';
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out.append(para, word_start, length);
    column += length;
    word_start = word_end + 1;
  }
  out += "\n\n";
}

}  // namespace vellumo::bench
