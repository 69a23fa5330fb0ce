#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/converter.hpp"
#include "converter/data_uri.hpp"
#include "converter/readers.hpp"
#include "test_support.hpp"
#include "zip_fixture.hpp"

namespace vellumo {
namespace {

const char* CONTAINER = R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OPS/book.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";

std::string opf(const std::string& metadata, const std::string& manifest, const std::string& spine,
                const std::string& version = "3.0") {
  return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"" + version +
         "\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + metadata + "</metadata><manifest>" +
         manifest + "</manifest><spine>" + spine + "</spine></package>";
}

std::string item(const std::string& id, const std::string& href,
                 const std::string& type = "application/xhtml+xml") {
  return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"/>";
}

std::string chapter(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
         "<title>Book</title></head><body>" +
         body + "</body></html>";
}

class Epub : public ::testing::Test {
 protected:
  std::string convert(std::vector<test::ZipItem> items, ConverterOptions options = {}) {
    items.insert(items.begin(),
                 {{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", CONTAINER}});
    test::write_zip(dir.file("book.epub"), items);
    return readers::read_epub(dir.file("book.epub"), options);
  }
  std::string error_of(std::vector<test::ZipItem> items) {
    try {
      convert(std::move(items));
    } catch (const ConversionError& e) {
      return e.what();
    }
    return "<no error>";
  }
  test::TempDir dir;
};

TEST_F(Epub, MetadataThenChaptersInSpineOrder) {
  std::string out = convert({
      {"OPS/book.opf",
       opf("<dc:title>A  Tale</dc:title><dc:creator>Ann</dc:creator><dc:creator>Bob</dc:creator>"
           "<dc:language>en</dc:language><dc:date>2001</dc:date>",
           item("c2", "text/two.xhtml") + item("c1", "text/one%20a.xhtml"),
           "<itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"c1\"/>")},
      {"OPS/text/one a.xhtml", chapter("<h1>One</h1><p>First <em>chapter</em>.</p>")},
      {"OPS/text/two.xhtml", chapter("<h1>Two</h1><p>Second.</p>")},
  });
  EXPECT_EQ(out,
            "# A Tale\n\n- Authors: Ann, Bob\n- Date: 2001\n- Language: en\n\n"
            "# One\n\nFirst *chapter*.\n\n# Two\n\nSecond.\n");
}

TEST_F(Epub, Epub2WithoutTitleUsesTheFileNameAndReadsMalformedChapters) {
  std::string out = convert({
      {"OPS/book.opf",
       opf("<dc:publisher>P</dc:publisher>",
           item("a", "a.html", "text/html") + item("ncx", "toc.ncx", "application/x-dtbncx+xml"),
           "<itemref idref=\"a\"/>", "2.0")},
      {"OPS/a.html", "<p>unclosed <b>bold<p>next & more</i>"},
  });
  EXPECT_EQ(out, "# book\n\n- Publisher: P\n\nunclosed **bold**\n\n**next & more**\n");
}

TEST_F(Epub, LinksBetweenChaptersPointAtHeadingsOrBecomeText) {
  std::string out = convert({
      {"OPS/book.opf", opf("<dc:title>T</dc:title>",
                           item("a", "a.xhtml") + item("b", "b.xhtml") + item("css", "s.css", "text/css"),
                           "<itemref idref=\"a\"/><itemref idref=\"b\"/>")},
      {"OPS/a.xhtml",
       chapter(
           "<h1 id=\"start\">Intro Part</h1><p><a href=\"b.xhtml#sec\">to section</a>, "
           "<a href=\"b.xhtml\">to b</a>, <a href=\"b.xhtml#note1\">note</a>, "
           "<a href=\"s.css\">css</a>, <a href=\"http://x.org\">web</a>, <a href=\"#start\">top</a></p>")},
      {"OPS/b.xhtml", chapter("<section id=\"sec\"><h2>Intro Part</h2><p id=\"note1\">n</p></section>")},
  });
  EXPECT_EQ(out,
            "# T\n\n# Intro Part\n\n"
            "[to section](#intro-part-1), [to b](#intro-part-1), note, css, [web](http://x.org), "
            "[top](#intro-part)\n\n"
            "## Intro Part\n\nn\n");
}

TEST_F(Epub, ImagesEmbeddedOrShortened) {
  std::vector<test::ZipItem> items = {
      {"OPS/book.opf",
       opf("<dc:title>T</dc:title>", item("a", "a.xhtml") + item("i", "img/p.png", "image/png"),
           "<itemref idref=\"a\"/>")},
      {"OPS/a.xhtml",
       chapter("<p><img src=\"img/p.png\" alt=\"pic\"/><img src=\"gone.png\" alt=\"lost\"/></p>")},
      {"OPS/img/p.png", "PNG"},
  };
  EXPECT_EQ(convert(items), "# T\n\n![pic](data:image/png;base64...)lost\n");
  ConverterOptions keep;
  keep.keep_data_uris = true;
  EXPECT_EQ(convert(items, keep), "# T\n\n![pic](data:image/png;base64,UE5H)lost\n");
}

// The title once: the metadata heading stays, a title page that only repeats the
// metadata and a first heading that repeats the title go; the cover keeps the short
// image form the clean-up recognises; notes in a chapter of their own are footnotes,
// numbered in the order the notes stand in the book.
TEST_F(Epub, TitleOnceCoverAndNotesAcrossChapters) {
  std::string out = convert({
      {"OPS/book.opf",
       opf("<dc:title>The Bridge</dc:title><dc:creator>Ann Lee</dc:creator><dc:language>und</dc:language>",
           item("cover", "cover.xhtml") + item("tp", "title.xhtml") + item("c1", "c1.xhtml") +
               item("notes", "notes.xhtml") + item("img", "cover.jpg", "image/jpeg"),
           "<itemref idref=\"cover\"/><itemref idref=\"tp\"/><itemref idref=\"c1\"/><itemref "
           "idref=\"notes\"/>")},
      {"OPS/cover.xhtml",
       chapter("<div><img src=\"cover.jpg\" alt=\"Cover Image\" title=\"Cover Image\"/></div>")},
      {"OPS/title.xhtml",
       chapter("<section epub:type=\"titlepage\"><h1>The Bridge</h1><p>by Ann Lee</p></section>")},
      {"OPS/c1.xhtml",
       chapter(
           "<h1 id=\"top\">The  Bridge</h1><h2>One</h2><p>Built in 1821.<a epub:type=\"noteref\" id=\"r1\" "
           "href=\"notes.xhtml#n1\">1</a> Rebuilt.<a epub:type=\"noteref\" href=\"#local\">2</a> "
           "<a href=\"#top\">Top</a></p><aside epub:type=\"footnote\" id=\"local\"><p>Twice.</p></aside>")},
      {"OPS/notes.xhtml",
       chapter(
           "<h1>Notes</h1><ol epub:type=\"endnotes\"><li id=\"n1\"><p>By the town. <a href=\"c1.xhtml#r1\">"
           "\u21A9</a></p></li></ol>")},
      {"OPS/cover.jpg", "JPG"},
  });
  EXPECT_EQ(out,
            "# The Bridge\n\n- Author: Ann Lee\n\n![Cover Image](data:image/jpeg;base64...)\n\n"
            "## One\n\nBuilt in 1821.[^2] Rebuilt.[^1] [Top](#one)\n\n# Notes\n\n"
            "[^1]: Twice.\n\n[^2]: By the town.\n");
}

TEST_F(Epub, OnePictureShownOnEveryPageStopsAtThePictureBudget) {
  // 8 MiB that deflate cannot shrink, shown 30 times: 320 MiB of Base64 without a budget.
  std::string picture(8 << 20, '\0');
  std::uint32_t x = 7;
  for (char& c : picture) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  std::string body;
  for (int i = 0; i < 30; ++i) body += "<p><img src=\"img/p.png\" alt=\"pic\"/></p>";
  ConverterOptions keep;
  keep.keep_data_uris = true;
  const std::string out =
      convert({{"OPS/book.opf",
                opf("<dc:title>T</dc:title>", item("a", "a.xhtml") + item("i", "img/p.png", "image/png"),
                    "<itemref idref=\"a\"/>")},
               {"OPS/a.xhtml", chapter(body)},
               {"OPS/img/p.png", picture}},
              keep);
  const std::size_t encoded = (picture.size() + 2) / 3 * 4 + std::string("data:image/png;base64,").size();
  std::size_t embedded = 0, shortened = 0;
  for (std::size_t at = out.find("![pic]("); at != std::string::npos; at = out.find("![pic](", at + 1))
    (out.compare(at, 29, "![pic](data:image/png;base64,") == 0 ? embedded : shortened) += 1;
  EXPECT_EQ(embedded, MAX_EMBEDDED_PICTURE_BYTES / encoded);
  EXPECT_EQ(embedded + shortened, 30u);
  EXPECT_LT(out.size(), MAX_EMBEDDED_PICTURE_BYTES + 4096);
}

TEST_F(Epub, MissingSpineItemsLeaveANote) {
  std::string out = convert({
      {"OPS/book.opf", opf("<dc:title>T</dc:title>", item("a", "a.xhtml") + item("b", "b.xhtml"),
                           "<itemref idref=\"a\"/><itemref idref=\"nope\"/><itemref idref=\"b\"/>")},
      {"OPS/a.xhtml", chapter("<p>A</p>")},
  });
  EXPECT_EQ(out, "# T\n\nA\n\n*(Missing chapter: nope)*\n\n*(Missing chapter: OPS/b.xhtml)*\n");
}

// A manifest href with a fragment names its file all the same, and an XHTML chapter's
// DOCTYPE with an internal subset (the DTD's entities) shows nothing of it.
TEST_F(Epub, ChaptersNamedWithAFragmentOrDeclaringEntitiesAreRead) {
  std::string out = convert({
      {"OPS/book.opf", opf("<dc:title>T</dc:title>", item("a", "a.xhtml#start") + item("b", "b%23.xhtml"),
                           "<itemref idref=\"a\"/><itemref idref=\"b\"/>")},
      {"OPS/a.xhtml",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE html [\n<!ENTITY nbsp \"&#160;\">\n"
       "<!ENTITY odd \"] >\">\n]>\n<html><body><p>A</p></body></html>"},
      {"OPS/b#.xhtml", chapter("<p>B</p>")},
  });
  EXPECT_EQ(out, "# T\n\nA\n\nB\n");
}

TEST_F(Epub, EncryptedChaptersFailButObfuscatedFontsDoNot) {
  auto encryption = [](const std::string& algorithm, const std::string& uri) {
    return "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
           "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:EncryptionMethod "
           "Algorithm=\"" +
           algorithm + "\"/><enc:CipherData><enc:CipherReference URI=\"" + uri +
           "\"/></enc:CipherData></enc:EncryptedData></encryption>";
  };
  std::vector<test::ZipItem> book = {
      {"OPS/book.opf", opf("<dc:title>T</dc:title>", item("a", "a.xhtml"), "<itemref idref=\"a\"/>")},
      {"OPS/a.xhtml", chapter("<p>A</p>")},
  };
  auto with = [&](test::ZipItem extra) {
    auto items = book;
    items.push_back(std::move(extra));
    return items;
  };
  EXPECT_EQ(convert(with(
                {"META-INF/encryption.xml", encryption("http://www.idpf.org/2008/embedding", "OPS/f.otf")})),
            "# T\n\nA\n");
  EXPECT_EQ(error_of(with({"META-INF/encryption.xml",
                           encryption("http://www.w3.org/2001/04/xmlenc#aes128-cbc", "OPS/a.xhtml")})),
            "this EPUB is protected by DRM (its chapters are encrypted) and cannot be converted");
}

TEST_F(Epub, BrokenContainersGiveClearMessages) {
  EXPECT_EQ(error_of({{"OPS/book.opf", "<package/>"}}).substr(0, 12), "not a valid ");
  test::write_file(dir.path / "plain.epub", "not a zip");
  EXPECT_THROW(readers::read_epub(dir.file("plain.epub"), {}), ConversionError);
  // A chapter that inflates far beyond its compressed size is refused.
  std::string bomb(std::size_t{64} << 20, 'a');
  std::string message = error_of({
      {"OPS/book.opf", opf("<dc:title>T</dc:title>", item("a", "a.xhtml"), "<itemref idref=\"a\"/>")},
      {"OPS/a.xhtml", bomb},
  });
  EXPECT_NE(message.find("suspiciously compressed"), std::string::npos) << message;
}

}  // namespace
}  // namespace vellumo
