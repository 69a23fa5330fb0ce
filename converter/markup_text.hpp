// Plain text out of the small HTML fragments that feeds carry in their descriptions:
// tags dropped, common entities decoded, paragraphs and line breaks kept, blanks collapsed.
#pragma once

#include <string>
#include <string_view>

#include "converter/document.hpp"

namespace vellumo::readers {

// Paragraphs (with hard line breaks from <br>) of the fragment's text.
Blocks html_fragment_to_blocks(std::string_view html);

// Paragraphs of plain text: blank lines separate them, other blanks collapse.
Blocks plain_text_to_blocks(std::string_view text);

// The fragment's text on one line, for titles.
std::string html_fragment_to_line(std::string_view html);

// `text` with runs of blanks (line feeds included) turned into one space, trimmed.
std::string collapse_blanks(std::string_view text);

}  // namespace vellumo::readers
