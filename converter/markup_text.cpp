#include "converter/markup_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "converter/text_decode.hpp"

namespace vellumo::readers {
namespace {

// HTML's white space (XML's is the same less the form feed, which XML cannot hold).
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct NamedEntity {
  std::string_view name;
  std::uint32_t code_point;
};
// The entities feeds actually use; anything else stays as written. A no-break space
// becomes an ordinary one so that it collapses with its neighbours.
constexpr std::array<NamedEntity, 22> NAMED_ENTITIES{{
    {"amp", '&'},      {"lt", '<'},        {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
    {"nbsp", ' '},     {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018},
    {"rsquo", 0x2019}, {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"laquo", 0x00AB}, {"raquo", 0x00BB},
    {"copy", 0x00A9},  {"reg", 0x00AE},    {"trade", 0x2122}, {"euro", 0x20AC},  {"middot", 0x00B7},
    {"bull", 0x2022},  {"deg", 0x00B0},
}};

// Decodes the entity at `s[i] == '&'` into `out`; returns the index after it, or `i`
// when there is no entity we know there.
std::size_t decode_entity(std::string_view s, std::size_t i, std::string& out) {
  // Entities are short; looking no further keeps a text full of "&" linear.
  std::size_t semi = s.substr(0, i + 34).find(';', i + 1);
  if (semi == std::string_view::npos) return i;
  std::string_view body = s.substr(i + 1, semi - i - 1);
  if (body.size() >= 2 && body[0] == '#') {
    bool hex = body[1] == 'x' || body[1] == 'X';
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return i;
    std::uint32_t cp = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
        d = lower(c) - 'a' + 10;
      else
        return i;
      cp = std::min<std::uint32_t>(cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d), 0x110000);
    }
    append_utf8(out, cp);
    return semi + 1;
  }
  for (const NamedEntity& e : NAMED_ENTITIES) {
    if (e.name == body) {
      append_utf8(out, e.code_point);
      return semi + 1;
    }
  }
  return i;
}

bool is_block_tag(std::string_view name) {
  static constexpr std::string_view BLOCK_TAGS[] = {
      "address", "article",    "aside",   "blockquote", "center", "dd",    "details", "div", "dl",
      "dt",      "figcaption", "figure",  "footer",     "form",   "h1",    "h2",      "h3",  "h4",
      "h5",      "h6",         "header",  "hr",         "li",     "main",  "nav",     "ol",  "p",
      "pre",     "section",    "summary", "table",      "tbody",  "thead", "tfoot",   "tr",  "ul",
  };
  return std::find(std::begin(BLOCK_TAGS), std::end(BLOCK_TAGS), name) != std::end(BLOCK_TAGS);
}

// Gathers text into paragraphs, collapsing blanks as a browser would.
class TextCollector {
 public:
  void text(std::string_view s) {
    for (char c : s) {
      if (is_blank(c)) {
        _pending_space = true;
        continue;
      }
      if (_pending_space && !_line.empty()) _line += ' ';
      _pending_space = false;
      _line += c;
    }
  }
  void space() { _pending_space = true; }
  void line_break() {
    _flush_line();
    if (!_current.empty()) _current.push_back(Inline{Inline::Type::line_break, {}, {}, {}, {}});
    _pending_space = false;
  }
  void paragraph_break() {
    _flush_line();
    while (!_current.empty() && _current.back().type == Inline::Type::line_break) _current.pop_back();
    if (!_current.empty()) _blocks.push_back(Block::paragraph(std::move(_current)));
    _current.clear();
    _pending_space = false;
  }
  Blocks finish() {
    paragraph_break();
    return std::move(_blocks);
  }

 private:
  void _flush_line() {
    if (!_line.empty()) _current.push_back(Inline::plain(std::move(_line)));
    _line.clear();
  }
  Blocks _blocks;
  Inlines _current;
  std::string _line;
  bool _pending_space = false;
};

// Finds the '>' that ends the tag starting at `from`, skipping quoted attribute values.
std::size_t tag_end(std::string_view s, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Index just past the closing tag `</name>`, searched without regard to case.
std::size_t skip_element_body(std::string_view s, std::size_t from, std::string_view name) {
  for (std::size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 2)) {
    std::size_t k = 0;
    while (k < name.size() && i + 2 + k < s.size() && lower(s[i + 2 + k]) == name[k]) ++k;
    if (k < name.size()) continue;
    std::size_t end = tag_end(s, i + 2 + k);
    return end == std::string_view::npos ? s.size() : end + 1;
  }
  return s.size();
}

}  // namespace

Blocks html_fragment_to_blocks(std::string_view s) {
  TextCollector out;
  std::string run;  // decoded text waiting to go into `out`
  auto flush = [&] {
    out.text(run);
    run.clear();
  };
  std::size_t i = 0;
  bool tags_possible = true;
  while (i < s.size()) {
    char c = s[i];
    if (c == '&') {
      std::size_t next = decode_entity(s, i, run);
      if (next == i) run += c, ++next;
      i = next;
      continue;
    }
    if (c != '<' || i + 1 >= s.size() || !tags_possible) {
      run += c;
      ++i;
      continue;
    }
    std::string_view rest = s.substr(i);
    if (rest.starts_with("<!--")) {
      std::size_t end = s.find("-->", i + 4);
      i = end == std::string_view::npos ? s.size() : end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      std::size_t end = s.find("]]>", i + 9);
      std::size_t stop = end == std::string_view::npos ? s.size() : end;
      run.append(s.substr(i + 9, stop - i - 9));
      i = end == std::string_view::npos ? s.size() : end + 3;
      continue;
    }
    char next = s[i + 1];
    bool closing = next == '/';
    if (!(is_alpha(next) || closing || next == '!' || next == '?')) {
      run += c;
      ++i;
      continue;
    }
    std::size_t end = tag_end(s, i + 1);
    if (end == std::string_view::npos) {
      // A tag left open runs to the end of the fragment. Its rest stays as text rather
      // than being lost, and no later "<" is taken for a tag (which keeps a text full
      // of "<" linear).
      tags_possible = false;
      run += c;
      ++i;
      continue;
    }
    std::string name;
    for (std::size_t k = i + (closing ? 2 : 1); k < end && (is_alnum(s[k]) || s[k] == '-' || s[k] == ':');
         ++k)
      name += lower(s[k]);
    bool self_closing = end > i && s[end - 1] == '/';
    i = end + 1;
    flush();
    if (name == "br") {
      out.line_break();
    } else if (is_block_tag(name)) {
      out.paragraph_break();
    } else if (name == "td" || name == "th") {
      out.space();
    } else if (!closing && !self_closing && (name == "script" || name == "style")) {
      i = skip_element_body(s, i, name);
    }
  }
  flush();
  return out.finish();
}

Blocks plain_text_to_blocks(std::string_view text) {
  TextCollector out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t eol = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    if (std::all_of(line.begin(), line.end(), is_blank))
      out.paragraph_break();
    else
      out.text(line), out.space();
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  return out.finish();
}

std::string html_fragment_to_line(std::string_view html) {
  std::string line;
  for (const Block& b : html_fragment_to_blocks(html)) {
    for (const Inline& in : b.inlines) {
      if (in.type != Inline::Type::text) continue;
      if (!line.empty()) line += ' ';
      line += in.text;
    }
  }
  return line;
}

std::string collapse_blanks(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (is_blank(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

}  // namespace vellumo::readers
