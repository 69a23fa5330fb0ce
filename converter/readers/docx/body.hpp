// Turns the body of a Word document, and the foot- and endnotes it refers to, into the
// document model: paragraphs, headings, lists, tables, images, text boxes, equations.
#pragma once

#include <map>
#include <string>

#include <pugixml.hpp>

#include "converter/converter.hpp"
#include "converter/document.hpp"
#include "converter/ooxml/package.hpp"
#include "converter/readers/docx/numbering.hpp"
#include "converter/readers/docx/styles.hpp"
#include "converter/zip_reader.hpp"

namespace vellumo::docx {

// A part whose content is converted, with the relationships its references resolve in.
struct PartRef {
  std::string name;
  ooxml::Relationships relationships;
};

// The note elements (`w:footnote`, `w:endnote`) by id, and the part they live in.
struct NoteSet {
  PartRef part;
  std::map<std::string, pugi::xml_node, std::less<>> notes;
};

struct DocxParts {
  PartRef main;
  pugi::xml_node body;
  Styles styles;
  Numbering numbering;
  NoteSet footnotes;
  NoteSet endnotes;
  // The text of the glossary's entries by name: what a content control shows as its
  // placeholder until it is filled in.
  std::map<std::string, std::string, std::less<>> placeholders;
};

// The document model of the body; notes referred to become `Document::footnotes`,
// labelled 1, 2, ... in the order of their first reference.
Document read_body(ContainerReader& package, DocxParts& parts, const ConverterOptions& options);

}  // namespace vellumo::docx
