// Round trip: our own Markdown documents become DOCX through pandoc, and through
// LibreOffice re-saving pandoc's files, come back through the DOCX reader and are
// compared with the originals structure by structure, both sides parsed by cmark-gfm.
// Prints F1 per structure kind and the text-token score.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>

#include <pugixml.hpp>

#include "converter/readers.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

// ---------------------------------------------------------------- the documents

struct Fixture {
  std::string name;
  std::string source;    // what pandoc reads
  std::string format;    // pandoc's input format
  std::string expected;  // the Markdown the reader should give back; the source when empty
  // False for what LibreOffice loses on import, which no reader could recover from its
  // file: pandoc's equations vanish, and an item's second paragraph turns into a bullet.
  bool via_libreoffice = true;
};

std::vector<Fixture> fixtures() {
  std::vector<Fixture> f;
  f.push_back({"report", R"(# Annual report

Intro paragraph with **bold**, *italic*, ~~struck~~ and `inline code` text,
continued on a second line of the same paragraph.

## Second level

### Third level

#### Fourth level

##### Fifth level

###### Sixth level

Links: [the site](https://example.org/page), <https://example.com/auto>, and [back to the top](#annual-report).

| Name | Value | Note |
| --- | --- | --- |
| alpha | **1** | *first* |
| beta | `2` | [link](https://example.net/x) |
| gamma | 3 and more | plain |

A paragraph with a note[^1] and another one[^2].

![A small picture](pic.png)

> A quotation that spans
> two lines.

```
int main() {
  return 0;
}
```

Closing paragraph.

[^1]: The first note.

[^2]: The second note with **bold** text.
)",
               "gfm+tex_math_dollars", ""});
  f.push_back({"lists", R"(# Lists

- bullet one
- bullet two
  - nested two a
  - nested two b
    1. deep one
    2. deep two
- bullet three

Text between the lists.

1. Step one
2. Step two
   - detail a
   - detail b
3. Step three

Another break.

4. Restarted at four
5. Five
6. Six

- a
  - b
    - c
      - d
)",
               "gfm+tex_math_dollars", ""});
  f.push_back({"item-paragraphs", R"(1. Step one

   More about step one.

2. Step two
   - detail a

     A second paragraph of a nested item.

3. Step three
)",
               "gfm+tex_math_dollars", "", false});
  f.push_back({"equations", R"(# Equations

Inline $x^{2} + y^{2} = z^{2}$ and $\frac{a}{b}$ and $\sqrt{x}$ and $\alpha \leq \beta$ and $\sqrt[3]{8}$.

$$\sum_{i=1}^{n} i = \frac{n(n+1)}{2}$$

$$\int_{0}^{1} f(x) dx$$

Structures: $\begin{pmatrix} 1 & 0 \\ 0 & 1 \end{pmatrix}$ and $\hat{a} + \vec{v} + \bar{x}$.

Functions: $\sin x + \log y$ and $\lim_{n \rightarrow \infty} a_{n}$ and $x_{i}^{2}$ and $\prod_{k} k$.

Sets: $\mathbb{R}$ and $\{a, b\}$ and $\overline{z}$.
)",
               "gfm+tex_math_dollars", "", false});
  // Display and inline formulas spelled as a person writes them; scored also as written.
  f.push_back({"formulas", R"(# Formulas

Compound interest $\left(1+\frac{1}{n}\right)^{n}$ and the estimate $\hat{\beta}_{0}$.

$$\binom{n}{k}=\frac{n!}{k!(n-k)!}$$

$$e^{x}=\sum_{k=0}^{\infty} \frac{x^{k}}{k!}$$

Roots $\sqrt[3]{x+1}$ and $\bar{x}^{2}$ and $a_{ij}$ and $\vec{F}=m\vec{a}$.

$$\int_{a}^{b} f(x)dx=F(b)-F(a)$$

$$\det\begin{pmatrix}a & b \\ c & d\end{pmatrix}=ad-bc$$

$$\lim_{x\rightarrow 0} \frac{\sin x}{x}=1$$

Sets $A\cup B\subseteq\mathbb{R}$ and $\{x\mid x>0\}$ and $f(x)=x^{2}$.

$$\sigma=\sqrt{\frac{1}{N}\sum_{i=1}^{N} (x_{i}-\mu)^{2}}$$
)",
               "gfm+tex_math_dollars", "", false});
  f.push_back({"scripts", R"(# Многоязычный текст

Русский абзац с **жирным** словом и *курсивом*.

## 中文标题

这是一个中文段落，包含**强调**文字。

### العربية

هذه فقرة باللغة العربية.

Ελληνικά: καλημέρα κόσμε. עברית: שלום עולם. हिन्दी: नमस्ते दुनिया। 日本語：こんにちは世界。

- 列表项一
- 列表项二

| 名前 | 値 |
| --- | --- |
| 東京 | 一 |
)",
               "gfm+tex_math_dollars", ""});
  f.push_back({"merged",
               "<h1>Merged cells</h1><table><tr><th colspan=\"2\">wide</th><th>c</th></tr>"
               "<tr><td rowspan=\"2\">tall</td><td><b>x</b></td><td>y</td></tr><tr><td>z</td><td>w</td></tr>"
               "<tr><td>p</td><td colspan=\"2\">q spans two</td></tr></table><p>After the table.</p>",
               "html",
               "# Merged cells\n\n| wide |  | c |\n| --- | --- | --- |\n| tall | **x** | y |\n|  | z | w |\n"
               "| p | q spans two |  |\n\nAfter the table.\n"});
  return f;
}

// A 2 x 2 PNG, made here so that no binary file is committed.
std::string tiny_png() {
  const unsigned char bytes[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                                 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                                 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
                                 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00,
                                 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92, 0xef, 0x00, 0x00, 0x00,
                                 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// ---------------------------------------------------------------- structure

using Bag = std::map<std::string, int>;

struct Structure {
  std::map<std::string, Bag> kinds;  // kind -> items
  std::vector<std::string> tokens;   // the words in reading order
};

std::string collapse(const std::string& s) {
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool nbsp = s.compare(i, 2, "\xC2\xA0") == 0;
    if (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || nbsp) {
      blank = true;
      if (nbsp) ++i;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += s[i];
  }
  return out;
}

std::string math_key(std::string latex) {
  for (const char* drop : {"\\left", "\\right"}) {
    for (std::size_t k; (k = latex.find(drop)) != std::string::npos;) latex.erase(k, std::strlen(drop));
  }
  std::string out;
  for (char c : latex)
    if (c != ' ' && c != '{' && c != '}' && c != '\n') out += c;
  return out;
}

// The formula as spelled, up to spaces: braces, fences and commands all count.
std::string as_written(const std::string& latex) {
  std::string out;
  for (char c : latex)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

// Things cmark-gfm 0.29 does not parse (footnotes, dollar math) become placeholder words,
// and their contents items of their own.
std::string extract_notes_and_math(const std::string& md, Structure& s, std::string& note_bodies,
                                   std::vector<std::string>& note_order) {
  std::string body;
  std::istringstream in(md);
  std::string line;
  std::map<std::string, std::string> notes;
  std::string current;
  std::vector<std::string> kept;
  bool in_note = false;
  while (std::getline(in, line)) {
    static const std::regex def(R"(^\[\^([^\]]+)\]:\s?(.*)$)");
    std::smatch m;
    if (std::regex_match(line, m, def)) {
      current = m[1];
      notes[current] = m[2];
      in_note = true;
      continue;
    }
    if (in_note && (line.empty() || line.starts_with("    "))) {
      notes[current] += "\n" + (line.empty() ? line : line.substr(4));
      continue;
    }
    in_note = false;
    kept.push_back(line);
  }
  for (const std::string& l : kept) body += l + "\n";
  // References in order of appearance; the note items are keyed by their text later.
  static const std::regex ref(R"(\[\^([^\]]+)\])");
  std::string out;
  auto begin = std::sregex_iterator(body.begin(), body.end(), ref);
  std::size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    out += body.substr(last, static_cast<std::size_t>(it->position()) - last);
    out += "FNREF";
    note_order.push_back(notes.count((*it)[1]) ? notes[(*it)[1]] : std::string("?"));
    last = static_cast<std::size_t>(it->position() + it->length());
  }
  out += body.substr(last);
  for (const auto& [label, text] : notes) note_bodies += text + "\n\n* * *\n\n";

  static const std::regex display(R"(\$\$([^$]+)\$\$)");
  static const std::regex inline_math(R"(\$([^$\n]+)\$)");
  std::string result;
  for (auto [re, word] : {std::pair{&display, "MATHD"}, std::pair{&inline_math, "MATHI"}}) {
    result.clear();
    std::size_t at = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), *re); it != std::sregex_iterator(); ++it) {
      result += out.substr(at, static_cast<std::size_t>(it->position()) - at);
      result += word;
      s.kinds["math"][std::string(word) + ":" + math_key((*it)[1])]++;
      s.kinds["math as written"][std::string(word) + ":" + as_written((*it)[1])]++;
      at = static_cast<std::size_t>(it->position() + it->length());
    }
    result += out.substr(at);
    out = result;
  }
  return out;
}

pugi::xml_document cmark_tree(const std::string& md, test::TempDir& dir, const std::string& name) {
  test::write_file(dir.path / name, md);
  std::string xml = test::run_output("cmark-gfm -t xml -e table -e strikethrough '" + dir.file(name) + "'");
  pugi::xml_document doc;
  doc.load_string(xml.c_str());
  return doc;
}

std::string text_of(const pugi::xml_node& n) {
  std::string out;
  for (pugi::xml_node c : n.children()) {
    const std::string_view name = c.name();
    if (name == "text" || name == "code") out += c.text().get();
    if (name == "softbreak" || name == "linebreak") out += ' ';
    if (name != "list" && name != "text" && name != "code")
      out += text_of(c);  // nested lists speak for themselves
    if (name == "paragraph" || name == "heading") out += ' ';
  }
  return out;
}

void walk(const pugi::xml_node& n, Structure& s, int list_depth, int& tables) {
  for (pugi::xml_node c : n.children()) {
    const std::string name = c.name();
    if (name == "heading") {
      s.kinds["heading"]["h" + std::string(c.attribute("level").value()) + ":" + collapse(text_of(c))]++;
    } else if (name == "paragraph") {
      s.kinds["paragraph"][collapse(text_of(c))]++;
    } else if (name == "list") {
      const bool ordered = std::string_view(c.attribute("type").value()) == "ordered";
      int items = 0;
      for (pugi::xml_node i : c.children("item")) {
        ++items;
        s.kinds["list item"]
               [std::to_string(list_depth) + (ordered ? ":ol:" : ":ul:") + collapse(text_of(i))]++;
      }
      s.kinds["list"][std::to_string(list_depth) +
                      (ordered ? ":ol:" + std::string(c.attribute("start").value()) : ":ul") + ":" +
                      std::to_string(items)]++;
      walk(c, s, list_depth + 1, tables);
      continue;
    } else if (name == "table") {
      const int t = tables++;
      int r = 0;
      for (pugi::xml_node row : c.children()) {
        int col = 0;
        for (pugi::xml_node cell : row.children("table_cell"))
          s.kinds["table cell"][std::to_string(t) + ":" + std::to_string(r) + ":" + std::to_string(col++) +
                                ":" + collapse(text_of(cell))]++;
        ++r;
      }
    } else if (name == "strong" || name == "emph" || name == "strikethrough") {
      s.kinds["emphasis"][name + ":" + collapse(text_of(c))]++;
    } else if (name == "code") {
      s.kinds["code"][std::string("code:") + c.text().get()]++;
    } else if (name == "code_block") {
      s.kinds["code"][std::string("block:") + collapse(c.text().get())]++;
    } else if (name == "link") {
      std::string dest = c.attribute("destination").value();
      if (dest.ends_with('/')) dest.pop_back();  // LibreOffice adds a slash to bare host names
      s.kinds["link"][dest + " " + collapse(text_of(c))]++;
    } else if (name == "image") {
      s.kinds["image"][collapse(text_of(c))]++;
    } else if (name == "block_quote") {
      s.kinds["quote"][collapse(text_of(c))]++;
    }
    if (name == "text" || name == "code" || name == "code_block") {
      std::istringstream words(c.text().get());
      for (std::string w; words >> w;) s.tokens.push_back(w);
    }
    walk(c, s, list_depth, tables);
  }
}

Structure structure_of(const std::string& md, test::TempDir& dir, const std::string& name) {
  Structure s;
  std::string note_bodies;
  std::vector<std::string> note_order;
  const std::string body = extract_notes_and_math(md, s, note_bodies, note_order);
  int tables = 0;
  walk(cmark_tree(body, dir, name + ".md").document_element(), s, 0, tables);
  // Note texts, parsed the same way: one thematic break between two notes.
  pugi::xml_document notes = cmark_tree(note_bodies, dir, name + ".notes.md");
  std::vector<std::string> texts(1);
  for (pugi::xml_node c : notes.document_element().children()) {
    if (std::string_view(c.name()) == "thematic_break") {
      texts.emplace_back();
    } else {
      texts.back() += text_of(c) + " ";
    }
  }
  for (const std::string& t : texts)
    if (!collapse(t).empty()) s.kinds["footnote"][collapse(t)]++;
  for (const std::string& ref : note_order) {
    int ignored = 0;
    Structure r;
    walk(cmark_tree(ref, dir, name + ".ref.md").document_element(), r, 0, ignored);
    std::string words;
    for (const std::string& w : r.tokens) words += (words.empty() ? "" : " ") + w;
    s.kinds["footnote reference"][words]++;
  }
  return s;
}

// ---------------------------------------------------------------- scores

struct Count {
  double matched = 0, ours = 0, original = 0;
  void add(const Count& o) {
    matched += o.matched;
    ours += o.ours;
    original += o.original;
  }
  double f1() const { return ours + original == 0 ? 1.0 : 2 * matched / (ours + original); }
};

Count compare(const Bag& original, const Bag& ours) {
  Count c;
  for (const auto& [k, n] : original) {
    c.original += n;
    auto it = ours.find(k);
    if (it != ours.end()) c.matched += std::min(n, it->second);
  }
  for (const auto& [k, n] : ours) c.ours += n;
  return c;
}

// Words in order: the longest common subsequence as the matched count.
Count compare_tokens(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<int> prev(b.size() + 1, 0), cur(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j)
      cur[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
    std::swap(prev, cur);
  }
  return Count{static_cast<double>(prev[b.size()]), static_cast<double>(b.size()),
               static_cast<double>(a.size())};
}

void report_misses(const std::string& doc, const std::string& kind, const Bag& original, const Bag& ours) {
  for (const auto& [k, n] : original) {
    auto it = ours.find(k);
    if (it == ours.end() || it->second < n)
      std::printf("    %s %s missing: %s\n", doc.c_str(), kind.c_str(), k.c_str());
  }
  for (const auto& [k, n] : ours) {
    auto it = original.find(k);
    if (it == original.end() || it->second < n)
      std::printf("    %s %s extra:   %s\n", doc.c_str(), kind.c_str(), k.c_str());
  }
}

// ---------------------------------------------------------------- the test

class DocxFidelity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    if (!test::have_program("pandoc") || !test::have_program("cmark-gfm")) return;
    test::write_file(dir_->path / "pic.png", tiny_png());
    for (const Fixture& f : fixtures()) {
      const std::string ext = f.format == "html" ? ".html" : ".md";
      test::write_file(dir_->path / (f.name + ext), f.source);
      const std::string docx = dir_->file(f.name + ".docx");
      const std::string cmd =
          "cd '" + dir_->str() + "' && pandoc -f " + f.format + " '" + f.name + ext + "' -o '" + docx + "'";
      if (std::system(cmd.c_str()) == 0) pandoc_files_ += " '" + docx + "'";
    }
  }

  // LibreOffice re-saves every pandoc file in one start (it is slow to start), and only
  // in the test that needs it: ctest runs each test in a process of its own.
  static bool resave_with_libreoffice() {
    if (pandoc_files_.empty()) return false;
    const std::string lo = dir_->file("lo");
    const std::string cmd = "mkdir -p '" + lo + "' && soffice -env:UserInstallation=file://" +
                            dir_->file("profile") +
                            " --headless --convert-to 'docx:MS Word 2007 XML' --outdir '" + lo + "'" +
                            pandoc_files_ + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Scores every fixture as converted by one generator.
  static void score(const std::string& generator, const std::string& folder, bool libreoffice) {
    std::map<std::string, Count> kinds;
    Count tokens;
    int documents = 0;
    std::string left_out;
    for (const Fixture& f : fixtures()) {
      if (libreoffice && !f.via_libreoffice) {
        left_out += " " + f.name;
        continue;
      }
      const std::string docx = (dir_->path / folder / (f.name + ".docx")).string();
      ASSERT_TRUE(std::filesystem::exists(docx)) << generator << " made no " << f.name << ".docx";
      std::string ours;
      ASSERT_NO_THROW(ours = readers::read_docx(docx, {})) << f.name;
      Structure want = structure_of(f.expected.empty() ? f.source : f.expected, *dir_, f.name + ".want");
      Structure got = structure_of(ours, *dir_, f.name + ".got");
      for (const auto& [kind, bag] : want.kinds) {
        Count c = compare(bag, got.kinds[kind]);
        kinds[kind].add(c);
        if (c.f1() < 1) report_misses(f.name, kind, bag, got.kinds[kind]);
      }
      for (const auto& [kind, bag] : got.kinds)
        if (!want.kinds.count(kind)) {
          kinds[kind].add(compare({}, bag));
          report_misses(f.name, kind, {}, bag);
        }
      tokens.add(compare_tokens(want.tokens, got.tokens));
      ++documents;
    }
    std::printf("  DOCX fidelity, %s (%d documents%s%s):\n", generator.c_str(), documents,
                left_out.empty() ? "" : "; left out, as LibreOffice loses them on import:", left_out.c_str());
    for (const auto& [kind, c] : kinds) {
      std::printf("    %-20s F1 %.3f  (%g of %g recovered, %g produced)\n", kind.c_str(), c.f1(), c.matched,
                  c.original, c.ours);
      EXPECT_GE(c.f1(), 0.98) << generator << ": " << kind;
    }
    std::printf("    %-20s F1 %.4f  (%g of %g words in order)\n", "text tokens", tokens.f1(), tokens.matched,
                tokens.original);
    EXPECT_GE(tokens.f1(), 0.995) << generator;
  }

  static test::TempDir* dir_;
  static std::string pandoc_files_;
};
test::TempDir* DocxFidelity::dir_ = nullptr;
std::string DocxFidelity::pandoc_files_;

TEST_F(DocxFidelity, PandocDocuments) {
  if (!test::have_program("pandoc") || !test::have_program("cmark-gfm"))
    GTEST_SKIP() << "pandoc or cmark-gfm is not installed";
  score("pandoc " + test::run_output("pandoc --version | head -n 1 | cut -d' ' -f2 | tr -d '\\n'"), ".",
        false);
}

TEST_F(DocxFidelity, LibreOfficeDocuments) {
  if (!test::have_program("pandoc") || !test::have_program("cmark-gfm"))
    GTEST_SKIP() << "pandoc or cmark-gfm is not installed";
  if (!test::have_program("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  ASSERT_TRUE(resave_with_libreoffice()) << "soffice failed to convert the fixtures";
  score("LibreOffice", "lo", true);
}

}  // namespace
}  // namespace vellumo
