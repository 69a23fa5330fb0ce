// DrawingML text bodies (slide shapes, notes, table cells, SmartArt drawings) in the
// document model: runs with their emphasis and links, paragraphs with their bullet levels.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "converter/document.hpp"
#include "converter/ooxml/package.hpp"

namespace vellumo::pptx {

enum class TextRole {
  body,   // a content placeholder: every paragraph is a list item unless its bullet is off
  plain,  // any other text: paragraphs, or list items where a paragraph carries a bullet
  notes,  // speaker notes: as plain, without slide-number fields
};

// One paragraph (a:p) as inlines; hyperlinks resolve through `rels`.
Inlines paragraph_inlines(const pugi::xml_node& paragraph, const ooxml::Relationships& rels,
                          bool skip_slide_numbers = false);

// A text body as blocks: paragraphs and (nested) lists.
Blocks text_body_blocks(const pugi::xml_node& body, TextRole role, const ooxml::Relationships& rels);

// All paragraphs of a text body on one line (titles: joined by blanks) or as lines
// (table cells: joined by line breaks).
Inlines text_body_inlines(const pugi::xml_node& body, bool line_breaks, const ooxml::Relationships& rels);

// The characters of a paragraph's runs and fields.
std::string plain_text(const pugi::xml_node& paragraph);

// Every run of the paragraph is bold, or set at 24 points or more: the looks of a title.
bool looks_like_heading(const pugi::xml_node& paragraph);

// Inlines without any text but blanks.
bool is_blank(const Inlines& inlines);

}  // namespace vellumo::pptx
