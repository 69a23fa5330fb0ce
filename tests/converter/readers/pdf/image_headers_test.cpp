// What JBIG2 and JPEG 2000 images declare about themselves, judged from their headers: the
// largest bitmap they would make, and what they declare that their data cannot hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/readers/pdf/image_headers.hpp"
#include "image_fixture.hpp"

namespace vellumo {
namespace {

using namespace test::coded;

TEST(ImageHeaders, Jbig2SizesAndDamage) {
  // A table line: prefix length 1, range length `range`, in the 8-bit fields of code_table.
  auto line = [](int range) { return std::string("\x01", 1) + static_cast<char>(range); };
  const struct {
    const char* name;
    std::string globals, data;
    std::uint64_t pixels;
    const char* damage;  // part of the description, "" for none
  } cases[] = {
      {"a page and its region", "", page_info(100, 80) + generic_region(1, 100, 80) + end_of_file(), 8000,
       ""},
      // hang_5 of the second red team: a region far taller than its page.
      {"a region taller than its page", "", page_info(399, 400) + generic_region(1, 399, 12255632),
       4889997168, ""},
      {"symbols a few bytes can hold", "", page_info(10, 10) + symbol_dictionary(1, 7, 263), 100, ""},
      // hang_0: seven symbols become 18 439, in the same 263 bytes.
      {"more symbols than bits", "", page_info(10, 10) + symbol_dictionary(1, 18439, 263), 100,
       "a symbol dictionary of 18439 symbols in 263 bytes"},
      {"damaged symbols in the globals", symbol_dictionary(1, 100000, 10), page_info(10, 10), 100,
       "symbol dictionary"},
      {"a code table its lines cover", "", code_table(1, 0, 4, line(1) + line(1) + "\x01\x01"), 0, ""},
      // hang_4: the table's upper end turned negative.
      {"a code table that runs backwards", "", code_table(1, -2, -1811939325, "\x5b\x6c\x00"), 0,
       "runs backwards (-2 to -1811939325)"},
      {"a code table whose lines run out", "", code_table(1, 0, 1000000, line(1) + line(2)), 0,
       "lines end before its range does"},
      // Striped, its height left open: the end of the last stripe says how high.
      {"a striped page", "", page_info(100, 0xffffffff) + segment(2, 50, be(999, 4)), 100000, ""},
      {"a header cut short", "", page_info(50, 50) + generic_region(1, 60, 60).substr(0, 9), 2500, ""},
      // Found by the fuzzer: a grid of 13 million cells, each drawing a 100 x 100 pattern.
      {"a halftone grid far larger than its region", "",
       page_info(399, 400) +
           segment(1, 16, std::string(1, '\0') + "\x64\x64" + be(1, 4) + std::string(8, '\0')) +
           segment(2, 23,
                   be(41, 4) + be(100, 4) + be(0, 8) + '\0' + '\0' + be(6553664, 4) + be(2, 4) + be(0, 12)),
       131073280000, ""},
  };
  for (const auto& c : cases) {
    const pdf::DeclaredImage got = pdf::jbig2_declared(c.globals, c.data);
    EXPECT_EQ(got.pixels, c.pixels) << c.name;
    if (*c.damage)
      EXPECT_THAT(got.damage, testing::HasSubstr(c.damage)) << c.name;
    else
      EXPECT_EQ(got.damage, "") << c.name;
  }
}

std::string box(const std::string& type, const std::string& body) {
  return be(8 + body.size(), 4) + type + body;
}

TEST(ImageHeaders, JpegTwoThousandSizesAndTiles) {
  const std::string signature("\x00\x00\x00\x0cjP  \r\n\x87\n", 12);
  const std::string header = box("jp2h", box("ihdr", be(40, 4) + be(50, 4) + be(1, 2) + "\x07\x07\x00"));
  const struct {
    const char* name;
    std::string data;
    std::uint64_t pixels;
    bool damaged;
  } cases[] = {
      {"a bare codestream", jpx_start(100000, 100000, 100000), 10'000'000'000, false},
      {"a JP2 file", signature + box("ftyp", "jp2 ") + header + box("jp2c", jpx_start(50, 40, 50)), 2000,
       false},
      {"a header larger than its codestream", signature + header + box("jp2c", jpx_start(10, 10, 10)), 2000,
       false},
      {"a million tiles of one pixel", jpx_start(1000, 1000, 1), 1'000'000, true},
      {"not JPEG 2000", "GIF89a", 0, false},
  };
  for (const auto& c : cases) {
    const pdf::DeclaredImage got = pdf::jpx_declared(c.data);
    EXPECT_EQ(got.pixels, c.pixels) << c.name;
    EXPECT_EQ(!got.damage.empty(), c.damaged) << c.name << ": " << got.damage;
  }
}

}  // namespace
}  // namespace vellumo
