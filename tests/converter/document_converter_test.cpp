/*
 * Runs DocumentConverter and read_source_file on real files, in a temporary directory and under
 * /proc. The converter chooses by file extension, and a refused file surfaces as a ConversionError
 * whose text the tests check. Later tests cover zero bytes, irregular paths and a size limit.
 */
#include "converter/document_converter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "converter/source_file.hpp"

#include "test_support.hpp"

namespace vellumo {
namespace {

TEST(DocumentConverter, PicksTheReaderByExtensionInAnyCase) {
  test::TempDir dir;
  test::write_file(dir.path / "NOTES.TXT", "plain *text*\n");
  EXPECT_EQ(DocumentConverter().convert(dir.file("NOTES.TXT"), {}), "plain *text*\n");
}

TEST(DocumentConverter, OtherExtensionsAreRefusedInPlainWords) {
  test::TempDir dir;
  test::write_file(dir.path / "notes.md", "# x\n");
  test::write_file(dir.path / "README", "x\n");
  for (const auto& [name, message] :
       {std::pair{"notes.md", "unsupported file type .md"}, std::pair{"README", "unsupported file type"}}) {
    try {
      DocumentConverter().convert(dir.file(name), {});
      ADD_FAILURE() << name << " was converted";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), message) << name;
    }
  }
}

TEST(DocumentConverter, NulBytesNeverReachTheMarkdown) {
  test::TempDir dir;
  // The length of 20 counts the zero byte, where a plain C string would stop after key.
  test::write_file(dir.path / "nul.txt", std::string("key\0value\nnext line\n", 20));
  EXPECT_EQ(DocumentConverter().convert(dir.file("nul.txt"), {}), "key\xEF\xBF\xBDvalue\nnext line\n");
}

TEST(DocumentConverter, ReadsOnlyRegularFilesAndNeverBlocks) {
  test::TempDir dir;
  const std::string fifo = dir.file("x.txt");
  // Nothing opens the other end of this pipe, so an ordinary blocking open for reading would hang
  // the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path / "folder.txt");
  // The link's own name ends in .csv, so the refusal has to come from its target, which would
  // never reach an end.
  std::filesystem::create_symlink("/dev/zero", dir.path / "device.csv");
  for (const std::string& path :
       {fifo, dir.file("folder.txt"), dir.file("device.csv"), dir.file("missing.txt")}) {
    SCOPED_TRACE(path);
    try {
      DocumentConverter().convert(path, {});
      ADD_FAILURE() << "converted";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), path == dir.file("missing.txt") ? "cannot open file: No such file or directory"
                                                             : "it is not a regular file");
    }
  }
}

// Files under /proc claim no size and cannot seek; they are read to their end.
TEST(DocumentConverter, ProcFilesAreReadToTheirEnd) {
  const std::string text = read_source_file("/proc/self/status");
  EXPECT_NE(text.find("Name:"), std::string::npos);
  try {
    // The status text is longer than 10 bytes, so the limit must hold even without a reported
    // size; both figures print as 0 MB.
    read_source_file("/proc/self/status", 10);
    ADD_FAILURE() << "no size limit";
  } catch (const ConversionError& e) {
    EXPECT_THAT(e.what(), testing::StartsWith("file is too large to convert (0 MB, at most 0 MB)"));
  }
}

}  // namespace
}  // namespace vellumo
