// Symbol fonts: Symbol, Wingdings 1-3 and Webdings draw their own glyphs for the Latin
// letters (a Symbol "m" shows as "μ") and, written the way Word writes them, for the
// private range U+F020-U+F0FF. Text in such a font, and Word's `w:sym` elements, are
// mapped back to the Unicode characters the glyphs show.
#pragma once

#include <string>
#include <string_view>

namespace vellumo::ooxml {

enum class SymbolFont { none, symbol, wingdings, wingdings2, wingdings3, webdings };

// The symbol font a font name stands for (any letter case); `none` for other fonts.
SymbolFont symbol_font(std::string_view font);

// `text` (UTF-8) as `font` shows it. Slots the font leaves empty are left out; characters
// outside the font's 256 slots stay as they are. With `private_slots_only`, only
// U+F020-U+F0FF are the font's (PowerPoint's symbol font draws just those).
std::string symbol_font_text(SymbolFont font, std::string_view text, bool private_slots_only = false);

// UTF-8 for the symbol `hex_code` ("F0B7") of `font`; empty for a slot the font leaves empty.
std::string symbol_text(std::string_view font, std::string_view hex_code);

}  // namespace vellumo::ooxml
