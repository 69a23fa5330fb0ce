// CommonMark's flanking rules for the delimiters of emphasis, strong emphasis and
// strikethrough: whether a run of `*` or `~` between two characters opens or closes.
// Unicode symbols (€, ©, →) count as punctuation in newer editions of CommonMark and as
// letters in older ones (cmark-gfm 0.29); the answers here hold under both readings.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace vellumo::markdown {

// What a delimiter run sees beside it. `star` and `tilde` are delimiters of our own
// (unescaped `*` and `~`), which merge with a neighbouring run of the same character.
enum class CharClass { space, punct, symbol, other, star, tilde };

CharClass char_class(char32_t c);

// The first (last) character of UTF-8 text and its length in bytes: U+FFFD and 1 for a
// malformed byte, {0, 0} for empty text.
std::pair<char32_t, std::size_t> first_char(std::string_view text);
std::pair<char32_t, std::size_t> last_char(std::string_view text);

// The class of the first or last character of plain text (what a reader put in the
// model); `fallback` when the text is empty.
CharClass first_char_class(std::string_view text, CharClass fallback);
CharClass last_char_class(std::string_view text, CharClass fallback);

// The same for Markdown already written: an unescaped `*` or `~` is a delimiter, an
// escaped one punctuation.
CharClass first_written_class(std::string_view markdown, CharClass fallback);
CharClass last_written_class(std::string_view markdown, CharClass fallback);

// Whether delimiters of `mark` placed between `before` and `first` open (left-flanking),
// and between `last` and `after` close (right-flanking). A neighbour that is a run of the
// same mark is taken at its worst (a letter): the runs merge and see beyond it.
bool can_open(CharClass before, CharClass first, char mark);
bool can_close(CharClass last, CharClass after, char mark);

}  // namespace vellumo::markdown
