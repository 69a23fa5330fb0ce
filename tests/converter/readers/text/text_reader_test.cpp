#include <gtest/gtest.h>

#include "converter/readers.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

TEST(TextReader, DecodesAndKeepsTextWithUnixLineEnds) {
  test::TempDir dir;
  const std::string path = dir.file("notes.txt");
  // windows-1252 with Windows line ends and characters that look like Markdown.
  test::write_file(path, "# caf\xE9\r\n* item \x96 one\r\nlone\rcr\r\n");
  EXPECT_EQ(readers::read_plain_text(path, {}), "# café\n* item – one\nlone\rcr\n");
}

TEST(TextReader, MissingFileFails) {
  test::TempDir dir;
  EXPECT_THROW(readers::read_plain_text(dir.file("none.txt"), {}), ConversionError);
}

}  // namespace
}  // namespace vellumo
