#include "converter/ooxml/package.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vellumo
