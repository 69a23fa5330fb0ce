// Word documents: the package is opened through the bounded container reader, the
// parts are found through their relationships, and the body becomes the document model.
#include <fmt/format.h>

#include "converter/markdown_writer.hpp"
#include "converter/ooxml/package.hpp"
#include "converter/readers.hpp"
#include "converter/readers/docx/body.hpp"
#include "converter/readers/docx/xml.hpp"
#include "converter/text_decode.hpp"
#include "converter/zip_reader.hpp"

namespace vellumo::readers {
namespace {

// The first relationship of the given type, if its part exists.
std::optional<std::string> related_part(ContainerReader& package, const ooxml::Relationships& rels,
                                        std::string_view type) {
  for (const auto& [id, rel] : rels)
    if (rel.type_is(type) && !rel.external && package.has(rel.target)) return rel.target;
  return std::nullopt;
}

void read_notes(ContainerReader& package, const ooxml::Relationships& rels, std::string_view type,
                std::string_view element, pugi::xml_document& holder, docx::NoteSet& notes) {
  std::optional<std::string> part = related_part(package, rels, type);
  if (!part) return;
  holder = ooxml::parse_part(package, *part);
  notes.part.name = *part;
  notes.part.relationships = ooxml::read_relationships(package, *part);
  for (pugi::xml_node n : holder.document_element().children())
    if (ooxml::local_name(n) == element) notes.notes.emplace(ooxml::attribute(n, "id").value(), n);
}

// The glossary's entries (building blocks, placeholder texts) as plain text by name.
void read_placeholders(ContainerReader& package, const ooxml::Relationships& rels,
                       std::map<std::string, std::string, std::less<>>& out) {
  constexpr std::size_t MAX_TEXT = 4096;  // a placeholder is a prompt, not a document
  std::optional<std::string> part = related_part(package, rels, "glossaryDocument");
  if (!part) return;
  pugi::xml_document glossary = ooxml::parse_part(package, *part);
  for (pugi::xml_node n : ooxml::child(glossary.document_element(), "docParts").children()) {
    if (ooxml::local_name(n) != "docPart") continue;
    const std::string name =
        ooxml::attribute(ooxml::child(ooxml::child(n, "docPartPr"), "name"), "val").value();
    if (name.empty()) continue;
    std::string text;
    docx::for_each_descendant(ooxml::child(n, "docPartBody"), [&](const pugi::xml_node& d) {
      if (ooxml::local_name(d) == "t" && text.size() <= MAX_TEXT) text += d.text().get();
      return text.size() <= MAX_TEXT;
    });
    if (text.size() <= MAX_TEXT) out.emplace(name, std::move(text));
  }
}

}  // namespace

std::string read_docx(const std::string& path, const ConverterOptions& options) {
  ContainerReader package(path, "DOCX");
  std::optional<std::string> main = ooxml::main_part(package);
  if (!main && package.has("word/document.xml")) main = "word/document.xml";  // no package relationships
  if (!main || !package.has(*main))
    throw ConversionError("not a valid DOCX file (the package has no main document)");
  pugi::xml_document document = ooxml::parse_part(package, *main);
  if (ooxml::local_name(document.document_element()) != "document")
    throw ConversionError(fmt::format("not a Word document (its main part {} holds no document)", *main));

  docx::DocxParts parts;
  parts.main.name = *main;
  parts.main.relationships = ooxml::read_relationships(package, *main);
  parts.body = ooxml::child(document.document_element(), "body");
  const ooxml::Relationships& rels = parts.main.relationships;

  pugi::xml_document styles, numbering, footnotes, endnotes;
  if (std::optional<std::string> part = related_part(package, rels, "styles")) {
    styles = ooxml::parse_part(package, *part);
    parts.styles = docx::Styles(styles.document_element());
  }
  if (std::optional<std::string> part = related_part(package, rels, "numbering")) {
    numbering = ooxml::parse_part(package, *part);
    parts.numbering = docx::Numbering(numbering.document_element(), parts.styles);
  }
  read_placeholders(package, rels, parts.placeholders);
  read_notes(package, rels, "footnotes", "footnote", footnotes, parts.footnotes);
  read_notes(package, rels, "endnotes", "endnote", endnotes, parts.endnotes);

  return replace_invalid_utf8(markdown::render(docx::read_body(package, parts, options)));
}

}  // namespace vellumo::readers
