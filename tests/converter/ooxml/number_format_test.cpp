/*
 * Checks how spreadsheet number format codes turn a stored double into displayed text. A
 * NumberFormat is built from a code and then formats numbers or appends text. A large table pairs
 * codes and values with expected strings; shorter tests cover the 1904 date system, text values,
 * the numbered built-in codes, and malformed or oversized codes whose output has to stay short.
 */
#include "converter/ooxml/number_format.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vellumo {
namespace {

using ooxml::DateSystem;
using ooxml::NumberFormat;

// One expectation: value formatted with code must read exactly as shown, trailing blanks included.
struct Case {
  const char* code;
  // Dates are counts of days with the time of day as the fraction: 45356.6041666667 is day 45356
  // plus 14.5 of 24 hours, shown as 14:30.
  double value;
  const char* shown;
};

// What a spreadsheet in the en-US locale shows, except that dates and times of day are
// in ISO form.
const Case CASES[] = {
    // General: 11 characters at most, scientific beyond.
    {"General", 0, "0"},
    {"General", 1234.5, "1234.5"},
    {"General", 0.1 + 0.2, "0.3"},
    {"General", -1.5, "-1.5"},
    {"General", 1.0 / 3, "0.333333333"},
    {"General", 3.14159265358979, "3.141592654"},
    {"General", 12345678901, "12345678901"},
    {"General", 123456789012, "1.23457E+11"},
    {"General", 0.0001, "0.0001"},
    {"General", 0.00001, "1E-05"},
    {"General", 1e20, "1E+20"},
    {"General", 99999999999.7, "1E+11"},
    {"", 42, "42"},
    // Fixed decimals, rounding half away from zero on the decimal value.
    {"0", 2.5, "3"},
    {"0", -2.5, "-3"},
    {"0", -0.4, "-0"},
    {"0.00", 2.675, "2.68"},
    {"0.00", 1.005, "1.01"},
    {"0.0#", 1.5, "1.5"},
    {"0.0#", 1.25, "1.25"},
    {"0.0#", 1, "1.0"},
    {"#.##", 0.5, ".5"},
    {"0.###", 1, "1."},
    {"0.??", 1.5, "1.5 "},
    // Thousands separators and scaling.
    {"#,##0", 1234567.8, "1,234,568"},
    {"#,##0", 0, "0"},
    {"#,##0", 999.5, "1,000"},
    {"#,##0.00", -1234.5, "-1,234.50"},
    {"0.0,,", 1234567, "1.2"},
    {"#,##0,\"K\"", 12345, "12K"},
    // Percentages and scientific notation.
    {"0%", 0.125, "13%"},
    {"0.00%", 0.5, "50.00%"},
    {"0.00%", -0.0123, "-1.23%"},
    {"0.00E+00", 12345, "1.23E+04"},
    {"0.00E+00", 0.000123, "1.23E-04"},
    {"0.00E+00", 0, "0.00E+00"},
    {"0.00E+00", 9.999, "1.00E+01"},
    {"0.0E-0", 12345, "1.2E4"},
    {"##0.0E+0", 12345, "12.3E+3"},
    {"##0.0E+0", 1234567, "1.2E+6"},
    // Fractions.
    {"# ?/?", 1.5, "1 1/2"},
    {"# ?\?/??", 3.14159, "3 14/99"},
    {"# ?/4", 2.75, "2 3/4"},
    {"?/?", 0.5, "1/2"},
    {"# ?/?", 3, "3"},
    // Literal text, quoted sections, escapes and digit patterns.
    {"\"Total: \"0", 5, "Total: 5"},
    {"0 \"kg\"", 3, "3 kg"},
    {"0\\ \\m", 3, "3 m"},
    {"000-00-0000", 123456789, "123-45-6789"},
    {"(000) 000-0000", 5551234567, "(555) 123-4567"},
    {"00000", 42, "00042"},
    {"[Red]0.00", 1, "1.00"},
    {"[$€-407] #,##0.00", 1234.5, "€ 1,234.50"},
    {"#,##0.00 [$USD]", 3, "3.00 USD"},
    // Sections for negative numbers and zero, conditions.
    {"$#,##0.00_);($#,##0.00)", 1234.5, "$1,234.50 "},
    {"$#,##0.00_);($#,##0.00)", -1234.5, "($1,234.50)"},
    {"#,##0.00;[Red]-#,##0.00", -5, "-5.00"},
    {"0.00;(0.00);\"zero\"", 0, "zero"},
    {"0.00;(0.00);\"zero\"", -2, "(2.00)"},
    {"0;", -3, ""},
    {";;;", 5, ""},
    {"[>=100]\"big\";\"small\"", 150, "big"},
    {"[>=100]\"big\";\"small\"", 5, "small"},
    {"[<0]\"neg \"0;0", -4, "neg 4"},
    {R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))", 1234.5, " $1,234.50 "},
    {R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))", -1234.5, " $(1,234.50)"},
    {R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))", 0, " $-   "},
    {"\"Note: \"@", 5, "5"},
    {"@", 1.5, "1.5"},
    // Dates and times of day in ISO form, durations as their pattern says.
    {"yyyy-mm-dd", 45356, "2024-03-05"},
    {"mm-dd-yy", 45356, "2024-03-05"},
    {"dddd, mmmm d, yyyy", 45356, "2024-03-05"},
    {"d-mmm", 45356, "2024-03-05"},
    {"[$-409]mmmm d, yyyy;@", 45356, "2024-03-05"},
    {"m/d/yy h:mm", 45356.6041666667, "2024-03-05 14:30"},
    {"yyyy-mm-dd hh:mm:ss", 45356.999999999, "2024-03-06 00:00:00"},
    {"h:mm AM/PM", 0.6041666667, "14:30"},
    {"h:mm:ss", 0.5, "12:00:00"},
    {"h:mm:ss", 45356.75, "18:00:00"},
    {"hh:mm:ss.000", 0.5 + 0.25 / 86400, "12:00:00.250"},
    {"h:mm", 14.5 / 24 + 59.0 / 86400, "14:30"},
    {"[h]:mm:ss", 1.5, "36:00:00"},
    {"[mm]:ss", 1.0 / 24, "60:00"},
    {"mm:ss", 5.0 / 1440, "05:00"},
    {"mm:ss.0", 5.5 / 86400, "00:05.5"},
    {"yyyy-mm-dd", -1, "-1"},
    // The 1900 system counts a 29 February 1900 and shows day 0 as 1900-01-00.
    {"yyyy-mm-dd", 0, "1900-01-00"},
    {"yyyy-mm-dd", 1, "1900-01-01"},
    {"yyyy-mm-dd", 59, "1900-02-28"},
    {"yyyy-mm-dd", 60, "1900-02-29"},
    {"yyyy-mm-dd", 61, "1900-03-01"},
    {"yyyy-mm-dd", 2958465, "9999-12-31"},
};

// Rounding works on the decimal digits, so 2.675 gives 2.68 although the nearest double lies
// slightly below it. Each comma after the last digit divides by 1000, which turns 1234567 under
// 0.0,, into 1.2. The value 45356.999999999 is less than a millisecond before midnight and carries
// into the next day, while h:mm drops leftover seconds, so 14:30:59 shows 14:30.
TEST(NumberFormat, ShowsValuesAsASpreadsheetDoes) {
  for (const Case& c : CASES) {
    NumberFormat format(c.code);
    // Semicolons split a code into sections for positive, negative and zero values; an empty
    // section shows nothing, so 0; hides -3. A negative section supplies its own sign or
    // parentheses, hence (2.00) and not -(2.00).
    EXPECT_EQ(format.format_number(c.value), c.shown) << "format " << c.code << ", value " << c.value;
  }
}

TEST(NumberFormat, The1904SystemStartsOnItsOwnDay) {
  NumberFormat date("yyyy-mm-dd");
  EXPECT_EQ(date.format_number(0, DateSystem::d1904), "1904-01-01");
  // The two systems lie 1462 days apart, so the same calendar day has a number smaller by that
  // much, here 43894.
  EXPECT_EQ(date.format_number(45356 - 1462, DateSystem::d1904), "2024-03-05");
  // 1904 is a true leap year: day 0 is 1 January, day 31 is 1 February and day 59 is 29 February.
  EXPECT_EQ(date.format_number(59, DateSystem::d1904), "1904-02-29");
}

TEST(NumberFormat, TextGoesThroughTheTextSection) {
  std::string out;
  NumberFormat("\"Note: \"@").append_text(out, "x");
  EXPECT_EQ(out, "Note: x");
  out.clear();
  // The fourth section is the one for text; its color leaves no trace and @ stands for the string.
  NumberFormat("0.00;-0.00;0;[Blue]\"<\"@\">\"").append_text(out, "y");
  EXPECT_EQ(out, "<y>");
  out.clear();
  // A code without a text section leaves text unchanged.
  NumberFormat("0.00").append_text(out, "plain");
  EXPECT_EQ(out, "plain");
}

TEST(NumberFormat, BuiltInFormats) {
  EXPECT_EQ(NumberFormat(ooxml::builtin_format_code(14)).format_number(45356), "2024-03-05");
  EXPECT_EQ(NumberFormat(ooxml::builtin_format_code(10)).format_number(0.25), "25.00%");
  EXPECT_EQ(NumberFormat(ooxml::builtin_format_code(22)).format_number(45356.5), "2024-03-05 12:00");
  // Elapsed hours run past a day: 2.25 days are 54 hours.
  EXPECT_EQ(NumberFormat(ooxml::builtin_format_code(46)).format_number(2.25), "54:00:00");
  EXPECT_EQ(NumberFormat(ooxml::builtin_format_code(3)).format_number(-1234), "-1,234");
  EXPECT_EQ(NumberFormat(ooxml::builtin_format_code(37)).format_number(-1234), "(1,234)");
  // An id with no built-in code yields an empty code, not an error.
  EXPECT_TRUE(ooxml::builtin_format_code(164).empty());
  EXPECT_TRUE(NumberFormat(ooxml::builtin_format_code(14)).is_date());
  EXPECT_FALSE(NumberFormat(ooxml::builtin_format_code(4)).is_date());
}

TEST(NumberFormat, HostileCodesStayBounded) {
  // Long runs of placeholders, unbalanced quotes and brackets, lone escapes.
  for (const std::string& code :
       {std::string(5000, '0'), std::string("0.") + std::string(500, '0'), std::string("\"open"),
        std::string("[Red"), std::string("\\"), std::string("E+"), std::string("#/"), std::string("[<]0"),
        std::string(40, '%') + "0", std::string("0") + std::string(40, ','), std::string("?/9999999999"),
        std::string("[hhhhhhhhhhhhhhhhhhhhh]"), std::string(";;;;;;;;;")}) {
    NumberFormat format(code);
    for (double v : {0.0, 1.5, -2.25, 1e300, -1e-300, 45356.5}) {
      const std::string shown = format.format_number(v);
      // 1e300 alone has 301 digits, so the limit leaves room for ordinary output, yet a result as
      // long as the 5000 zeros of the first code fails.
      EXPECT_LT(shown.size(), 2000u) << code;
    }
  }
  // Infinity has no digits to format and shows as the spreadsheet error text.
  EXPECT_EQ(NumberFormat("0").format_number(std::numeric_limits<double>::infinity()), "#NUM!");
}

}  // namespace
}  // namespace vellumo
