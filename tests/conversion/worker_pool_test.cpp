// The worker pool against one-at-a-time conversion, and the faults it must contain.
#include "conversion/worker_pool.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "base/error_log.hpp"
#include "base/file_names.hpp"
#include "conversion/batch_job.hpp"
#include "converter/document_converter.hpp"
#include "test_support.hpp"
#include "zip_fixture.hpp"

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Recorder : BatchSink {
  std::vector<std::tuple<int, int, std::string>> progress;
  std::vector<std::string> ok_files, fail;
  void on_progress(int done, int total, const std::string& name) override {
    progress.emplace_back(done, total, name);
  }
  void on_done(std::vector<std::string> ok, std::vector<std::string> failed) override {
    ok_files = std::move(ok);
    fail = std::move(failed);
  }
};

// The memory and the speed of sanitized workers are several times the program's.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// The test-only faults of the worker are switched on for the workers these tests start.
struct FaultSwitch {
  FaultSwitch() { ::setenv("VELLUMO_WORKER_TEST_FAULTS", "1", 1); }
  ~FaultSwitch() { ::unsetenv("VELLUMO_WORKER_TEST_FAULTS"); }
};

PoolSettings settings(int workers) {
  PoolSettings s;
  s.program = VELLUMO_WORKER;
  s.workers = workers;
  return s;
}

// Child processes of this process that are still there (zombies included).
std::vector<int> children_of(int parent) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) found.push_back(std::stoi(name));
  }
  return found;
}

// A folder of every kind of source, some of them several times, a failing one and an archive.
std::vector<std::string> mixed_folder(const TempDir& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(fs::path(VELLUMO_SOURCE_DIR) / "examples")) {
    for (int copy = 0; copy < 3; ++copy) {
      const fs::path to = dir.path / ("c" + std::to_string(copy)) / entry.path().filename();
      fs::create_directories(to.parent_path());
      fs::copy_file(entry.path(), to);
      files.push_back(to.string());
    }
  }
  std::sort(files.begin(), files.end());
  write_file(dir.path / "broken.json", "{\"a\": [1, 2,");
  write_file(dir.path / "notes.md", "# not a source");
  test::write_zip(dir.file("pack.zip"), {{"a.csv", "x,y\n1,2\n"}, {"b.json", "[1"}, {"c.html", "<p>hi</p>"}});
  files.push_back(dir.file("broken.json"));
  files.push_back(dir.file("notes.md"));
  files.push_back(dir.file("pack.zip"));
  for (int i = 0; i < 20; ++i) {
    write_file(dir.path / ("t" + std::to_string(i) + ".txt"),
               std::string(static_cast<std::size_t>(i) * 997, 'w'));
    files.push_back(dir.file("t" + std::to_string(i) + ".txt"));
  }
  return files;
}

TEST(WorkerPool, GivesTheSameOrderAndBytesAsOneAtATime) {
  TempDir src;
  const std::vector<std::string> files = mixed_folder(src);
  TempDir one, many;
  Recorder r1, r2;
  std::atomic<bool> converting{true};
  {
    DocumentConverter converter;
    BatchJob job(converter, r1, converting);
    job._run(files, one.str(), {});
  }
  {
    WorkerPool pool(settings(4));
    BatchJob job(pool, r2, converting);
    job._run(files, many.str(), {});
  }
  EXPECT_EQ(r1.progress, r2.progress);
  EXPECT_EQ(r1.fail, r2.fail);
  ASSERT_EQ(r1.ok_files.size(), r2.ok_files.size());
  EXPECT_GT(r1.ok_files.size(), 20u);
  for (std::size_t i = 0; i < r1.ok_files.size(); ++i) {
    EXPECT_EQ(file_name(r1.ok_files[i]), file_name(r2.ok_files[i]));
    EXPECT_EQ(read_file(fs_path(r1.ok_files[i])), read_file(fs_path(r2.ok_files[i]))) << r1.ok_files[i];
  }
  EXPECT_THAT(r1.fail, ::testing::Contains(::testing::StartsWith("broken.json: ")));
}

// --jobs N keeps at most N threads busy: one for each running conversion, and the rest to
// those that can use more, evenly, none beyond what it can use.
TEST(WorkerPool, ThreadsOfTheRunningConversions) {
  struct Case {
    int threads;
    std::vector<int> want, grants;
  };
  for (const Case& c :
       std::vector<Case>{{15, {1}, {1}},                         // a workbook alone wants no more
                         {15, {8}, {8}},                         // a long PDF alone: what it can use
                         {15, {8, 8}, {8, 7}},                   // two share what is there
                         {15, {8, 1, 1, 8}, {7, 1, 1, 6}},       // beside files that take one each
                         {4, {8, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},  // more files than threads: one each still
                         {1, {8}, {1}},                          // --jobs 1
                         {15, {}, {}}}) {
    EXPECT_EQ(_thread_grants(c.threads, c.want), c.grants) << c.threads << " threads";
  }
}

// The batch's threads go where work is left: a file that can use more gets those that the
// files finishing beside it leave, and those of a worker that dies.
TEST(WorkerPool, ThreadsLeftByOtherFilesGoToTheOnesStillRunning) {
  FaultSwitch faults;
  struct Case {
    int threads;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::string given;                                       // what "wants.txt" converts to
  };
  for (const Case& c : std::vector<Case>{
           {3,
            {{"wants.txt", "VELLUMO-FAULT threads 3"}, {"a.txt", "a"}, {"b.txt", "b"}},
            "given 3 threads\n"},
           {2,
            {{"dies.txt", "VELLUMO-FAULT crash later"}, {"wants.txt", "VELLUMO-FAULT threads 2"}},
            "given 2 threads\n"}}) {
    SCOPED_TRACE(c.threads);
    TempDir dir, out;
    std::vector<std::string> files;
    for (const auto& [name, text] : c.files) {
      write_file(dir.path / name, text);
      files.push_back(dir.file(name));
    }
    PoolSettings s = settings(static_cast<int>(files.size()));
    s.threads = c.threads;
    Recorder r;
    std::atomic<bool> converting{true};
    {
      WorkerPool pool(s);
      BatchJob job(pool, r, converting);
      job._run(files, out.str(), {});
    }
    EXPECT_EQ(read_file(out.path / "wants.md"), c.given);
  }
}

// Files start in list order, but one whose work is more than an even share of the batch's
// goes first, or the batch would end on it alone; the results still come in list order.
TEST(WorkerPool, AFileLongEnoughToEndTheBatchAloneStartsFirst) {
  TempDir dir, out;
  std::vector<std::string> files, expected;
  for (int i = 1; i <= 5; ++i) {
    write_file(dir.path / fmt::format("s{}.txt", i), "short");
    files.push_back(dir.file(fmt::format("s{}.txt", i)));
    expected.push_back(fmt::format("s{}.txt", i));
  }
  write_file(dir.path / "long.txt", std::string(4 << 20, 'w'));
  files.push_back(dir.file("long.txt"));
  expected.insert(expected.begin(), "long.txt");
  const std::string starts = dir.file("starts");
  ::setenv("VELLUMO_WORKER_TEST_STARTS", starts.c_str(), 1);
  PoolSettings s = settings(1);  // one worker: the order it converts in shows
  s.threads = 4;
  Recorder r;
  std::atomic<bool> converting{true};
  {
    WorkerPool pool(s);
    BatchJob job(pool, r, converting);
    job._run(files, out.str(), {});
  }
  ::unsetenv("VELLUMO_WORKER_TEST_STARTS");
  std::vector<std::string> started;
  std::istringstream lines(read_file(fs_path(starts)));
  for (std::string line; std::getline(lines, line);) started.push_back(line);
  EXPECT_EQ(started, expected);
  ASSERT_EQ(r.ok_files.size(), 6u);
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(file_name(r.ok_files[i]), std::string(stem(files[i])) + ".md");
}

TEST(WorkerPool, ACrashAHangAndAMemoryHogCostOneLineEach) {
  FaultSwitch faults;
  TempDir dir;
  const std::string token(file_name(dir.str()));
  std::vector<std::string> files;
  auto add = [&](const std::string& name, const std::string& text) {
    write_file(dir.path / name, text);
    files.push_back(dir.file(name));
  };
  add("a.txt", "first");
  add("crash-" + token + ".txt", "VELLUMO-FAULT crash");
  add("b.txt", "second");
  add("hang-" + token + ".txt", "VELLUMO-FAULT hang");
  add("eat-" + token + ".txt", "VELLUMO-FAULT memory");
  add("c.txt", "third");
  test::write_zip(dir.file("z.zip"), {{"ok.txt", "fine"}, {"bad.txt", "VELLUMO-FAULT crash"}});
  files.push_back(dir.file("z.zip"));
  add("d.txt", "last");

  PoolSettings s = settings(2);
  s.time_budget = std::chrono::seconds(3);
  s.memory.per_conversion = std::uint64_t{256} << 20;
  Recorder r;
  std::atomic<bool> converting{true};
  {
    WorkerPool pool(s);
    BatchJob job(pool, r, converting);
    job._run(files, std::nullopt, {});
  }
  EXPECT_THAT(
      r.fail,
      ElementsAre(
          "crash-" + token + ".txt: the converter stopped on this file (it crashed)",
          "hang-" + token + ".txt: the converter stopped on this file (it took longer than 3 seconds)",
          "eat-" + token + ".txt: the converter stopped on this file (it needed more than 256 MiB of memory)",
          "z.zip: 1/2 entries inside the ZIP failed"));
  EXPECT_THAT(r.ok_files, ElementsAre(dir.file("a.md"), dir.file("b.md"), dir.file("c.md"), dir.file("z.md"),
                                      dir.file("d.md")));
  EXPECT_EQ(read_file(dir.path / "d.md"), "last\n");
  EXPECT_EQ(
      read_file(dir.path / "z.md"),
      "# Source: ok.txt\n\nfine\n\n---\n\n# Source: bad.txt\n\n*Conversion failed: the converter stopped on "
      "this file (it crashed)*");
  const std::string log = read_file(fs_path(LOG));
  EXPECT_THAT(log, HasSubstr("] Conversion error crash-" + token + ".txt: "));
  EXPECT_THAT(log, HasSubstr("] Conversion error hang-" + token + ".txt: "));
  EXPECT_THAT(log, HasSubstr("] Conversion error eat-" + token + ".txt: "));
  EXPECT_THAT(log, HasSubstr("] ZIP entry bad.txt: "));
  EXPECT_THAT(children_of(::getpid()), ::testing::IsEmpty());
}

// A batch of nothing but faults: every worker dies or is stopped, file after file, and
// the batch still ends with one line for each, in list order, and no worker left.
TEST(WorkerPool, ABatchWhereEveryFileCrashesOrHangsEnds) {
  FaultSwitch faults;
  TempDir dir;
  const std::string token(file_name(dir.str()));
  const char* FAULTS[] = {"crash", "crash later", "hang"};
  const char* REASONS[] = {"it crashed", "it crashed", "it took longer than 1 second"};
  std::vector<std::string> files, expected;
  for (int i = 0; i < 24; ++i) {
    const std::string name = fmt::format("f{:02}-{}.txt", i, token);
    write_file(dir.path / name, std::string("VELLUMO-FAULT ") + FAULTS[i % 3]);
    files.push_back(dir.file(name));
    expected.push_back(name + ": the converter stopped on this file (" + REASONS[i % 3] + ")");
  }
  PoolSettings s = settings(4);
  s.threads = 8;
  s.time_budget = std::chrono::seconds(1);
  Recorder r;
  std::atomic<bool> converting{true};
  {
    WorkerPool pool(s);
    BatchJob job(pool, r, converting);
    job._run(files, std::nullopt, {});
  }
  EXPECT_EQ(r.fail, expected);
  EXPECT_THAT(r.ok_files, ::testing::IsEmpty());
  ASSERT_FALSE(r.progress.empty());
  EXPECT_EQ(std::get<0>(r.progress.back()), 24);
  for (std::size_t i = 1; i < r.progress.size(); ++i)
    EXPECT_LE(std::get<0>(r.progress[i - 1]), std::get<0>(r.progress[i]));
  EXPECT_THAT(children_of(::getpid()), ::testing::IsEmpty());
}

TEST(MemoryBudget, AShareOfTheMachineAndWhoStartsOrStops) {
  constexpr std::uint64_t MiB = std::uint64_t{1} << 20, GiB = std::uint64_t{1} << 30;
  struct Case {
    std::uint64_t physical, available, total, per_conversion;
  };
  for (const Case& c :
       std::vector<Case>{{23 * GiB, 20 * GiB, 23 * GiB / 4, 4 * GiB},  // a quarter, at most 4 GiB for one
                         {23 * GiB, 0, 23 * GiB / 4, 4 * GiB},         // availability unknown
                         {23 * GiB, 4 * GiB, 2 * GiB, 2 * GiB},        // a busy machine: half of what is free
                         {23 * GiB, 512 * MiB, 23 * GiB / 16, 23 * GiB / 16},  // never less than a sixteenth
                         {8 * GiB, 8 * GiB, 2 * GiB, 2 * GiB},  // for one never more than the pool's share
                         {0, 0, 0, 4 * GiB}}) {                 // unknown: no total
    EXPECT_EQ(_memory_budget_for(c.physical, c.available).total, c.total) << c.physical << " " << c.available;
    EXPECT_EQ(_memory_budget_for(c.physical, c.available).per_conversion, c.per_conversion);
  }
  EXPECT_EQ(_memory_reserve(6 << 10), 256 * MiB);
  EXPECT_EQ(_memory_reserve(300 * MiB), 600 * MiB);

  const MemoryBudget budget{GiB, GiB};
  EXPECT_TRUE(_memory_admits(budget, 5 * GiB, GiB, 0));  // none running: one always may
  EXPECT_TRUE(_memory_admits(budget, 768 * MiB, 256 * MiB, 2));
  EXPECT_FALSE(_memory_admits(budget, 769 * MiB, 256 * MiB, 2));
  EXPECT_FALSE(_memory_admits(budget, 2 * GiB, 256 * MiB, 1));

  EXPECT_EQ(_memory_to_stop(budget, {600 * MiB, 300 * MiB}), std::nullopt);
  EXPECT_EQ(_memory_to_stop(budget, {600 * MiB, 300 * MiB, 700 * MiB}), 2u);
  EXPECT_EQ(_memory_to_stop(budget, {3 * GiB}), std::nullopt);  // alone it has its own limit
  EXPECT_EQ(_memory_to_stop({}, {3 * GiB, 3 * GiB}), std::nullopt);

  EXPECT_EQ(_memory_text(4 * GiB), "4 GiB");
  EXPECT_EQ(_memory_text(2 * GiB + 300 * MiB), "2.3 GiB");
  EXPECT_EQ(_memory_text(256 * MiB), "256 MiB");
}

// The resident memory of this process's children added up, sampled until stopped.
class ChildrenMemory {
 public:
  ChildrenMemory()
      : thread_([this] {
          while (!stop_) {
            std::uint64_t sum = 0;
            for (int pid : children_of(::getpid())) {
              std::ifstream status("/proc/" + std::to_string(pid) + "/status");
              for (std::string line; std::getline(status, line);)
                if (line.rfind("VmRSS:", 0) == 0) sum += std::stoull(line.substr(6)) << 10;
            }
            peak_ = std::max<std::uint64_t>(peak_, sum);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~ChildrenMemory() { peak(); }
  std::uint64_t peak() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> peak_{0};
  std::thread thread_;
};

// Three workbooks of a few KB that each grow their worker to about 370 MiB: 1.1 GiB side
// by side. With a pool budget of 300 MiB they are not even started side by side; with
// 600 MiB two start, the larger is stopped once they pass it, and goes again alone.
// Either way the workers stay near the budget, and every workbook is converted.
TEST(WorkerPool, OneMemoryBudgetForAllWorkers) {
  if (SANITIZED) GTEST_SKIP() << "a sanitized worker's memory is not the program's";
  TempDir dir;
  test::write_zip(dir.file("a.xlsx"), test::string_bomb_workbook(350, 1 << 20));
  fs::copy_file(dir.path / "a.xlsx", dir.path / "b.xlsx");
  fs::copy_file(dir.path / "a.xlsx", dir.path / "c.xlsx");
  constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
  for (const std::uint64_t total : {300 * MiB, 600 * MiB}) {
    SCOPED_TRACE(total >> 20);
    TempDir out;
    PoolSettings s = settings(3);
    s.memory = {total, 600 * MiB};
    Recorder r;
    std::atomic<bool> converting{true};
    ChildrenMemory memory;
    {
      WorkerPool pool(s);
      BatchJob job(pool, r, converting);
      job._run({dir.file("a.xlsx"), dir.file("b.xlsx"), dir.file("c.xlsx")}, out.str(), {});
    }
    EXPECT_LT(memory.peak(), total + 300 * MiB);
    EXPECT_THAT(r.fail, ::testing::IsEmpty());
    EXPECT_EQ(r.ok_files.size(), 3u);
  }
}

// The test faults live in a worker built for the tests only: the installed one converts
// such a file as the text it is, whatever the environment says.
TEST(WorkerPool, TheInstalledWorkerTakesNoTestFaults) {
  FaultSwitch faults;
  TempDir dir;
  write_file(dir.path / "crash.txt", "VELLUMO-FAULT crash");
  PoolSettings s = settings(1);
  s.program = VELLUMO_INSTALLED_WORKER;
  WorkerPool pool(s);
  const ConversionResult result = pool.take(pool.submit({dir.file("crash.txt"), {}, ".txt"}));
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.text, "VELLUMO-FAULT crash\n");
}

// The peak resident memory of this process from now on (Linux).
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }
std::uint64_t peak_memory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) << 10;
  return 0;
}

// Three workbooks that give 200 MiB of Markdown each finish while a hanging file before
// them holds the batch up: their texts wait on disk beside their outputs, not in the
// memory of the program that runs the batch, and move into place in list order.
TEST(WorkerPool, FinishedTextsWaitingForAnEarlierFileCostNoMemory) {
  if (SANITIZED) GTEST_SKIP() << "a sanitized worker's memory and speed are not the program's";
  FaultSwitch faults;
  TempDir dir, out;
  write_file(dir.path / "hang.txt", "VELLUMO-FAULT hang");
  std::vector<std::string> files{dir.file("hang.txt")};
  for (const char* name : {"a.xlsx", "b.xlsx", "c.xlsx"}) {
    test::write_zip(dir.file(name), test::string_bomb_workbook(200, 1 << 20));
    files.push_back(dir.file(name));
  }
  PoolSettings s = settings(3);
  s.time_budget = std::chrono::seconds(4);
  Recorder r;
  std::atomic<bool> converting{true};
  reset_peak_memory();
  const std::uint64_t before = peak_memory();
  {
    WorkerPool pool(s);
    BatchJob job(pool, r, converting);
    job._run(files, out.str(), {});
  }
  EXPECT_LT(peak_memory() - before, std::uint64_t{100} << 20);
  EXPECT_THAT(r.fail,
              ElementsAre("hang.txt: the converter stopped on this file (it took longer than 4 seconds)"));
  EXPECT_THAT(r.ok_files, ElementsAre(out.file("a.md"), out.file("b.md"), out.file("c.md")));
  for (const char* name : {"a.md", "b.md", "c.md"}) EXPECT_GT(fs::file_size(out.path / name), 200u << 20);
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path), fs::directory_iterator()), 3);  // no ".part" left
}

TEST(WorkerPool, EndingThePoolDuringABatchLeavesNoWorker) {
  FaultSwitch faults;
  TempDir dir;
  write_file(dir.path / "hang.txt", "VELLUMO-FAULT hang");
  {
    WorkerPool pool(settings(3));
    const std::uint64_t ticket = pool.submit({dir.file("hang.txt"), {}, ".txt"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (children_of(::getpid()).empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(children_of(::getpid()).empty());
    (void)ticket;
  }
  EXPECT_THAT(children_of(::getpid()), ::testing::IsEmpty());
}

// The program itself ended by a signal in the middle of an archive: its workers, its
// temporary folder and its unfinished combined file go with it.
TEST(WorkerPool, SignalledProgramLeavesNoWorkerAndNoTemporaryFolder) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    fs::create_directories(dir.path / "tmp");
    test::write_zip(dir.file("z.zip"), {{"a.txt", "a"}, {"hang.txt", "VELLUMO-FAULT hang"}});
    const pid_t cli = ::fork();
    ASSERT_GE(cli, 0);
    if (cli == 0) {
      ::setenv("VELLUMO_WORKER_TEST_FAULTS", "1", 1);
      ::setenv("TMPDIR", (dir.path / "tmp").c_str(), 1);
      const std::string zip = dir.file("z.zip");
      ::execl(VELLUMO_CLI, VELLUMO_CLI, "-q", "--jobs", "2", zip.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::vector<int> workers;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      workers = children_of(cli);
      if (!workers.empty() && !fs::is_empty(dir.path / "tmp") && fs::exists(fs::path(dir.file("z.md.part"))))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(workers.empty());
    ::kill(cli, sig);
    int status = 0;
    ::waitpid(cli, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(fs::is_empty(dir.path / "tmp"));
    EXPECT_FALSE(fs::exists(dir.path / "z.md"));
    EXPECT_FALSE(fs::exists(dir.path / "z.md.part"));
    const auto gone_by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int pid : workers)
      while (fs::exists("/proc/" + std::to_string(pid) + "/stat") &&
             std::chrono::steady_clock::now() < gone_by) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        if (line.find(") Z ") != std::string::npos) break;  // a zombie awaiting its new parent is gone enough
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    for (int pid : workers) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      EXPECT_TRUE(line.empty() || line.find(") Z ") != std::string::npos) << line;
    }
  }
}

// A workbook whose one sheet refers to a shared string it does not have: the reader
// converts it with a note for the log.
std::vector<test::ZipItem> workbook_with_a_missing_string() {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  return {
      {"_rels/.rels", rels + "<Relationship Id=\"r1\" Type=\"" + rel +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rS\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", rels + "<Relationship Id=\"rS\" Type=\"" + rel +
                                         "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship "
                                         "Id=\"rT\" Type=\"" +
                                         rel +
                                         "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml", "<sst xmlns=\"" + main + "\"><si><t>only</t></si></sst>"},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main +
                                       "\"><sheetData><row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>7</v></c>"
                                       "</row></sheetData></worksheet>"}};
}

// The log's lines from `from` on that carry `token`, without their time stamps.
std::vector<std::string> log_lines_with(const std::string& token, std::size_t from) {
  std::vector<std::string> out;
  std::istringstream log(read_file(fs_path(LOG)).substr(from));
  for (std::string line; std::getline(log, line);)
    if (line.find(token) != std::string::npos) out.push_back(line.substr(line.find("] ") + 2));
  return out;
}

// Notes a reader writes inside a worker come back with the result: the batch writes them
// in list order whichever worker finished first, naming an archive's entry rather than
// the temporary file it was converted from, exactly as one conversion at a time does.
TEST(WorkerPool, ReaderNotesAreLoggedInListOrderWithTheNamesTheUserKnows) {
  TempDir dir;
  const std::string token(file_name(dir.str()));
  std::vector<std::string> files;
  for (const std::string& name : {"a-" + token + ".xlsx", "b-" + token + ".xlsx"}) {
    test::write_zip(dir.file(name), workbook_with_a_missing_string());
    files.push_back(dir.file(name));
  }
  const std::string book = dir.file("book.xlsx");
  test::write_zip(book, workbook_with_a_missing_string());
  test::write_zip(dir.file("z-" + token + ".zip"), {{"plain.txt", "text"}, {"sub/m.xlsx", read_file(book)}});
  files.insert(files.begin() + 1, dir.file("z-" + token + ".zip"));
  const std::string note =
      ": 1 cell(s) refer to shared strings the workbook does not have (first in the sheet \"S\", string 7); "
      "they "
      "are left empty";
  const std::vector<std::string> expected = {"Note a-" + token + ".xlsx" + note,
                                             "Note sub/m.xlsx in z-" + token + ".zip" + note,
                                             "Note b-" + token + ".xlsx" + note};
  for (int workers : {0, 3}) {
    SCOPED_TRACE(workers);
    TempDir out;
    Recorder r;
    std::atomic<bool> converting{true};
    const std::size_t before = read_file(fs_path(LOG)).size();
    if (workers == 0) {
      DocumentConverter converter;
      BatchJob job(converter, r, converting);
      job._run(files, out.str(), {});
    } else {
      WorkerPool pool(settings(workers));
      BatchJob job(pool, r, converting);
      job._run(files, out.str(), {});
    }
    EXPECT_THAT(r.fail, ::testing::IsEmpty());
    EXPECT_EQ(log_lines_with(token, before), expected);
  }
}

}  // namespace
}  // namespace vellumo
