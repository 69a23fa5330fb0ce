// Fidelity of the XLSX reader on workbooks that LibreOffice writes: a flat ODF
// spreadsheet with a known grid (dates and times in several formats, percentages,
// currency, decimals, negative numbers, text, booleans, errors, merged cells, aligned
// columns, a hidden and an empty sheet) is saved as XLSX in both date systems, converted back, and every
// cell compared with what a spreadsheet shows for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "converter/readers.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

using Grid = std::vector<std::vector<std::string>>;

const char* const FODS = R"FODS(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
<number:date-style style:name="Niso"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
<number:date-style style:name="Nus"><number:month/><number:text>/</number:text><number:day/><number:text>/</number:text><number:year/></number:date-style>
<number:date-style style:name="Nlong"><number:day-of-week number:style="long"/><number:text>, </number:text><number:month number:textual="true" number:style="long"/><number:text> </number:text><number:day/><number:text>, </number:text><number:year number:style="long"/></number:date-style>
<number:date-style style:name="Ndt"><number:month/><number:text>/</number:text><number:day/><number:text>/</number:text><number:year/><number:text> </number:text><number:hours/><number:text>:</number:text><number:minutes number:style="long"/></number:date-style>
<number:time-style style:name="Ntime"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>
<number:time-style style:name="Nampm"><number:hours/><number:text>:</number:text><number:minutes number:style="long"/><number:text> </number:text><number:am-pm/></number:time-style>
<number:time-style style:name="Nelapsed" number:truncate-on-overflow="false"><number:hours/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>
<number:percentage-style style:name="Npct"><number:number number:decimal-places="1" number:min-decimal-places="1" number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>
<number:percentage-style style:name="Npct0"><number:number number:decimal-places="0" number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>
<number:currency-style style:name="Nusd0" style:volatile="true"><number:currency-symbol number:language="en" number:country="US">$</number:currency-symbol><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:currency-style>
<number:currency-style style:name="Nusd"><number:text>-</number:text><number:currency-symbol number:language="en" number:country="US">$</number:currency-symbol><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/><style:map style:condition="value()&gt;=0" style:apply-style-name="Nusd0"/></number:currency-style>
<number:number-style style:name="Nfix3"><number:number number:decimal-places="3" number:min-decimal-places="3" number:min-integer-digits="1"/></number:number-style>
<number:number-style style:name="Ngroup"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
<number:number-style style:name="Nsci"><number:scientific-number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:min-exponent-digits="2"/></number:number-style>
<number:number-style style:name="Nparen0" style:volatile="true"><number:number number:decimal-places="0" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
<number:number-style style:name="Nparen"><number:text>(</number:text><number:number number:decimal-places="0" number:min-integer-digits="1" number:grouping="true"/><number:text>)</number:text><style:map style:condition="value()&gt;=0" style:apply-style-name="Nparen0"/></number:number-style>
<number:number-style style:name="Nfrac"><number:fraction number:min-integer-digits="0" number:min-numerator-digits="1" number:min-denominator-digits="1"/></number:number-style>
<number:number-style style:name="Nunit"><number:number number:decimal-places="1" number:min-decimal-places="1" number:min-integer-digits="1"/><number:text> kg</number:text></number:number-style>
<number:number-style style:name="Nzero0" style:volatile="true"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style>
<number:number-style style:name="Nzero1" style:volatile="true"><number:text>-</number:text><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style>
<number:number-style style:name="Nzero"><number:text>nil</number:text><style:map style:condition="value()&gt;0" style:apply-style-name="Nzero0"/><style:map style:condition="value()&lt;0" style:apply-style-name="Nzero1"/></number:number-style>
<number:boolean-style style:name="Nbool"><number:boolean/></number:boolean-style>
<style:style style:name="ce_bool" style:family="table-cell" style:data-style-name="Nbool"/>
<style:style style:name="ce_iso" style:family="table-cell" style:data-style-name="Niso"/>
<style:style style:name="ce_us" style:family="table-cell" style:data-style-name="Nus"/>
<style:style style:name="ce_long" style:family="table-cell" style:data-style-name="Nlong"/>
<style:style style:name="ce_dt" style:family="table-cell" style:data-style-name="Ndt"/>
<style:style style:name="ce_time" style:family="table-cell" style:data-style-name="Ntime"/>
<style:style style:name="ce_ampm" style:family="table-cell" style:data-style-name="Nampm"/>
<style:style style:name="ce_elapsed" style:family="table-cell" style:data-style-name="Nelapsed"/>
<style:style style:name="ce_pct" style:family="table-cell" style:data-style-name="Npct"/>
<style:style style:name="ce_pct0" style:family="table-cell" style:data-style-name="Npct0"/>
<style:style style:name="ce_usd" style:family="table-cell" style:data-style-name="Nusd"/>
<style:style style:name="ce_fix3" style:family="table-cell" style:data-style-name="Nfix3"/>
<style:style style:name="ce_group" style:family="table-cell" style:data-style-name="Ngroup"/>
<style:style style:name="ce_sci" style:family="table-cell" style:data-style-name="Nsci"/>
<style:style style:name="ce_paren" style:family="table-cell" style:data-style-name="Nparen"/>
<style:style style:name="ce_frac" style:family="table-cell" style:data-style-name="Nfrac"/>
<style:style style:name="ce_unit" style:family="table-cell" style:data-style-name="Nunit"/>
<style:style style:name="ce_zero" style:family="table-cell" style:data-style-name="Nzero"/>
<style:style style:name="ce_center" style:family="table-cell"><style:table-cell-properties style:text-align-source="fix"/><style:paragraph-properties fo:text-align="center"/></style:style>
<style:style style:name="ce_end" style:family="table-cell"><style:table-cell-properties style:text-align-source="fix"/><style:paragraph-properties fo:text-align="end"/></style:style>
<style:style style:name="ce_start" style:family="table-cell"><style:table-cell-properties style:text-align-source="fix"/><style:paragraph-properties fo:text-align="start"/></style:style>
<style:style style:name="ta_hidden" style:family="table"><style:table-properties table:display="false"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
<table:table table:name="Values">
<table:table-row><table:table-cell office:value-type="string"><text:p>Kind</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Value</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Other</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>iso date</text:p></table:table-cell><table:table-cell table:style-name="ce_iso" office:value-type="date" office:date-value="2024-03-05"><text:p>x</text:p></table:table-cell><table:table-cell table:style-name="ce_iso" office:value-type="date" office:date-value="1904-01-02"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>us date</text:p></table:table-cell><table:table-cell table:style-name="ce_us" office:value-type="date" office:date-value="1999-12-31"><text:p>x</text:p></table:table-cell><table:table-cell table:style-name="ce_long" office:value-type="date" office:date-value="2000-02-29"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>date time</text:p></table:table-cell><table:table-cell table:style-name="ce_dt" office:value-type="date" office:date-value="2024-03-05T14:30:00"><text:p>x</text:p></table:table-cell><table:table-cell table:style-name="ce_time" office:value-type="time" office:time-value="PT09H05M07S"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>times</text:p></table:table-cell><table:table-cell table:style-name="ce_ampm" office:value-type="time" office:time-value="PT18H45M00S"><text:p>x</text:p></table:table-cell><table:table-cell table:style-name="ce_elapsed" office:value-type="time" office:time-value="PT36H30M15S"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>percent</text:p></table:table-cell><table:table-cell table:style-name="ce_pct" office:value-type="percentage" office:value="0.125"><text:p>x</text:p></table:table-cell><table:table-cell table:style-name="ce_pct0" office:value-type="percentage" office:value="-0.075"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>currency</text:p></table:table-cell><table:table-cell table:style-name="ce_usd" office:value-type="currency" office:currency="USD" office:value="1234.5"><text:p>x</text:p></table:table-cell><table:table-cell table:style-name="ce_usd" office:value-type="currency" office:currency="USD" office:value="-99.999"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>decimals</text:p></table:table-cell><table:table-cell table:style-name="ce_fix3" office:value-type="float" office:value="3.14159"><text:p>x</text:p></table:table-cell><table:table-cell table:style-name="ce_group" office:value-type="float" office:value="1234567.891"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>negative</text:p></table:table-cell><table:table-cell table:style-name="ce_paren" office:value-type="float" office:value="-4200"><text:p>x</text:p></table:table-cell><table:table-cell table:style-name="ce_paren" office:value-type="float" office:value="4200"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>zero section</text:p></table:table-cell><table:table-cell table:style-name="ce_zero" office:value-type="float" office:value="0"><text:p>x</text:p></table:table-cell><table:table-cell table:style-name="ce_zero" office:value-type="float" office:value="-2.5"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>scientific</text:p></table:table-cell><table:table-cell table:style-name="ce_sci" office:value-type="float" office:value="12345.678"><text:p>x</text:p></table:table-cell><table:table-cell table:style-name="ce_frac" office:value-type="float" office:value="2.5"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>general</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="0.1"><text:p>x</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="-7.25"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>literal text</text:p></table:table-cell><table:table-cell table:style-name="ce_unit" office:value-type="float" office:value="72.25"><text:p>x</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="123456789012"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>text</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>a|b *c*</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>00123</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>boolean</text:p></table:table-cell><table:table-cell table:style-name="ce_bool" office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell><table:table-cell table:formula="of:=1&gt;2" office:value-type="boolean" office:boolean-value="false"><text:p>FALSE</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>errors</text:p></table:table-cell><table:table-cell table:formula="of:=1/0" office:value-type="float" office:value="0"><text:p>#DIV/0!</text:p></table:table-cell><table:table-cell table:formula="of:=NA()" office:value-type="float" office:value="0"><text:p>#N/A</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>formulas</text:p></table:table-cell><table:table-cell table:formula="of:=[.B12]*20" office:value-type="float" office:value="2"><text:p>2</text:p></table:table-cell><table:table-cell table:formula="of:=CONCATENATE(&quot;a&quot;;&quot;b&quot;)" office:value-type="string" office:string-value="ab"><text:p>ab</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell/><table:table-cell/><table:table-cell/></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>after a gap</text:p></table:table-cell><table:table-cell/><table:table-cell office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell></table:table-row>
</table:table>
<table:table table:name="Merged">
<table:table-row><table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="2" office:value-type="string"><text:p>Block</text:p></table:table-cell><table:covered-table-cell/><table:table-cell office:value-type="string"><text:p>C1</text:p></table:table-cell></table:table-row>
<table:table-row><table:covered-table-cell/><table:covered-table-cell/><table:table-cell office:value-type="float" office:value="2"><text:p>2</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>A3</text:p></table:table-cell><table:table-cell table:number-columns-spanned="2" office:value-type="string"><text:p>Wide</text:p></table:table-cell><table:covered-table-cell/></table:table-row>
</table:table>
<table:table table:name="Aligned">
<table:table-row><table:table-cell office:value-type="string"><text:p>Item</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Qty</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Code</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Ref</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Count</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Done</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>bolts</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="40"><text:p>40</text:p></table:table-cell><table:table-cell table:style-name="ce_center" office:value-type="string"><text:p>B-1</text:p></table:table-cell><table:table-cell table:style-name="ce_end" office:value-type="string"><text:p>r7</text:p></table:table-cell><table:table-cell table:style-name="ce_start" office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell><table:table-cell table:style-name="ce_bool" office:value-type="boolean" office:boolean-value="true"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>nuts</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="125"><text:p>125</text:p></table:table-cell><table:table-cell table:style-name="ce_center" office:value-type="string"><text:p>N-2</text:p></table:table-cell><table:table-cell table:style-name="ce_end" office:value-type="string"><text:p>r9</text:p></table:table-cell><table:table-cell table:style-name="ce_start" office:value-type="float" office:value="12"><text:p>12</text:p></table:table-cell><table:table-cell table:style-name="ce_bool" office:value-type="boolean" office:boolean-value="false"><text:p>x</text:p></table:table-cell></table:table-row>
</table:table>
<table:table table:name="Secret" table:style-name="ta_hidden">
<table:table-row><table:table-cell office:value-type="string"><text:p>hidden value</text:p></table:table-cell></table:table-row>
</table:table>
<table:table table:name="Empty">
<table:table-row><table:table-cell/></table:table-row>
</table:table>
</office:spreadsheet></office:body></office:document>
)FODS";

const std::vector<std::pair<std::string, Grid>> EXPECTED = {
    {"Values",
     {{"Kind", "Value", "Other"},
      {"iso date", "2024-03-05", "1904-01-02"},
      {"us date", "1999-12-31", "2000-02-29"},
      {"date time", "2024-03-05 14:30", "09:05:07"},
      {"times", "18:45", "36:30:15"},
      {"percent", "12.5%", "-8%"},
      {"currency", "$1,234.50", "-$100.00"},
      {"decimals", "3.142", "1,234,567.89"},
      {"negative", "(4,200)", "4,200"},
      {"zero section", "nil", "-2.50"},
      {"scientific", "1.23E+04", "2 1/2"},
      {"general", "0.1", "-7.25"},
      {"literal text", "72.3 kg", "1.23457E+11"},
      {"text", "a|b *c*", "00123"},
      {"boolean", "TRUE", "FALSE"},
      {"errors", "#DIV/0!", "#N/A"},
      {"formulas", "2", "ab"},
      {"", "", ""},
      {"after a gap", "", "1"}}},
    {"Merged", {{"Block", "", "C1"}, {"", "", "2"}, {"A3", "Wide", ""}}},
    {"Aligned",
     {{"Item", "Qty", "Code", "Ref", "Count", "Done"},
      {"bolts", "40", "B-1", "r7", "3", "TRUE"},
      {"nuts", "125", "N-2", "r9", "12", "FALSE"}}},
    {"Secret (hidden)", {{"hidden value"}}},
    {"Empty", {}},
};

// Cells of a table line, with the writer's backslash escapes undone.
std::vector<std::string> split_row(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && std::ispunct(static_cast<unsigned char>(line[i + 1]))) {
      cell += line[++i];
    } else if (line[i] == '|') {
      const auto b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
      cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

std::map<std::string, Grid> parse_sheets(const std::string& md, std::vector<std::string>& order) {
  std::map<std::string, Grid> sheets;
  std::string current;
  std::size_t at = 0;
  while (at < md.size()) {
    std::size_t end = md.find('\n', at);
    if (end == std::string::npos) end = md.size();
    const std::string line = md.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("## ")) {
      current = line.substr(3);
      order.push_back(current);
      sheets[current];
    } else if (line.find("---") != std::string::npos && line.find_first_not_of("|:- ") == std::string::npos) {
      continue;  // the delimiter row, whatever its columns' alignment
    } else if (line.starts_with("|")) {
      sheets[current].push_back(split_row(line));
    }
  }
  return sheets;
}

class XlsxFidelity : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("soffice --version >/dev/null 2>&1") != 0) return;
    dir_ = new test::TempDir;
    std::string fods = FODS;
    test::write_file(dir_->path / "grid.fods", fods);
    const std::string settings =
        "<table:calculation-settings><table:null-date "
        "table:date-value=\"1904-01-01\"/></table:calculation-settings>";
    fods.insert(fods.find("<office:spreadsheet>") + 20, settings);
    test::write_file(dir_->path / "grid1904.fods", fods);
    // One LibreOffice run for every fixture: its start-up is most of the time.
    const std::string cmd = "cd '" + dir_->str() + "' && soffice -env:UserInstallation=file://" +
                            dir_->str() +
                            "/profile --headless --convert-to xlsx --outdir out grid.fods grid1904.fods "
                            ">/dev/null 2>&1";
    converted_ = std::system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static test::TempDir* dir_;
  static bool converted_;
};
test::TempDir* XlsxFidelity::dir_ = nullptr;
bool XlsxFidelity::converted_ = false;

TEST_F(XlsxFidelity, EveryCellShowsWhatTheSpreadsheetShows) {
  if (!dir_) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  ASSERT_TRUE(converted_) << "LibreOffice could not convert the fixtures";
  for (const char* name : {"grid.xlsx", "grid1904.xlsx"}) {
    const std::string md = readers::read_xlsx((dir_->path / "out" / name).string(), {});
    std::vector<std::string> order;
    const std::map<std::string, Grid> got = parse_sheets(md, order);
    std::vector<std::string> expected_order;
    std::size_t cells = 0, matching = 0;
    for (const auto& [sheet, grid] : EXPECTED) {
      expected_order.push_back(sheet);
      auto it = got.find(sheet);
      for (std::size_t r = 0; r < grid.size(); ++r)
        for (std::size_t c = 0; c < grid[r].size(); ++c) {
          ++cells;
          std::string shown = "(missing)";
          if (it != got.end() && r < it->second.size() && c < it->second[r].size()) shown = it->second[r][c];
          if (shown == grid[r][c])
            ++matching;
          else
            ADD_FAILURE() << name << ", sheet " << sheet << ", row " << r + 1 << ", column " << c + 1
                          << ": shows \"" << shown << "\", expected \"" << grid[r][c] << "\"";
        }
      if (it != got.end()) {
        EXPECT_EQ(it->second.size(), grid.size()) << name << ", sheet " << sheet << ": rows";
        for (const auto& row : it->second)
          EXPECT_EQ(row.size(), grid.empty() ? 0 : grid[0].size())
              << name << ", sheet " << sheet << ": columns";
      }
    }
    EXPECT_EQ(order, expected_order) << name;
    EXPECT_NE(md.find("## Empty\n\n*(empty sheet)*\n"), std::string::npos) << md;
    // Columns line up as the cells show: numbers right and truth values centred unless
    // their style says otherwise, text left (asking for nothing) unless it says so.
    EXPECT_NE(md.find("## Aligned\n\n| Item | Qty | Code | Ref | Count | Done |\n"
                      "| --- | ---: | :---: | ---: | --- | :---: |\n"),
              std::string::npos)
        << md;
    std::cout << "[ fidelity ] " << name << ": " << matching << " of " << cells << " cells as shown\n";
    RecordProperty(name, std::to_string(matching) + "/" + std::to_string(cells));
  }
}

// A sheet with a shape and a text box over its cells, as LibreOffice saves it: their text
// follows the table, top to bottom.
TEST(XlsxFidelityTextBoxes, TextOfShapesFollowsTheTable) {
  if (std::system("soffice --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  const char* const source = R"FODS(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Entries">
<table:shapes><draw:custom-shape svg:x="6cm" svg:y="0.5cm" svg:width="6cm" svg:height="2cm"><text:p>Need to add more entries? Start typing below the table.</text:p><draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>
<draw:frame svg:x="6cm" svg:y="4cm" svg:width="6cm" svg:height="2cm"><draw:text-box><text:p>Totals are updated on save.</text:p></draw:text-box></draw:frame></table:shapes>
<table:table-row><table:table-cell office:value-type="string"><text:p>Name</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Amount</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>Rent</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="1200"><text:p>1200</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
)FODS";
  test::TempDir dir;
  test::write_file(dir.path / "boxes.fods", source);
  const std::string cmd = "cd '" + dir.str() + "' && soffice -env:UserInstallation=file://" + dir.str() +
                          "/profile --headless --convert-to xlsx boxes.fods >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string md = readers::read_xlsx(dir.file("boxes.xlsx"), {});
  const std::string want =
      "## Entries\n\n| Name | Amount |\n| --- | ---: |\n| Rent | 1200 |\n\n### Text boxes\n\n"
      "Need to add more entries? Start typing below the table.\n\nTotals are updated on save.\n";
  std::printf("  XLSX text boxes: %s\n", md == want ? "2 of 2 after the table" : "differ");
  EXPECT_EQ(md, want);
}

}  // namespace
}  // namespace vellumo
