// Word documents written inside the tests: a package laid out as Word lays it out, with
// the parts given as XML text, and small builders for paragraphs, runs and styles.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "converter/converter.hpp"
#include "converter/readers.hpp"
#include "test_support.hpp"
#include "zip_fixture.hpp"

namespace vellumo::docx_fixture {

inline constexpr const char* NAMESPACES =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" )"
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
    R"(xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" )"
    R"(xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office")";

inline constexpr const char* REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A package as Word lays it out; `parts` adds or replaces parts by name.
struct DocxSpec {
  std::string body;
  std::string styles;     // the inside of <w:styles>, empty for no styles part
  std::string numbering;  // the inside of <w:numbering>
  std::string footnotes;  // the inside of <w:footnotes>
  std::string endnotes;
  std::string relationships;  // extra <Relationship> elements of the main part
  std::map<std::string, std::string> parts;
  std::string main = "word/document.xml";
};

inline void write_docx(const std::string& path, const DocxSpec& spec) {
  std::string rels = spec.relationships;
  std::vector<test::ZipItem> items;
  auto add = [&](std::string name, std::string type, std::string root, const std::string& inside) {
    if (inside.empty()) return;
    rels += "<Relationship Id=\"rId" + name + "\" Type=\"" + REL + type + "\" Target=\"" + name + ".xml\"/>";
    items.push_back(
        {"word/" + name + ".xml", "<w:" + root + " " + NAMESPACES + ">" + inside + "</w:" + root + ">"});
  };
  add("styles", "styles", "styles", spec.styles);
  add("numbering", "numbering", "numbering", spec.numbering);
  add("footnotes", "footnotes", "footnotes", spec.footnotes);
  add("endnotes", "endnotes", "endnotes", spec.endnotes);
  items.push_back({"[Content_Types].xml", "<Types/>"});
  items.push_back({"_rels/.rels", std::string("<Relationships><Relationship Id=\"rId1\" Type=\"") + REL +
                                      "officeDocument\" Target=\"" + spec.main + "\"/></Relationships>"});
  items.push_back({spec.main, std::string("<w:document ") + NAMESPACES + "><w:body>" + spec.body +
                                  "</w:body></w:document>"});
  items.push_back({"word/_rels/" + spec.main.substr(spec.main.rfind('/') + 1) + ".rels",
                   "<Relationships>" + rels + "</Relationships>"});
  for (const auto& [name, data] : spec.parts) {
    auto same =
        std::find_if(items.begin(), items.end(), [&](const test::ZipItem& i) { return i.name == name; });
    if (same != items.end()) {
      same->data = data;
    } else {
      items.push_back({name, data});
    }
  }
  test::write_zip(path, items);
}

inline std::string convert(const DocxSpec& spec, ConverterOptions options = {}) {
  test::TempDir dir;
  write_docx(dir.file("in.docx"), spec);
  return readers::read_docx(dir.file("in.docx"), options);
}

inline std::string convert_body(const std::string& body, ConverterOptions options = {}) {
  DocxSpec spec;
  spec.body = body;
  return convert(spec, options);
}

inline std::string error_of(const std::function<void(const std::string&)>& make) {
  test::TempDir dir;
  make(dir.file("in.docx"));
  try {
    readers::read_docx(dir.file("in.docx"), {});
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "<no error>";
}

inline std::string p(const std::string& runs, const std::string& props = "") {
  return "<w:p>" + (props.empty() ? "" : "<w:pPr>" + props + "</w:pPr>") + runs + "</w:p>";
}
inline std::string r(const std::string& text, const std::string& props = "") {
  return "<w:r>" + (props.empty() ? "" : "<w:rPr>" + props + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
         text + "</w:t></w:r>";
}
inline std::string style(const std::string& id, const std::string& name, const std::string& inside = "",
                         const std::string& type = "paragraph") {
  return "<w:style w:type=\"" + type + "\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
         inside + "</w:style>";
}

// A paragraph numbered by list `num` at `level`.
inline std::string item(const std::string& text, int num, int level) {
  return p(r(text), "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
                        std::to_string(num) + "\"/></w:numPr>");
}

}  // namespace vellumo::docx_fixture
