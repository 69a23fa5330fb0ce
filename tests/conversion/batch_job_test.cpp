#include "conversion/batch_job.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include "base/error_log.hpp"
#include "base/file_names.hpp"
#include "conversion/zip_limits.hpp"
#include "test_support.hpp"
#include "zip_fixture.hpp"

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;
using test::write_zip;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Answers by file name: a scripted text, a scripted failure, or an action run first.
class FakeConverter : public Converter {
 public:
  std::map<std::string, std::string> texts;
  std::map<std::string, std::string> failures;
  std::map<std::string, std::function<void(const std::string&)>> actions;
  std::vector<std::string> paths;
  std::vector<std::string> contents;  // of each file when it was converted
  std::vector<ConverterOptions> options_seen;

  std::string convert(const std::string& path, const ConverterOptions& options) override {
    paths.push_back(path);
    contents.push_back(read_file(path));
    options_seen.push_back(options);
    const std::string name(file_name(path));
    if (auto a = actions.find(name); a != actions.end()) a->second(path);
    if (auto f = failures.find(name); f != failures.end()) throw ConversionError(f->second);
    if (auto t = texts.find(name); t != texts.end()) return t->second;
    return "Converted " + name;
  }
};

class RecordingSink : public BatchSink {
 public:
  explicit RecordingSink(std::atomic<bool>& converting) : converting_(converting) {}
  std::vector<std::tuple<int, int, std::string>> progress;
  std::vector<std::string> ok_files;
  std::vector<std::string> fail;
  int done_calls = 0;
  bool converting_at_done = true;
  int throw_at_progress = -1;  // index of the progress call that throws
  std::string throw_message = "the window is gone";

  void on_progress(int done, int total, const std::string& name) override {
    if (static_cast<int>(progress.size()) == throw_at_progress) throw std::runtime_error(throw_message);
    progress.emplace_back(done, total, name);
  }
  std::vector<std::string> notes;
  void on_note(const std::string& note) override { notes.push_back(note); }
  void on_done(std::vector<std::string> ok, std::vector<std::string> failed) override {
    ++done_calls;
    converting_at_done = converting_.load();
    ok_files = std::move(ok);
    fail = std::move(failed);
  }

 private:
  std::atomic<bool>& converting_;
};

// One batch with its own folder, converter and sink. Source names carry a token unique
// to the test so that its log entries can be told from those of tests running alongside.
struct Batch {
  TempDir dir;
  std::string token = std::string(file_name(dir.str()));
  FakeConverter converter;
  std::atomic<bool> converting{true};
  RecordingSink sink{converting};
  BatchJob job{converter, sink, converting};

  std::string path(std::string_view name) const {
    fs::create_directories((dir.path / name).parent_path());
    return dir.file(name);
  }
  void run(const std::vector<std::string>& files, std::optional<std::string> out = std::nullopt,
           ConverterOptions options = {}) {
    job._run(files, out, options);
  }
  std::string log_text() const { return read_file(fs_path(LOG)); }
};

TEST(BatchJob, PostsProgressAroundEverySourceThenCompletionOnce) {
  Batch b;
  write_file(b.path("a.txt"), "a");
  write_file(b.path("notes.md"), "n");
  write_file(b.path("c.csv"), "c");
  b.run({b.path("a.txt"), b.path("notes.md"), b.path("c.csv")});

  using P = std::tuple<int, int, std::string>;
  EXPECT_THAT(b.sink.progress, ElementsAre(P{0, 3, "a.txt"}, P{1, 3, "a.txt"}, P{1, 3, "notes.md"},
                                           P{2, 3, "notes.md"}, P{2, 3, "c.csv"}, P{3, 3, "c.csv"}));
  EXPECT_EQ(b.sink.done_calls, 1);
  EXPECT_FALSE(b.sink.converting_at_done);
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("a.md"), b.path("c.md")));
  EXPECT_THAT(b.sink.fail, ElementsAre("notes.md: unsupported file type"));
  EXPECT_EQ(read_file(b.path("a.md")), "Converted a.txt\n");
}

TEST(BatchJob, EmptyListPostsOnlyCompletion) {
  Batch b;
  b.run({});
  EXPECT_THAT(b.sink.progress, IsEmpty());
  EXPECT_EQ(b.sink.done_calls, 1);
  EXPECT_THAT(b.sink.ok_files, IsEmpty());
  EXPECT_THAT(b.sink.fail, IsEmpty());
  EXPECT_FALSE(b.converting);
}

TEST(BatchJob, SameStemGetsNumberedNamesAndExistingFilesAreNeverOverwritten) {
  Batch b;
  write_file(b.path("in/report.pdf"), "%PDF");
  write_file(b.path("in/report.docx"), "PK");
  write_file(b.path("in/report.txt"), "t");
  write_file(b.path("in/report (2).md"), "older output");
  b.run({b.path("in/report.pdf"), b.path("in/report.docx"), b.path("in/report.txt")});

  EXPECT_THAT(b.sink.ok_files,
              ElementsAre(b.path("in/report.md"), b.path("in/report (3).md"), b.path("in/report (4).md")));
  EXPECT_EQ(read_file(b.path("in/report (2).md")), "older output");
  EXPECT_EQ(read_file(b.path("in/report (3).md")), "Converted report.docx\n");
  EXPECT_THAT(b.sink.fail, IsEmpty());
}

TEST(BatchJob, OutputFolderCollectsSameStemsFromDifferentFolders) {
  Batch b;
  write_file(b.path("x/Report.PDF"), "1");
  write_file(b.path("y/Report.txt"), "2");
  write_file(b.path("z/Report.csv"), "3");
  fs::create_directories(b.dir.path / "out");
  for (const std::optional<std::string>& out :
       {std::optional<std::string>(b.path("out")), std::optional<std::string>(b.path("out") + "/")}) {
    fs::remove_all(b.dir.path / "out");
    fs::create_directories(b.dir.path / "out");
    b.run({b.path("x/Report.PDF"), b.path("y/Report.txt"), b.path("z/Report.csv")}, out);
    EXPECT_THAT(b.sink.ok_files, ElementsAre(join_path(*out, "Report.md"), join_path(*out, "Report (2).md"),
                                             join_path(*out, "Report (3).md")));
  }
  // An empty output folder means beside each source.
  b.run({b.path("x/Report.PDF")}, std::string());
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("x/Report.md")));
}

TEST(BatchJob, FailedConversionReportsAndKeepsItsClaim) {
  Batch b;
  const std::string pdf = "fails-" + b.token + ".pdf";
  const std::string txt = "fails-" + b.token + ".txt";
  write_file(b.path(pdf), "x");
  write_file(b.path(txt), "y");
  b.converter.failures[pdf] = "the PDF is encrypted";
  b.run({b.path(pdf), b.path(txt)});

  EXPECT_THAT(b.sink.fail, ElementsAre(pdf + ": the PDF is encrypted"));
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("fails-" + b.token + " (2).md")));
  EXPECT_FALSE(fs::exists(b.path("fails-" + b.token + ".md")));
  const std::string log = b.log_text();
  EXPECT_THAT(log, HasSubstr("] Conversion error " + pdf + ": Traceback"));
  EXPECT_THAT(log, HasSubstr("vellumo::ConversionError: the PDF is encrypted\n"));
}

TEST(BatchJob, LetterCaseOfExtensionsDoesNotMatter) {
  Batch b;
  write_file(b.path("SCAN.PDF"), "x");
  write_zip(b.path("PACK.ZIP"), {{"a.txt", "a"}});
  write_file(b.path("README"), "r");
  b.run({b.path("SCAN.PDF"), b.path("PACK.ZIP"), b.path("README")});
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("SCAN.md"), b.path("PACK.md")));
  EXPECT_THAT(b.sink.fail, ElementsAre("README: unsupported file type"));
  EXPECT_EQ(b.sink.progress.size(), 6u);
}

TEST(BatchJob, PlainOutputEndsWithOneLineFeedOrIsEmpty) {
  Batch b;
  write_file(b.path("a.txt"), "a");
  write_file(b.path("b.txt"), "b");
  b.converter.texts["a.txt"] = "\n\n# Title\n\n\n\nBody\xEF\xBF\xBD\n\n\n";
  b.converter.texts["b.txt"] = "";
  b.run({b.path("a.txt"), b.path("b.txt")});
  EXPECT_EQ(read_file(b.path("a.md")), "# Title\n\nBody\n");
  EXPECT_EQ(read_file(b.path("b.md")), "");
  EXPECT_TRUE(fs::exists(b.path("b.md")));
}

TEST(BatchJob, ConverterOptionsReachEveryCallAndSteerTheCleanUp) {
  Batch b;
  write_file(b.path("a.html"), "<p>");
  write_zip(b.path("z.zip"), {{"slides.PPTX", "PK"}});
  b.converter.texts["a.html"] = "![Chart](data:image/png;base64...)";
  b.converter.texts["0_slides.PPTX"] = "<!-- Slide number: 1 -->\n![Pic](picture1.png)";

  b.run({b.path("a.html"), b.path("z.zip")});
  EXPECT_EQ(read_file(b.path("a.md")), "[Image: Chart]\n");
  EXPECT_EQ(read_file(b.path("z.md")), "# Source: slides.PPTX\n\n[Image: Pic]");

  ConverterOptions keep;
  keep.keep_data_uris = true;
  keep.table_infer_header = true;
  b.run({b.path("a.html"), b.path("z.zip")}, std::nullopt, keep);
  EXPECT_EQ(read_file(b.path("a (2).md")), "![Chart](data:image/png;base64...)\n");
  EXPECT_EQ(read_file(b.path("z (2).md")), "# Source: slides.PPTX\n\n![Pic](picture1.png)");
  ASSERT_EQ(b.converter.options_seen.size(), 4u);
  EXPECT_FALSE(b.converter.options_seen[1].keep_data_uris);
  EXPECT_TRUE(b.converter.options_seen[3].keep_data_uris);
  EXPECT_TRUE(b.converter.options_seen[3].table_infer_header);
}

// --- Archives ---------------------------------------------------------------------

TEST(BatchJob, CombinedFileLayout) {
  Batch b;
  const std::string zip = "a-" + b.token + ".zip";
  write_zip(b.path(zip), {{"a.pdf", "%PDF-a"}, {"docs/", ""}, {"docs/b.docx", "PK-b"}});
  b.converter.texts["0_a.pdf"] = "\n  Hello  \n\n";
  b.converter.failures["1_b.docx"] = "boom";
  b.run({b.path(zip)});

  const std::string md = read_file(b.path("a-" + b.token + ".md"));
  EXPECT_EQ(md, "# Source: a.pdf\n\nHello\n\n---\n\n# Source: b.docx\n\n*Conversion failed: boom*");
  EXPECT_EQ(std::count(md.begin(), md.end(), '\n') + 1, 9);
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("a-" + b.token + ".md")));
  EXPECT_THAT(b.sink.fail, ElementsAre(zip + ": 1/2 entries inside the ZIP failed"));
  // Entries are extracted whole, under their index and base name.
  EXPECT_THAT(b.converter.contents, ElementsAre("%PDF-a", "PK-b"));
  EXPECT_EQ(file_name(b.converter.paths[0]), "0_a.pdf");
  EXPECT_THAT(b.log_text(), HasSubstr("] ZIP entry docs/b.docx: Traceback"));
}

TEST(BatchJob, ArchiveWithoutSelectableEntriesWritesNothing) {
  Batch b;
  write_zip(b.path("x.zip"), {{"folder/", ""},
                              {"notes.md", "n"},
                              {"inner.zip", "PK"},
                              {"__MACOSX/._a.pdf", "junk"},
                              {"__MACOSXtra/b.txt", "junk"},
                              {"noext", "n"}});
  b.run({b.path("x.zip")});
  EXPECT_THAT(b.sink.ok_files, IsEmpty());
  EXPECT_THAT(b.sink.fail, ElementsAre("x.zip: no supported files converted successfully inside ZIP"));
  EXPECT_THAT(b.converter.paths, IsEmpty());
  EXPECT_FALSE(fs::exists(b.path("x.md")));
}

TEST(BatchJob, MacosxIsOnlyTestedAtTheFirstComponentAndSameBaseNamesStayApart) {
  Batch b;
  write_zip(b.path("x.zip"),
            {{"a/readme.txt", "first"}, {"b\\readme.txt", "second"}, {"docs/__MACOSX/c.txt", "c"}});
  b.run({b.path("x.zip")});
  ASSERT_EQ(b.converter.paths.size(), 3u);
  EXPECT_EQ(file_name(b.converter.paths[0]), "0_readme.txt");
  EXPECT_EQ(file_name(b.converter.paths[1]), "1_readme.txt");
  EXPECT_EQ(file_name(b.converter.paths[2]), "2_c.txt");
  EXPECT_THAT(b.converter.contents, ElementsAre("first", "second", "c"));
  EXPECT_EQ(read_file(b.path("x.md")),
            "# Source: readme.txt\n\nConverted 0_readme.txt\n\n---\n\n# Source: readme.txt\n\nConverted "
            "1_readme.txt\n\n---\n\n# Source: c.txt\n\nConverted 2_c.txt");
  EXPECT_THAT(b.sink.fail, IsEmpty());
}

TEST(BatchJob, OnlyTheFirstFiveHundredSelectedEntriesCount) {
  Batch b;
  std::vector<test::ZipItem> items;
  items.push_back({"skip.md", "not selected and not counted"});
  for (int i = 0; i < 501; ++i) items.push_back({"e" + std::to_string(i) + ".txt", std::to_string(i)});
  const std::string zip = "big-" + b.token + ".zip";
  write_zip(b.path(zip), items);
  b.converter.failures["0_e0.txt"] = "unreadable";
  b.run({b.path(zip)});

  EXPECT_EQ(b.converter.paths.size(), 500u);
  EXPECT_EQ(file_name(b.converter.paths.back()), "499_e499.txt");
  EXPECT_THAT(b.sink.fail, ElementsAre(zip + ": 1/500 entries inside the ZIP failed"));
  EXPECT_THAT(read_file(b.path("big-" + b.token + ".md")), ::testing::Not(HasSubstr("e500.txt")));
  // The entry left out is told once, in the log and to the sink.
  // A note of its own kind: counting "Conversion error" and "ZIP entry" lines counts failures.
  EXPECT_THAT(b.sink.notes, ElementsAre(zip + ": 1 more supported entry was left out (only the first 500 "
                                              "of an archive are converted)"));
  EXPECT_THAT(b.log_text(), HasSubstr("] Note " + zip + ": 1 more supported entry was left out"));
  EXPECT_THAT(b.log_text(), Not(HasSubstr("] ZIP entry " + zip)));
}

struct LimitCase {
  const char* label;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;  // declared size, compressed size
  std::vector<bool> allowed;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.label; }

class ZipLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ZipLimits, DecideOnDeclaredSizesWithARunningTotal) {
  std::uint64_t total = 0;
  std::vector<bool> allowed;
  for (auto [size, compressed] : GetParam().entries)
    allowed.push_back(_zip_entry_allowed(size, compressed, total));
  EXPECT_EQ(allowed, GetParam().allowed);
}

constexpr std::uint64_t MiB = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Cases, ZipLimits,
    ::testing::Values(LimitCase{"size at the limit passes", {{209715200, 209715200}}, {true}},
                      LimitCase{"one byte over is skipped", {{209715201, 209715201}}, {false}},
                      LimitCase{"ratio of exactly 200 passes", {{200'000, 1'000}}, {true}},
                      LimitCase{"ratio just over 200 is skipped", {{200'001, 1'000}}, {false}},
                      LimitCase{"compressed size 0 counts as 1", {{200, 0}, {201, 0}}, {true, false}},
                      LimitCase{"total at the limit passes",
                                {{200 * MiB, 200 * MiB}, {200 * MiB, 200 * MiB}, {100 * MiB, 100 * MiB}},
                                {true, true, true}},
                      LimitCase{"total one byte over is skipped",
                                {{200 * MiB, 200 * MiB}, {200 * MiB, 200 * MiB}, {100 * MiB + 1, 100 * MiB}},
                                {true, true, false}},
                      LimitCase{"skipped entries count toward the total",
                                {{300 * MiB, 300 * MiB}, {150 * MiB, 150 * MiB}, {100 * MiB, 100 * MiB}},
                                {false, true, false}},
                      LimitCase{
                          "forged sizes do not wrap the total", {{~0ull, ~0ull}, {10, 10}}, {false, false}}));

TEST(BatchJob, SuspiciouslyCompressedEntryIsSkippedWithoutALogEntry) {
  Batch b;
  const std::string bomb = "bomb-" + b.token + ".txt";
  write_zip(b.path("z.zip"), {{bomb, std::string(1 << 20, '\0')}, {"ok.txt", "fine"}});
  b.run({b.path("z.zip")});
  EXPECT_EQ(read_file(b.path("z.md")),
            "# Source: " + bomb +
                "\n\n*Skipped: entry too large or suspicious compression ratio.*\n\n---\n\n"
                "# Source: ok.txt\n\nConverted 1_ok.txt");
  EXPECT_THAT(b.sink.fail, ElementsAre("z.zip: 1/2 entries inside the ZIP failed"));
  EXPECT_EQ(b.converter.paths.size(), 1u);
  EXPECT_THAT(b.log_text(), ::testing::Not(HasSubstr(bomb)));
}

TEST(BatchJob, EveryEntrySkippedOrFailedWritesNothing) {
  Batch b;
  write_zip(b.path("z.zip"), {{"a.txt", std::string(1 << 20, '\0')}, {"b.txt", std::string(1 << 20, '\0')}});
  write_zip(b.path("y.zip"), {{"c.txt", "c"}});
  b.converter.failures["0_c.txt"] = "no";
  b.run({b.path("z.zip"), b.path("y.zip")});
  EXPECT_THAT(b.sink.ok_files, IsEmpty());
  EXPECT_THAT(b.sink.fail, ElementsAre("z.zip: no supported files converted successfully inside ZIP",
                                       "y.zip: no supported files converted successfully inside ZIP"));
  EXPECT_FALSE(fs::exists(b.path("z.md")));
  EXPECT_FALSE(fs::exists(b.path("y.md")));
}

TEST(BatchJob, DamagedEntryFailsAloneAndNeverYieldsMoreThanDeclared) {
  Batch b;
  write_zip(b.path("z.zip"), {{"a.txt", std::string(100'035, 'x')}});
  test::patch_zip_field(b.path("z.zip"), test::ZIP_UNCOMPRESSED_SIZE, 100, true, true);
  b.run({b.path("z.zip")});
  EXPECT_THAT(b.converter.paths, IsEmpty());
  EXPECT_THAT(b.sink.fail, ElementsAre("z.zip: no supported files converted successfully inside ZIP"));
}

TEST(BatchJob, ArchiveAndDocumentWithTheSameStemShareTheClaims) {
  for (bool zip_first : {true, false}) {
    SCOPED_TRACE(zip_first);
    Batch b;
    write_zip(b.path("report.zip"), {{"a.txt", "a"}});
    write_file(b.path("report.pdf"), "%PDF");
    std::vector<std::string> files{b.path("report.zip"), b.path("report.pdf")};
    if (!zip_first) std::swap(files[0], files[1]);
    b.run(files);
    EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("report.md"), b.path("report (2).md")));
    EXPECT_EQ(read_file(b.path(zip_first ? "report.md" : "report (2).md")),
              "# Source: a.txt\n\nConverted 0_a.txt");
  }
}

TEST(BatchJob, BadZipIsLoggedAndTheBatchGoesOn) {
  Batch b;
  const std::string zip = "bad-" + b.token + ".zip";
  write_file(b.path(zip), "not an archive at all");
  write_file(b.path("after.txt"), "a");
  b.run({b.path(zip), b.path("after.txt")});
  EXPECT_THAT(b.sink.fail, ElementsAre(zip + ": no supported files converted successfully inside ZIP"));
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("after.md")));
  EXPECT_THAT(b.log_text(), HasSubstr("] Bad ZIP " + zip + ": Not a zip archive\n"));
}

TEST(BatchJob, MissingArchiveFailsAloneAndTheBatchGoesOn) {
  Batch b;
  const std::string zip = "missing-" + b.token + ".zip";
  write_file(b.path("after.txt"), "a");
  b.run({b.path(zip), b.path("after.txt")});
  ASSERT_EQ(b.sink.fail.size(), 1u);
  EXPECT_THAT(b.sink.fail[0], StartsWith(zip + ": "));
  EXPECT_THAT(b.sink.fail[0], HasSubstr("No such file"));
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("after.md")));
  EXPECT_EQ(b.sink.progress.size(), 4u);
  EXPECT_THAT(b.log_text(), HasSubstr("] Conversion error " + zip + ": Traceback"));
}

TEST(BatchJob, ThrowingProgressStopsEarlyKeepingWhatWasWritten) {
  Batch b;
  write_file(b.path("a.txt"), "a");
  write_file(b.path("b.txt"), "b");
  write_file(b.path("c.txt"), "c");
  b.sink.throw_at_progress = 2;  // the first call for b.txt
  b.sink.throw_message = "progress refused " + b.token;
  b.run({b.path("a.txt"), b.path("b.txt"), b.path("c.txt")});

  EXPECT_EQ(b.sink.progress.size(), 2u);
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("a.md")));
  EXPECT_THAT(b.sink.fail, ElementsAre("Unexpected error, conversion stopped early."));
  EXPECT_EQ(b.sink.done_calls, 1);
  EXPECT_FALSE(b.sink.converting_at_done);
  EXPECT_FALSE(fs::exists(b.path("b.md")));
  EXPECT_THAT(b.log_text(), HasSubstr("] Worker crashed: Traceback (caught in BatchJob::_run):\n"
                                      "  std::runtime_error: progress refused " +
                                      b.token + "\n"));
}

TEST(BatchJob, ThrowingCompletionSimplyEndsTheJob) {
  struct Refusing : RecordingSink {
    using RecordingSink::RecordingSink;
    void on_done(std::vector<std::string>, std::vector<std::string>) override {
      throw std::runtime_error("closed");
    }
  };
  FakeConverter converter;
  std::atomic<bool> converting{true};
  Refusing sink(converting);
  BatchJob job(converter, sink, converting);
  EXPECT_NO_THROW(job._run({}, std::nullopt, {}));
  EXPECT_FALSE(converting);
}

// A claim that cannot be made fails that source alone; the rest of the batch goes on.
TEST(BatchJob, FailedClaimCostsItsSourceOnly) {
  struct Case {
    const char* label;
    std::function<std::string(Batch&)> setup;  // gives the failing source
    std::optional<std::string> out;
  };
  const std::string long_stem(251, 'n');  // "{stem}.md" fits in 255 bytes, " (2)" does not
  const std::vector<Case> cases = {
      {"the source is a self-looping link",
       [](Batch& b) {
         fs::create_symlink("s.txt", b.dir.path / "s.txt");
         return b.path("s.txt");
       },
       std::nullopt},
      {"the numbered name is too long",
       [&](Batch& b) {
         write_file(b.path(long_stem + ".txt"), "t");
         write_file(b.path(long_stem + ".md"), "older");
         return b.path(long_stem + ".txt");
       },
       std::nullopt},
      {"an output folder below a looping link",
       [](Batch& b) {
         write_file(b.path("a.txt"), "a");
         fs::create_symlink("loop", b.dir.path / "loop");
         return b.path("a.txt");
       },
       std::string("loop")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Batch b;
    const std::string bad = c.setup(b);
    write_file(b.path("good/after.txt"), "fine");
    fs::create_directories(b.dir.path / "good-out");
    std::optional<std::string> out;
    if (c.out) out = b.path(*c.out);
    b.run({bad, b.path("good/after.txt")}, out);
    // With the output folder below the loop, the later source fails the same way.
    ASSERT_EQ(b.sink.fail.size(), c.out ? 2u : 1u);
    EXPECT_THAT(b.sink.fail[0], StartsWith(std::string(file_name(bad)) + ": "));
    EXPECT_EQ(b.sink.progress.size(), 4u);
    if (!c.out) {
      EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("good/after.md")));
    }
    EXPECT_THAT(b.log_text(), HasSubstr("] Conversion error " + std::string(file_name(bad)) + ": Traceback"));
  }
}

TEST(BatchJob, MemoryRunningOutCostsThatSourceOnly) {
  Batch b;
  const std::string big = "big-" + b.token + ".txt";
  write_file(b.path(big), "x");
  write_file(b.path("after.txt"), "a");
  write_zip(b.path("z.zip"), {{"in.txt", "i"}, {"ok.txt", "o"}});
  auto exhaust = [](const std::string&) { throw std::bad_alloc(); };
  b.converter.actions[big] = exhaust;
  b.converter.actions["0_in.txt"] = exhaust;
  b.run({b.path(big), b.path("z.zip"), b.path("after.txt")});
  EXPECT_THAT(b.sink.fail, ElementsAre(big + ": there was not enough memory to convert this file",
                                       "z.zip: 1/2 entries inside the ZIP failed"));
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("z.md"), b.path("after.md")));
  EXPECT_THAT(
      read_file(b.path("z.md")),
      StartsWith(
          "# Source: in.txt\n\n*Conversion failed: there was not enough memory to convert this file*"));
  EXPECT_THAT(b.log_text(), HasSubstr("] Conversion error " + big + ": Traceback"));
}

TEST(BatchJob, FailedWriteOfCombinedFileCostsThatArchiveOnly) {
  Batch b;
  const std::string zip = "z-" + b.token + ".zip";
  write_zip(b.path(zip), {{"a.txt", "a"}});
  write_file(b.path("b.txt"), "b");
  b.run({b.path(zip), b.path("b.txt")}, b.path("no/such/folder"));
  ASSERT_EQ(b.sink.fail.size(), 2u);
  EXPECT_THAT(b.sink.fail[0], StartsWith(zip + ": cannot create "));
  EXPECT_THAT(b.sink.fail[1], StartsWith("b.txt: "));
  EXPECT_EQ(b.sink.progress.size(), 4u);
  EXPECT_THAT(b.log_text(), HasSubstr("] Conversion error " + zip + ": Traceback"));
}

TEST(BatchJob, TemporaryFoldersAreGoneOnEveryWayOut) {
  Batch b;
  const fs::path temp_root = b.dir.path / "tmp";
  fs::create_directories(temp_root);
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", temp_root.c_str(), 1);

  write_zip(b.path("good.zip"), {{"a.txt", "a"}, {"b.txt", "b"}});
  write_zip(b.path("failing.zip"), {{"c.txt", "c"}});
  write_file(b.path("bad.zip"), "nope");
  b.converter.failures["0_c.txt"] = "no";
  b.run({b.path("good.zip"), b.path("failing.zip"), b.path("bad.zip"), b.path("missing.zip")});
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("good.md")));
  EXPECT_TRUE(fs::is_empty(temp_root));

  // A failure escaping the archive procedure (the combined file cannot be written).
  b.run({b.path("good.zip")}, b.path("no/such/folder"));
  ASSERT_EQ(b.sink.fail.size(), 1u);
  EXPECT_THAT(b.sink.fail[0], StartsWith("good.zip: "));
  EXPECT_TRUE(fs::is_empty(temp_root));

  // One that is being converted right now, for a program ended by a signal.
  b.converter.actions["0_a.txt"] = [&](const std::string&) {
    EXPECT_FALSE(fs::is_empty(temp_root));
    _remove_live_temp_files();
    EXPECT_TRUE(fs::is_empty(temp_root));
  };
  b.run({b.path("good.zip")});

  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

TEST(BatchJob, DestinationAppearingDuringConversionMovesToTheNextFreeName) {
  Batch b;
  write_file(b.path("a.txt"), "a");
  write_file(b.path("b.txt"), "b");
  write_zip(b.path("a.zip"), {{"x.txt", "x"}});
  b.converter.actions["a.txt"] = [&](const std::string&) {
    write_file(b.path("a.md"), "someone else's");
    write_file(b.path("a (3).md"), "and another's");
  };
  b.converter.actions["0_x.txt"] = [&](const std::string&) { write_file(b.path("a (4).md"), "theirs"); };
  b.run({b.path("a.txt"), b.path("a.zip"), b.path("b.txt")});
  EXPECT_THAT(b.sink.fail, IsEmpty());
  EXPECT_EQ(read_file(b.path("a.md")), "someone else's");
  EXPECT_EQ(read_file(b.path("a (2).md")), "Converted a.txt\n");
  EXPECT_EQ(read_file(b.path("a (5).md")), "# Source: x.txt\n\nConverted 0_x.txt");
  EXPECT_FALSE(fs::exists(b.path("a.md.part")));
  EXPECT_THAT(b.sink.ok_files, ElementsAre(b.path("a (2).md"), b.path("a (5).md"), b.path("b.md")));
}

TEST(BatchJob, CombinedFileGrowsOnDiskSectionBySection) {
  Batch b;
  write_zip(b.path("z.zip"), {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
  std::string seen;
  b.converter.actions["2_c.txt"] = [&](const std::string&) { seen = read_file(b.path("z.md.part")); };
  b.run({b.path("z.zip")});
  EXPECT_EQ(seen, "# Source: a.txt\n\nConverted 0_a.txt\n\n---\n\n# Source: b.txt\n\nConverted 1_b.txt");
  EXPECT_EQ(read_file(b.path("z.md")), seen + "\n\n---\n\n# Source: c.txt\n\nConverted 2_c.txt");
  EXPECT_FALSE(fs::exists(b.path("z.md.part")));

  // Nothing succeeded: the ".part" file that was begun goes again.
  b.converter.failures["0_a.txt"] = b.converter.failures["1_b.txt"] = b.converter.failures["2_c.txt"] = "no";
  b.converter.actions.clear();
  b.run({b.path("z.zip")});
  EXPECT_FALSE(fs::exists(b.path("z (2).md")));
  EXPECT_FALSE(fs::exists(b.path("z.md.part")));
}

TEST(BatchJob, HeadingsShowControlCharactersAsSpacesAndLongNamesFailByEntryName) {
  Batch b;
  const std::string long_name = std::string(300, 'L') + ".txt";
  write_zip(b.path("z.zip"), {{"dir/line\nbreak\t\x7f.txt", "a"}, {"dir/" + long_name, "b"}});
  b.run({b.path("z.zip")});
  const std::string md = read_file(b.path("z.md"));
  EXPECT_EQ(md.substr(0, md.find("\n\n")), "# Source: line break  .txt");
  EXPECT_THAT(md, HasSubstr("*Conversion failed: cannot extract dir/" + long_name + ": File name too long*"));
  EXPECT_THAT(md, ::testing::Not(HasSubstr("vellumo-")));
}

// An archive whose directory entries all point at the same stored bytes.
std::string overlapping_zip(int entries, std::string_view data) {
  auto u16 = [](std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  std::uint32_t crc = 0xFFFFFFFF;
  for (char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  const std::string name = "e0.txt";
  std::string zip = "PK\x03\x04";
  u16(zip, 20), u16(zip, 0), u16(zip, 0), u16(zip, 0), u16(zip, 0), u32(zip, crc);
  u32(zip, static_cast<std::uint32_t>(data.size())), u32(zip, static_cast<std::uint32_t>(data.size()));
  u16(zip, static_cast<std::uint32_t>(name.size())), u16(zip, 0);
  zip += name;
  zip += data;
  const std::size_t cd_offset = zip.size();
  for (int i = 0; i < entries; ++i) {
    zip += "PK\x01\x02";
    u16(zip, 20), u16(zip, 20), u16(zip, 0), u16(zip, 0), u16(zip, 0), u16(zip, 0), u32(zip, crc);
    u32(zip, static_cast<std::uint32_t>(data.size())), u32(zip, static_cast<std::uint32_t>(data.size()));
    u16(zip, static_cast<std::uint32_t>(name.size())), u16(zip, 0), u16(zip, 0), u16(zip, 0), u16(zip, 0);
    u32(zip, 0), u32(zip, 0);
    zip += "e" + std::to_string(i) + ".txt";  // one digit: the same length as the local name
  }
  const std::size_t cd_size = zip.size() - cd_offset;
  zip += "PK\x05\x06";
  u16(zip, 0), u16(zip, 0), u16(zip, static_cast<std::uint32_t>(entries)),
      u16(zip, static_cast<std::uint32_t>(entries));
  u32(zip, static_cast<std::uint32_t>(cd_size)), u32(zip, static_cast<std::uint32_t>(cd_offset)), u16(zip, 0);
  return zip;
}

TEST(ZipOverlap, EntriesSharingTheirBytesAreFoundAndOthersAreNot) {
  TempDir dir;
  write_file(dir.path / "shared.zip", overlapping_zip(3, "the same bytes"));
  EXPECT_EQ(_zip_overlapping_entries(dir.file("shared.zip")), (std::vector<bool>{true, true, true}));
  write_zip(dir.file("plain.zip"), {{"a.txt", "same"}, {"b.txt", "same"}, {"d/", ""}, {"c.txt", ""}});
  EXPECT_EQ(_zip_overlapping_entries(dir.file("plain.zip")), (std::vector<bool>{false, false, false, false}));
  write_file(dir.path / "not.zip", "no directory here at all, just text");
  EXPECT_TRUE(_zip_overlapping_entries(dir.file("not.zip")).empty());
}

TEST(BatchJob, EntriesSharingTheirBytesAreSkippedLikeABomb) {
  Batch b;
  write_file(b.path("z.zip"), overlapping_zip(3, "inflate me again and again"));
  b.run({b.path("z.zip")});
  // Every entry is skipped (or the reader's own consistency check refuses the archive):
  // nothing is inflated, nothing written.
  EXPECT_THAT(b.sink.fail, ElementsAre("z.zip: no supported files converted successfully inside ZIP"));
  EXPECT_THAT(b.converter.paths, IsEmpty());
  EXPECT_FALSE(fs::exists(b.path("z.md")));
}

// --- Claims and writes -------------------------------------------------------------

TEST(ClaimDest, NumbersAreBuiltFromTheWantedName) {
  TempDir dir;
  TakenSet taken;
  const std::string wanted = dir.file("report.md");
  EXPECT_EQ(BatchJob::_claim_dest(wanted, dir.file("a.pdf"), taken), wanted);
  EXPECT_EQ(BatchJob::_claim_dest(wanted, dir.file("b.pdf"), taken), dir.file("report (2).md"));
  EXPECT_EQ(BatchJob::_claim_dest(wanted, dir.file("c.pdf"), taken), dir.file("report (3).md"));
  EXPECT_EQ(taken.size(), 3u);
}

// The batch remembers how far each wanted name has got, but still asks the disk: a name
// that appeared meanwhile is passed over. Without the memory, 20 000 claims of one name
// make 200 million candidates (hours); with it they take well under a second.
TEST(ClaimDest, ANameWantedManyTimesGoesOnFromItsLastNumber) {
  TempDir dir;
  TakenSet taken;
  const std::string wanted = dir.file("index.md");
  EXPECT_EQ(BatchJob::_claim_dest(wanted, "s", taken), wanted);
  EXPECT_EQ(BatchJob::_claim_dest(wanted, "s", taken), dir.file("index (2).md"));
  write_file(dir.path / "index (3).md", "someone else's");
  EXPECT_EQ(BatchJob::_claim_dest(wanted, "s", taken), dir.file("index (4).md"));

  const auto start = std::chrono::steady_clock::now();
  std::string last;
  for (int i = 0; i < 20'000; ++i) last = BatchJob::_claim_dest(wanted, "s", taken);
  EXPECT_EQ(last, dir.file("index (20004).md"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));  // a hang guard only
}

TEST(ClaimDest, EqualResolvedPathsAreOneDestination) {
  TempDir dir;
  fs::create_directories(dir.path / "sub");
  fs::create_directory_symlink(dir.path / "sub", dir.path / "alias");
  TakenSet taken;
  EXPECT_EQ(BatchJob::_claim_dest(dir.file("sub/r.md"), "a.pdf", taken), dir.file("sub/r.md"));
  EXPECT_EQ(BatchJob::_claim_dest(dir.file("sub/./r.md"), "a.pdf", taken), dir.file("sub/./r (2).md"));
  EXPECT_EQ(BatchJob::_claim_dest(dir.file("alias/r.md"), "a.pdf", taken), dir.file("alias/r (3).md"));
}

TEST(ClaimDest, SourceItselfAndAnythingExistingAreAvoided) {
  TempDir dir;
  TakenSet taken;
  // The source need not exist to be avoided.
  EXPECT_EQ(BatchJob::_claim_dest(dir.file("x.md"), dir.file("x.md"), taken), dir.file("x (2).md"));
  fs::create_directories(dir.path / "folder.md");
  EXPECT_EQ(BatchJob::_claim_dest(dir.file("folder.md"), "s", taken), dir.file("folder (2).md"));
  fs::create_symlink(dir.path / "nowhere", dir.path / "dangling.md");
  EXPECT_EQ(BatchJob::_claim_dest(dir.file("dangling.md"), "s", taken), dir.file("dangling (2).md"));
  fs::create_symlink(dir.path / "loop.md", dir.path / "loop.md");  // cannot even be resolved
  EXPECT_EQ(BatchJob::_claim_dest(dir.file("loop.md"), "s", taken), dir.file("loop (2).md"));
  // A name without extension keeps none.
  write_file(dir.path / "plain", "");
  EXPECT_EQ(BatchJob::_claim_dest(dir.file("plain"), "s", taken), dir.file("plain (2)"));
}

TEST(AtomicWrite, WritesThroughAPartFileAndKeepsExistingPartFiles) {
  TempDir dir;
  BatchJob::_atomic_write_text(dir.file("a.md"), "one\ntwo\n");
  EXPECT_EQ(read_file(dir.path / "a.md"), "one\ntwo\n");  // the line end here is "\n"
  EXPECT_FALSE(fs::exists(dir.path / "a.md.part"));

  write_file(dir.path / "b.md.part", "unrelated work");
  write_file(dir.path / "b.md.2.part", "more work");
  BatchJob::_atomic_write_text(dir.file("b.md"), "text");
  EXPECT_EQ(read_file(dir.path / "b.md"), "text");
  EXPECT_EQ(read_file(dir.path / "b.md.part"), "unrelated work");
  EXPECT_EQ(read_file(dir.path / "b.md.2.part"), "more work");
  EXPECT_FALSE(fs::exists(dir.path / "b.md.3.part"));
}

// A 249-byte stem gives a 252-byte ".md" name, within the file system's 255, but its
// ".part" name would not fit: a shorter temporary name is used instead.
TEST(AtomicWrite, ADestinationWhosePartNameIsTooLongIsStillWritten) {
  TempDir dir;
  const std::string dest = dir.file(std::string(125, 'n') + "\xC3\xA9" + std::string(122, 'n') + ".md");
  ASSERT_EQ(file_name(dest).size(), 252u);
  // The shorter name (cut before the "é", not through it) is taken as well.
  const std::string theirs = std::string(125, 'n') + ".part";
  write_file(dir.path / theirs, "someone's");
  EXPECT_EQ(BatchJob::_atomic_write_text(dest, "long\n"), dest);
  EXPECT_EQ(read_file(fs_path(dest)), "long\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path))
    names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, ::testing::UnorderedElementsAre(std::string(file_name(dest)), theirs));
  EXPECT_EQ(read_file(dir.path / theirs), "someone's");
}

TEST(AtomicWrite, AFailedWriteRemovesItsOwnPartFileOnly) {
  TempDir dir;
  write_file(dir.path / "big.md.part", "someone's");
  // In a child whose files may not grow past 4 KiB: the disk is "full".
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      BatchJob::_atomic_write_text(dir.file("big.md"), std::string(100'000, 'x'));
      ::_exit(1);
    } catch (const std::system_error&) {
      ::_exit(0);
    } catch (...) {
      ::_exit(2);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(dir.path / "big.md.part"), "someone's");
  EXPECT_FALSE(fs::exists(dir.path / "big.md.2.part"));
  EXPECT_FALSE(fs::exists(dir.path / "big.md"));
}

TEST(AtomicWrite, NeverReplacesADestinationThatAppearedAfterTheClaim) {
  TempDir dir;
  TakenSet taken;
  const std::string dest = BatchJob::_claim_dest(dir.file("c.md"), "s", taken);
  write_file(dest, "theirs");
  try {
    BatchJob::_atomic_write_text(dest, "ours");
    ADD_FAILURE() << "replaced";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("created by another program"));
  }
  EXPECT_EQ(read_file(dest), "theirs");
  EXPECT_EQ(read_file(dest + ".part"), "ours");
}

TEST(Trace, NamesTypesNestedCausesAndTheCatchSite) {
  std::string text;
  try {
    try {
      throw ConversionError("inner reason");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("outer reason"));
    }
  } catch (...) {
    text = _trace("the test");
  }
  EXPECT_THAT(text, StartsWith("Traceback (caught in the test):\n"));
  EXPECT_THAT(text, HasSubstr("outer reason\n"));
  EXPECT_THAT(text, HasSubstr("  caused by vellumo::ConversionError: inner reason\n"));
  EXPECT_EQ(text.back(), '\n');

  try {
    throw 42;
  } catch (...) {
    EXPECT_THAT(_trace("ints"), HasSubstr("  int\n"));
  }
}

}  // namespace
}  // namespace vellumo
