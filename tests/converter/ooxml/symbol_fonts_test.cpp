#include "converter/ooxml/symbol_fonts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "converter/text_decode.hpp"

namespace vellumo::ooxml {
namespace {

std::string chars(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

TEST(SymbolFonts, EachFontShowsItsGlyphs) {
  struct Case {
    const char* font;
    std::u32string text;
    std::u32string shown;
  };
  const Case cases[] = {
      // Latin letters, Latin-1 and the private slots Word writes for the same glyphs.
      {"Symbol", U"m q \uF070 a\u00A3b 5", U"μ θ π α≤β 5"},
      {"symbol", U"\uF0B7\uF0D6\uF060\uF060x", U"•√‾‾ξ"},
      // Slots the font leaves empty give nothing; text beyond its 256 slots stays.
      {"Symbol", U"a\u0080\uF0F0\u03B1\uF100", U"α\u03B1\uF100"},
      {"Wingdings", U"\u00FC\u00FB\uF0FE\uF0FDo(*",
       U"✓\U0001F5F6\U0001F5F9\U0001F5F7\U0001F78F\U0001F57F\U0001F582"},
      // Pictures by default are asked for as text, the way the font draws them.
      {"Wingdings", U"l J$", U"\u26AB\uFE0E ☺\U0001F453\uFE0E"},
      // The Windows logo has no character: a visible stand-in.
      {"Wingdings", U"\u00FF\u007F", U"\uFFFD"},
      {"Wingdings 2", U"PO\uF052\uF054\u00A3\u00FA", U"\U0001F5F8\U0001F5F4☑☒□"},
      {"WINGDINGS 3", U"\u00C6\u0021p\u00F1", U"\U0001F846⭠▲"},
      {"Webdings", U"a!\uF0E9", U"✔\U0001F577♿\uFE0E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font + (" " + chars(c.text)));
    EXPECT_EQ(symbol_font_text(symbol_font(c.font), chars(c.text)), chars(c.shown));
  }
  EXPECT_EQ(symbol_font_text(symbol_font("Arial"), "m\xEF\x81\xB0"), "m\xEF\x81\xB0");
}

TEST(SymbolFonts, EveryGlyphOfTheDingbatFontsIsAVisibleCharacter) {
  // Unicode encoded every glyph of these fonts: each drawn slot gives text outside the
  // private-use area, and only the empty slots give none.
  struct Font {
    const char* name;
    unsigned last;  // the last slot the font draws
  };
  for (const Font& f : {Font{"Webdings", 0xFF}, Font{"Wingdings", 0xFF}, Font{"Wingdings 2", 0xF9},
                        Font{"Wingdings 3", 0xF0}}) {
    for (unsigned slot = 0x21; slot <= 0xFF; ++slot) {
      SCOPED_TRACE(std::string(f.name) + " slot " + std::to_string(slot));
      const std::string shown =
          symbol_font_text(symbol_font(f.name), chars(std::u32string(1, 0xF000 + slot)));
      const bool drawn = slot != 0x7F && slot <= f.last;
      EXPECT_EQ(shown.empty(), !drawn);
      EXPECT_EQ(shown.find("\xEF\x80"), std::string::npos);  // nothing in U+F000-U+F03F
      EXPECT_EQ(shown.find("\xEF\x81"), std::string::npos);
      EXPECT_EQ(shown.find("\xEF\x82"), std::string::npos);
      EXPECT_EQ(shown.find("\xEF\x83"), std::string::npos);
    }
  }
}

TEST(SymbolFonts, SymElementsNameTheirFont) {
  EXPECT_EQ(symbol_text("Symbol", "F061"), "α");
  EXPECT_EQ(symbol_text("Wingdings", "F0FC"), "✓");
  EXPECT_EQ(symbol_text("Wingdings", "006C"), "\u26AB\uFE0E");
  EXPECT_EQ(symbol_text("Wingdings 3", "F070"), "▲");
  EXPECT_EQ(symbol_text("Webdings", "F061"), "✔");
  // Another font's private slot is its Latin letter; an ordinary code is itself.
  EXPECT_EQ(symbol_text("Arial", "F041"), "A");
  EXPECT_EQ(symbol_text("Arial", "00E9"), "é");
  EXPECT_EQ(symbol_text("Wingdings 2", "F0FA"), "");
  EXPECT_EQ(symbol_text("Symbol", "zz"), "");
}

}  // namespace
}  // namespace vellumo::ooxml
