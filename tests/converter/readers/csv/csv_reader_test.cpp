#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/readers.hpp"
#include "markdown_render.hpp"

namespace vellumo {
namespace {

std::string convert(const std::string& bytes, bool infer_header = true) {
  test::TempDir dir;
  test::write_file(dir.path / "in.csv", bytes);
  ConverterOptions options;
  options.table_infer_header = infer_header;
  return readers::read_csv(dir.file("in.csv"), options);
}

struct Case {
  const char* name;
  std::string input;
  std::string markdown;
};

// With the first record as the header row.
const std::vector<Case> CASES = {
    {"comma", "a,b\n1,2\n", "| a | b |\n| --- | --- |\n| 1 | 2 |\n"},
    {"semicolon with decimal commas", "name;price\nx;1,5\ny;2,25\n",
     "| name | price |\n| --- | --- |\n| x | 1,5 |\n| y | 2,25 |\n"},
    {"tab with commas in prose", "id\ttext\n1\tHello, world\n2\ta, b, c\n",
     "| id | text |\n| --- | --- |\n| 1 | Hello, world |\n| 2 | a, b, c |\n"},
    {"pipe", "a|b|c\n1|2|3\n", "| a | b | c |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n"},
    {"quoted delimiters do not split", "k,v\n\"x,y\",\"1,2,3\"\n\"p\",q\n",
     "| k | v |\n| --- | --- |\n| x,y | 1,2,3 |\n| p | q |\n"},
    {"quoted semicolons", "a;b\n\"x;y\";2\n3;\"z;;\"\n",
     "| a | b |\n| --- | --- |\n| x;y | 2 |\n| 3 | z;; |\n"},
    {"doubled quotes", "a,b\n\"say \"\"hi\"\"\",\"\"\"\"\n",
     "| a | b |\n| --- | --- |\n| say \"hi\" | \" |\n"},
    {"newlines inside quotes", "a,b\n\"one\ntwo\",\"x\r\ny\"\n",
     "| a | b |\n| --- | --- |\n| one<br>two | x<br>y |\n"},
    {"CR LF and no final line end", "a,b\r\n1,2\r\n3,4", "| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n"},
    {"empty fields", "a,b,c\n,,\n1,,\n", "| a | b | c |\n| --- | --- | --- |\n|  |  |  |\n| 1 |  |  |\n"},
    {"ragged rows padded to the widest", "a,b\n1,2,3\n4\n",
     "| a | b |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n| 4 |  |  |\n"},
    {"blank lines skipped", "\n\na,b\n\n  \n1,2\n\n", "| a | b |\n| --- | --- |\n| 1 | 2 |\n"},
    {"single column", "name\nAda\nBob\n", "| name |\n| --- |\n| Ada |\n| Bob |\n"},
    {"single column with a stray comma", "name\nSmith, John\nAda\n\"Doe\"\n",
     "| name |\n| --- |\n| Smith, John |\n| Ada |\n| Doe |\n"},
    {"stray quote in an unquoted field is literal", "a,b\n5\" disk,x\"y\n",
     "| a | b |\n| --- | --- |\n| 5\" disk | x\"y |\n"},
    {"text after a closing quote is kept", "a,b\n\"ab\"cd,\"e\"  \n",
     "| a | b |\n| --- | --- |\n| abcd | e |\n"},
    {"unterminated quote runs to the end", "a,b\n1,\"open\n2,3\n",
     "| a | b |\n| --- | --- |\n| 1 | open<br>2,3 |\n"},
    {"blank before an opening quote", "a, b\n1, \"x, y\"\n", "| a | b |\n| --- | --- |\n| 1 | x, y |\n"},
    {"markdown-looking cells", "a,b,c,d\n*x*,# h,1. a,a|b\n",
     "| a | b | c | d |\n| --- | --- | --- | --- |\n| \\*x\\* | # h | 1. a | a\\|b |\n"},
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "a,b\n1,2\n",
     "| a | b |\n| --- | --- |\n| 1 | 2 |\n"},
    // Sparse enough that the bytes cannot pass for UTF-16.
    {"NUL bytes", std::string("name,value\nx\0y,\"\0\"\nplain,text\n", 30),
     "| name | value |\n| --- | --- |\n| x\xEF\xBF\xBDy | \xEF\xBF\xBD |\n| plain | text |\n"},
    {"empty file", "", ""},
    {"only blank lines", "\n\r\n  \n", ""},
};

TEST(CsvReader, ConvertsToOneTable) {
  for (const Case& c : CASES) EXPECT_EQ(convert(c.input), c.markdown) << c.name;
}

TEST(CsvReader, WithoutHeaderInferenceEveryRecordIsABodyRow) {
  EXPECT_EQ(convert("a,b\n1,2,3\n", false), "|  |  |  |\n| --- | --- | --- |\n| a | b |  |\n| 1 | 2 | 3 |\n");
  EXPECT_EQ(convert("\n", false), "");
}

// Rows of a few thousand cells reach the writer in pieces; the row must come out whole.
TEST(CsvReader, WideRecordsStayOneRow) {
  std::string csv, header = "|";
  for (int i = 0; i < 2500; ++i) {
    bool quoted = i % 1023 == 0 || i % 1024 == 0;
    const std::string n = std::to_string(i);
    if (i) csv += ',';
    csv.append(quoted ? "\"q\"\"" : "").append(n).append(quoted ? "\"" : "");
    header.append(quoted ? " q\"" : " ").append(n).append(" |");
  }
  csv += "\nx\n";
  std::string want = header + "\n|";
  for (int i = 0; i < 2500; ++i) want += " --- |";
  want += "\n| x |";
  for (int i = 1; i < 2500; ++i) want += "  |";
  EXPECT_EQ(convert(csv), want + "\n");
}

TEST(CsvReader, DecodesLegacyAndUtf16Text) {
  // "Café;Straße" in Windows-1252, long enough for detection to be sure.
  std::string cp1252 =
      "Name;Stra\xDF"
      "e\n";
  for (int i = 0; i < 20; ++i)
    cp1252 +=
        "Caf\xE9 M\xFCller;K\xF6nigstra\xDF"
        "e " +
        std::to_string(i) + "\n";
  std::string md = convert(cp1252);
  EXPECT_EQ(md.substr(0, md.find('\n')), "| Name | Straße |");
  EXPECT_NE(md.find("| Café Müller | Königstraße 0 |\n"), std::string::npos) << md;

  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("a;b\n1;2\n")) utf16 += {c, '\0'};
  EXPECT_EQ(convert(utf16), "| a | b |\n| --- | --- |\n| 1 | 2 |\n");
}

// The cell texts a GFM renderer sees, in order, header cells first.
std::vector<std::string> rendered_cells(const std::string& html) {
  std::vector<std::string> cells;
  for (std::size_t p = 0; (p = html.find("<t", p)) != std::string::npos;) {
    if (html.compare(p, 4, "<th>") != 0 && html.compare(p, 4, "<td>") != 0) {
      ++p;
      continue;
    }
    std::size_t end = html.find("</t", p);
    cells.push_back(html.substr(p + 4, end - p - 4));
    p = end;
  }
  return cells;
}

TEST(CsvReader, TablesRenderBackToTheCellTexts) {
  if (!test::have_cmark_gfm()) GTEST_SKIP() << "cmark-gfm not installed";
  const std::string br = "<!-- raw HTML omitted -->";  // the renderer's safe mode hides <br>
  struct RenderCase {
    std::string input;
    std::vector<std::string> cells;
  };
  const std::vector<RenderCase> cases = {
      {"a,b\n*x*,# h\n1. a,a|b\n", {"a", "b", "*x*", "# h", "1. a", "a|b"}},
      {"k;v\n\"x;y\";\"say \"\"hi\"\"\"\n", {"k", "v", "x;y", "say \"hi\""}},
      {"h1\th2\n\"two\nlines\"\t<b>&amp;</b>\n", {"h1", "h2", "two" + br + "lines", "<b>&amp;</b>"}},
      {"a|b|c\n- x|> q|`c`\n", {"a", "b", "c", "- x", "> q", "`c`"}},
  };
  for (const RenderCase& c : cases) {
    std::string md = convert(c.input);
    std::vector<std::string> want;
    for (const std::string& cell : c.cells) {
      std::string escaped = test::html_escape(cell);
      for (std::size_t p = 0; (p = escaped.find("&lt;!-- raw HTML omitted --&gt;", p)) != std::string::npos;)
        escaped.replace(p, 31, br);
      want.push_back(escaped);
    }
    EXPECT_EQ(rendered_cells(test::render_gfm(md)), want) << "markdown:\n" << md;
  }
}

TEST(CsvReader, HostileInputStaysBounded) {
  // One enormous quoted field full of doubled quotes.
  std::string big = "h\n\"";
  for (int i = 0; i < 200000; ++i) big += "ab\"\"";
  EXPECT_EQ(convert(big).size(), std::string("| h |\n| --- |\n|  |\n").size() + 200000 * 3);

  // A record with a quarter of a million columns over many one-column records: the
  // body rows are not padded out to that width, which would multiply the output.
  std::string wide(250000, ',');
  wide += "\n";
  for (int i = 0; i < 20000; ++i) wide += "x\n";
  std::string md = convert(wide);
  EXPECT_LT(md.size(), 16 * wide.size());
  EXPECT_EQ(md.substr(md.size() - 12), "| x |\n| x |\n");
}

TEST(CsvReader, MissingFileIsAConversionError) {
  EXPECT_THROW(readers::read_csv("/nonexistent/x.csv", ConverterOptions{}), ConversionError);
}

}  // namespace
}  // namespace vellumo
