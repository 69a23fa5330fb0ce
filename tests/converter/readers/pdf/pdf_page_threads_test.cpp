// Pages read side by side: the same Markdown and the same log on one thread and on
// several, and the helper that runs the threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/error_log.hpp"
#include "converter/conversion_note.hpp"
#include "converter/readers/pdf/page_threads.hpp"
#include "converter/readers/pdf/pdf_reader.hpp"
#include "converter/readers/pdf/poppler_document.hpp"
#include "converter/thread_budget.hpp"
#include "pdf_fixture.hpp"

namespace vellumo {
namespace {

using test::PdfPage;

std::string convert(const std::string& pdf, int threads) {
  ConverterOptions options;
  options.page_threads = threads;
  return readers::pdf_to_markdown(pdf, options);
}

const std::string MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

// Seventy pages (three batches), with what is decided across pages: a running header and
// page numbers to drop, a footnote "1" on every page (renamed by the pages before it),
// headings in a size of their own, and sentences that run on over a page break.
std::string long_report() {
  std::vector<PdfPage> pages(70);
  for (int i = 0; i < 70; ++i) {
    PdfPage& p = pages[static_cast<std::size_t>(i)];
    const std::string n = std::to_string(i + 1);
    p.texts.push_back({72, 40, 9, "Quarterly Review of the Board"});
    float y = 100;
    if (i % 9 == 0) {
      p.texts.push_back({72, y, 16, "Part " + n, "F2"});
      y += 30;
    }
    p.texts.push_back({72, y, 12, "Session " + n + " opened."});
    p.texts.push_back({72, y + 20, 12, "A bold claim"});
    p.texts.push_back({143, y + 15, 7, "1"});
    p.texts.push_back({150, y + 20, 12, "needs a source, and the minutes of the meeting go on"});
    p.texts.push_back({72, y + 34.4f, 12, "and on until the foot of the page where the sentence runs"});
    p.texts.push_back({72, 700, 12, "on and on, and it runs over to"});
    p.texts.push_back({72, 735, 7, "1"});
    p.texts.push_back({78, 740, 9, "The source is the minutes of " + MONTHS[i % 12] + "."});
    p.texts.push_back({300, 765, 9, n});
  }
  return test::make_pdf(pages);
}

TEST(PdfPageThreads, TheSameMarkdownOnOneThreadAndOnSeveral) {
  const std::string pdf = long_report();
  const std::string one = convert(pdf, 1);
  EXPECT_THAT(one, testing::Not(testing::HasSubstr("Quarterly Review")));
  EXPECT_THAT(one, testing::HasSubstr("[^1-70]: The source is the minutes of October."));
  EXPECT_THAT(one, testing::HasSubstr("# Part 64"));
  for (int threads : {2, 3, 8}) EXPECT_EQ(convert(pdf, threads), one) << threads << " threads";
}

std::string log_text() {
  // Only ctest points the log at a folder of its own; never read or judge the user's log.
  if (!std::getenv("APPDATA")) return {};
  std::ifstream in(LOG, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The log's entries about `source`, without their time stamps (other tests write to the
// same log meanwhile).
std::string entries_about(const std::string& log, const std::string& source) {
  std::string out;
  const std::string mark = "] Note " + source + ": ";
  for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const std::size_t end = log.find('\n', at);
    out += log.substr(at + 2, end - at - 2) + "\n";
  }
  return out;
}

// What one thread gives is known: every page but the bomb, and one note for it.
TEST(PdfPageThreads, APageLeftOutOnAThreadGivesWhatOneThreadGives) {
  std::string expected;
  for (int i = 1; i <= 40; ++i)
    if (i != 34) expected += (expected.empty() ? "" : "\n") + fmt::format("Page {} says a few words.\n", i);
  const ConversionNoteScope named("page-threads-bomb.pdf");
  const std::string before = log_text();
  EXPECT_EQ(convert(test::pages_with_a_bomb(40, 33), 4), expected);
  if (!std::getenv("APPDATA")) GTEST_SKIP() << "the log is checked under ctest only";
  const std::string said = entries_about(log_text().substr(before.size()), "page-threads-bomb.pdf");
  EXPECT_THAT(said, testing::StartsWith(
                        "Note page-threads-bomb.pdf: PDF page 34 skipped: drawing it took more than"));
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// The asking thread reads with the document itself, each other thread with a copy of its
// own, never more at once than the budget says; the first failure comes back.
TEST(PageThreads, EachThreadReadsItsOwnCopyAndTheFirstFailureComesBack) {
  const pdf::PopplerDocument doc(long_report());
  for (int budget_threads : {1, 3}) {
    SCOPED_TRACE(budget_threads);
    ThreadBudget budget(budget_threads);
    pdf::PageThreads threads(doc, budget, 8);
    for (int round = 0; round < 2; ++round) {
      std::mutex mutex;
      std::set<const pdf::PopplerDocument*> copies;
      int running = 0, most = 0;
      std::vector<int> ran(100, 0);
      try {
        threads.run(100, [&](const pdf::PopplerDocument* copy, std::size_t i) {
          ASSERT_NE(copy, nullptr);
          EXPECT_EQ(copy->page_count(), 70);
          {
            std::lock_guard lock(mutex);
            copies.insert(copy);
            most = std::max(most, ++running);
          }
          ++ran[i];
          {
            std::lock_guard lock(mutex);
            --running;
          }
          if (i == 70 || i == 30) throw std::runtime_error("page " + std::to_string(i));
        });
        ADD_FAILURE() << "nothing was rethrown";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "page 30");
      }
      EXPECT_EQ(std::count(ran.begin(), ran.end(), 1), 100);
      EXPECT_LE(copies.size(), static_cast<std::size_t>(budget_threads));
      EXPECT_LE(most, budget_threads);
      if (budget_threads == 1) {
        EXPECT_THAT(copies, testing::ElementsAre(&doc));  // no copy opened
      }
    }
  }
}

// A budget raised while pages are being read brings more threads in at once; lowered, the
// threads beyond it finish their page and wait.
TEST(PageThreads, MoreThreadsJoinAsTheBudgetGrows) {
  const pdf::PopplerDocument doc(long_report());
  ThreadBudget budget(1);
  pdf::PageThreads threads(doc, budget, 4);
  std::mutex mutex;
  std::set<const pdf::PopplerDocument*> copies;
  std::atomic<bool> joined{false};
  threads.run(40, [&](const pdf::PopplerDocument* copy, std::size_t i) {
    {
      std::lock_guard lock(mutex);
      copies.insert(copy);
      if (copy != &doc) joined = true;
    }
    if (i == 0) {
      budget.set(3);
      // A hang guard only: another thread takes a page while this one waits.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!joined && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_TRUE(joined);
  EXPECT_LE(copies.size(), 3u);
}

// Started, the pages are read by the other threads while the asking one is away; waiting,
// it takes those left and gets the first failure back. With a budget of one nothing is
// read until it waits, and then all on the asking thread.
TEST(PageThreads, StartedPagesAreReadWhileTheAskingThreadIsAway) {
  const pdf::PopplerDocument doc(long_report());
  for (int budget_threads : {1, 3}) {
    SCOPED_TRACE(budget_threads);
    ThreadBudget budget(budget_threads);
    pdf::PageThreads threads(doc, budget, 4);
    std::vector<std::atomic<int>> ran(60);
    std::atomic<int> done{0}, on_asking{0};
    threads.start(ran.size(), [&](const pdf::PopplerDocument* copy, std::size_t i) {
      ++ran[i];
      if (copy == &doc) ++on_asking;
      ++done;
      if (i == 20) throw std::runtime_error("page 20");
    });
    if (budget_threads > 1) {
      // A hang guard only: the threads get on with the pages meanwhile.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (done < 60 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(done, 60);
      EXPECT_EQ(on_asking, 0);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(done, 0);
    }
    EXPECT_THROW(threads.wait(), std::runtime_error);
    EXPECT_EQ(done, 60);
    for (const auto& n : ran) EXPECT_EQ(n, 1);
    if (budget_threads == 1) {
      EXPECT_EQ(on_asking, 60);
    }
    // Ready for the next.
    threads.run(5, [&](const pdf::PopplerDocument*, std::size_t) { ++done; });
    EXPECT_EQ(done, 65);
  }
}

}  // namespace
}  // namespace vellumo
