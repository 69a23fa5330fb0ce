// Symbol fonts: Symbol, Wingdings and Webdings draw their own glyphs for the Latin
// letters (a Symbol "m" shows as "μ") and, written the way Word writes them, for the
// private range U+F020-U+F0FF. Text in such a font, and `w:sym` elements, are mapped
// back to the Unicode characters the glyphs show.
#pragma once

#include <string>
#include <string_view>

namespace vellumo::docx {

enum class SymbolFont { none, symbol, wingdings, wingdings2, webdings };

// The symbol font a font name stands for (any letter case); `none` for other fonts.
SymbolFont symbol_font(std::string_view font);

// `text` (UTF-8) as `font` shows it. Slots with no Unicode meaning are left out;
// characters outside the font's 256 slots stay as they are.
std::string symbol_font_text(SymbolFont font, std::string_view text);

// UTF-8 for the symbol `hex_code` ("F0B7") of `font`; empty when it has no Unicode meaning.
std::string symbol_text(std::string_view font, std::string_view hex_code);

// UTF-8 for one code point; empty for surrogates and values beyond U+10FFFF.
std::string utf8(char32_t code);

}  // namespace vellumo::docx
