// Turning the bytes of a text source into UTF-8: byte-order marks, UTF-16 with and
// without a mark, and legacy encodings found by charset detection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

// Returns the text as UTF-8 without a byte-order mark. Throws ConversionError
// ("not valid UTF-8 or any known encoding") when no encoding fits.
std::string decode_to_utf8(std::string bytes);

// `bytes` in the named charset (an ICU name or alias) as UTF-8, malformed sequences
// replaced; nothing when the charset is unknown.
std::optional<std::string> charset_to_utf8(std::string_view bytes, const char* charset);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of `cp`; NUL, surrogates and values past U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// `text` with every byte that does not start a well-formed UTF-8 sequence replaced by
// U+FFFD (XML parsers pass such bytes through); no copy when it is valid already.
std::string replace_invalid_utf8(std::string text);

// Turns every CR LF into LF, in place; a lone CR stays.
void to_unix_line_ends(std::string& text);

}  // namespace vellumo
