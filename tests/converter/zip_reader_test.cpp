#include "converter/zip_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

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

// A directory record that announces 64-bit sizes without the extra field holding them
// (yauzl's "unexpected EOF.zip" is one): libzip calls that "No such file", which would
// send the user looking for a file that is there.
TEST(ZipReader, ARecordWithoutItsSizesIsADamagedArchiveNotAMissingFile) {
  TempDir dir;
  write_zip(dir.file("a.zip"), {{"a.txt", "hello"}});
  test::patch_zip_field(dir.file("a.zip"), test::ZIP_UNCOMPRESSED_SIZE, 0xFFFFFFFF, false, true);
  try {
    ZipReader zip(dir.file("a.zip"));
    ADD_FAILURE() << "opened";
  } catch (const ZipFormatError& e) {
    EXPECT_STREQ(e.what(), "the archive's directory is damaged: an entry's sizes are missing");
  }
}

TEST(ZipReader, DirectoryThatDisagreesWithLocalHeaderFailsThatEntryOnly) {
  TempDir dir;
  write_zip(dir.file("a.zip"), {{"a.txt", std::string(1000, 'x')}, {"b.txt", "bee"}});
  test::patch_zip_field(dir.file("a.zip"), test::ZIP_UNCOMPRESSED_SIZE, 100, false, true);
  ZipReader zip(dir.file("a.zip"));
  EXPECT_THROW(zip.read(zip.entries()[0]), std::runtime_error);
  EXPECT_EQ(zip.read(*zip.find("b.txt")), "bee");
}

// What unzip, Python, LibreOffice and Office open must open here too.
TEST(ZipReader, OpensArchivesOtherReadersOpen) {
  TempDir dir;
  const std::string text(1000, 'x');
  write_zip(dir.file("base.zip"), {{"a.txt", text}});
  const std::string base = test::read_file(dir.file("base.zip"));

  test::write_file(dir.file("trailing.zip"), base + "\n");

  // A data descriptor: the local header's sizes and CRC are zero and flag bit 3 is set.
  std::string descriptor = base;
  descriptor[6] = static_cast<char>(descriptor[6] | 0x08);
  for (std::size_t at : {14u, 18u, 22u})
    for (std::size_t i = 0; i < 4; ++i) descriptor[at + i] = '\0';
  test::write_file(dir.file("descriptor.zip"), descriptor);

  // A local extra field the central directory does not have (an "extended timestamp").
  std::string extra = base;
  const std::size_t name_length = 5, local_header = 30;
  const std::string field("UT\x05\x00\x01\x00\x00\x00\x00", 9);
  extra.insert(local_header + name_length, field);
  extra[28] = static_cast<char>(field.size());
  // Every offset after the local header moves by the field's length.
  const std::size_t central = extra.find("PK\x01\x02");
  const std::size_t end = extra.find("PK\x05\x06");
  const std::uint32_t cd_offset = test::read_u32(extra, end + 16) + static_cast<std::uint32_t>(field.size());
  for (int i = 0; i < 4; ++i)
    extra[end + 16 + static_cast<std::size_t>(i)] = static_cast<char>(cd_offset >> (8 * i));
  ASSERT_NE(central, std::string::npos);
  test::write_file(dir.file("extra.zip"), extra);

  for (const char* name : {"trailing.zip", "descriptor.zip", "extra.zip"}) {
    SCOPED_TRACE(name);
    ZipReader zip(dir.file(name));
    ASSERT_EQ(zip.entries().size(), 1u);
    EXPECT_EQ(zip.read(zip.entries()[0]), text);
  }
}

TEST(ZipReader, DuplicateNamesOpenAndTheFirstIsFound) {
  TempDir dir;
  write_zip(dir.file("d.zip"), {{"word/one.xml", "first"}, {"word/two.xml", "second"}, {"c.txt", "c"}});
  test::replace_bytes(dir.file("d.zip"), "word/two.xml", "word/one.xml");
  ZipReader zip(dir.file("d.zip"));
  ASSERT_EQ(zip.entries().size(), 3u);
  EXPECT_EQ(zip.entries()[1].name, "word/one.xml");
  EXPECT_EQ(zip.read(zip.entries()[1]), "second");  // every entry stays readable
  ASSERT_NE(zip.find("word/one.xml"), nullptr);
  EXPECT_EQ(zip.read(*zip.find("word/one.xml")), "first");

  ContainerReader docx(dir.file("d.zip"), "DOCX");
  EXPECT_EQ(docx.read("word/one.xml"), "first");
}

TEST(ZipReader, NeitherBlocksOnNorOpensWhatIsNotARegularFile) {
  TempDir dir;
  const std::string fifo = dir.file("pipe.zip");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    ZipReader zip(fifo);
    ADD_FAILURE() << "opened a FIFO";
  } catch (const ZipAccessError& e) {
    EXPECT_THAT(e.what(), HasSubstr("is not a regular file"));
  }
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

// Small entries are streamed and large ones unpacked whole: either way the bytes come out
// the same, and a size that lies or a bad CRC fails with its reason.
TEST(ZipReader, DataShorterOrLongerThanDeclaredOrWithBadCrcFails) {
  for (const std::size_t size : {std::size_t{1000}, std::size_t{300'000}}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::string text = noise(size / 2) + std::string(size - size / 2, 'x');
    struct Case {
      const char* name;
      test::HeaderField field;
      std::uint32_t value;
      const char* reason;  // empty: read as it is
    };
    const std::uint32_t declared = static_cast<std::uint32_t>(size);
    const Case cases[] = {
        {"good", test::ZIP_CRC, 0, ""},
        {"short", test::ZIP_UNCOMPRESSED_SIZE, declared * 5, "the data ends before the declared size"},
        {"long", test::ZIP_UNCOMPRESSED_SIZE, declared - 10, "the data is longer than the declared size"},
        {"crc", test::ZIP_CRC, 0xDEADBEEF, "CRC error"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = dir.file(std::string(c.name) + ".zip");
      write_zip(path, {{"a.txt", text}});
      if (*c.reason) test::patch_zip_field(path, c.field, c.value, true, true);
      ZipReader zip(path);
      try {
        const std::string read = zip.read(zip.entries()[0]);
        EXPECT_EQ(*c.reason, '\0') << "read " << read.size() << " bytes";
        EXPECT_EQ(read, text);
      } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.reason));
        EXPECT_NE(*c.reason, '\0') << e.what();
      }
    }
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

TEST(ContainerReader, CompoundFilesAreNamedForWhatTheyAre) {
  TempDir dir;
  const std::string password = "the document is protected by a password and cannot be converted without it";
  struct Case {
    const char* file;
    const char* format;
    std::vector<std::string> streams;
    std::string message;
  } cases[] = {
      {"locked.docx", "DOCX", {"EncryptionInfo", "EncryptedPackage"}, password},
      {"locked.xlsx", "XLSX", {"EncryptedPackage", "EncryptionInfo"}, password},
      {"locked.pptx", "PPTX", {"EncryptionInfo", "EncryptedPackage"}, password},
      {"old.docx", "DOCX", {"WordDocument", "1Table"}, "this file is in the Word 97–2003 format"},
      {"old.xlsx", "XLSX", {"Workbook"}, "this file is in the Excel 97–2003 format"},
      {"older.xlsx", "XLSX", {"Book"}, "this file is in the Excel 97–2003 format"},
      {"old.pptx",
       "PPTX",
       {"PowerPoint Document", "Current User"},
       "this file is in the PowerPoint 97–2003 format"},
      // Named for another format than it holds: the contents win.
      {"doc-as.pptx", "PPTX", {"WordDocument"}, "this file is in the Word 97–2003 format, not .docx"},
      // Without a known stream, the extension says which program wrote it.
      {"unknown.xlsx", "XLSX", {"Something"}, "this file is in the Excel 97–2003 format, not .xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::write_file(dir.file(c.file), test::compound_file(c.streams));
    const std::string message = conversion_error([&] { ContainerReader(dir.file(c.file), c.format); });
    EXPECT_THAT(message, StartsWith(c.message));
    if (c.message != password) {
      EXPECT_THAT(message, HasSubstr("save it in the newer format"));
    }
  }
  // Only a locked file is told apart in an EPUB; the rest is still a damaged container.
  test::write_file(dir.file("old.epub"), test::compound_file({"WordDocument"}));
  EXPECT_THAT(conversion_error([&] { ContainerReader(dir.file("old.epub"), "EPUB"); }),
              StartsWith("this file is in the Word 97–2003 format"));
  test::write_file(dir.file("other.epub"), test::compound_file({"Something"}));
  EXPECT_THAT(conversion_error([&] { ContainerReader(dir.file("other.epub"), "EPUB"); }),
              StartsWith("not a valid EPUB file"));
  // A truncated header is not taken for one.
  test::write_file(dir.file("short.docx"), test::compound_file({"WordDocument"}).substr(0, 100));
  EXPECT_THAT(conversion_error([&] { ContainerReader(dir.file("short.docx"), "DOCX"); }),
              StartsWith("not a valid DOCX file"));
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
