// Symbol fonts draw glyphs of their own in the slots of letters and signs. A file that
// gives no map from them to Unicode leaves the engine with the slot's letter: a bullet of
// WordPerfect's typographic symbols reads "!", one of Wingdings "l". Such codes are mapped
// back to what the glyph shows.
#pragma once

#include <string_view>

namespace vellumo::pdf {

enum class GlyphSet { text, wingdings, wingdings2, wingdings3, webdings, wp_typographic };

// The set a font (its name without a subset prefix) draws; `text` for ordinary fonts. The
// Symbol font is left out: the engine knows its encoding.
GlyphSet glyph_set(std::string_view font_name);

// What the code the engine gave for a glyph of `set` stands for.
char32_t symbol_glyph(GlyphSet set, char32_t code);

}  // namespace vellumo::pdf
