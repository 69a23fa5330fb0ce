// Right-to-left lines (Arabic, Hebrew) come from the engine in visual order: each
// word's letters left to right as drawn. The bidirectional algorithm, run per line on
// that visual text, gives the logical order back: words and letters as written, with
// numbers and Latin runs inside them kept as they read.
#pragma once

#include <string>

#include "converter/readers/pdf/page_text.hpp"

namespace vellumo::pdf {

// True for letters of right-to-left scripts (Hebrew, Arabic, Syriac, Thaana, N'Ko, ...).
bool is_rtl_letter(char32_t c);

// Puts a line holding right-to-left letters into logical order and marks it `rtl` when
// it reads right to left; Arabic presentation forms become the plain letters (NFKC).
// `level` is the direction of the paragraph it belongs to (1 right to left, 0 left to
// right), -1 to take it from the line's own words. Lines without right-to-left letters
// are left as they are, unless their paragraph reads right to left.
void to_logical_order(Line& line, int level = -1);

// The page's lines, each in logical order under the direction of its paragraph (lines
// close below one another): the side its last line's full stop stands on, or else the
// script most of its letters are in. A short line alone says little of that.
void to_logical_order(std::vector<Line>& lines);

// For a line whose words are in logical order already (read by OCR): marks it `rtl` as
// to_logical_order would, and measures each word's gap from the word before it on the page.
void set_logical_direction(Line& line);

// A word of digits and marks as it reads when drawn within right-to-left text:
// ".1" is the label "1.".
std::string rtl_reading(const std::string& word);

// True when the text holds a right-to-left letter.
bool has_rtl_letters(const std::string& text);

// True when the line holds a left-to-right letter (Latin, Greek, ...).
bool has_ltr_letters(const Line& line);

// A lam-alef ligature is one glyph that the engine splits into its two letters in
// logical order, halves of the glyph's width each; among visually ordered letters that
// pair reads backwards. `split` such glyphs are known to be among `glyphs` from `from`
// on (one word's letters): their pairs are turned round, so that they read right once
// the line is put into logical order.
void mend_split_ligatures(std::vector<Glyph>& glyphs, std::size_t from, std::size_t split);

}  // namespace vellumo::pdf
