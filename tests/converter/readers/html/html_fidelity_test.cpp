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
#include "converter/readers/html/html_reader.hpp"
#include "converter/readers/readers.hpp"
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

  std::string pandoc(const std::string& args) {
    return test::run_output("cd '" + dir.str() + "' && pandoc -f gfm source.md --metadata title=Fidelity " +
                            args + " 2>&1");
  }

  void expect_fidelity(const std::string& label, std::string ours, bool image_targets) {
    // Our output starts with the title pandoc adds; the comparison starts after it.
    const std::string title = "# Fidelity\n\n";
    std::size_t at = ours.rfind(title, ours.find("# Getting started"));
    ASSERT_NE(at, std::string::npos) << ours;
    ours = ours.substr(at + title.size());
    std::ostringstream details;
    const Bag expected = structures(SOURCE, image_targets);
    auto scores = f1_scores(expected, structures(ours, image_targets), details);
    std::cout << "[ fidelity ] " << label << " F1 (items):";
    for (const auto& [kind, f1] : scores)
      std::cout << "  " << kind << " " << std::fixed << std::setprecision(3) << f1 << " ("
                << expected.at(kind).size() << ")";
    std::cout << "\n" << details.str();
    for (const auto& [kind, f1] : scores) EXPECT_GE(f1, 0.98) << label << " " << kind << "\n" << ours;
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
  EXPECT_GT(readers::plan_html_pieces(text, true, 1).pieces.size(), 10u);
  EXPECT_EQ(markdown::render(readers::html_to_document(text, pieces).document),
            markdown::render(readers::html_to_document(text, whole).document));
}

TEST_F(Fidelity, EpubByPandocComesBackWithItsStructure) {
  pandoc("-o book.epub");
  expect_fidelity("EPUB", readers::read_epub(dir.file("book.epub"), {}), false);
}

}  // namespace
}  // namespace vellumo
