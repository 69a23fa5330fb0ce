#include "converter/ooxml/package.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/converter.hpp"
#include "zip_fixture.hpp"

namespace vellumo {
namespace {

TEST(OoxmlPackage, TargetsResolveAgainstTheSourcePartsFolder) {
  EXPECT_EQ(ooxml::resolve_target("word/document.xml", "media/image1.png"), "word/media/image1.png");
  EXPECT_EQ(ooxml::resolve_target("ppt/slides/slide1.xml", "../media/a.png"), "ppt/media/a.png");
  EXPECT_EQ(ooxml::resolve_target("", "word/document.xml"), "word/document.xml");
  EXPECT_EQ(ooxml::resolve_target("xl/workbook.xml", "/xl/worksheets/sheet1.xml"),
            "xl/worksheets/sheet1.xml");
  EXPECT_EQ(ooxml::resolve_target("a/b.xml", "../../../x.xml"), "x.xml");  // never above the root
}

TEST(OoxmlPackage, LocalNamesIgnorePrefixes) {
  EXPECT_EQ(ooxml::local_name("w:p"), "p");
  EXPECT_EQ(ooxml::local_name("p"), "p");
  pugi::xml_document doc;
  doc.load_string(R"(<x:root xmlns:x="u" x:id="7"><x:kid/></x:root>)");
  EXPECT_STREQ(ooxml::attribute(doc.document_element(), "id").value(), "7");
  EXPECT_TRUE(ooxml::child(doc.document_element(), "kid"));
}

TEST(OoxmlPackage, RelationshipReferencesOnlyFromTheRelationshipsNamespace) {
  pugi::xml_document doc;
  doc.load_string(
      R"(<p:presentation xmlns:p="urn:p" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"
           xmlns:w="urn:w"><p:sldId id="256" w:id="9" rel:id="rId2"/><p:x r:embed="rId7"/></p:presentation>)");
  pugi::xml_node slide = doc.document_element().first_child();
  EXPECT_EQ(ooxml::relationship_attribute(slide, "id"), "rId2");  // neither id nor w:id
  EXPECT_EQ(ooxml::relationship_attribute(slide, "embed"), "");
  // Without any declaration in scope, the usual prefix still reads.
  EXPECT_EQ(ooxml::relationship_attribute(slide.next_sibling(), "embed"), "rId7");
}

TEST(OoxmlPackage, RelationshipTypes) {
  ooxml::Relationship r{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
                        "", false};
  EXPECT_TRUE(r.type_is("image"));
  EXPECT_FALSE(r.type_is("mage"));
}

TEST(OoxmlPackage, APartWhoseTreeWouldPassTheBudgetIsRefusedByName) {
  test::TempDir dir;
  std::string empty_paragraphs = "<w:document><w:body>";
  for (int i = 0; i < 10000; ++i) empty_paragraphs += "<w:p/>";
  empty_paragraphs += "</w:body></w:document>";
  test::write_zip(dir.file("d.docx"),
                  {{"word/document.xml", empty_paragraphs}, {"word/styles.xml", "<w:styles/>"}});
  ContainerReader package(dir.file("d.docx"), "DOCX");
  // 60 kB of text, but 10 000 nodes.
  EXPECT_GT(ooxml::tree_bytes_estimate(empty_paragraphs), 640'000u);
  try {
    ooxml::parse_part(package, "word/document.xml", 500'000);
    ADD_FAILURE() << "parsed";
  } catch (const ConversionError& e) {
    EXPECT_THAT(e.what(), testing::StartsWith("the part word/document.xml is too large to convert"));
  }
  EXPECT_EQ(ooxml::local_name(ooxml::parse_part(package, "word/styles.xml", 500'000).document_element()),
            "styles");
  EXPECT_EQ(
      ooxml::parse_part(package, "word/document.xml").document_element().first_child().first_child().name(),
      std::string("w:p"));
}

}  // namespace
}  // namespace vellumo
