#include "base/folder_scan.hpp"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/constants.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

std::vector<std::string> names_relative_to(const TempDir& dir, const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  const std::string prefix = dir.str() + "/";
  for (const auto& p : paths) {
    EXPECT_EQ(p.rfind(prefix, 0), 0u) << p;
    out.push_back(p.substr(prefix.size()));
  }
  return out;
}

std::vector<std::string> scan(const TempDir& dir, bool recursive) {
  return names_relative_to(dir, _collect_from_folder(dir.str(), recursive));
}

using Names = std::vector<std::string>;

TEST(FolderScan, SixThousandFilesAreCappedInListingOrderWhenFlat) {
  TempDir dir;
  for (int i = 0; i < 6000; ++i) write_file(dir.path / fmt::format("F{:04}.txt", (i * 7919) % 6000), "");
  Names listing;
  for (const auto& e : fs::directory_iterator(dir.path)) listing.push_back(e.path().filename().string());
  listing.resize(FOLDER_MAX_FILES);

  EXPECT_EQ(scan(dir, false), listing);
}

TEST(FolderScan, SixThousandFilesAreCappedInCaseInsensitiveOrderWhenRecursive) {
  TempDir dir;
  // Alternate the case so that a case-sensitive sort would give a different order.
  for (int i = 0; i < 6000; ++i) write_file(dir.path / fmt::format("{}{:04}.txt", i % 2 ? 'F' : 'f', i), "");
  // Sorts after every file: never entered once the cap is reached.
  write_file(dir.path / "zz" / "late.pdf", "");

  Names expected;
  for (int i = 0; i < FOLDER_MAX_FILES; ++i)
    expected.push_back(fmt::format("{}{:04}.txt", i % 2 ? 'F' : 'f', i));
  EXPECT_EQ(scan(dir, true), expected);
}

TEST(FolderScan, RecursiveOrderIsByLowerCasedNameInPreOrder) {
  TempDir dir;
  write_file(dir.path / "Alpha.pdf", "");
  write_file(dir.path / "_notes.txt", "");  // '_' sorts before 'a' but after 'A'
  write_file(dir.path / "c.docx", "");
  write_file(dir.path / "a.pdf", "");
  write_file(dir.path / "B" / "x.txt", "");
  write_file(dir.path / "B" / "A.csv", "");
  EXPECT_EQ(scan(dir, true), (Names{"_notes.txt", "a.pdf", "Alpha.pdf", "B/A.csv", "B/x.txt", "c.docx"}));
}

TEST(FolderScan, NonAsciiNamesSortByFullLowerCase) {
  TempDir dir;
  // "É" lower-cases to "é" (U+00E9), which sorts after every ASCII letter; "Z" stays before it.
  write_file(dir.path / "Été.txt", "");
  write_file(dir.path / "Zed.txt", "");
  write_file(dir.path / "été2.txt", "");
  write_file(dir.path / "ab.txt", "");
  EXPECT_EQ(scan(dir, true), (Names{"ab.txt", "Zed.txt", "Été.txt", "été2.txt"}));
}

TEST(FolderScan, RecursiveModeStopsAtTheThirdLevel) {
  TempDir dir;
  write_file(dir.path / "L2" / "L3" / "f.pdf", "");
  write_file(dir.path / "L2" / "L3" / "L4" / "g.pdf", "");
  EXPECT_EQ(scan(dir, true), (Names{"L2/L3/f.pdf"}));
}

TEST(FolderScan, ExtensionsQualifyCaseInsensitivelyByTheLastDot) {
  TempDir dir;
  for (const char* name : {"REPORT.DOCX", ".pdf", "readme", "data.tar.zip", "notes.", "img.png", "page.HtM"})
    write_file(dir.path / name, "");
  for (bool recursive : {false, true}) {
    Names got = scan(dir, recursive);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Names{"REPORT.DOCX", "data.tar.zip", "page.HtM"})) << "recursive=" << recursive;
  }
}

TEST(FolderScan, SymbolicLinksContributeNothingInEitherMode) {
  TempDir outside;
  write_file(outside.path / "real.pdf", "");
  write_file(outside.path / "more" / "m1.pdf", "");
  TempDir dir;
  write_file(dir.path / "own.txt", "");
  fs::create_symlink(outside.path / "real.pdf", dir.path / "link.pdf");
  fs::create_directory_symlink(outside.path / "more", dir.path / "linked_folder");
  fs::create_symlink(dir.path / "missing.pdf", dir.path / "dangling.pdf");
  fs::create_symlink(dir.path / "loop.pdf", dir.path / "loop.pdf");

  EXPECT_EQ(scan(dir, false), (Names{"own.txt"}));
  EXPECT_EQ(scan(dir, true), (Names{"own.txt"}));
}

TEST(FolderScan, ChosenFolderIsListedEvenWhenItIsALink) {
  TempDir dir;
  write_file(dir.path / "real" / "a.pdf", "");
  fs::create_directory_symlink(dir.path / "real", dir.path / "via");
  const std::string via = (dir.path / "via").string();
  for (bool recursive : {false, true})
    EXPECT_EQ(_collect_from_folder(via, recursive), (Names{via + "/a.pdf"})) << "recursive=" << recursive;
}

TEST(FolderScan, FlatModeIgnoresSubfolders) {
  TempDir dir;
  write_file(dir.path / "top.pdf", "");
  write_file(dir.path / "sub" / "inner.pdf", "");
  EXPECT_EQ(scan(dir, false), (Names{"top.pdf"}));
}

TEST(FolderScan, EmptyOrUnsupportedFolderGivesNothing) {
  TempDir empty;
  TempDir other;
  write_file(other.path / "photo.jpg", "");
  write_file(other.path / "sub" / "x.exe", "");
  for (bool recursive : {false, true}) {
    EXPECT_TRUE(_collect_from_folder(empty.str(), recursive).empty());
    EXPECT_TRUE(_collect_from_folder(other.str(), recursive).empty());
  }
}

TEST(FolderScan, OtherFailuresReachTheCaller) {
  TempDir dir;
  write_file(dir.path / "file.txt", "");
  for (bool recursive : {false, true}) {
    EXPECT_THROW(_collect_from_folder(dir.file("gone"), recursive), fs::filesystem_error);
    EXPECT_THROW(_collect_from_folder(dir.file("file.txt"), recursive), fs::filesystem_error);
  }
}

// Permission bits do not stop root, so the scan runs in a child process as "nobody".
// The child writes each path on a line, or "!" followed by the error.
std::optional<std::string> scan_as_nobody(const std::string& folder, bool recursive) {
  if (::geteuid() != 0) return std::nullopt;
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
    std::string out;
    try {
      for (const auto& p : _collect_from_folder(folder, recursive)) out += p + "\n";
    } catch (const std::exception& e) {
      out = std::string("!") + e.what();
    }
    for (std::size_t done = 0; done < out.size();) {
      ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) ::_exit(1);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// A tree readable by everyone except the parts a test locks afterwards.
struct SharedTree {
  TempDir dir;
  SharedTree() {
    write_file(dir.path / "a.pdf", "");
    write_file(dir.path / "locked" / "hidden.pdf", "");
    write_file(dir.path / "open" / "seen.txt", "");
    write_file(dir.path / "z.txt", "");
    for (const auto& e : fs::recursive_directory_iterator(dir.path))
      if (e.is_directory()) fs::permissions(e.path(), fs::perms(0755));
    fs::permissions(dir.path, fs::perms(0755));
  }
  // Whether "nobody" can list the tree at all (a temporary folder under a private home cannot).
  std::optional<std::string> baseline() { return scan_as_nobody(dir.str(), true); }
};

TEST(FolderScanPermissions, LockedSubfolderLosesOnlyItsFiles) {
  SharedTree tree;
  auto before = tree.baseline();
  const std::string root = tree.dir.str();
  if (!before || *before != root + "/a.pdf\n" + root + "/locked/hidden.pdf\n" + root + "/open/seen.txt\n" +
                                root + "/z.txt\n")
    GTEST_SKIP() << "cannot run a scan as an unprivileged user here";
  fs::permissions(tree.dir.path / "locked", fs::perms(0700));
  EXPECT_EQ(scan_as_nobody(root, true), root + "/a.pdf\n" + root + "/open/seen.txt\n" + root + "/z.txt\n");
}

TEST(FolderScanPermissions, LockedChosenFolderIsEmptyRecursivelyAndFailsFlat) {
  SharedTree tree;
  auto before = tree.baseline();
  if (!before || before->empty() || (*before)[0] == '!')
    GTEST_SKIP() << "cannot run a scan as an unprivileged user here";
  fs::permissions(tree.dir.path, fs::perms(0700));
  EXPECT_EQ(scan_as_nobody(tree.dir.str(), true), "");
  auto flat = scan_as_nobody(tree.dir.str(), false);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->substr(0, 1), "!");
  EXPECT_NE(flat->find("Permission denied"), std::string::npos) << *flat;
}

}  // namespace
}  // namespace vellumo

namespace vellumo {
namespace {

TEST(FolderScan, FlatModeSkipsLinksWithoutTestingTheirTargets) {
  TempDir dir;
  write_file(dir.path / "a.txt", "");
  // Testing this link's target fails ("File name too long"), which must not matter.
  fs::create_symlink(std::string(300, 'x') + ".txt", dir.path / "long.txt");
  fs::create_symlink("self.txt", dir.path / "self.txt");
  EXPECT_EQ(scan(dir, false), (Names{"a.txt"}));
  EXPECT_EQ(scan(dir, true), (Names{"a.txt"}));
}

TEST(FolderScan, FilesPastTheCapAreCountedInBothModes) {
  TempDir dir;
  for (int i = 0; i < FOLDER_MAX_FILES + 3; ++i) write_file(dir.path / fmt::format("f{:05}.txt", i), "");
  write_file(dir.path / "zz" / "late.pdf", "");
  for (bool recursive : {false, true}) {
    LeftOut left_out;
    auto found = _collect_from_folder(dir.str(), recursive, 3, &left_out);
    EXPECT_EQ(found.size(), static_cast<std::size_t>(FOLDER_MAX_FILES));
    EXPECT_EQ(left_out.files, recursive ? 4u : 3u) << "recursive=" << recursive;
    EXPECT_TRUE(left_out.counted_all);
  }
}

// Past the cap the walk only looks a bounded way further: a tree far larger than the cap
// costs no more than the look-ahead, and the count says it is a lower bound.
TEST(FolderScan, CountingPastTheCapStopsAtTheLookAhead) {
  TempDir dir;
  const std::size_t more = LEFT_OUT_LOOK_AHEAD + 20;
  for (std::size_t i = 0; i < FOLDER_MAX_FILES + more; ++i)
    write_file(dir.path / fmt::format("f{:05}.txt", i), "");
  write_file(dir.path / "zz" / "late.pdf", "");
  LeftOut left_out;
  EXPECT_EQ(_collect_from_folder(dir.str(), true, 3, &left_out).size(),
            static_cast<std::size_t>(FOLDER_MAX_FILES));
  EXPECT_EQ(left_out.files, LEFT_OUT_LOOK_AHEAD);
  EXPECT_FALSE(left_out.counted_all);
  // Flat mode lists the whole folder anyway, so its count is exact.
  _collect_from_folder(dir.str(), false, 3, &left_out);
  EXPECT_EQ(left_out.files, more);
  EXPECT_TRUE(left_out.counted_all);
}

TEST(FolderScan, LeftOutTexts) {
  EXPECT_EQ(_left_out_text({1, true}), "1 more supported file was left out (a folder gives at most 5000)");
  EXPECT_EQ(_left_out_text({7, true}), "7 more supported files were left out (a folder gives at most 5000)");
  EXPECT_EQ(_left_out_text({5000, false}),
            "at least 5000 more supported files were left out (a folder gives at most 5000)");
  EXPECT_EQ(_left_out_text({0, false}),
            "more supported files may have been left out (a folder gives at most 5000)");
}

}  // namespace
}  // namespace vellumo
