// vellumo-gen-web: writes the benchmark inputs of the web formats: an HTML page of about a
// given size, shaped like a long article with the usual page chrome, and the Markdown of a
// book with a given number of chapters (pandoc turns it into the EPUB). Fixed seeds.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "text_source.hpp"

using vellumo::bench::Rng;

namespace {

// The two writers XOR this with different constants, so the page and the book do not share a
// random stream.
constexpr std::uint64_t SEED = 20240611;

void write_all(const std::string& path, const std::string& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose stands first in the condition so that the file is closed even when the write fell
  // short. It can also report an error that fwrite did not see.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

// Returns the sentence as a string, so that it can be used inside the concatenations below.
std::string sentence(Rng& rng) {
  std::string s;
  vellumo::bench::append_sentence(s, rng);
  return s;
}

// A paragraph with the inline markup of real articles: links, emphasis, code.
void html_paragraph(std::string& out, Rng& rng) {
  out += "<p>";
  const auto sentences = rng.between(2, 6);
  for (std::uint64_t i = 0; i < sentences; ++i) {
    // Drawn before the switch, so the sentence takes its random numbers ahead of the choice of
    // markup and of the numbers in links and code.
    std::string s = sentence(rng);
    switch (rng.between(0, 9)) {
      case 0:
        out += "<a href=\"https://example.com/wiki/" + std::to_string(rng.between(1, 99999)) + "\">" + s +
               "</a>";
        break;
      case 1:
        out += "<strong>" + s + "</strong>";
        break;
      case 2:
        out += "<em>" + s + "</em>";
        break;
      case 3:
        out += s + " <code>value_" + std::to_string(rng.between(1, 999)) + "</code>";
        break;
      // Values 4 to 9 land here, so plain sentences outnumber those with markup.
      default:
        out += s;
    }
    out += ' ';
  }
  out += "</p>\n";
}

void write_html(std::uint64_t target, const std::string& path) {
  Rng rng(SEED ^ 0x68746d);
  std::string out;
  // The extra 64 KiB leaves room for the last section and the footer, which are added after the
  // target has been reached or nearly so.
  out.reserve(target + 65536);
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>A long article</title>\n"
      "<style>body{font-family:sans-serif} .nav a{margin:0 1em}</style>\n"
      "<script>window.dataLayer=[];function track(e){dataLayer.push(e)}</script></head>\n<body>\n"
      "<header><nav class=\"nav\"><a href=\"/\">Home</a><a href=\"/about\">About</a></nav></header>\n"
      "<main><article>\n<h1>A long article</h1>\n";
  // The size is tested between sections, so a section is always finished and the tags stay
  // balanced. A target of 0 gives the page frame without sections.
  for (int section = 1; out.size() < target; ++section) {
    out += "<section id=\"s" + std::to_string(section) + "\"><h2>Section " + std::to_string(section) + ": " +
           sentence(rng) + "</h2>\n";
    const auto paragraphs = rng.between(3, 8);
    for (std::uint64_t p = 0; p < paragraphs; ++p) html_paragraph(out, rng);
    // The closing block follows the section number in a cycle of four: section 1 ends with a
    // table, 2 with code, 3 with a quotation, 4 with a list.
    switch (section % 4) {
      case 0: {
        out += "<ul>\n";
        for (int i = 0; i < 5; ++i) {
          out += "<li>" + sentence(rng);
          // The nested list goes inside the third item, before its closing tag, as HTML requires.
          if (i == 2) out += "<ul><li>" + sentence(rng) + "</li><li>" + sentence(rng) + "</li></ul>";
          out += "</li>\n";
        }
        out += "</ul>\n";
        break;
      }
      case 1: {
        out += "<table><thead><tr><th>Name</th><th>Value</th><th>Note</th></tr></thead><tbody>\n";
        for (int r = 0; r < 8; ++r)
          out += "<tr><td>item " + std::to_string(r) + "</td><td>" + std::to_string(rng.between(1, 100000)) +
                 "</td><td>" + sentence(rng) + "</td></tr>\n";
        out += "</tbody></table>\n";
        break;
      }
      case 2:
        out += "<pre><code class=\"language-cpp\">int f(int x) {\n  return x * " +
               std::to_string(rng.between(2, 9)) + ";\n}\n</code></pre>\n";
        break;
      default:
        out += "<blockquote><p>" + sentence(rng) + "</p></blockquote>\n";
    }
    out += "</section>\n";
  }
  out += "</article></main>\n<footer><p>Copyright notice</p></footer>\n</body></html>\n";
  write_all(path, out);
}

void write_book_markdown(int chapters, const std::string& path) {
  Rng rng(SEED ^ 0x657075);
  // pandoc reads this block as the book's metadata, which it does only in this form, between the
  // dashed lines.
  std::string out = "---\ntitle: A Generated Book\nauthor: Bench Writer\nlang: en\n---\n\n";
  for (int c = 1; c <= chapters; ++c) {
    out += "# Chapter " + std::to_string(c) + "\n\n";
    // A novel's chapter: about 30 KB of XHTML once pandoc has written it.
    const auto paragraphs = rng.between(50, 90);
    for (std::uint64_t p = 0; p < paragraphs; ++p) {
      // Paragraphs 4, 11, 18 and so on open with an emphasised sentence. The space comes after the
      // closing star, since a star preceded by a space would not end the emphasis.
      if (p % 7 == 4) out += "*" + sentence(rng) + "* ";
      vellumo::bench::append_paragraph(out, rng);
      // pandoc derives the id "chapter-2" from the heading "Chapter 2", so the heading text and
      // this link must change together. Chapter 3 links to chapter 2, and chapter 1 to itself.
      if (p == 2)
        out += "\nSee *the* [previous chapter](#chapter-" + std::to_string(c > 1 ? c - 1 : 1) + ").\n";
      // After the link line, this second line feed makes the blank line that ends its paragraph.
      out += '\n';
    }
    // Every third chapter ends with a list and every fifth with a table; chapter 15 has both. The
    // blank line after the list keeps the table from being read as part of it.
    if (c % 3 == 0) out += "- " + sentence(rng) + "\n- " + sentence(rng) + "\n  - " + sentence(rng) + "\n\n";
    if (c % 5 == 0) out += "| a | b |\n|---|---|\n| " + sentence(rng) + " | " + sentence(rng) + " |\n\n";
  }
  write_all(path, out);
}

// "64K" gives 65,536. Text without a leading number makes stoull throw, which main() reports like
// the other errors.
std::uint64_t parse_size(const std::string& text) {
  std::size_t used = 0;
  std::uint64_t value = std::stoull(text, &used);
  const std::string suffix = text.substr(used);
  if (suffix == "K" || suffix == "k") return value << 10;
  if (suffix == "M" || suffix == "m") return value << 20;
  if (!suffix.empty()) throw std::runtime_error("not a size: " + text);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "html") {
      write_html(parse_size(args[1]), args[2]);
    } else if (args.size() == 3 && args[0] == "book-markdown") {
      // The chapter count goes through parse_size too, so it accepts the same suffixes: "1K" means
      // 1024 chapters.
      write_book_markdown(static_cast<int>(parse_size(args[1])), args[2]);
    } else {
      std::fprintf(stderr,
                   "usage: vellumo-gen-web html SIZE FILE            HTML page of about SIZE bytes\n"
                   "       vellumo-gen-web book-markdown CHAPTERS FILE   Markdown of a book for pandoc\n");
      return 2;
    }
  } catch (const std::exception& e) {
    // Failures while parsing or writing end with status 1, a wrong command line with 2.
    std::fprintf(stderr, "vellumo-gen-web: %s\n", e.what());
    return 1;
  }
  return 0;
}
