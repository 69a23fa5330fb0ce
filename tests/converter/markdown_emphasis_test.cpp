// Emphasis, strong emphasis and strikethrough as CommonMark reads them back: every
// letter must keep exactly the formatting the model gave it, whatever punctuation,
// script or neighbouring wrapper surrounds it (checked through cmark-gfm).
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "converter/markdown_writer.hpp"
#include "markdown_render.hpp"

namespace vellumo {
namespace {

using T = Inline::Type;

Inline wrap(T type, Inlines children) { return Inline::wrap(type, std::move(children)); }
Inline text(const char* t) { return Inline::plain(t); }

std::string render_paragraph(const Inlines& ins) {
  Document doc;
  doc.blocks.push_back(Block::paragraph(ins));
  return markdown::render(doc);
}

// One character as a reader sees it: the text and the formatting around it.
struct Shown {
  std::string ch;
  std::set<std::string> formats;
  bool operator==(const Shown&) const = default;
};
using Showing = std::vector<Shown>;

void append_chars(Showing& out, std::string_view s, const std::set<std::string>& formats) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 1;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0xF0)
      n = 4;
    else if (b >= 0xE0)
      n = 3;
    else if (b >= 0xC0)
      n = 2;
    std::string ch(s.substr(i, n));
    if (ch == "\u00a0" || ch == "\n") ch = " ";
    out.push_back({ch, formats});
    i += n;
  }
}

void expected(const Inlines& ins, std::set<std::string> formats, Showing& out) {
  for (const Inline& in : ins) {
    switch (in.type) {
      case T::text:
        append_chars(out, in.text, formats);
        break;
      case T::code: {
        auto f = formats;
        f.insert("code");
        append_chars(out, in.text, f);
        break;
      }
      case T::line_break:
        append_chars(out, " ", formats);
        break;
      case T::strong:
      case T::emphasis:
      case T::strikethrough:
      case T::link: {
        auto f = formats;
        f.insert(in.type == T::strong     ? "strong"
                 : in.type == T::emphasis ? "em"
                 : in.type == T::link     ? "a"
                                          : "del");
        expected(in.children, f, out);
        break;
      }
      default:
        break;
    }
  }
}

// The characters of one paragraph of cmark-gfm's HTML, with the elements open around each.
Showing shown(std::string_view html) {
  Showing out;
  std::vector<std::string> open;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      const std::size_t end = html.find('>', i);
      std::string tag(html.substr(i + 1, end - i - 1));
      i = end + 1;
      const bool closing = tag.front() == '/';
      std::string name = tag.substr(closing ? 1 : 0, tag.find_first_of(" /", 1) - (closing ? 1 : 0));
      if (name == "br") {
        append_chars(out, " ", std::set<std::string>(open.begin(), open.end()));
      } else if (closing) {
        if (!open.empty() && open.back() == name) open.pop_back();
      } else if (name != "p") {
        open.push_back(name);
      }
      continue;
    }
    if (html[i] == '&') {
      const std::size_t end = html.find(';', i);
      const std::string entity(html.substr(i, end - i + 1));
      i = end + 1;
      const char* ch = entity == "&amp;" ? "&" : entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : "\"";
      append_chars(out, ch, std::set<std::string>(open.begin(), open.end()));
      continue;
    }
    std::size_t j = i;
    while (j < html.size() && html[j] != '<' && html[j] != '&') ++j;
    append_chars(out, html.substr(i, j - i), std::set<std::string>(open.begin(), open.end()));
    i = j;
  }
  return out;
}

// Blanks collapse and vanish at the ends when rendered, as they do in HTML.
Showing squeezed(Showing s) {
  Showing out;
  for (Shown& c : s) {
    if (c.ch == " " && (out.empty() || out.back().ch == " ")) continue;
    out.push_back(std::move(c));
  }
  if (!out.empty() && out.back().ch == " ") out.pop_back();
  return out;
}

bool is_letter(const std::string& ch) {
  const auto b = static_cast<unsigned char>(ch[0]);
  if (b < 0x80) return std::isalnum(b) != 0;
  return ch != "：" && ch != "「" && ch != "」" && ch != "。" && ch != "€" && ch != "©" && ch != "→";
}

// Letters keep their formatting exactly; punctuation and blanks may lose theirs (they
// move outside the delimiters), never gain any.
std::string compare(const Showing& want, const Showing& got) {
  if (want.size() != got.size()) return "different text";
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i].ch != got[i].ch) return "different text at " + std::to_string(i);
    const bool ok = is_letter(want[i].ch) ? want[i].formats == got[i].formats
                                          : std::includes(want[i].formats.begin(), want[i].formats.end(),
                                                          got[i].formats.begin(), got[i].formats.end());
    if (!ok) return "formatting differs at '" + want[i].ch + "'";
  }
  return {};
}

std::string describe(const Showing& s) {
  std::string out;
  for (const Shown& c : s) {
    out += c.ch;
    if (!c.formats.empty()) {
      out += '{';
      for (const std::string& f : c.formats) out += f + ",";
      out += '}';
    }
  }
  return out;
}

std::string tree(const Inlines& ins) {
  std::string out;
  for (const Inline& in : ins) {
    switch (in.type) {
      case T::text:
        out += '"' + in.text + '"';
        break;
      case T::code:
        out += "code(" + in.text + ")";
        break;
      case T::line_break:
        out += "br";
        break;
      default:
        out += std::string(in.type == T::strong     ? "strong"
                           : in.type == T::emphasis ? "em"
                           : in.type == T::link     ? "link"
                                                    : "del") +
               "(" + tree(in.children) + ")";
    }
    out += ' ';
  }
  return out;
}

struct EmphasisCase {
  const char* name;
  Inlines inlines;
  std::string markdown;
};

TEST(MarkdownEmphasis, OpensAndClosesExactlyAroundTheRun) {
  const EmphasisCase cases[] = {
      {"label ending in a colon before a word",
       {wrap(T::strong, {text("Warning:")}), text("Keep the lid closed.")},
       "**Warning**:Keep the lid closed.\n"},
      {"label ending in a colon before a blank keeps its colon",
       {wrap(T::strong, {text("Warning:")}), text(" Keep")},
       "**Warning:** Keep\n"},
      {"Chinese label and bracketed term",
       {text("请注意："), wrap(T::strong, {text("重要：")}), text("所有员工…本次培训的"),
        wrap(T::strong, {text("「重点」")}), text("是…")},
       "请注意：**重要**：所有员工…本次培训的「**重点**」是…\n"},
      {"punctuation only has nothing to wrap",
       {text("a"), wrap(T::strong, {text("：")}), text("b")},
       "a：b\n"},
      {"blanks and breaks go outside",
       {text("a"), wrap(T::emphasis, {text("\u00a0x "), Inline{T::line_break, {}, {}, {}, {}}}), text("b")},
       "a\u00a0*x* \\\nb\n"},
      {"neighbours of one kind join",
       {wrap(T::strong, {text("a")}), wrap(T::strong, {text("b")})},
       "**ab**\n"},
      {"a wrapper inside its own kind says nothing more",
       {wrap(T::emphasis, {text("a "), wrap(T::emphasis, {text("b")})})},
       "*a b*\n"},
      {"emphasis after strong before punctuation",
       {wrap(T::strong, {text("a")}), wrap(T::emphasis, {text("(b)")})},
       "**a**(*b)*\n"},
      {"a code span at the edge inside a word falls back to HTML",
       {text("使用"), wrap(T::strong, {Inline{T::code, "grep", {}, {}, {}}}), text("命令")},
       "使用<strong>`grep`</strong>命令\n"},
      {"a symbol at the edge is safe under either reading",
       {text("a"), wrap(T::strong, {text("€5")}), text("b")},
       "a€**5**b\n"},
  };
  for (const EmphasisCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string md = render_paragraph(c.inlines);
    EXPECT_EQ(md, c.markdown);
    if (!test::have_cmark_gfm()) continue;
    Showing want;
    expected(c.inlines, {}, want);
    std::string html = test::render_gfm(md, true);
    const Showing got = shown(html.substr(0, html.find("</p>")));
    EXPECT_EQ(compare(squeezed(want), squeezed(got)), "") << md << html;
  }
}

// Random paragraphs of text, punctuation of several scripts, blanks and nested wrappers.
class Generator {
 public:
  Inlines paragraph() {
    Inlines out;
    static const char* const EDGES[] = {"N", "N ", "N:", "N（", "「", ""};
    if (const char* e = EDGES[pick(6)]; *e) out.push_back(text(e));
    Inlines body = inlines(0, false);
    out.insert(out.end(), body.begin(), body.end());
    static const char* const ENDS[] = {"", "Z", " Z", "。Z", ":"};
    if (const char* e = ENDS[pick(5)]; *e) out.push_back(text(e));
    return out;
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  Inlines inlines(int depth, bool in_link) {
    static const char* const ATOMS[] = {"a",      "bc", "字",  "：", "「", "」",    ".", ",", "(",
                                        ")",      " ",  "x y", "€",  "©",  "*",     "~", "_", "!",
                                        "\u00a0", "→",  "1.",  "\\", "`",  "&amp;", "<", "**"};
    Inlines out;
    const std::size_t n = 1 + pick(3);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t kind = pick(10);
      if (kind < 5 || depth >= 3) {
        out.push_back(text(ATOMS[pick(std::size(ATOMS))]));
      } else if (kind == 5) {
        if (pick(3) == 0) {
          out.push_back(Inline{T::line_break, {}, {}, {}, {}});
        } else {
          out.push_back(Inline{T::code, pick(2) ? "c" : ":c", {}, {}, {}});
        }
      } else if (kind == 6 && !in_link) {
        out.push_back(Inline::link(inlines(depth + 1, true), "https://e.org/"));
      } else {
        static const T KINDS[] = {T::strong, T::emphasis, T::strikethrough};
        out.push_back(wrap(KINDS[pick(3)], inlines(depth + 1, in_link)));
      }
    }
    return out;
  }

  std::mt19937 rng_{29};
};

TEST(MarkdownEmphasis, RandomParagraphsRenderWithTheirFormatting) {
  if (!test::have_cmark_gfm()) GTEST_SKIP() << "cmark-gfm not installed";
  Generator gen;
  std::vector<Inlines> paragraphs;
  std::string md;
  for (int i = 0; i < 5000; ++i) {
    Inlines p = gen.paragraph();
    const std::string one = render_paragraph(p);
    if (one.empty()) continue;
    md += one + "\n";
    paragraphs.push_back(std::move(p));
  }
  const std::string html = test::render_gfm(md, true);
  std::size_t at = 0, failures = 0;
  for (const Inlines& p : paragraphs) {
    const std::size_t open = html.find("<p>", at), close = html.find("</p>", open);
    ASSERT_NE(close, std::string::npos);
    at = close + 4;
    Showing want;
    expected(p, {}, want);
    const Showing got = shown(std::string_view(html).substr(open, close - open));
    const std::string diff = compare(squeezed(want), squeezed(got));
    if (!diff.empty() && ++failures <= 10)
      ADD_FAILURE() << diff << "\nmodel: " << tree(p) << "\nmarkdown: " << render_paragraph(p)
                    << "want: " << describe(squeezed(want)) << "\ngot:  " << describe(squeezed(got));
  }
  EXPECT_EQ(failures, 0u);
}

}  // namespace
}  // namespace vellumo
