// Runs the real vellumo-convert program on the sample folder and on bad usage.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "test_support.hpp"
#include "zip_fixture.hpp"

namespace vellumo {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

Result run_cli(const std::string& args) {
  test::TempDir io;
  std::string cmd = std::string("'") + VELLUMO_CLI + "' " + args + " >'" + io.file("out") + "' 2>'" +
                    io.file("err") + "' </dev/null";
  int raw = std::system(cmd.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = test::read_file(io.path / "out");
  r.err = test::read_file(io.path / "err");
  return r;
}

fs::path examples() { return fs::path(VELLUMO_SOURCE_DIR) / "examples"; }

TEST(Cli, ConvertsTheSampleFolderIntoAnOutputFolder) {
  test::TempDir out;
  Result r = run_cli("-q -o '" + out.str() + "' '" + examples().string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name :
       {"meeting-notes.md", "inventory.md", "settings.md", "news-feed.md", "catalog.md", "bundle.md"}) {
    EXPECT_TRUE(fs::exists(out.path / name)) << name;
    EXPECT_NE(r.out.find((out.path / name).string() + "\n"), std::string::npos) << name;
  }
  EXPECT_NE(r.err.find("6 file(s) converted."), std::string::npos) << r.err;
  std::string csv = test::read_file(out.path / "inventory.md");
  EXPECT_NE(csv.find("| sku | name | quantity | price | notes |\n| --- |"), std::string::npos) << csv;
  std::string bundle = test::read_file(out.path / "bundle.md");
  EXPECT_EQ(
      bundle.rfind("# Source: readme.txt\n\nReadme inside the archive.\n\n---\n\n# Source: table.csv", 0), 0u)
      << bundle;
  EXPECT_NE(bundle.back(), '\n');
}

// A relative APPDATA is used as given, from the folder the program was started in.
TEST(Cli, RelativeAppdataKeepsTheLogBelowTheCurrentFolder) {
  test::TempDir dir;
  test::write_file(dir.path / "broken.json", "{\"a\": [1,");
  const std::string cmd =
      "cd '" + dir.str() + "' && APPDATA=here/data '" + VELLUMO_CLI + "' -q broken.json >/dev/null 2>&1";
  const int raw = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
  EXPECT_NE(test::read_file(dir.path / "here/data/Vellumo/vellumo_error.log")
                .find("] Conversion error broken.json: "),
            std::string::npos);
}

TEST(Cli, SecondRunNeverOverwrites) {
  test::TempDir dir;
  test::write_file(dir.path / "a.txt", "hello\n");
  ASSERT_EQ(run_cli("-q '" + dir.file("a.txt") + "'").status, 0);
  Result again = run_cli("-q '" + dir.file("a.txt") + "'");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, dir.file("a (2).md") + "\n");
  EXPECT_EQ(test::read_file(dir.path / "a.md"), "hello\n");
}

TEST(Cli, FailuresGiveStatusOneWithTheirLines) {
  test::TempDir dir;
  test::write_file(dir.path / "ok.txt", "fine\n");
  test::write_file(dir.path / "notes.md", "# not a source\n");
  Result r = run_cli("-q '" + dir.file("ok.txt") + "' '" + dir.file("notes.md") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "1 OK, 1 error(s).\nnotes.md: unsupported file type\n");
  EXPECT_EQ(r.out, dir.file("ok.md") + "\n");
}

TEST(Cli, StdoutPrintsCleanedMarkdownAndWritesNothing) {
  test::TempDir dir;
  test::write_file(dir.path / "a.txt", "one\n\n\n\n\ntwo\n\n");
  Result r = run_cli("--stdout '" + dir.file("a.txt") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "one\n\ntwo\n");
  EXPECT_FALSE(fs::exists(dir.path / "a.md"));
}

TEST(Cli, NoProgressWhenNotATerminal) {
  test::TempDir dir;
  test::write_file(dir.path / "a.txt", "x");
  test::write_file(dir.path / "b.txt", "y");
  Result r = run_cli("'" + dir.file("a.txt") + "' '" + dir.file("b.txt") + "'");
  EXPECT_EQ(r.err, "2 file(s) converted.\n");
}

TEST(Cli, BadUsageExitsWithTwo) {
  test::TempDir dir;
  const std::string missing_out = "-o '" + dir.file("nowhere") + "' x.txt";
  for (const std::string& args : {std::string("--bogus x.txt"), std::string(""), missing_out}) {
    Result r = run_cli(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("vellumo-convert: "), std::string::npos) << args;
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
  }
}

TEST(Cli, Version) {
  Result r = run_cli("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Vellumo 1.1\n");
}

}  // namespace
}  // namespace vellumo

namespace vellumo {
namespace {

TEST(Cli, EntriesAndFilesLeftOutAreNotedOnStandardError) {
  test::TempDir dir;
  std::vector<test::ZipItem> items;
  for (int i = 0; i < 502; ++i) items.push_back({"e" + std::to_string(i) + ".txt", "x"});
  test::write_zip(dir.file("big.zip"), items);
  Result r = run_cli("-q '" + dir.file("big.zip") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("vellumo-convert: note: big.zip: 2 more supported entries were left out"),
            std::string::npos)
      << r.err;

  test::TempDir many;
  for (int i = 0; i < 5001; ++i) test::write_file(many.path / ("f" + std::to_string(i) + ".json"), "[]");
  test::TempDir out;
  r = run_cli("-q --no-recursive -o '" + out.str() + "' '" + many.str() + "'");
  EXPECT_NE(r.err.find(": 1 more supported file was left out (a folder gives at most 5000)"),
            std::string::npos)
      << r.err.substr(0, 500);
}

}  // namespace
}  // namespace vellumo

namespace vellumo {
namespace {

TEST(Cli, FilesFromAListOrStandardInputWithAnyNumberOfJobs) {
  test::TempDir dir;
  std::string list;
  for (int i = 0; i < 12; ++i) {
    test::write_file(dir.path / ("f" + std::to_string(i) + ".txt"), "text " + std::to_string(i) + "\n");
    list += dir.file("f" + std::to_string(i) + ".txt") + (i % 2 ? "\r\n" : "\n");
  }
  list += "\n" + dir.file("missing.txt");  // an empty line is no source; no line feed at the end
  test::write_file(dir.path / "list", list);

  std::string expected_out;
  for (int i = 0; i < 12; ++i) expected_out += dir.file("out1/f" + std::to_string(i) + ".md") + "\n";
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir.file(std::string("out") + jobs);
    fs::create_directories(out);
    Result r = run_cli("-q --jobs " + std::string(jobs) + " -o '" + out + "' --files-from '" +
                       dir.file("list") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "12 OK, 1 error(s).");
    EXPECT_NE(r.err.find("missing.txt: "), std::string::npos) << r.err;
    EXPECT_EQ(test::read_file(fs::path(out) / "f7.md"), "text 7\n");
    std::string o = r.out;
    for (std::size_t at = 0; (at = o.find(out, at)) != std::string::npos; at += dir.file("out1").size())
      o.replace(at, out.size(), dir.file("out1"));
    EXPECT_EQ(o, expected_out);
  }

  // Standard input, in worker processes even for one job.
  test::TempDir io;
  test::write_file(io.path / "list", dir.file("f0.txt") + "\n" + dir.file("f1.txt") + "\n");
  const std::string cmd = std::string("'") + VELLUMO_CLI + "' -q --jobs 1 --isolate -o '" + io.str() +
                          "' --files-from - <'" + io.file("list") + "' >'" + io.file("out") + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << test::read_file(io.path / "out");
  EXPECT_EQ(test::read_file(io.path / "f1.md"), "text 1\n");

  Result bad = run_cli("--files-from '" + dir.file("no-such-list") + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("cannot read the list"), std::string::npos) << bad.err;
  EXPECT_EQ(run_cli("--jobs 0 x.txt").status, 2);
}

}  // namespace
}  // namespace vellumo

namespace vellumo {
namespace {

// The combined file of an archive has the output budget of one source (512 MiB for a
// small archive): four workbooks of 6 KB would otherwise write 1.8 GB. The first sections
// that fit go in; from the first that does not, every entry is left out with a note. The
// same holds on standard output.
TEST(Cli, CombinedFileOfAnArchiveStaysWithinTheOutputBudget) {
  test::TempDir dir;
  test::write_zip(dir.file("bomb.xlsx"), test::string_bomb_workbook(450, 1 << 20));
  const std::string bomb = test::read_file(dir.path / "bomb.xlsx");
  ASSERT_LT(bomb.size(), 8u << 10);
  test::write_zip(dir.file("pack.zip"),
                  {{"a.txt", "first"}, {"b1.xlsx", bomb}, {"b2.xlsx", bomb}, {"z.txt", "last"}});
  const std::string full = "*Skipped: the combined file would be larger than 512 MB.*";

  Result r = run_cli("-q --jobs 2 '" + dir.file("pack.zip") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "1 OK, 1 error(s).\npack.zip: 2/4 entries inside the ZIP failed\n");
  const std::uintmax_t size = fs::file_size(dir.path / "pack.md");
  EXPECT_GT(size, 450u << 20);
  EXPECT_LE(size, 512u << 20);
  std::ifstream md(dir.path / "pack.md", std::ios::binary);
  std::string head(64, '\0');
  md.read(head.data(), 64);
  const std::string start = "# Source: a.txt\n\nfirst\n\n---\n\n# Source: b1.xlsx\n\n## S\n\n";
  EXPECT_EQ(head.substr(0, start.size()), start);
  const std::string tail = "# Source: b2.xlsx\n\n" + full + "\n\n---\n\n# Source: z.txt\n\n" + full;
  std::string end(tail.size(), '\0');
  md.seekg(-static_cast<std::streamoff>(tail.size()), std::ios::end);
  md.read(end.data(), static_cast<std::streamsize>(end.size()));
  EXPECT_EQ(end, tail);

  // Printed as it comes: the program never holds the sections (the first of 450 MiB) itself.
  const std::string cmd = std::string("exec '") + VELLUMO_CLI + "' --stdout '" + dir.file("pack.zip") +
                          "' >'" + dir.file("printed") + "' 2>'" + dir.file("err") + "'";
  const pid_t cli = ::fork();
  ASSERT_GE(cli, 0);
  if (cli == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::uint64_t peak = 0;
  int raw = 0;
  while (::waitpid(cli, &raw, WNOHANG) == 0) {
    std::ifstream status("/proc/" + std::to_string(cli) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0)
        peak = std::max<std::uint64_t>(peak, std::stoull(line.substr(6)) << 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
  EXPECT_EQ(test::read_file(dir.path / "err"), "pack.zip: 2/4 entries inside the ZIP failed\n");
  EXPECT_EQ(fs::file_size(dir.path / "printed"), size);
  EXPECT_LT(peak, std::uint64_t{150} << 20);
}

}  // namespace
}  // namespace vellumo

namespace vellumo {
namespace {

// One job and standard output convert in a worker process as well, with the pool's time
// and memory budgets: a file that brings the converter down costs that file only.
// --no-isolate converts here (where the worker's test fault does not exist).
TEST(Cli, OneJobAndStandardOutputConvertInAWorker) {
  test::TempDir dir;
  test::write_file(dir.path / "crash.txt", "VELLUMO-FAULT crash");
  test::write_file(dir.path / "ok.txt", "fine");
  const std::string faults = "env VELLUMO_WORKER_TEST_FAULTS=1 '" + std::string(VELLUMO_CLI) + "' ";
  auto run = [&](const std::string& args) {
    const std::string cmd =
        faults + args + " >'" + dir.file("out") + "' 2>'" + dir.file("err") + "' </dev/null";
    const int raw = std::system(cmd.c_str());
    return Result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::read_file(dir.path / "out"),
                  test::read_file(dir.path / "err")};
  };
  const std::string stopped = "crash.txt: the converter stopped on this file (it crashed)\n";

  Result r =
      run("-q --jobs 1 -o '" + dir.str() + "' '" + dir.file("crash.txt") + "' '" + dir.file("ok.txt") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "1 OK, 1 error(s).\n" + stopped);
  EXPECT_EQ(test::read_file(dir.path / "ok.md"), "fine\n");

  r = run("--stdout '" + dir.file("crash.txt") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, stopped);
  EXPECT_EQ(r.out, "");

  r = run("--stdout --no-isolate '" + dir.file("crash.txt") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "VELLUMO-FAULT crash\n");
}

}  // namespace
}  // namespace vellumo

#include "converter/readers/pdf/pdf_fixture.hpp"

namespace vellumo {
namespace {

// The programs link no PDF engine: they load the PDF reader with the first PDF, and the
// notes it writes reach the log as the linked-in reader's do, in a worker or in process.
TEST(Cli, PdfReaderIsLoadedWithTheFirstPdfAndItsNotesAreLogged) {
  for (const char* program : {VELLUMO_INSTALLED_CLI, VELLUMO_INSTALLED_WORKER}) {
    test::TempDir io;
    const std::string cmd = std::string("ldd '") + program + "' >'" + io.file("libs") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << program;
    EXPECT_EQ(test::read_file(io.path / "libs").find("libpoppler"), std::string::npos) << program;
  }
  test::TempDir dir;
  // A page tree of two pages, one of which cannot be found.
  test::write_file(
      dir.path / "torn.pdf",
      test::pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
                              "/Resources << /Font << /F1 6 "
                              "0 R >> >> >>",
                              "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>",
                              test::pdf_stream("BT /F1 12 Tf 72 700 Td (Kept on its page) Tj ET"),
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  for (const std::string mode : {"", "--no-isolate "}) {
    SCOPED_TRACE(mode);
    const std::string log = dir.file(mode.empty() ? "pool" : "here");
    const std::string cmd = "APPDATA='" + log + "' '" + VELLUMO_INSTALLED_CLI + "' --stdout " + mode + "'" +
                            dir.file("torn.pdf") + "' >'" + dir.file("out") + "' 2>/dev/null";
    const int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    EXPECT_EQ(test::read_file(dir.path / "out"), "Kept on its page\n");
    EXPECT_NE(test::read_file(fs::path(log) / "Vellumo/vellumo_error.log")
                  .find("Note torn.pdf: PDF: the page tree is damaged: 1 of 2 pages could not be found"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace vellumo
