// Small PowerPoint packages written inside the tests: the parts a deck needs, with
// slides given as the XML of their shape trees.
#pragma once

#include <string>
#include <vector>

#include "zip_fixture.hpp"

namespace vellumo::test {

inline constexpr const char* PPTX_NS =
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
inline constexpr const char* REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

struct TestRel {
  std::string id;
  std::string type;  // last part of the type URI: "image", "chart", "notesSlide"...
  std::string target;
  bool external = false;
};

inline std::string rels_xml(const std::vector<TestRel>& rels) {
  std::string x =
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const TestRel& r : rels)
    x += R"(<Relationship Id=")" + r.id + R"(" Type=")" + REL_NS + r.type + R"(" Target=")" + r.target + '"' +
         (r.external ? R"( TargetMode="External")" : "") + "/>";
  return x + "</Relationships>";
}

struct TestSlide {
  std::string tree;  // shapes inside p:spTree
  std::vector<TestRel> rels;
  std::string attributes;  // on p:sld, e.g. show="0"
};

// Shape snippets.
inline std::string sp(const std::string& ph, const std::string& paragraphs, long x = -1, long y = -1) {
  std::string xfrm = x < 0 ? ""
                           : R"(<a:xfrm><a:off x=")" + std::to_string(x) + R"(" y=")" + std::to_string(y) +
                                 R"("/><a:ext cx="100" cy="100"/></a:xfrm>)";
  return R"(<p:sp><p:nvSpPr><p:cNvPr id="9" name="s"/><p:cNvSpPr/><p:nvPr>)" + ph +
         "</p:nvPr></p:nvSpPr><p:spPr>" + xfrm + "</p:spPr><p:txBody><a:bodyPr/>" + paragraphs +
         "</p:txBody></p:sp>";
}
inline std::string para(const std::string& text, const std::string& ppr = "") {
  return "<a:p>" + ppr + "<a:r><a:t>" + text + "</a:t></a:r></a:p>";
}
inline std::string title_sp(const std::string& text) { return sp(R"(<p:ph type="title"/>)", para(text)); }
inline std::string text_box(const std::string& text, long x, long y) { return sp("", para(text), x, y); }

class TestDeck {
 public:
  std::vector<TestSlide> slides;
  std::vector<ZipItem> extra;  // further parts (charts, media, layouts...)
  // Entries of sldIdLst; by default one per slide, in order ("rId10" for slide 1...).
  std::vector<std::string> order;

  void write(const std::string& path) const {
    std::vector<ZipItem> items;
    items.push_back({"_rels/.rels", rels_xml({{"rId1", "officeDocument", "ppt/presentation.xml"}})});
    std::vector<TestRel> pres_rels;
    std::string ids;
    for (std::size_t i = 0; i < slides.size(); ++i) {
      std::string n = std::to_string(i + 1);
      pres_rels.push_back({"rId" + std::to_string(10 + i), "slide", "slides/slide" + n + ".xml"});
      items.push_back({"ppt/slides/slide" + n + ".xml", std::string("<p:sld ") + PPTX_NS + " " +
                                                            slides[i].attributes + "><p:cSld><p:spTree>" +
                                                            slides[i].tree + "</p:spTree></p:cSld></p:sld>"});
      if (!slides[i].rels.empty())
        items.push_back({"ppt/slides/_rels/slide" + n + ".xml.rels", rels_xml(slides[i].rels)});
    }
    std::vector<std::string> list = order;
    if (list.empty())
      for (std::size_t i = 0; i < slides.size(); ++i) list.push_back("rId" + std::to_string(10 + i));
    for (std::size_t i = 0; i < list.size(); ++i)
      ids += R"(<p:sldId id=")" + std::to_string(256 + i) + R"(" r:id=")" + list[i] + R"("/>)";
    items.push_back({"ppt/presentation.xml", std::string("<p:presentation ") + PPTX_NS + "><p:sldIdLst>" +
                                                 ids + "</p:sldIdLst></p:presentation>"});
    items.push_back({"ppt/_rels/presentation.xml.rels", rels_xml(pres_rels)});
    for (const ZipItem& e : extra) items.push_back(e);
    write_zip(path, items);
  }
};

}  // namespace vellumo::test
