#include "converter/readers/pdf/symbol_glyphs.hpp"

#include <string>

#include "converter/ooxml/symbol_fonts.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::pdf {

GlyphSet glyph_set(std::string_view font_name) {
  std::string n;
  for (char c : font_name) {
    if (c == ' ' || c == '_') continue;
    n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // The family, without its style ("Wingdings-Regular", "Wingdings,Bold").
  n = n.substr(0, n.find_first_of("-,"));
  if (n == "wingdings" || n == "wingdings1") return GlyphSet::wingdings;
  if (n == "wingdings2") return GlyphSet::wingdings2;
  if (n == "wingdings3") return GlyphSet::wingdings3;
  if (n == "webdings") return GlyphSet::webdings;
  if (n.starts_with("wptypographicsymbols")) return GlyphSet::wp_typographic;
  return GlyphSet::text;
}

char32_t symbol_glyph(GlyphSet set, char32_t code) {
  if (set == GlyphSet::text) return code;
  if (set == GlyphSet::wp_typographic) {
    // WordPerfect's set 4 from its first slot: the bullet, the hollow one, the square
    // one and the small one.
    switch (code) {
      case U'!':
        return U'\u2022';
      case U'"':
        return U'\u25E6';
      case U'#':
        return U'\u25AA';
      case U'$':
        return U'\u00B7';
      default:
        return code;
    }
  }
  if (code > 0xFF && (code < 0xF020 || code > 0xF0FF)) return code;
  const ooxml::SymbolFont font = set == GlyphSet::wingdings    ? ooxml::SymbolFont::wingdings
                                 : set == GlyphSet::wingdings2 ? ooxml::SymbolFont::wingdings2
                                 : set == GlyphSet::wingdings3 ? ooxml::SymbolFont::wingdings3
                                                               : ooxml::SymbolFont::webdings;
  std::string utf8;
  append_utf8(utf8, code);
  const std::string shown = ooxml::symbol_font_text(font, utf8);
  if (shown.empty() || shown == utf8) return code;
  // The first character of what the slot shows.
  const auto b0 = static_cast<unsigned char>(shown[0]);
  const std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : 4;
  if (len > shown.size()) return code;
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(shown[k]) & 0x3F);
  return c;
}

}  // namespace vellumo::pdf
