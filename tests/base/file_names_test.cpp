#include "base/file_names.hpp"

#include <gtest/gtest.h>

#include "base/constants.hpp"

namespace vellumo {
namespace {

struct NameCase {
  const char* path;
  const char* name;
  const char* ext;
  const char* stem;
};

TEST(FileNames, NameExtensionAndStem) {
  const NameCase cases[] = {
      {"/in/report.pdf", "report.pdf", ".pdf", "report"},
      {"archive.tar.zip", "archive.tar.zip", ".zip", "archive.tar"},
      {"/home/u/.profile", ".profile", "", ".profile"},
      {"notes.", "notes.", "", "notes."},
      {"README", "README", "", "README"},
      {"/a/b/", "", "", ""},
      // A backslash is an ordinary character in a Linux file name.
      {"/in/C:\\dir\\x.txt", "C:\\dir\\x.txt", ".txt", "C:\\dir\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_name(c.path), c.name) << c.path;
    EXPECT_EQ(extension(c.path), c.ext) << c.path;
    EXPECT_EQ(stem(c.path), c.stem) << c.path;
  }
}

TEST(FileNames, ZipEntryNamesSplitAtBothSeparators) {
  EXPECT_EQ(zip_entry_file_name("docs/b.docx"), "b.docx");
  EXPECT_EQ(zip_entry_file_name("docs\\sub\\b.docx"), "b.docx");
  EXPECT_EQ(zip_entry_file_name("plain.txt"), "plain.txt");
}

TEST(FileNames, SupportedTestTakesTheExtensionInLowerCase) {
  EXPECT_TRUE(is_supported(lower_ascii(extension("REPORT.PDF"))));
  EXPECT_FALSE(is_supported(lower_ascii(extension("README"))));
  EXPECT_TRUE(is_supported(".zip"));
  EXPECT_FALSE(is_supported_in_zip(".zip"));
  EXPECT_TRUE(is_supported_in_zip(".htm"));
}

TEST(FileNames, FolderAndJoin) {
  EXPECT_EQ(parent_folder("/in/report.pdf"), "/in");
  EXPECT_EQ(parent_folder("report.pdf"), "");
  EXPECT_EQ(parent_folder("/report.pdf"), "/");
  EXPECT_EQ(join_path("/in", "report.md"), "/in/report.md");
  EXPECT_EQ(join_path("/in/", "report.md"), "/in/report.md");
  EXPECT_EQ(join_path("", "report.md"), "report.md");
}

}  // namespace
}  // namespace vellumo
