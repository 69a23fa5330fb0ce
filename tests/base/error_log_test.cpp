#include "base/error_log.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/platform.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::chrono::system_clock::time_point local_time(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST(ErrorLog, TimestampDropsZeroMicrosecondsAndKeepsLeadingZeros) {
  auto t = local_time(2026, 3, 4, 5, 6, 7);
  EXPECT_EQ(_format_timestamp(t), "2026-03-04 05:06:07");
  EXPECT_EQ(_format_timestamp(t + std::chrono::microseconds(42)), "2026-03-04 05:06:07.000042");
  EXPECT_EQ(_format_timestamp(t + std::chrono::microseconds(999999)), "2026-03-04 05:06:07.999999");
}

TEST(ErrorLog, LocationLiesInTheVellumoFolderOfTheBase) {
  EXPECT_EQ(_log_location("/data"), "/data/Vellumo/vellumo_error.log");
  // ctest sets APPDATA, and APPDATA wins on every system.
  const char* appdata = std::getenv("APPDATA");
  ASSERT_NE(appdata, nullptr);
  EXPECT_EQ(LOG, std::string(appdata) + "/Vellumo/vellumo_error.log");
}

TEST(ErrorLog, WithoutAnyBaseFolderTheHomeComesFromThePasswordDatabase) {
  // Environment variables are restored whatever happens below.
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"APPDATA", "XDG_DATA_HOME", "HOME"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    ::unsetenv(name);
  }
  const std::string folder = platform::user_data_folder();
  for (const Saved& s : saved)
    if (s.value) ::setenv(s.name.c_str(), s.value->c_str(), 1);

  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(folder, std::string(user->pw_dir) + "/.local/share");
}

// Any non-empty base is used as given: a relative one from the current folder, fixed
// there once, so that the log does not wander with the folder.
TEST(ErrorLog, RelativeBaseIsTakenFromTheCurrentFolder) {
  EXPECT_EQ(_log_location(""), "");
  test::TempDir dir;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  const std::string log = _log_location("relative/base");
  _log_to("", "lost");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  std::filesystem::current_path(before);
  EXPECT_EQ(log, dir.str() + "/relative/base/Vellumo/vellumo_error.log");
  _log_to(log, "kept");
  EXPECT_NE(test::read_file(dir.path / "relative/base/Vellumo/vellumo_error.log").find("] kept\n"),
            std::string::npos);
}

TEST(ErrorLog, CreatesMissingFoldersAndAppendsMultiLineEntries) {
  test::TempDir dir;
  auto log = dir.path / "a" / "b" / "Vellumo" / "vellumo_error.log";
  _log_to(log.string(), "first");
  _log_to(log.string(), "trace line 1\ntrace line 2\n");
  _log_to(log.string(), "third");
  std::string text = slurp(log);
  std::istringstream lines(text);
  std::string l1, l2, l3, l4, l5;
  std::getline(lines, l1);
  std::getline(lines, l2);
  std::getline(lines, l3);
  std::getline(lines, l4);
  std::getline(lines, l5);
  EXPECT_EQ(l1.front(), '[');
  EXPECT_NE(l1.find("] first"), std::string::npos);
  EXPECT_NE(l2.find("] trace line 1"), std::string::npos);
  EXPECT_EQ(l3, "trace line 2");
  EXPECT_EQ(l4, "");  // a message ending in a line break leaves an empty line
  EXPECT_NE(l5.find("] third"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

TEST(ErrorLog, UnwritableLocationIsSilentlyIgnored) {
  test::TempDir dir;
  auto blocker = dir.path / "file";
  std::ofstream(blocker) << "x";
  // The "folder" is a file: nothing can be created below it.
  EXPECT_NO_THROW(_log_to((blocker / "Vellumo" / "vellumo_error.log").string(), "lost"));
  EXPECT_EQ(slurp(blocker), "x");
}

TEST(ErrorLog, ConcurrentEntriesDoNotInterleave) {
  test::TempDir dir;
  auto log = (dir.path / "log.txt").string();
  const std::string a(4000, 'a'), b(4000, 'b');
  std::thread t1([&] {
    for (int i = 0; i < 200; ++i) _log_to(log, a);
  });
  std::thread t2([&] {
    for (int i = 0; i < 200; ++i) _log_to(log, b);
  });
  t1.join();
  t2.join();
  std::istringstream lines(slurp(log));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    auto body = line.substr(line.find("] ") + 2);
    EXPECT_TRUE(body == a || body == b);
  }
  EXPECT_EQ(count, 400);
}

}  // namespace
}  // namespace vellumo
