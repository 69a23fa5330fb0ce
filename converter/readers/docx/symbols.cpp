#include "converter/readers/docx/symbols.hpp"

#include <charconv>

#include "base/file_names.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::docx {
namespace {

struct Glyph {
  unsigned char slot;
  char32_t code;
};

// The Symbol font: Greek letters on the Latin keys, mathematical signs above 0xA0.
constexpr Glyph SYMBOL_FONT[] = {
    {0x22, U'∀'}, {0x24, U'∃'}, {0x27, U'∋'}, {0x2A, U'∗'}, {0x2D, U'−'}, {0x40, U'≅'}, {0x41, U'Α'},
    {0x42, U'Β'}, {0x43, U'Χ'}, {0x44, U'Δ'}, {0x45, U'Ε'}, {0x46, U'Φ'}, {0x47, U'Γ'}, {0x48, U'Η'},
    {0x49, U'Ι'}, {0x4A, U'ϑ'}, {0x4B, U'Κ'}, {0x4C, U'Λ'}, {0x4D, U'Μ'}, {0x4E, U'Ν'}, {0x4F, U'Ο'},
    {0x50, U'Π'}, {0x51, U'Θ'}, {0x52, U'Ρ'}, {0x53, U'Σ'}, {0x54, U'Τ'}, {0x55, U'Υ'}, {0x56, U'ς'},
    {0x57, U'Ω'}, {0x58, U'Ξ'}, {0x59, U'Ψ'}, {0x5A, U'Ζ'}, {0x5E, U'⊥'}, {0x61, U'α'}, {0x62, U'β'},
    {0x63, U'χ'}, {0x64, U'δ'}, {0x65, U'ε'}, {0x66, U'φ'}, {0x67, U'γ'}, {0x68, U'η'}, {0x69, U'ι'},
    {0x6A, U'ϕ'}, {0x6B, U'κ'}, {0x6C, U'λ'}, {0x6D, U'μ'}, {0x6E, U'ν'}, {0x6F, U'ο'}, {0x70, U'π'},
    {0x71, U'θ'}, {0x72, U'ρ'}, {0x73, U'σ'}, {0x74, U'τ'}, {0x75, U'υ'}, {0x76, U'ϖ'}, {0x77, U'ω'},
    {0x78, U'ξ'}, {0x79, U'ψ'}, {0x7A, U'ζ'}, {0x7E, U'∼'}, {0xA2, U'′'}, {0xA3, U'≤'}, {0xA5, U'∞'},
    {0xA7, U'♣'}, {0xA8, U'♦'}, {0xA9, U'♥'}, {0xAA, U'♠'}, {0xAB, U'↔'}, {0xAC, U'←'}, {0xAD, U'↑'},
    {0xAE, U'→'}, {0xAF, U'↓'}, {0xB0, U'°'}, {0xB1, U'±'}, {0xB2, U'″'}, {0xB3, U'≥'}, {0xB4, U'×'},
    {0xB5, U'∝'}, {0xB6, U'∂'}, {0xB7, U'•'}, {0xB8, U'÷'}, {0xB9, U'≠'}, {0xBA, U'≡'}, {0xBB, U'≈'},
    {0xBC, U'…'}, {0xC4, U'⊗'}, {0xC5, U'⊕'}, {0xC6, U'∅'}, {0xC7, U'∩'}, {0xC8, U'∪'}, {0xC9, U'⊃'},
    {0xCA, U'⊇'}, {0xCC, U'⊂'}, {0xCD, U'⊆'}, {0xCE, U'∈'}, {0xCF, U'∉'}, {0xD0, U'∠'}, {0xD1, U'∇'},
    {0xD2, U'®'}, {0xD3, U'©'}, {0xD4, U'™'}, {0xD5, U'∏'}, {0xD6, U'√'}, {0xD7, U'⋅'}, {0xD8, U'¬'},
    {0xD9, U'∧'}, {0xDA, U'∨'}, {0xDB, U'⇔'}, {0xDC, U'⇐'}, {0xDD, U'⇑'}, {0xDE, U'⇒'}, {0xDF, U'⇓'},
    {0xE0, U'◊'}, {0xE1, U'⟨'}, {0xE5, U'∑'}, {0xF1, U'⟩'}, {0xF2, U'∫'},
};

// Wingdings: the bullets, boxes and check marks that documents actually use.
constexpr Glyph WINGDINGS[] = {
    {0x4A, U'☺'}, {0x4C, U'☹'}, {0x6C, U'●'}, {0x6E, U'■'}, {0x6F, U'□'}, {0x71, U'❑'}, {0x75, U'◆'},
    {0x76, U'❖'}, {0x9F, U'•'}, {0xA7, U'▪'}, {0xA8, U'◻'}, {0xD8, U'➢'}, {0xE0, U'→'}, {0xE8, U'➔'},
    {0xF0, U'⇨'}, {0xFB, U'✗'}, {0xFC, U'✓'}, {0xFD, U'☒'}, {0xFE, U'☑'},
};

template <std::size_t N>
char32_t lookup(const Glyph (&table)[N], unsigned slot) {
  for (const Glyph& g : table)
    if (g.slot == slot) return g.code;
  return 0;
}

}  // namespace

std::string utf8(char32_t c) {
  // What is not a character (NUL, a surrogate, past U+10FFFF) gives no text at all.
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  std::string out;
  append_utf8(out, c);
  return out;
}

std::string symbol_text(std::string_view font, std::string_view hex_code) {
  unsigned code = 0;
  auto [ptr, ec] = std::from_chars(hex_code.data(), hex_code.data() + hex_code.size(), code, 16);
  if (ec != std::errc() || ptr != hex_code.data() + hex_code.size()) return {};
  const bool private_slot = code >= 0xF000 && code <= 0xF0FF;
  const unsigned slot = private_slot ? code - 0xF000 : code;
  const std::string f = lower_ascii(font);
  if (slot <= 0xFF && (private_slot || f == "symbol" || f.starts_with("wingdings"))) {
    if (f == "symbol") {
      if (char32_t c = lookup(SYMBOL_FONT, slot)) return utf8(c);
    } else if (f.starts_with("wingdings")) {
      if (char32_t c = lookup(WINGDINGS, slot)) return utf8(c);
      return {};
    }
    // Other symbol fonts keep the Latin layout for the printable ASCII slots.
    if (slot >= 0x20 && slot < 0x7F) return std::string(1, static_cast<char>(slot));
    return {};
  }
  if (code < 0x20) return {};
  return utf8(code);
}

}  // namespace vellumo::docx
