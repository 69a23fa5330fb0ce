// The characters of `w:sym` elements: symbol fonts (Symbol, Wingdings) place their
// glyphs in the private range F020-F0FF, which we map back to Unicode.
#pragma once

#include <string>
#include <string_view>

namespace vellumo::docx {

// UTF-8 for the symbol `hex_code` ("F0B7") of `font`; empty when it has no Unicode meaning.
std::string symbol_text(std::string_view font, std::string_view hex_code);

// UTF-8 for one code point; empty for surrogates and values beyond U+10FFFF.
std::string utf8(char32_t code);

}  // namespace vellumo::docx
