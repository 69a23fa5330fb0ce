#include "converter/readers/docx/symbols.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/file_names.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::docx {
namespace {

struct Glyph {
  unsigned char slot;
  char32_t code;
};

// The Symbol font (Adobe's Symbol encoding as Windows has it): Greek on the Latin keys,
// mathematical signs above 0xA0. The ASCII slots it does not redraw are left as they are.
constexpr Glyph SYMBOL_GLYPHS[] = {
    {0x22, U'∀'}, {0x24, U'∃'}, {0x27, U'∋'}, {0x2A, U'∗'}, {0x2D, U'−'}, {0x40, U'≅'}, {0x41, U'Α'},
    {0x42, U'Β'}, {0x43, U'Χ'}, {0x44, U'Δ'}, {0x45, U'Ε'}, {0x46, U'Φ'}, {0x47, U'Γ'}, {0x48, U'Η'},
    {0x49, U'Ι'}, {0x4A, U'ϑ'}, {0x4B, U'Κ'}, {0x4C, U'Λ'}, {0x4D, U'Μ'}, {0x4E, U'Ν'}, {0x4F, U'Ο'},
    {0x50, U'Π'}, {0x51, U'Θ'}, {0x52, U'Ρ'}, {0x53, U'Σ'}, {0x54, U'Τ'}, {0x55, U'Υ'}, {0x56, U'ς'},
    {0x57, U'Ω'}, {0x58, U'Ξ'}, {0x59, U'Ψ'}, {0x5A, U'Ζ'}, {0x5C, U'∴'}, {0x5E, U'⊥'}, {0x60, 0},
    {0x61, U'α'}, {0x62, U'β'}, {0x63, U'χ'}, {0x64, U'δ'}, {0x65, U'ε'}, {0x66, U'φ'}, {0x67, U'γ'},
    {0x68, U'η'}, {0x69, U'ι'}, {0x6A, U'ϕ'}, {0x6B, U'κ'}, {0x6C, U'λ'}, {0x6D, U'μ'}, {0x6E, U'ν'},
    {0x6F, U'ο'}, {0x70, U'π'}, {0x71, U'θ'}, {0x72, U'ρ'}, {0x73, U'σ'}, {0x74, U'τ'}, {0x75, U'υ'},
    {0x76, U'ϖ'}, {0x77, U'ω'}, {0x78, U'ξ'}, {0x79, U'ψ'}, {0x7A, U'ζ'}, {0x7E, U'∼'}, {0xA0, U'€'},
    {0xA1, U'ϒ'}, {0xA2, U'′'}, {0xA3, U'≤'}, {0xA4, U'⁄'}, {0xA5, U'∞'}, {0xA6, U'ƒ'}, {0xA7, U'♣'},
    {0xA8, U'♦'}, {0xA9, U'♥'}, {0xAA, U'♠'}, {0xAB, U'↔'}, {0xAC, U'←'}, {0xAD, U'↑'}, {0xAE, U'→'},
    {0xAF, U'↓'}, {0xB0, U'°'}, {0xB1, U'±'}, {0xB2, U'″'}, {0xB3, U'≥'}, {0xB4, U'×'}, {0xB5, U'∝'},
    {0xB6, U'∂'}, {0xB7, U'•'}, {0xB8, U'÷'}, {0xB9, U'≠'}, {0xBA, U'≡'}, {0xBB, U'≈'}, {0xBC, U'…'},
    {0xBD, U'⏐'}, {0xBE, U'⎯'}, {0xBF, U'↵'}, {0xC0, U'ℵ'}, {0xC1, U'ℑ'}, {0xC2, U'ℜ'}, {0xC3, U'℘'},
    {0xC4, U'⊗'}, {0xC5, U'⊕'}, {0xC6, U'∅'}, {0xC7, U'∩'}, {0xC8, U'∪'}, {0xC9, U'⊃'}, {0xCA, U'⊇'},
    {0xCB, U'⊄'}, {0xCC, U'⊂'}, {0xCD, U'⊆'}, {0xCE, U'∈'}, {0xCF, U'∉'}, {0xD0, U'∠'}, {0xD1, U'∇'},
    {0xD2, U'®'}, {0xD3, U'©'}, {0xD4, U'™'}, {0xD5, U'∏'}, {0xD6, U'√'}, {0xD7, U'⋅'}, {0xD8, U'¬'},
    {0xD9, U'∧'}, {0xDA, U'∨'}, {0xDB, U'⇔'}, {0xDC, U'⇐'}, {0xDD, U'⇑'}, {0xDE, U'⇒'}, {0xDF, U'⇓'},
    {0xE0, U'◊'}, {0xE1, U'⟨'}, {0xE2, U'®'}, {0xE3, U'©'}, {0xE4, U'™'}, {0xE5, U'∑'}, {0xE6, U'⎛'},
    {0xE7, U'⎜'}, {0xE8, U'⎝'}, {0xE9, U'⎡'}, {0xEA, U'⎢'}, {0xEB, U'⎣'}, {0xEC, U'⎧'}, {0xED, U'⎨'},
    {0xEE, U'⎩'}, {0xEF, U'⎪'}, {0xF1, U'⟩'}, {0xF2, U'∫'}, {0xF3, U'⌠'}, {0xF4, U'⎮'}, {0xF5, U'⌡'},
    {0xF6, U'⎞'}, {0xF7, U'⎟'}, {0xF8, U'⎠'}, {0xF9, U'⎤'}, {0xFA, U'⎥'}, {0xFB, U'⎦'}, {0xFC, U'⎫'},
    {0xFD, U'⎬'}, {0xFE, U'⎭'},
};

// Wingdings: every glyph with a Unicode equivalent (pictographs, bullets, boxes, stars,
// circled digits, arrows, check marks).
constexpr Glyph WINGDINGS_GLYPHS[] = {
    {0x20, U' '},          {0x21, U'✏'},          {0x22, U'✂'},          {0x23, U'✁'},
    {0x24, U'\U0001F453'}, {0x25, U'\U0001F514'}, {0x26, U'\U0001F4D6'}, {0x27, U'\U0001F56F'},
    {0x28, U'☎'},          {0x29, U'✆'},          {0x2A, U'✉'},          {0x2B, U'\U0001F583'},
    {0x2C, U'\U0001F4EA'}, {0x2D, U'\U0001F4EB'}, {0x2E, U'\U0001F4EC'}, {0x2F, U'\U0001F4ED'},
    {0x30, U'\U0001F4C1'}, {0x31, U'\U0001F4C2'}, {0x32, U'\U0001F4C4'}, {0x36, U'⌛'},
    {0x37, U'⌨'},          {0x3A, U'\U0001F4BB'}, {0x3C, U'\U0001F4BE'}, {0x3E, U'✇'},
    {0x3F, U'✍'},          {0x41, U'✌'},          {0x42, U'\U0001F44C'}, {0x43, U'\U0001F44D'},
    {0x44, U'\U0001F44E'}, {0x45, U'☜'},          {0x46, U'☞'},          {0x47, U'☝'},
    {0x48, U'☟'},          {0x49, U'✋'},          {0x4A, U'☺'},          {0x4B, U'\U0001F610'},
    {0x4C, U'☹'},          {0x4D, U'\U0001F4A3'}, {0x4E, U'☠'},          {0x4F, U'⚐'},
    {0x50, U'\U0001F6A9'}, {0x51, U'✈'},          {0x52, U'☼'},          {0x53, U'\U0001F4A7'},
    {0x54, U'❄'},          {0x56, U'✞'},          {0x58, U'✠'},          {0x59, U'✡'},
    {0x5A, U'☪'},          {0x5B, U'☯'},          {0x5C, U'ॐ'},          {0x5D, U'☸'},
    {0x5E, U'♈'},          {0x5F, U'♉'},          {0x60, U'♊'},          {0x61, U'♋'},
    {0x62, U'♌'},          {0x63, U'♍'},          {0x64, U'♎'},          {0x65, U'♏'},
    {0x66, U'♐'},          {0x67, U'♑'},          {0x68, U'♒'},          {0x69, U'♓'},
    {0x6A, U'&'},          {0x6B, U'&'},          {0x6C, U'●'},          {0x6D, U'❍'},
    {0x6E, U'■'},          {0x6F, U'□'},          {0x71, U'❑'},          {0x72, U'❒'},
    {0x73, U'⬧'},          {0x74, U'⧫'},          {0x75, U'◆'},          {0x76, U'❖'},
    {0x77, U'⬥'},          {0x78, U'⌧'},          {0x79, U'⍓'},          {0x7A, U'⌘'},
    {0x7B, U'❀'},          {0x7C, U'✿'},          {0x7D, U'❝'},          {0x7E, U'❞'},
    {0x80, U'⓪'},          {0x81, U'①'},          {0x82, U'②'},          {0x83, U'③'},
    {0x84, U'④'},          {0x85, U'⑤'},          {0x86, U'⑥'},          {0x87, U'⑦'},
    {0x88, U'⑧'},          {0x89, U'⑨'},          {0x8A, U'⑩'},          {0x8B, U'⓿'},
    {0x8C, U'❶'},          {0x8D, U'❷'},          {0x8E, U'❸'},          {0x8F, U'❹'},
    {0x90, U'❺'},          {0x91, U'❻'},          {0x92, U'❼'},          {0x93, U'❽'},
    {0x94, U'❾'},          {0x95, U'❿'},          {0x9E, U'·'},          {0x9F, U'•'},
    {0xA0, U'▪'},          {0xA1, U'○'},          {0xA2, U'⭕'},          {0xA4, U'◉'},
    {0xA5, U'◎'},          {0xA7, U'▪'},          {0xA8, U'◻'},          {0xAA, U'✦'},
    {0xAB, U'★'},          {0xAC, U'✶'},          {0xAD, U'✴'},          {0xAE, U'✹'},
    {0xAF, U'✵'},          {0xB1, U'⌖'},          {0xB2, U'⟡'},          {0xB3, U'⌑'},
    {0xB5, U'✪'},          {0xB6, U'✰'},          {0xB7, U'\U0001F550'}, {0xB8, U'\U0001F551'},
    {0xB9, U'\U0001F552'}, {0xBA, U'\U0001F553'}, {0xBB, U'\U0001F554'}, {0xBC, U'\U0001F555'},
    {0xBD, U'\U0001F556'}, {0xBE, U'\U0001F557'}, {0xBF, U'\U0001F558'}, {0xC0, U'\U0001F559'},
    {0xC1, U'\U0001F55A'}, {0xC2, U'\U0001F55B'}, {0xD5, U'⌫'},          {0xD6, U'⌦'},
    {0xD8, U'➢'},          {0xDC, U'➲'},          {0xE8, U'➔'},          {0xEF, U'⇦'},
    {0xF0, U'⇨'},          {0xF1, U'⇧'},          {0xF2, U'⇩'},          {0xF3, U'⬄'},
    {0xF4, U'⇳'},          {0xF5, U'⬀'},          {0xF6, U'⬁'},          {0xF7, U'⬃'},
    {0xF8, U'⬂'},          {0xF9, U'▭'},          {0xFA, U'▫'},          {0xFB, U'✗'},
    {0xFC, U'✓'},          {0xFD, U'☒'},          {0xFE, U'☑'},
};

// Wingdings 2 and Webdings: the check marks, boxes and arrows that forms and lists use.
constexpr Glyph WINGDINGS2_GLYPHS[] = {
    {0x20, U' '}, {0x4F, U'✗'}, {0x50, U'✓'}, {0x52, U'☑'}, {0x54, U'☒'}, {0x97, U'•'}, {0xA3, U'☐'},
};
constexpr Glyph WEBDINGS_GLYPHS[] = {
    {0x20, U' '}, {0x33, U'◀'}, {0x34, U'▶'}, {0x35, U'▲'}, {0x36, U'▼'}, {0x61, U'✓'},
};

using Table = std::array<char32_t, 256>;

// A slot's character; 0 where the font shows nothing with a Unicode meaning. Symbol keeps
// the printable ASCII it does not redraw.
template <std::size_t N>
constexpr Table make_table(const Glyph (&glyphs)[N], bool keep_ascii) {
  Table t{};
  if (keep_ascii)
    for (unsigned c = 0x20; c < 0x7F; ++c) t[c] = c;
  for (const Glyph& g : glyphs) t[g.slot] = g.code;
  return t;
}

constexpr Table SYMBOL = make_table(SYMBOL_GLYPHS, true);
constexpr Table WINGDINGS = make_table(WINGDINGS_GLYPHS, false);
constexpr Table WINGDINGS2 = make_table(WINGDINGS2_GLYPHS, false);
constexpr Table WEBDINGS = make_table(WEBDINGS_GLYPHS, false);

const Table& table_of(SymbolFont font) {
  switch (font) {
    case SymbolFont::wingdings:
      return WINGDINGS;
    case SymbolFont::wingdings2:
      return WINGDINGS2;
    case SymbolFont::webdings:
      return WEBDINGS;
    default:
      return SYMBOL;
  }
}

// The slot a character stands for in a symbol font: its own value up to 0xFF, or its
// place in the private range Word uses for such fonts; none (-1) otherwise.
int slot_of(char32_t c) {
  if (c <= 0xFF) return static_cast<int>(c);
  if (c >= 0xF000 && c <= 0xF0FF) return static_cast<int>(c - 0xF000);
  return -1;
}

}  // namespace

SymbolFont symbol_font(std::string_view font) {
  // Asked for every run: compared without a copy.
  auto is = [&](std::string_view name) {
    return font.size() == name.size() &&
           std::equal(font.begin(), font.end(), name.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
  };
  if (font.empty()) return SymbolFont::none;
  if (is("symbol")) return SymbolFont::symbol;
  if (is("wingdings") || is("wingdings 1")) return SymbolFont::wingdings;
  if (is("wingdings 2")) return SymbolFont::wingdings2;
  if (is("webdings")) return SymbolFont::webdings;
  return SymbolFont::none;
}

std::string utf8(char32_t c) {
  // What is not a character (NUL, a surrogate, past U+10FFFF) gives no text at all.
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  std::string out;
  append_utf8(out, c);
  return out;
}

std::string symbol_font_text(SymbolFont font, std::string_view text) {
  if (font == SymbolFont::none) return std::string(text);
  const Table& table = table_of(font);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size();) {
    // Decode one character; a malformed byte stands for itself (it is replaced later).
    const auto b0 = static_cast<unsigned char>(text[i]);
    const std::size_t len = b0 < 0x80         ? 1
                            : (b0 >> 5) == 6  ? 2
                            : (b0 >> 4) == 14 ? 3
                            : (b0 >> 3) == 30 ? 4
                                              : 1;
    if (len == 1 || i + len > text.size()) {
      if (b0 < 0x80 && table[b0] != 0) append_utf8(out, table[b0]);
      if (b0 >= 0x80) out += text[i];
      ++i;
      continue;
    }
    char32_t c = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const int slot = slot_of(c);
    if (slot < 0) {
      out.append(text.substr(i, len));
    } else if (table[static_cast<std::size_t>(slot)] != 0) {
      append_utf8(out, table[static_cast<std::size_t>(slot)]);
    }
    i += len;
  }
  return out;
}

std::string symbol_text(std::string_view font, std::string_view hex_code) {
  unsigned code = 0;
  auto [ptr, ec] = std::from_chars(hex_code.data(), hex_code.data() + hex_code.size(), code, 16);
  if (ec != std::errc() || ptr != hex_code.data() + hex_code.size()) return {};
  const SymbolFont f = symbol_font(font);
  const bool private_slot = code >= 0xF000 && code <= 0xF0FF;
  if (f != SymbolFont::none && (private_slot || code <= 0xFF))
    return utf8(table_of(f)[private_slot ? code - 0xF000 : code]);
  // Another font's private slot: its Latin layout for the printable ASCII ones.
  if (private_slot)
    return code >= 0xF020 && code < 0xF07F ? std::string(1, static_cast<char>(code - 0xF000)) : std::string();
  if (code < 0x20) return {};
  return utf8(code);
}

}  // namespace vellumo::docx
