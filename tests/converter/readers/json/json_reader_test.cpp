#include <gtest/gtest.h>

#include "converter/readers.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

std::string convert(std::string_view content) {
  test::TempDir dir;
  const std::string path = dir.file("data.json");
  test::write_file(path, content);
  return readers::read_json(path, {});
}

std::string error_of(std::string_view content) {
  try {
    convert(content);
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(JsonReader, MinifiedIsLaidOutWithValuesAsWritten) {
  const std::string minified =
      R"({"name":"caf\u00e9 \"x\"","price":1.10,"big":1e400,"neg":-0,"empty":{},"none":[ ],)"
      R"("list":[true,false,null,{"k":[1,2]}]})";
  EXPECT_EQ(convert(minified),
            "```json\n"
            "{\n"
            "  \"name\": \"café \\\"x\\\"\",\n"
            "  \"price\": 1.10,\n"
            "  \"big\": 1e400,\n"
            "  \"neg\": -0,\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"list\": [\n"
            "    true,\n"
            "    false,\n"
            "    null,\n"
            "    {\n"
            "      \"k\": [\n"
            "        1,\n"
            "        2\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}\n"
            "```\n");
}

TEST(JsonReader, EscapesOfReadableCharactersBecomeTheCharacters) {
  struct Case {
    const char* json;
    const char* shown;
  };
  const Case cases[] = {
      {R"(["\u03c5\u03b3\u03b5\u03af\u03b1", "\u041f\u0440\u0438", "\u4e2d\u6587"])",
       "[\"υγεία\", \"При\", \"中文\"]"},
      // A surrogate pair is one character; the joiner keeps the family emoji whole.
      {R"("\ud83d\ude00 \uD83D\uDC68\u200d\ud83d\udc69")", "\"😀 👨\u200d👩\""},
      // Quotes, backslashes, controls, separators and invisible characters stay escaped.
      {R"("\u0022\u005c\u0000\u001f\u007f\u2028\u202e\u200b\ufeff\uffff")",
       R"("\u0022\u005c\u0000\u001f\u007f\u2028\u202e\u200b\ufeff\uffff")"},
      // A lone surrogate has no character to show.
      {R"(["\ud800", "\udc00x", "\ud800\u0041"])", R"(["\ud800", "\udc00x", "\ud800A"])"},
      // Other escapes and numbers as written; "\\u00e9" is a backslash and text.
      {R"([1.50, -0, 1e400, "\n\t\/", "\\u00e9"])", R"([1.50, -0, 1e400, "\n\t\/", "\\u00e9"])"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convert(c.json), std::string("```json\n") + c.shown + "\n```\n") << c.json;
  // JSON Lines as well.
  EXPECT_EQ(convert("\"\\u00e9\"\n\"\\u00e8\"\n"), "```json\n\"é\"\n\"è\"\n```\n");
}

TEST(JsonReader, LaidOutOrShortTextIsKeptAsWritten) {
  const std::string pretty = "{\n    \"a\" : 1.50,\n    \"b\": [1,2,3]\n}";
  EXPECT_EQ(convert("\n\n" + pretty + "\r\n\n"), "```json\n" + pretty + "\n```\n");
  EXPECT_EQ(convert("[1, 2.0, -0]"), "```json\n[1, 2.0, -0]\n```\n");
  EXPECT_EQ(convert("\xEF\xBB\xBF\"text\""), "```json\n\"text\"\n```\n");
}

TEST(JsonReader, JsonLinesKeepTheirLines) {
  const std::string lines = "{\"id\": 1, \"v\": 1.0}\n\n{\"id\": 2}\n[3]\n";
  EXPECT_EQ(convert(lines), "```json\n{\"id\": 1, \"v\": 1.0}\n\n{\"id\": 2}\n[3]\n```\n");
  // A bad line in JSON Lines is reported where it is.
  EXPECT_EQ(error_of("{\"id\": 1}\n{\"id\": 2}\n{\"id\" 3}\n"),
            "invalid JSON at line 3, column 7: missing colon");
}

TEST(JsonReader, BackticksInStringsGetALongerFence) {
  EXPECT_EQ(convert(R"({"code": "````"})"), "`````json\n{\"code\": \"````\"}\n`````\n");
}

TEST(JsonReader, MalformedInputIsReportedWithPositionAndReason) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"{\n  \"a\": 1,\n  \"clés\": 10 \"c\": 3\n}", "line 3, column 14: missing comma"},
      {"", "line 1, column 1: the file is empty"},
      {" \n\t\n", "line 1, column 1: the file is empty"},
      {"{\"a\" 1}", "line 1, column 6: missing colon"},
      {"[1, 2", "line 1, column 6: unexpected end of file"},
      {"{\"a\": ", "line 1, column 7: unexpected end of file"},
      {"[\"abc", "line 1, column 2: unterminated string"},
      {"{\"a\": \"abc\n}", "line 1, column 11: unterminated string"},
      {"[\"a\\qb\"]", "line 1, column 4: invalid escape"},
      {"[\"\\u12G4\"]", "line 1, column 3: invalid escape"},
      {"[\"a\tb\"]", "line 1, column 4: control character in string"},
      {"[1, 2,]", "line 1, column 6: trailing comma"},
      {"{\"a\": 1,\n}", "line 1, column 8: trailing comma"},
      {"{'a': 1}", "line 1, column 2: unexpected character '''"},
      {"[1, x]", "line 1, column 5: unexpected character 'x'"},
      {"[tru]", "line 1, column 5: unexpected character ']'"},
      {"[\"é\" é]", "line 1, column 6: unexpected character 'é'"},
      {"[01]", "line 1, column 2: invalid number (leading zero)"},
      {"[1.]", "line 1, column 2: invalid number"},
      {"[-]", "line 1, column 2: invalid number"},
      {"[1e+]", "line 1, column 2: invalid number"},
      {"{} {}", "line 1, column 4: extra data after value"},
      {"{\n  \"a\": 1\n}\n{\"b\": 2}", "line 4, column 1: extra data after value"},
      {"// note\n{}", "line 1, column 1: unexpected character '/'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(c.text), "invalid JSON at " + std::string(c.message))
        << testing::PrintToString(c.text);
}

TEST(JsonReader, DeepNestingFailsCleanly) {
  EXPECT_EQ(error_of(std::string(100000, '[')), "invalid JSON at line 1, column 513: nesting too deep");
  EXPECT_EQ(error_of(std::string(100000, '{')), "invalid JSON at line 1, column 2: unexpected character '{'");
  const std::string deep_ok = std::string(512, '[') + std::string(512, ']');
  EXPECT_EQ(convert(deep_ok).substr(0, 8), "```json\n");
}

TEST(JsonReader, BinaryFileFails) {
  EXPECT_EQ(error_of(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\x80\xFF", 18)),
            "not valid UTF-8 or any known encoding");
}

}  // namespace
}  // namespace vellumo
