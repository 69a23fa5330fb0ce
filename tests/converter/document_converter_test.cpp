#include "converter/document_converter.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vellumo
