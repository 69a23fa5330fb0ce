// The laid-out blocks of all pages become the document: paragraphs cut by a column or
// page break joined again, headings ranked, list items nested by indentation, tables
// and footnotes placed.
#pragma once

#include <vector>

#include "converter/converter.hpp"
#include "converter/document.hpp"
#include "converter/readers/pdf/page_text.hpp"
#include "converter/readers/pdf/text_block.hpp"

namespace vellumo::pdf {

Document assemble(TextBlocks blocks, TextBlocks footnotes, float body_size,
                  const std::vector<OutlineEntry>& outline, const ConverterOptions& options);

// Styled runs as inlines: links around their words, emphasis hugging its words; a
// heading set wholly in bold or italic drops that emphasis.
Inlines to_inlines(const Runs& runs, bool plain_weight = false, bool plain_slant = false);

}  // namespace vellumo::pdf
