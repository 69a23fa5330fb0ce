// Round trip through peers: Markdown written here becomes HTML and EPUB by pandoc, our
// readers turn those back into Markdown, and both Markdown texts are compared by the
// structures a real GFM parser (cmark-gfm) finds in them. Prints the F1 per structure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "converter/converter.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/readers.hpp"
#include "converter/readers/html/html_reader.hpp"
#include "markdown_render.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

const char* SOURCE = R"md(# Getting started

Plain text with *emphasis*, **strong words**, ~~struck~~ and `inline code`, a
[link to the site](https://example.com/docs?page=1&lang=en "Docs") and an
autolink <https://example.org/>. See [the lists](#lists-and-more) below.

![A small diagram](diagram.png)

## Second level with `code`

> A quoted paragraph with *emphasis*.
>
> > A nested quote.

### Third level

```python
def greet(name):
    return f"Hello, {name}!"
```

```
no language here
    indented line
```

# Lists and more

- First item
- Second item with **bold**
  - Nested item one
  - Nested item two
    1. Deep ordered one
    2. Deep ordered two
- Third item

5. Starts at five
6. Six
7. Seven with [a link](https://example.net/seven)

# Tables

| Name | Role | Notes |
| --- | --- | --- |
| Ada | *Engineer* | `x = 1` |
| Grace |  | **Admiral** |
| Linus | Kernel | [site](https://kernel.org) |
|  | Empty name | ~~old~~ |

# Scripts of the world

Русский текст: съешь же ещё этих мягких французских булок.

日本語の文章です。中文文本。한국어 문장.

النص العربي يقرأ من اليمين إلى اليسار.

हिन्दी में एक वाक्य।

Ελληνικά: *καλημέρα* κόσμε.

## Überschrift mit Umlauten

- Élément français
- Ελληνικό στοιχείο
- 日本語の項目
)md";

// Footnotes and formulas, in pandoc's Markdown (which has both); pandoc writes the
// formulas as MathML.
const char* NOTES_SOURCE = R"md(# Notes and formulas

The bridge opened in 1821.[^first] It was rebuilt twice,[^second] and later
widened.[^third]

Euler's identity $e^{i\pi} + 1 = 0$ is famous; so is $a^2 + b^2 = c^2$.
A fraction $\frac{1}{2}$, a root $\sqrt{x}$ and a cube root $\sqrt[3]{y}$.

$$\sum_{i=1}^{n} i = \frac{n(n+1)}{2}$$

$$\int_0^1 x^2 \, dx = \frac{1}{3}$$

## Matrices and more

$$A = \begin{pmatrix} a & b \\ c & d \end{pmatrix}$$

Greek $\alpha + \beta \leq \gamma$, subscripts $x_i$ and $x_{i}^{2}$, a limit
$\lim_{n \to \infty} \frac{1}{n} = 0$, a vector $\vec{v}$ and a set
$\{x \mid x > 0\}$.

A last claim.[^fourth] And one that points back at the first.[^fifth]

[^first]: Opened by the mayor, with *ceremony*.

[^second]: Once after a flood.

    And once after a fire.

[^third]: See the city archive.

[^fourth]: The last note.

[^fifth]: A note with a formula, $x^2$.
)md";

using Bag = std::map<std::string, std::multiset<std::string>>;  // kind -> items

std::string text_of(pugi::xml_node n) {
  std::string out;
  for (pugi::xml_node c : n.children()) {
    std::string_view name = c.name();
    if (name == "text" || name == "code")
      out += c.text().get();
    else if (name == "softbreak" || name == "linebreak")
      out += ' ';
    else
      out += text_of(c);
  }
  return out;
}

void collect(pugi::xml_node n, Bag& bag, int list_depth, int quote_depth, bool image_targets) {
  std::string_view name = n.name();
  int lists = list_depth + (name == "list");
  int quotes = quote_depth + (name == "block_quote");
  if (name == "heading")
    bag["heading"].insert(std::string("h") + n.attribute("level").value() + ":" + text_of(n));
  if (name == "paragraph") bag["paragraph"].insert(text_of(n));
  if (name == "item") {
    pugi::xml_node list = n.parent();
    std::string type = list.attribute("type").value();
    bag["list item"].insert(std::to_string(list_depth) + ":" + type + ":" + text_of(n.child("paragraph")));
  }
  if (name == "block_quote")
    bag["block quote"].insert(std::to_string(quotes) + ":" + text_of(n.child("paragraph")));
  if (name == "code_block")
    bag["code"].insert(std::string("block:") + n.attribute("info").value() + ":" + n.text().get());
  if (name == "code") bag["code"].insert(std::string("span:") + n.text().get());
  if (name == "emph" || name == "strong" || name == "strikethrough")
    bag["emphasis"].insert(std::string(name) + ":" + text_of(n));
  if (name == "link") bag["link"].insert(text_of(n) + "->" + n.attribute("destination").value());
  if (name == "image")
    bag["image"].insert(text_of(n) +
                        (image_targets ? std::string("->") + n.attribute("destination").value() : ""));
  if (name == "table") {
    int row = 0;
    for (pugi::xml_node r : n.children()) {
      int col = 0;
      for (pugi::xml_node cell : r.children("table_cell"))
        bag["table cell"].insert(std::to_string(row) + ":" + std::to_string(col++) + ":" + text_of(cell));
      ++row;
    }
  }
  for (pugi::xml_node c : n.children()) collect(c, bag, lists, quotes, image_targets);
}

Bag structures(const std::string& markdown, bool image_targets) {
  test::TempDir dir;
  test::write_file(dir.path / "in.md", markdown);
  std::string xml =
      test::run_output("cmark-gfm -t xml -e table -e strikethrough -e autolink '" + dir.file("in.md") + "'");
  pugi::xml_document doc;
  doc.load_string(xml.c_str());
  Bag bag;
  collect(doc.document_element(), bag, 0, 0, image_targets);
  return bag;
}

// F1 per kind of structure, over multisets of items.
std::map<std::string, double> f1_scores(const Bag& expected, const Bag& actual, std::ostream& report) {
  std::map<std::string, double> scores;
  for (const auto& [kind, want] : expected) {
    static const std::multiset<std::string> NONE;
    auto found = actual.find(kind);
    const std::multiset<std::string>& got = found == actual.end() ? NONE : found->second;
    std::size_t matched = 0;
    std::multiset<std::string> rest = got;
    for (const std::string& item : want) {
      auto at = rest.find(item);
      if (at != rest.end()) {
        ++matched;
        rest.erase(at);
      } else {
        report << "    missing " << kind << ": " << item << "\n";
      }
    }
    for (const std::string& item : rest) report << "    extra   " << kind << ": " << item << "\n";
    double precision = got.empty() ? 0 : static_cast<double>(matched) / static_cast<double>(got.size());
    double recall = static_cast<double>(matched) / static_cast<double>(want.size());
    scores[kind] = precision + recall == 0 ? 0 : 2 * precision * recall / (precision + recall);
  }
  return scores;
}

std::string loose(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '*' || c == '_' || c == '`' || c == '\\') continue;
    if (c == '\n' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Footnotes as a reader sees them: each reference, by the words before it, with the
// text of the note it leads to.
Bag footnotes(const std::string& markdown, bool braces) {
  std::map<std::string, std::string> definitions;
  std::string body, current;
  std::istringstream lines(markdown);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("[^") && line.find("]:") != std::string::npos) {
      current = line.substr(2, line.find("]:") - 2);
      definitions[current] = line.substr(line.find("]:") + 2);
    } else if (!current.empty() && (line.empty() || line.starts_with("    "))) {
      definitions[current] += " " + line;
    } else {
      current.clear();
      body += line + "\n";
    }
  }
  Bag bag;
  for (std::size_t at = body.find("[^"); at != std::string::npos; at = body.find("[^", at + 2)) {
    std::size_t end = body.find(']', at);
    if (end == std::string::npos) break;
    std::string before = loose(body.substr(at >= 16 ? at - 16 : 0, at >= 16 ? 16 : at));
    std::string item = before + " -> " + loose(definitions[body.substr(at + 2, end - at - 2)]);
    if (!braces) std::erase_if(item, [](char c) { return c == '{' || c == '}'; });
    bag["footnote"].insert(item);
  }
  return bag;
}

// Formulas between dollars, without blanks (and, for MathML written back without its
// TeX, without the braces that only group).
Bag formulas(const std::string& markdown, bool braces) {
  Bag bag;
  std::size_t at = 0;
  while ((at = markdown.find('$', at)) != std::string::npos) {
    const bool display = markdown.compare(at, 2, "$$") == 0;
    const std::string delimiter = display ? "$$" : "$";
    std::size_t end = markdown.find(delimiter, at + delimiter.size());
    if (end == std::string::npos) break;
    std::string tex;
    for (char c : markdown.substr(at + delimiter.size(), end - at - delimiter.size()))
      if (c != ' ' && c != '\n' && (braces || (c != '{' && c != '}'))) tex += c;
    bag["math"].insert((display ? "display:" : "inline:") + tex);
    at = end + delimiter.size();
  }
  return bag;
}

void print_scores(const std::string& label, const Bag& expected,
                  const std::map<std::string, double>& scores) {
  std::cout << "[ fidelity ] " << label << " F1 (items):";
  for (const auto& [kind, f1] : scores)
    std::cout << "  " << kind << " " << std::fixed << std::setprecision(3) << f1 << " ("
              << expected.at(kind).size() << ")";
  std::cout << "\n";
}

class Fidelity : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_program("pandoc") || !test::have_program("cmark-gfm"))
      GTEST_SKIP() << "pandoc or cmark-gfm not installed";
    test::write_file(dir.path / "source.md", SOURCE);
    // A 1x1 PNG for the image, so that pandoc can put it into the book.
    test::write_file(
        dir.path / "diagram.png",
        std::string(
            "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde\0\0\0\x0cIDATx\x9c"
            "c\xf8\xcf\xc0\0\0\x03\x01\x01\0\xc9\xfe\x92\xef\0\0\0\0IEND\xae\x42\x60\x82",
            69));
  }

  std::string pandoc(const std::string& args, const char* from = "gfm", const char* source = "source.md",
                     const char* title = "Fidelity") {
    return test::run_output("cd '" + dir.str() + "' && pandoc -f " + from + " " + source +
                            " --metadata title=" + title + " " + args + " 2>&1");
  }

  void expect_fidelity(const std::string& label, std::string ours, bool image_targets) {
    // Our output starts with the title pandoc adds (and a book's facts); the comparison
    // starts after them.
    std::size_t at = ours.find("# Getting started");
    ASSERT_NE(at, std::string::npos) << ours;
    ours = ours.substr(at);
    std::ostringstream details;
    const Bag expected = structures(SOURCE, image_targets);
    auto scores = f1_scores(expected, structures(ours, image_targets), details);
    print_scores(label, expected, scores);
    std::cout << details.str();
    for (const auto& [kind, f1] : scores) EXPECT_GE(f1, 0.98) << label << " " << kind << "\n" << ours;
  }

  // A book's title stands once: its headings are the source's under the title heading.
  void expect_title_once(const std::string& label, const std::string& ours, const std::string& source,
                         const std::string& title) {
    std::ostringstream details;
    Bag expected = structures("# " + title + "\n\n" + source, false);
    Bag got = structures(ours, false);
    const Bag want{{"heading", expected["heading"]}};
    auto scores = f1_scores(want, got, details);
    print_scores(label + " with its title", want, scores);
    std::cout << details.str();
    EXPECT_GE(scores["heading"], 0.98) << label << "\n" << ours;
  }

  // Footnotes and formulas of NOTES_SOURCE come back.
  void expect_notes_and_math(const std::string& label, const std::string& ours, double math_floor,
                             bool braces) {
    std::ostringstream details;
    Bag expected = footnotes(NOTES_SOURCE, braces);
    Bag want_math = formulas(NOTES_SOURCE, braces);
    expected.insert(want_math.begin(), want_math.end());
    Bag got = footnotes(ours, braces);
    Bag got_math = formulas(ours, braces);
    got.insert(got_math.begin(), got_math.end());
    auto scores = f1_scores(expected, got, details);
    print_scores(label, expected, scores);
    std::cout << details.str();
    EXPECT_GE(scores["footnote"], 0.95) << label << "\n" << ours;
    EXPECT_GE(scores["math"], math_floor) << label << "\n" << ours;
    // No arrow of a back-link is left.
    EXPECT_EQ(ours.find("\u21A9"), std::string::npos) << ours;
  }

  test::TempDir dir;
};

TEST_F(Fidelity, HtmlByPandocComesBackWithItsStructure) {
  pandoc("-t html5 -s -o page.html");
  expect_fidelity("HTML", readers::read_html(dir.file("page.html"), {}), true);
  // Parsed in pieces, cut wherever possible, the page gives the same Markdown.
  const std::string text = readers::decode_html(test::read_file(dir.path / "page.html"));
  readers::HtmlSettings whole, pieces;
  pieces.piece_bytes = 1;
  pieces.scored_page_bytes = 0;
  EXPECT_GT(readers::plan_html_pieces(text, true, 1).pieces.size(), 10u);
  EXPECT_EQ(markdown::render(readers::html_to_document(text, pieces).document),
            markdown::render(readers::html_to_document(text, whole).document));
}

TEST_F(Fidelity, EpubByPandocComesBackWithItsStructure) {
  pandoc("-o book.epub");
  const std::string ours = readers::read_epub(dir.file("book.epub"), {});
  expect_fidelity("EPUB", ours, false);
  expect_title_once("EPUB", ours, SOURCE, "Fidelity");
}

class NotesFidelity : public Fidelity {
 protected:
  void SetUp() override {
    Fidelity::SetUp();
    if (IsSkipped()) return;
    test::write_file(dir.path / "notes.md", NOTES_SOURCE);
  }
  std::string notes_pandoc(const std::string& args) {
    return pandoc("--mathml " + args, "markdown", "notes.md", "Notes");
  }
};

TEST_F(NotesFidelity, HtmlFootnotesAndMathMl) {
  notes_pandoc("-t html5 -s -o notes.html");
  expect_notes_and_math("HTML notes and math", readers::read_html(dir.file("notes.html"), {}), 0.9, true);
  // Without the TeX that pandoc keeps beside the MathML, the formulas are spelled from
  // the presentation elements.
  std::string page = test::read_file(dir.path / "notes.html");
  for (std::size_t at; (at = page.find("<annotation encoding")) != std::string::npos;)
    page.erase(at, page.find("</annotation>", at) + 13 - at);
  test::write_file(dir.path / "bare.html", page);
  expect_notes_and_math("HTML notes and MathML without TeX", readers::read_html(dir.file("bare.html"), {}),
                        0.9, false);
}

TEST_F(NotesFidelity, EpubFootnotesMathMlAndOneTitle) {
  notes_pandoc("-o notes.epub");
  const std::string ours = readers::read_epub(dir.file("notes.epub"), {});
  expect_notes_and_math("EPUB notes and math", ours, 0.9, true);
  expect_title_once("EPUB notes", ours, NOTES_SOURCE, "Notes");
  // EPUB 2 marks its notes differently (no epub:type, notes in a div).
  notes_pandoc("-t epub2 -o notes2.epub");
  const std::string ours2 = readers::read_epub(dir.file("notes2.epub"), {});
  expect_notes_and_math("EPUB 2 notes and math", ours2, 0.9, true);
  expect_title_once("EPUB 2 notes", ours2, NOTES_SOURCE, "Notes");
}

}  // namespace
}  // namespace vellumo
