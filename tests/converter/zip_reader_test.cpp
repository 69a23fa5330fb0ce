#include "converter/zip_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "converter/converter.hpp"
#include "test_support.hpp"
#include "zip_fixture.hpp"

namespace vellumo {
namespace {

using test::TempDir;
using test::write_zip;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Text that deflate cannot shrink much, so ratios stay near 1.
std::string noise(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

TEST(ZipReader, ListsEntriesInDirectoryOrderAndReadsThem) {
  TempDir dir;
  const std::string big = noise(300'000);  // several read chunks
  write_zip(dir.file("a.zip"), {{"docs/", ""}, {"docs/b.txt", "bee"}, {"a.pdf", big}, {"empty.txt", ""}});

  ZipReader zip(dir.file("a.zip"));
  ASSERT_EQ(zip.entries().size(), 4u);
  EXPECT_EQ(zip.entries()[0].name, "docs/");
  EXPECT_TRUE(zip.entries()[0].is_directory());
  EXPECT_EQ(zip.entries()[1].name, "docs/b.txt");
  EXPECT_FALSE(zip.entries()[1].is_directory());
  EXPECT_EQ(zip.entries()[2].size, big.size());
  EXPECT_GT(zip.entries()[2].compressed_size, 0u);

  ASSERT_NE(zip.find("docs/b.txt"), nullptr);
  EXPECT_EQ(zip.find("b.txt"), nullptr);
  EXPECT_EQ(zip.read(*zip.find("docs/b.txt")), "bee");
  EXPECT_EQ(zip.read(*zip.find("a.pdf")), big);
  EXPECT_EQ(zip.read(*zip.find("empty.txt")), "");

  std::string streamed;
  int chunks = 0;
  zip.stream(*zip.find("a.pdf"), [&](std::string_view chunk) {
    streamed.append(chunk);
    ++chunks;
  });
  EXPECT_EQ(streamed, big);
  EXPECT_GT(chunks, 1);
}

TEST(ZipReader, TellsFormatFailuresFromAccessFailures) {
  TempDir dir;
  test::write_file(dir.file("text.zip"), "this is not an archive");
  test::write_file(dir.file("empty.zip"), "");
  write_zip(dir.file("good.zip"), {{"a.txt", "hello"}});
  std::string truncated = test::read_file(dir.file("good.zip"));
  test::write_file(dir.file("truncated.zip"), truncated.substr(0, truncated.size() / 2));

  for (const char* name : {"text.zip", "empty.zip", "truncated.zip"}) {
    SCOPED_TRACE(name);
    try {
      ZipReader zip(dir.file(name));
      ADD_FAILURE() << "opened";
    } catch (const ZipFormatError& e) {
      EXPECT_STREQ(e.what(), "Not a zip archive");
    }
  }
  EXPECT_THROW(ZipReader(dir.file("missing.zip")), ZipAccessError);
  EXPECT_THROW(ZipReader(dir.str()), ZipAccessError);  // a folder
}

TEST(ZipReader, DirectoryThatDisagreesWithLocalHeaderIsDamaged) {
  TempDir dir;
  write_zip(dir.file("a.zip"), {{"a.txt", std::string(1000, 'x')}});
  test::patch_zip_field(dir.file("a.zip"), test::ZIP_UNCOMPRESSED_SIZE, 100, false, true);
  EXPECT_THROW(ZipReader(dir.file("a.zip")), ZipFormatError);
}

TEST(ZipReader, NeverDeliversMoreThanTheDeclaredSize) {
  TempDir dir;
  write_zip(dir.file("a.zip"), {{"a.txt", std::string(100'035, 'x')}});
  // Both headers agree on the lie, so the archive opens consistently.
  test::patch_zip_field(dir.file("a.zip"), test::ZIP_UNCOMPRESSED_SIZE, 100, true, true);

  ZipReader zip(dir.file("a.zip"));
  ASSERT_EQ(zip.entries()[0].size, 100u);
  std::size_t delivered = 0;
  EXPECT_THROW(zip.stream(zip.entries()[0], [&](std::string_view chunk) { delivered += chunk.size(); }),
               std::runtime_error);
  EXPECT_LE(delivered, 100u);
  EXPECT_THROW(zip.read(zip.entries()[0]), std::runtime_error);
}

TEST(ZipReader, DataShorterThanDeclaredOrWithBadCrcFails) {
  TempDir dir;
  write_zip(dir.file("short.zip"), {{"a.txt", std::string(1000, 'x')}});
  test::patch_zip_field(dir.file("short.zip"), test::ZIP_UNCOMPRESSED_SIZE, 5000, true, true);
  write_zip(dir.file("crc.zip"), {{"a.txt", std::string(1000, 'x')}});
  test::patch_zip_field(dir.file("crc.zip"), test::ZIP_CRC, 0xDEADBEEF, true, true);

  ZipReader short_zip(dir.file("short.zip"));
  EXPECT_THROW(short_zip.read(short_zip.entries()[0]), std::runtime_error);

  ZipReader crc_zip(dir.file("crc.zip"));
  try {
    crc_zip.read(crc_zip.entries()[0]);
    ADD_FAILURE() << "read a bad CRC";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("CRC error"));
  }
}

// --- ContainerReader ---------------------------------------------------------------

std::string conversion_error(const std::function<void()>& action) {
  try {
    action();
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "(no ConversionError)";
}

TEST(ContainerReader, ReadsPartsByNameWithOrWithoutLeadingSlash) {
  TempDir dir;
  write_zip(dir.file("d.docx"),
            {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document/>"}});
  ContainerReader docx(dir.file("d.docx"), "DOCX");
  EXPECT_TRUE(docx.has("/word/document.xml"));
  EXPECT_FALSE(docx.has("word/styles.xml"));
  EXPECT_EQ(docx.read("/word/document.xml"), "<w:document/>");
  std::string streamed;
  docx.stream("[Content_Types].xml", [&](std::string_view chunk) { streamed.append(chunk); });
  EXPECT_EQ(streamed, "<Types/>");
}

TEST(ContainerReader, FailuresAreConversionErrorsInPlainWords) {
  TempDir dir;
  test::write_file(dir.file("bad.docx"), "plain text");
  write_zip(dir.file("d.docx"), {{"[Content_Types].xml", "<Types/>"}});

  EXPECT_EQ(conversion_error([&] { ContainerReader(dir.file("bad.docx"), "DOCX"); }),
            "not a valid DOCX file (the ZIP container is damaged: Not a zip archive)");
  EXPECT_THAT(conversion_error([&] { ContainerReader(dir.file("missing.docx"), "DOCX"); }),
              StartsWith("cannot open file: "));
  ContainerReader docx(dir.file("d.docx"), "DOCX");
  EXPECT_EQ(conversion_error([&] { docx.read("word/document.xml"); }),
            "the DOCX file has no part word/document.xml");
}

TEST(ContainerReader, DamagedPartBecomesConversionErrorButCallerFailuresPassThrough) {
  TempDir dir;
  write_zip(dir.file("d.epub"), {{"a.xhtml", std::string(1000, 'x')}});
  test::patch_zip_field(dir.file("d.epub"), test::ZIP_CRC, 1, true, true);
  ContainerReader epub(dir.file("d.epub"), "EPUB");
  EXPECT_THAT(conversion_error([&] { epub.read("a.xhtml"); }), HasSubstr("CRC error"));

  write_zip(dir.file("ok.epub"), {{"a.xhtml", "text"}});
  ContainerReader ok(dir.file("ok.epub"), "EPUB");
  struct ParseFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  EXPECT_THROW(ok.stream("a.xhtml", [](std::string_view) { throw ParseFailure("bad markup"); }),
               ParseFailure);
}

TEST(ContainerReader, RefusesPartsBeyondItsLimits) {
  TempDir dir;
  const std::string zeros(2 << 20, '\0');  // 2 MiB that deflate shrinks about a thousand times
  write_zip(dir.file("x.xlsx"),
            {{"part100", noise(100)}, {"part101", noise(101)}, {"zeros", zeros}, {"more", noise(100)}});

  ContainerReader::Limits size_limits;
  size_limits.max_part_bytes = 100;
  ContainerReader by_size(dir.file("x.xlsx"), "XLSX", size_limits);
  EXPECT_EQ(by_size.read("part100").size(), 100u);  // at the limit passes
  EXPECT_THAT(conversion_error([&] { by_size.read("part101"); }), HasSubstr("too large"));

  ContainerReader::Limits ratio_limits;
  ratio_limits.max_ratio = 100;
  ratio_limits.ratio_floor = 1 << 20;
  ContainerReader by_ratio(dir.file("x.xlsx"), "XLSX", ratio_limits);
  EXPECT_THAT(conversion_error([&] { by_ratio.read("zeros"); }), HasSubstr("compressed"));
  ratio_limits.ratio_floor = 4 << 20;  // small parts may compress as well as they like
  ContainerReader under_floor(dir.file("x.xlsx"), "XLSX", ratio_limits);
  EXPECT_EQ(under_floor.read("zeros"), zeros);

  ContainerReader::Limits total_limits;
  total_limits.max_total_bytes = 250;
  ContainerReader by_total(dir.file("x.xlsx"), "XLSX", total_limits);
  by_total.read("part100");
  by_total.read("more");
  EXPECT_THAT(conversion_error([&] { by_total.read("part100"); }), HasSubstr("more than 250 bytes"));
}

}  // namespace
}  // namespace vellumo
