// Conversions of text and scanned PDFs, many times and several at once, each reading its
// pages on threads: what a process sets up when its first page threads start together
// (the PDF engine's colour management, the OCR engines' settings) must be made once, not
// by each thread. Every run must end cleanly with the same Markdown. Under `./dev test
// --tsan` the same runs go through the thread sanitizer, which stops a run on a race.
// VELLUMO_STRESS_ROUNDS gives more rounds for a longer hunt by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include <GfxState.h>
#include <fmt/format.h>

#include "converter/readers/pdf/ocr.hpp"
#include "converter/readers/pdf/poppler_document.hpp"
#include "pdf_fixture.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

// A sanitizer sees a race in our own code on one run; the rounds are for the races that
// only show when they happen (inside the libraries), on a build at full speed.
int rounds(int fallback) {
  const char* said = std::getenv("VELLUMO_STRESS_ROUNDS");
  const int n = said ? std::atoi(said) : 0;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  fallback = std::max(1, fallback / 5);
#endif
  return n > 0 ? n : fallback;
}

// `pages` pages of a report, a heading and a few lines each.
std::string report(int pages) {
  std::vector<test::PdfPage> out(static_cast<std::size_t>(pages));
  for (int i = 0; i < pages; ++i) {
    test::PdfPage& p = out[static_cast<std::size_t>(i)];
    p.texts.push_back({72, 90, 18, fmt::format("Section {} of the yearly report", i + 1), "F2"});
    for (int l = 0; l < 6; ++l)
      p.texts.push_back(
          {72, 130 + 18.0f * static_cast<float>(l), 12,
           fmt::format("Line {} tells how the work of the quarter went on page {}.", l + 1, i + 1)});
  }
  return test::make_pdf(out);
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// The CLI converting one file to standard output, in a process of its own, with the page
// threads it picks itself.
Outcome convert(const std::string& pdf, const std::string& err_file) {
  Outcome r;
  std::FILE* p =
      ::popen(fmt::format("'{}' -q --stdout '{}' 2>'{}'", VELLUMO_CLI, pdf, err_file).c_str(), "r");
  if (!p) return r;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.status = ::pclose(p);
  r.err = test::read_file(err_file);
  return r;
}

// `count` rounds of `width` conversions of `pdf` started at once; each must exit 0 with
// `expected`.
void side_by_side(const std::string& pdf, const std::string& expected, int count, int width,
                  const test::TempDir& dir) {
  for (int round = 0; round < count; ++round) {
    std::vector<Outcome> runs(static_cast<std::size_t>(width));
    std::vector<std::thread> started;
    for (int k = 0; k < width; ++k)
      started.emplace_back(
          [&, k] { runs[static_cast<std::size_t>(k)] = convert(pdf, dir.file(fmt::format("err{}", k))); });
    for (std::thread& t : started) t.join();
    for (const Outcome& r : runs) {
      ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
          << "round " << round << ": status " << r.status << "\n"
          << r.err.substr(0, 4000);
      ASSERT_EQ(r.out, expected) << "round " << round;
    }
  }
}

// What page threads rely on, whatever their arrangement: the engine's colour profiles,
// which it would make on the first page of each thread, exist once a document is open.
TEST(PdfThreadsStress, ColourManagementIsMadeBeforeAnyPageThread) {
  const pdf::PopplerDocument doc(report(1));
  EXPECT_NE(GfxState::sRGBProfile, nullptr);
}

TEST(PdfThreadsStress, TextPdfsConvertCleanlySideBySide) {
  const test::TempDir dir;
  const std::string pdf = dir.file("report.pdf");
  test::write_file(pdf, report(40));
  const Outcome first = convert(pdf, dir.file("err"));
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_THAT(first.out, testing::HasSubstr("Line 6 tells how the work of the quarter went on page 40."));
  // Before the fix one run in two hundred of these crashed, more on a busy machine.
  side_by_side(pdf, first.out, rounds(100), 12, dir);
}

TEST(PdfThreadsStress, ScannedPdfsConvertCleanlySideBySide) {
  if (!pdf::ocr_available()) GTEST_SKIP() << "needs Tesseract's English data";
  for (const char* tool : {"pdftoppm", "img2pdf"})
    if (!test::have_program(tool)) GTEST_SKIP() << "needs " << tool;
  // Pages of text drawn as a scanner would, then wrapped as image-only pages.
  const test::TempDir dir;
  test::write_file(dir.file("text.pdf"), report(4));
  ASSERT_EQ(std::system(fmt::format("cd '{}' && pdftoppm -gray -r 150 -png text.pdf page && "
                                    "img2pdf page-*.png -o scan.pdf",
                                    dir.str())
                            .c_str()),
            0);
  const std::string pdf = dir.file("scan.pdf");
  const Outcome first = convert(pdf, dir.file("err"));
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_THAT(first.out, testing::HasSubstr("yearly report"));
  side_by_side(pdf, first.out, rounds(2), 4, dir);
}

}  // namespace
}  // namespace vellumo
