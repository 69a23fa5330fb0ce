#include "converter/text_decode.hpp"

#include <gtest/gtest.h>

#include <random>

#include "converter/converter.hpp"

namespace vellumo {
namespace {

std::string utf16_bytes(std::u16string_view text, bool little_endian, bool mark) {
  std::string out;
  if (mark) out += little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : text) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little_endian ? lo : hi;
    out += little_endian ? hi : lo;
  }
  return out;
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::string text;
};

TEST(TextDecode, EncodingsComeOutAsUtf8) {
  const std::string mixed = "Grüße – naïve café, 日本\n";
  const std::u16string mixed16 = u"Grüße – naïve café, 日本\n";
  const DecodeCase cases[] = {
      {"ASCII", "plain text\r\n", "plain text\r\n"},
      {"UTF-8", mixed, mixed},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + mixed, mixed},
      {"UTF-8 mark only", "\xEF\xBB\xBF", ""},
      {"UTF-16LE with mark", utf16_bytes(mixed16, true, true), mixed},
      {"UTF-16BE with mark", utf16_bytes(mixed16, false, true), mixed},
      {"UTF-16LE without mark", utf16_bytes(u"Hello, world.\nSecond line – ok\n", true, false),
       "Hello, world.\nSecond line – ok\n"},
      {"UTF-16BE without mark", utf16_bytes(u"Hello, world.\nSecond line\n", false, false),
       "Hello, world.\nSecond line\n"},
      {"windows-1252", "caf\xE9 \x96 na\xEFve", "café – naïve"},
      {"windows-1251",
       "\xD1\xFA\xE5\xF8\xFC \xE6\xE5 \xE5\xF9\xB8 \xFD\xF2\xE8\xF5 \xEC\xFF\xE3\xEA\xE8\xF5 "
       "\xF4\xF0\xE0\xED\xF6\xF3\xE7\xF1\xEA\xE8\xF5 \xE1\xF3\xEB\xEE\xEA, \xE4\xE0 \xE2\xFB\xEF\xE5\xE9 "
       "\xF7\xE0\xFE.",
       "Съешь же ещё этих мягких французских булок, да выпей чаю."},
      {"Shift_JIS",
       "\x93\xFA\x96{\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\x82\xC5\x82\xB7\x81"
       "B\x8D\xA1\x93\xFA\x82\xCD\x82\xC6\x82\xC4\x82\xE0\x97\xC7\x82\xA2\x93V\x8B"
       "C\x82\xC5\x82\xB7\x82\xCB\x81"
       "B",
       "日本語の文章です。今日はとても良い天気ですね。"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    std::string got;
    ASSERT_NO_THROW(got = decode_to_utf8(c.bytes)) << c.what;
    EXPECT_EQ(got, c.text) << c.what;
  }
}

TEST(TextDecode, AsciiWithNulBytesIsNotTakenForUtf16) {
  // A NUL after every third character: a quarter of the code units would show the
  // UTF-16 pattern, but most of the text does not.
  std::string records;
  for (int i = 0; i < 200; ++i) records += std::string("abc\0", 4);
  std::string sparse = "name=value\n";
  sparse += std::string(1, '\0');
  sparse += "more=text\n";
  for (const std::string& bytes : {records, sparse}) {
    const std::string decoded = decode_to_utf8(bytes);
    EXPECT_EQ(decoded, bytes);  // still ASCII, never CJK
  }
}

TEST(TextDecode, BinaryGarbageFails) {
  std::mt19937 rng(42);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = static_cast<char>(rng() & 0xFF);
  for (const std::string& bytes :
       {garbage, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0\x80\xFF\xFE\x03", 24)}) {
    try {
      decode_to_utf8(bytes);
      ADD_FAILURE() << "binary data was decoded";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), "not valid UTF-8 or any known encoding");
    }
  }
}

TEST(TextDecode, Utf8Validation) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"ascii only, longer than eight bytes", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // é € 😀
      {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
      {"\xC0\xAF", false},                             // overlong "/"
      {"\xE0\x80\xAF", false},                         // overlong
      {"\xED\xA0\x80", false},                         // surrogate
      {"\xF4\x90\x80\x80", false},                     // beyond U+10FFFF
      {"abcdefgh\xC3", false},                         // cut short
      {"\xE2\x82", false},
      {"\x80", false},
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(ReplaceInvalidUtf8, BadBytesBecomeReplacementCharacters) {
  EXPECT_EQ(replace_invalid_utf8("plain ü"), "plain ü");
  EXPECT_EQ(replace_invalid_utf8("a\xFF"
                                 "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(replace_invalid_utf8("\xC3"), "\xEF\xBF\xBD");                                  // cut short
  EXPECT_EQ(replace_invalid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(replace_invalid_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
}

}  // namespace
}  // namespace vellumo
