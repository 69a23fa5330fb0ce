#include "converter/markdown_writer.hpp"

#include "converter/markdown_flanking.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace vellumo::markdown {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Characters that may need a backslash anywhere in a line; everything else is copied.
constexpr std::array<bool, 256> make_special() {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\\`*_~[]<&|\n\r")) t[c] = true;
  return t;
}
// Only characters in this table reach the switch in `escape_into`; a new case there has no effect
// until its character is added here. The index must be an unsigned char, since a plain char can be
// negative for UTF-8 bytes.
constexpr std::array<bool, 256> SPECIAL = make_special();

// Tells by shape alone whether the "&" at `amp` starts an entity: "&#12;", "&#x1F;" and "&copy;"
// do, "AT&T" and "&#;" do not. Names are not looked up, so "&foo;" counts too, which costs at most
// a needless backslash.
bool looks_like_entity(std::string_view s, std::size_t amp) {
  std::size_t i = amp + 1;
  if (i >= s.size()) return false;
  if (s[i] == '#') {
    ++i;
    bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    std::size_t digits = 0;
    while (i < s.size() &&
           (hex ? std::isxdigit(static_cast<unsigned char>(s[i])) != 0 : (s[i] >= '0' && s[i] <= '9'))) {
      ++i;
      ++digits;
    }
    return digits > 0 && i < s.size() && s[i] == ';';
  }
  std::size_t len = 0;
  while (i < s.size() && is_ascii_alnum(s[i]) && len < 32) {
    ++i;
    ++len;
  }
  return len > 0 && i < s.size() && s[i] == ';';
}

// Guards a line start against the block constructs it could open: headings, quotes,
// list items, thematic breaks and setext underlines. Returns the index to go on from.
std::size_t escape_line_start(std::string& out, std::string_view s, std::size_t i, bool first_line) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;  // leading blanks would make code blocks
  if (i >= s.size()) return i;
  // Only `s` is looked at, so a marker at the very end of it counts as followed by a blank: what
  // comes next belongs to another inline.
  std::size_t eol = s.find('\n', i);
  std::string_view line = s.substr(i, eol == std::string_view::npos ? std::string_view::npos : eol - i);
  char c = line[0];
  auto followed_by_blank = [&](std::size_t k) {
    return k >= line.size() || line[k] == ' ' || line[k] == '\t';
  };
  bool guard = false;
  // "_", "~" and the backtick need no case here: where they could open a block, the rules in
  // `escape_into` already escape them.
  if (c == '#') {
    // One to six "#" before a blank make a heading: "## a" is guarded, while "#tag" and "#######
    // a" are left alone. A line of nothing but "#" is guarded whatever its length.
    std::size_t k = line.find_first_not_of('#');
    guard = (k == std::string_view::npos || k <= 6) &&
            followed_by_blank(k == std::string_view::npos ? line.size() : k);
  } else if (c == '>') {
    guard = true;
  } else if (c == '-' || c == '+' || c == '*' || c == '=') {
    // Catches thematic breaks such as "---" or "* * *", and underlines that would turn the line
    // above into a heading. "=" matters only as such an underline, so it is harmless on the first
    // line, which has no text above it.
    bool only_marks = line.find_first_not_of(std::string{c, ' ', '\t'}) == std::string_view::npos;
    bool list_marker = c != '=' && followed_by_blank(1);
    guard = list_marker || (only_marks && (c == '-' || c == '*' || (c == '=' && !first_line)));
  }
  // The guarded character is written here and stepped over; returning `i` would make `escape_into`
  // write it a second time.
  if (guard) {
    out += '\\';
    out += c;
    return i + 1;
  }
  if (c >= '0' && c <= '9') {
    // A list number has at most nine digits, so counting stops at ten to tell a longer one apart.
    // "12. a" becomes "12\. a": the digits and the backslash are written here, and the returned
    // index points at the dot, which the caller copies. "3.14" has no blank after the dot and
    // stays as it is.
    std::size_t k = 0;
    while (k < line.size() && k < 10 && line[k] >= '0' && line[k] <= '9') ++k;
    if (k <= 9 && k < line.size() && (line[k] == '.' || line[k] == ')') && followed_by_blank(k + 1)) {
      out.append(line.substr(0, k));
      out += '\\';
      return i + k;
    }
  }
  return i;
}

struct Context {
  bool in_table = false;
  bool in_brackets = false;  // link text or image description
  // What surrounds the inlines being written, for the delimiters at their edges.
  CharClass before = CharClass::space;
  CharClass after = CharClass::space;
  unsigned open = 0;  // the wrappers (by WRAP_* bit) already open around them
};

constexpr unsigned WRAP_STRONG = 1, WRAP_EMPHASIS = 2, WRAP_STRIKE = 4;

bool is_wrapper(Inline::Type t) {
  return t == Inline::Type::strong || t == Inline::Type::emphasis || t == Inline::Type::strikethrough;
}

void escape_into(std::string& out, std::string_view s, bool line_start, Context ctx) {
  std::size_t i = 0;
  bool first_line = true;
  if (line_start && !ctx.in_table) i = escape_line_start(out, s, 0, true);
  while (i < s.size()) {
    // Copy the run of ordinary characters in one go.
    std::size_t j = i;
    while (j < s.size() && !SPECIAL[static_cast<unsigned char>(s[j])]) ++j;
    out.append(s.substr(i, j - i));
    if (j >= s.size()) break;
    i = j;
    char c = s[i];
    char prev = i > 0 ? s[i - 1] : ' ';
    char next = i + 1 < s.size() ? s[i + 1] : ' ';
    switch (c) {
      case '\r':
        if (next == '\n') break;  // the line feed follows
        [[fallthrough]];
      case '\n':
        if (ctx.in_table) {
          out += "<br>";
        } else {
          // Trailing blanks before a line end would turn into a hard break.
          while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
          out += '\n';
          first_line = false;
          i = escape_line_start(out, s, i + 1, first_line);
          continue;
        }
        break;
      case '\\':
        if (is_ascii_punct(next) || i + 1 >= s.size() || next == '\n') out += '\\';
        out += c;
        break;
      case '*':
      case '~':
        if (!(is_space(prev) && is_space(next)) || i == 0 || i + 1 == s.size()) out += '\\';
        out += c;
        break;
      case '_': {
        // Only between two letters (of any script) can "_" neither open nor close.
        const bool inside_word = i > 0 && i + 1 < s.size() &&
                                 char_class(last_char(s.substr(0, i)).first) == CharClass::other &&
                                 char_class(first_char(s.substr(i + 1)).first) == CharClass::other;
        if (!inside_word) out += '\\';
        out += c;
        break;
      }
      case '`':
      case '[':
        out += '\\';
        out += c;
        break;
      case ']':
        if (ctx.in_brackets) out += '\\';
        out += c;
        break;
      case '<':
        // At the end of the text the next character is unknown: it may start a tag.
        if (std::isalpha(static_cast<unsigned char>(next)) || next == '/' || next == '!' || next == '?' ||
            i + 1 == s.size())
          out += '\\';
        out += c;
        break;
      case '&':
        if (looks_like_entity(s, i)) out += '\\';
        out += c;
        break;
      case '|':
        if (ctx.in_table) out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
    ++i;
  }
}

// Lists inside more lists than this are written at that depth, their items after the
// item that held them: every level indents all the lines below it again, so deep nesting
// costs time and output quadratically, and no reader follows more levels than this.
constexpr int MAX_LIST_DEPTH = 16;

// Calls `visit(blocks)` for the items of `list` and of every list nested in them, in
// reading order, each without the lists it held (`blocks` points at the item's other
// blocks); labels the source printed become text at the item's start. Without recursion:
// the model may nest as deep as its reader let it.
template <class Visit>
void for_each_flat_item(const Block& list, Visit&& visit) {
  struct Step {
    const Block* list;
    std::size_t item = 0;
    std::size_t block = 0;
  };
  std::vector<Step> stack{{&list}};
  std::vector<const Block*> blocks;
  Block labelled;  // the item's first paragraph with its label
  auto done = [&] {
    if (!blocks.empty()) visit(std::as_const(blocks));
    blocks.clear();
  };
  while (!stack.empty()) {
    Step& step = stack.back();
    if (step.item >= step.list->items.size()) {
      stack.pop_back();
      done();  // what follows a nested list is an item of its own
      continue;
    }
    const Blocks& item = step.list->items[step.item];
    if (step.block == 0) {
      done();
      const std::vector<std::string>& labels = step.list->labels;
      if (step.item < labels.size() && !labels[step.item].empty()) {
        const bool paragraph = !item.empty() && item.front().type == Block::Type::paragraph;
        labelled = Block::paragraph({Inline::plain(labels[step.item] + (paragraph ? " " : ""))});
        if (paragraph) {
          labelled.inlines.insert(labelled.inlines.end(), item.front().inlines.begin(),
                                  item.front().inlines.end());
          step.block = 1;
        }
        blocks.push_back(&labelled);
      }
    }
    if (step.block >= item.size()) {
      ++step.item;
      step.block = 0;
      continue;
    }
    const Block& b = item[step.block++];
    if (b.type == Block::Type::list)
      stack.push_back({&b});
    else
      blocks.push_back(&b);
  }
  done();
}

class Writer {
 public:
  std::string out;
  int lists = 0;  // lists around what this writer writes

  void blocks(const Blocks& bs, const std::string& indent) {
    bool first = true;
    for (const Block& b : bs) {
      std::string rendered;
      block(rendered, b, lists);
      if (rendered.empty()) continue;
      if (!first) out += '\n', out += blank_line(indent);
      append_indented(rendered, indent, !first);
      first = false;
    }
  }

 private:
  static std::string blank_line(const std::string& indent) {
    std::string l = indent;
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l + '\n';
  }

  // Appends `text`, putting `indent` before every line but the first.
  void append_indented(const std::string& text, const std::string& indent, bool indent_first) {
    std::size_t pos = 0;
    bool first = !indent_first;
    while (pos <= text.size()) {
      std::size_t eol = text.find('\n', pos);
      std::string_view line(text.data() + pos, (eol == std::string::npos ? text.size() : eol) - pos);
      if (!first) {
        // Empty lines get the indent without its trailing blanks, so no line consists of blanks
        // only.
        if (line.empty()) {
          std::string trimmed = indent;
          while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
          out += trimmed;
        } else {
          out += indent;
        }
      }
      out += line;
      first = false;
      if (eol == std::string::npos) break;
      out += '\n';
      pos = eol + 1;
    }
  }

  static void block(std::string& o, const Block& b, int lists) {
    switch (b.type) {
      case Block::Type::heading: {
        std::string text;
        block_inlines(text, b.inlines, Context{});
        for (char& ch : text)
          if (ch == '\n') ch = ' ';
        trim(text);
        if (text.empty()) return;
        // A closing run of "#" would be taken for the heading's optional closing sequence.
        if (text.back() == '#') {
          std::size_t k = text.find_last_not_of('#');
          if (k == std::string::npos || text[k] == ' ') text.insert(k == std::string::npos ? 0 : k + 1, "\\");
        }
        o.append(static_cast<std::size_t>(std::clamp(b.level, 1, 6)), '#');
        o += ' ';
        o += text;
        return;
      }
      case Block::Type::paragraph: {
        block_inlines(o, b.inlines, Context{});
        trim(o);
        return;
      }
      case Block::Type::list:
        list(o, b, lists);
        return;
      case Block::Type::table:
        table(o, b);
        return;
      case Block::Type::code_block:
        append_code_block(o, b.text, b.language);
        if (!o.empty() && o.back() == '\n') o.pop_back();
        return;
      case Block::Type::block_quote: {
        Writer inner;
        inner.lists = lists;
        inner.blocks(b.children, "");
        if (inner.out.empty()) return;
        std::size_t pos = 0;
        while (true) {
          std::size_t eol = inner.out.find('\n', pos);
          std::string_view line(inner.out.data() + pos,
                                (eol == std::string::npos ? inner.out.size() : eol) - pos);
          o += line.empty() ? ">" : "> ";
          o += line;
          if (eol == std::string::npos) break;
          o += '\n';
          pos = eol + 1;
        }
        return;
      }
      case Block::Type::thematic_break:
        o += "---";
        return;
      case Block::Type::raw: {
        o += b.text;
        while (!o.empty() && (o.back() == '\n' || o.back() == '\r')) o.pop_back();
        return;
      }
    }
  }

  // A list whose items carry their own labels is written as a bullet list with each
  // label as escaped text at the start of its item: the labels stay exactly as printed
  // and the nesting still renders as a list.
  static void list(std::string& o, const Block& b, int lists) {
    const bool labelled =
        std::any_of(b.labels.begin(), b.labels.end(), [](const std::string& l) { return !l.empty(); });
    if (lists >= MAX_LIST_DEPTH) {
      bool tight = true;
      for_each_flat_item(b,
                         [&](const std::vector<const Block*>& item) { tight = tight && item.size() <= 1; });
      int number = b.start;
      bool first = true;
      for_each_flat_item(b, [&](const std::vector<const Block*>& item) {
        list_item(o, item, b.ordered && !labelled ? std::to_string(number++) + ". " : "- ", tight, first,
                  lists);
      });
      return;
    }
    if (labelled) {
      Block bullets = b;
      bullets.ordered = false;
      bullets.labels.clear();
      for (std::size_t i = 0; i < bullets.items.size() && i < b.labels.size(); ++i) {
        if (b.labels[i].empty()) continue;
        Blocks& item = bullets.items[i];
        if (item.empty() || item.front().type != Block::Type::paragraph) {
          item.insert(item.begin(), Block::paragraph({Inline::plain(b.labels[i])}));
        } else {
          item.front().inlines.insert(item.front().inlines.begin(), Inline::plain(b.labels[i] + " "));
        }
      }
      list(o, bullets, lists);
      return;
    }
    bool tight = std::all_of(b.items.begin(), b.items.end(), [](const Blocks& item) {
      return item.size() <= 1 || (item.size() == 2 && item[1].type == Block::Type::list);
    });
    int number = b.start;
    bool first = true;
    for (const Blocks& item : b.items)
      list_item(o, item, b.ordered ? std::to_string(number++) + ". " : "- ", tight, first, lists);
  }

  template <class Item>
  static void list_item(std::string& o, const Item& item, std::string marker, bool tight, bool& first,
                        int lists) {
    Writer w;
    w.lists = lists + 1;
    w.blocks_tight(item, std::string(marker.size(), ' '), tight);
    if (!first) o += tight ? "\n" : "\n\n";
    first = false;
    if (w.out.empty()) {
      marker.pop_back();
      o += marker;
    } else {
      o += marker;
      o += w.out;
    }
  }

  static const Block& block_of(const Block& b) { return b; }
  static const Block& block_of(const Block* b) { return *b; }

  // Item content: a nested list directly under the item's text in tight lists.
  template <class Range>
  void blocks_tight(const Range& bs, const std::string& indent, bool tight) {
    bool first = true;
    for (const auto& each : bs) {
      const Block& b = block_of(each);
      std::string rendered;
      block(rendered, b, lists);
      if (rendered.empty()) continue;
      if (!first) {
        out += '\n';
        if (!tight) out += blank_line(indent);
      }
      append_indented(rendered, indent, !first);
      first = false;
    }
  }

  static void table(std::string& o, const Block& b) {
    std::size_t columns = 0;
    for (const TableRow& r : b.rows) columns = std::max(columns, r.cells.size());
    if (columns == 0) return;
    auto row = [&](const TableRow* r) {
      o += '|';
      for (std::size_t c = 0; c < columns; ++c) {
        o += ' ';
        if (r && c < r->cells.size()) {
          std::string cell;
          inlines(cell, r->cells[c], false, Context{true, false});
          trim(cell);
          o += cell;
        }
        o += " |";
      }
      o += '\n';
    };
    std::size_t first_body = 0;
    if (!b.rows.empty() && b.rows[0].header) {
      row(&b.rows[0]);
      first_body = 1;
    } else {
      row(nullptr);  // GFM needs a header row; an empty one invents nothing
    }
    append_table_delimiter(o, columns, b.align);
    for (std::size_t i = first_body; i < b.rows.size(); ++i) row(&b.rows[i]);
    o.pop_back();
  }

  static void trim(std::string& s) {
    while (!s.empty() && is_space(s.back())) s.pop_back();
  }

  // A line break at the very end of a block shows nothing, and its backslash would be read
  // as text there.
  static bool is_blank_text(const Inline& in) {
    return in.type == Inline::Type::text && in.text.find_first_not_of(" \t\n") == std::string::npos;
  }
  static bool ends_with_break(const Inlines& ins, int depth = 0) {
    for (auto it = ins.rbegin(); it != ins.rend(); ++it) {
      if (is_blank_text(*it)) continue;
      if (it->type == Inline::Type::line_break) return true;
      if (!is_wrapper(it->type) || depth >= 16) return false;
      if (ends_with_break(it->children, depth + 1)) return true;
      if (!is_blank(it->children)) return false;
    }
    return false;
  }
  static void drop_final_breaks(Inlines& ins, int depth = 0) {
    while (!ins.empty()) {
      Inline& last = ins.back();
      if (last.type == Inline::Type::line_break || is_blank_text(last)) {
        ins.pop_back();
        continue;
      }
      if (!is_wrapper(last.type) || depth >= 16) return;
      drop_final_breaks(last.children, depth + 1);
      if (!is_blank(last.children)) return;
      ins.pop_back();
    }
  }
  // The inlines of a block, without a line break at their end.
  static void block_inlines(std::string& o, const Inlines& ins, Context ctx) {
    if (ends_with_break(ins)) {
      Inlines copy = ins;
      drop_final_breaks(copy);
      inlines(o, copy, true, ctx);
    } else {
      inlines(o, ins, true, ctx);
    }
  }

  static void code_span(std::string& o, std::string_view code, bool in_table) {
    std::string text(code);
    for (char& ch : text)
      if (ch == '\n' || ch == '\r') ch = ' ';
    std::size_t longest = 0, run = 0;
    for (char ch : text) {
      run = ch == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    // Backslashes do not work inside code, so the fence must be longer than any run of backticks
    // in the text: a run of two needs a fence of three.
    std::string fence(longest + 1, '`');
    // Readers strip one blank from each side when both are there, so a text that has its own gets
    // an extra pair. A backtick at either edge needs the blank to keep it apart from the fence.
    bool pad =
        !text.empty() &&
        (text.front() == '`' || text.back() == '`' ||
         (text.front() == ' ' && text.back() == ' ' && text.find_first_not_of(' ') != std::string::npos));
    o += fence;
    if (pad) o += ' ';
    for (char ch : text) {
      if (ch == '|' && in_table) o += '\\';  // GFM splits cells before it reads code spans
      o += ch;
    }
    if (pad) o += ' ';
    o += fence;
  }

  static void destination(std::string& o, std::string_view target) {
    // Blanks are allowed only in the form with angle brackets, which also serves for an empty
    // target. Line feeds are dropped there, since that form cannot span lines.
    bool needs_angle = target.empty() || target.find_first_of(" <>\t\n") != std::string_view::npos;
    if (needs_angle) {
      o += '<';
      for (char ch : target) {
        if (ch == '<' || ch == '>' || ch == '\\') o += '\\';
        if (ch == '\n') continue;
        o += ch;
      }
      o += '>';
      return;
    }
    for (char ch : target) {
      if (ch == '(' || ch == ')' || ch == '\\') o += '\\';
      o += ch;
    }
  }

  // A link whose text is its own absolute address reads best as <address>.
  static bool autolinkable(const Inline& in) {
    // The short form has no room for a title or for differing text, so either one rules it out.
    if (!in.title.empty() || in.children.size() != 1 || in.children[0].type != Inline::Type::text ||
        in.children[0].text != in.target)
      return false;
    std::string_view t = in.target;
    if (t.find_first_of(" \t\n<>") != std::string_view::npos) return false;
    if (t.starts_with("mailto:")) return t.size() > 7;
    std::size_t colon = t.find("://");
    // The scheme before "://" must have 2 to 32 characters; for "https" `colon` is 5.
    if (colon == std::string_view::npos || colon < 2 || colon > 32) return false;
    for (std::size_t i = 0; i < colon; ++i)
      if (!is_ascii_alnum(t[i]) && t[i] != '+' && t[i] != '.' && t[i] != '-') return false;
    return t.size() > colon + 3;
  }

  // The caller has already written "[" or "![" and the text; this closes the bracket.
  static void link_tail(std::string& o, const Inline& in) {
    o += "](";
    destination(o, in.target);
    if (!in.title.empty()) {
      o += " \"";
      for (char ch : in.title) {
        if (ch == '"' || ch == '\\') o += '\\';
        o += ch;
      }
      o += '"';
    }
    o += ')';
  }

  // ---- emphasis, strong emphasis, strikethrough ------------------------------------

  struct Wrap {
    std::string_view delimiter;
    std::string_view tag;  // the HTML element, for content no delimiter can open or close
    unsigned bit;
  };
  static Wrap wrap_of(Inline::Type t) {
    if (t == Inline::Type::strong) return {"**", "strong", WRAP_STRONG};
    if (t == Inline::Type::emphasis) return {"*", "em", WRAP_EMPHASIS};
    return {"~~", "del", WRAP_STRIKE};
  }

  static bool is_blank_char(char32_t c) { return char_class(c) == CharClass::space; }
  static bool is_edge_char(char32_t c) {
    const CharClass k = char_class(c);
    return k == CharClass::space || k == CharClass::punct || k == CharClass::symbol;
  }

  // Splits off the longest prefix (or suffix) of `text` whose characters satisfy `take`.
  template <typename F>
  static std::string take_prefix(std::string& text, F take) {
    std::size_t i = 0;
    while (i < text.size()) {
      const auto [c, n] = first_char(std::string_view(text).substr(i));
      if (!take(c)) break;
      i += n;
    }
    std::string head = text.substr(0, i);
    text.erase(0, i);
    return head;
  }
  template <typename F>
  static std::string take_suffix(std::string& text, F take) {
    std::size_t i = text.size();
    while (i > 0) {
      const auto [c, n] = last_char(std::string_view(text).substr(0, i));
      if (!take(c)) break;
      i -= n;
    }
    std::string tail = text.substr(i);
    text.erase(i);
    return tail;
  }

  // The class of the first character that `ins[from...]` writes; `fallback` when they
  // write nothing. Looks no deeper than a few wrappers (beyond: the worst, a letter).
  static CharClass leading_class(const Inlines& ins, std::size_t from, CharClass fallback, int depth = 0) {
    for (std::size_t i = from; i < ins.size(); ++i) {
      const Inline& in = ins[i];
      switch (in.type) {
        case Inline::Type::text:
        case Inline::Type::raw:
          if (in.text.empty()) continue;
          if (in.type == Inline::Type::raw) return first_written_class(in.text, fallback);
          return first_char_class(in.text, fallback);
        case Inline::Type::strong:
        case Inline::Type::emphasis:
        case Inline::Type::strikethrough: {
          if (depth > 8) return CharClass::other;
          const CharClass inner = leading_class(in.children, 0, CharClass::space, depth + 1);
          if (is_blank(in.children)) {
            if (in.children.empty()) continue;
            return CharClass::space;
          }
          if (inner == CharClass::space || inner == CharClass::symbol) return inner;
          return in.type == Inline::Type::strikethrough ? CharClass::tilde : CharClass::star;
        }
        default:
          return CharClass::punct;  // `code`, [link, <autolink>, !image, \ break, [^note
      }
    }
    return fallback;
  }

  static bool is_blank(const Inlines& ins) {
    return std::all_of(ins.begin(), ins.end(), [](const Inline& in) {
      if (in.type == Inline::Type::text) {
        std::string rest = in.text;
        take_prefix(rest, is_blank_char);
        return rest.empty();
      }
      if (in.type == Inline::Type::line_break) return true;
      return is_wrapper(in.type) && is_blank(in.children);
    });
  }

  // How many wrappers of `type` lie in `ins` (at any depth, one counted for a nest of them).
  static int count_wrappers(const Inlines& ins, Inline::Type type, int depth = 0) {
    int n = 0;
    for (const Inline& in : ins) {
      if (in.type == type) {
        ++n;
      } else if ((is_wrapper(in.type) || in.type == Inline::Type::link) && depth < 8) {
        n += count_wrappers(in.children, type, depth + 1);
      } else if (depth >= 8 && is_wrapper(in.type)) {
        ++n;  // deeper than we look: assume the worst
      }
    }
    return n;
  }

  // The length of the run of unescaped `mark` characters that ends `o`.
  static std::size_t trailing_run(const std::string& o, char mark) {
    std::size_t n = 0;
    while (n < o.size() && o[o.size() - 1 - n] == mark) ++n;
    std::size_t slashes = 0;
    while (slashes + n < o.size() && o[o.size() - 1 - n - slashes] == '\\') ++slashes;
    return slashes % 2 == 1 ? n - 1 : n;
  }

  // An emphasis-like wrapper, written so that CommonMark opens and closes it exactly
  // around its content: blanks and line breaks at its edges go outside the delimiters,
  // and so does punctuation at an edge where the delimiter beside it could not open or
  // close (`**Warning**:Keep`, `的「**重点**」是`). Where delimiters still could not work
  // (a code span at the edge inside a word), or where they would run into other runs of
  // `*` whose pairing CommonMark's rule of three then gets wrong (`***a*b*c***`), the
  // wrapper is written as HTML, which always parses.
  static void wrapped(std::string& o, const Inline& in, bool at_start, Context ctx) {
    const Wrap w = wrap_of(in.type);
    Inlines body = spliced(in.children, ctx.open | w.bit);
    Inlines head, tail;
    edges_outside(body, head, tail);
    if (is_blank(body)) {
      std::string blank;
      inlines(blank, in.children, at_start, ctx);
      if (blank.find('\n') != std::string::npos || blank.find("<br>") != std::string::npos) {
        o += blank;
      } else if (!blank.empty() && !at_start) {
        o += ' ';
      }
      return;
    }
    const char mark = w.delimiter.front();
    Context edge = ctx;
    edge.before = edge.after = CharClass::other;
    inlines(o, head, at_start, edge);

    // The leading side: punctuation moves out when the opener could not open before it.
    std::string lead;
    if (body.front().type == Inline::Type::text &&
        !can_open(last_written_class(o, ctx.before), first_char_class(body.front().text, CharClass::other),
                  mark)) {
      lead = take_prefix(body.front().text, is_edge_char);
      if (body.front().text.empty()) body.erase(body.begin());
    }
    if (!lead.empty()) escape_into(o, lead, at_start && (o.empty() || o.back() == '\n'), ctx);
    const CharClass before = last_written_class(o, ctx.before);
    const CharClass after = tail.empty() ? ctx.after : leading_class(tail, 0, ctx.after);

    // The trailing side: the same for the closer, decided on the last text.
    std::string trail, inner;
    Context inside = ctx;
    inside.before = inside.after = CharClass::other;
    inside.open |= w.bit;
    if (!body.empty() && body.back().type == Inline::Type::text) {
      std::string last = std::move(body.back().text);
      body.pop_back();
      inlines(inner, body, false, inside);
      if (!can_close(last_char_class(last, CharClass::other), after, mark))
        trail = take_suffix(last, is_edge_char);
      escape_into(inner, last, false, inside);
      body.push_back(Inline::plain(std::move(last)));  // what is left inside, as written
    } else {
      inlines(inner, body, false, inside);
    }
    if (inner.empty()) {  // punctuation only: nothing left to wrap
      escape_into(o, trail, false, ctx);
      inlines(o, tail, false, edge);
      return;
    }
    const CharClass first = first_written_class(inner, CharClass::other);
    const CharClass last = last_written_class(inner, CharClass::other);
    bool delimiters = can_open(before, first, mark) &&
                      can_close(last, trail.empty() ? after : first_char_class(trail, after), mark);
    if (delimiters && mark == '*') {
      // Runs of `*` that touch ours merge with them; allowed only where the pairing stays
      // certain: one wrapper of the other kind right inside, or a neighbour's closer
      // before a wrapper with no further `*` inside.
      const Inline::Type other =
          in.type == Inline::Type::strong ? Inline::Type::emphasis : Inline::Type::strong;
      const int others = count_wrappers(body, other);
      const bool after_run = before == CharClass::star;
      if (after_run && (others > 0 || trailing_run(o, '*') + w.delimiter.size() > 3)) delimiters = false;
      if ((first == CharClass::star || last == CharClass::star) && others > 1) delimiters = false;
    }
    std::string marks;
    if (delimiters) {
      o += w.delimiter;
      o += inner;
      o += w.delimiter;
    } else if (punctuation_only(body, marks)) {
      // Punctuation alone shows no emphasis worth HTML.
      escape_into(o, marks + trail, false, ctx);
      trail.clear();
    } else {
      o += '<';
      o += w.tag;
      o += '>';
      o += inner;
      o += "</";
      o += w.tag;
      o += '>';
    }
    if (!trail.empty()) escape_into(o, trail, false, ctx);
    inlines(o, tail, false, edge);
  }

  // Whether `ins` hold text of punctuation, symbols and blanks only (in wrappers or not);
  // `text` collects it.
  static bool punctuation_only(const Inlines& ins, std::string& text, int depth = 0) {
    for (const Inline& in : ins) {
      if (in.type == Inline::Type::text) {
        std::string rest = in.text;
        take_prefix(rest, is_edge_char);
        if (!rest.empty()) return false;
        text += in.text;
      } else if (!is_wrapper(in.type) || depth > 8 || !punctuation_only(in.children, text, depth + 1)) {
        return false;
      }
    }
    return true;
  }

  // The blanks at the start (or end) of the wrappers at the edge of `ins`, taken out of them.
  static std::string edge_blanks(Inlines& ins, bool front, int depth = 0) {
    if (ins.empty() || depth > 8) return {};
    Inline& edge = front ? ins.front() : ins.back();
    if (edge.type == Inline::Type::text)
      return front ? take_prefix(edge.text, is_blank_char) : take_suffix(edge.text, is_blank_char);
    if (!is_wrapper(edge.type)) return {};
    return edge_blanks(edge.children, front, depth + 1);
  }

  // Moves blanks, blank wrappers and line breaks at both ends of `body` into `head` and
  // `tail`, blanks at the edges of wrappers inside too.
  static void edges_outside(Inlines& body, Inlines& head, Inlines& tail) {
    auto movable = [](const Inline& in) {
      return in.type == Inline::Type::line_break || (is_wrapper(in.type) && is_blank(in.children));
    };
    while (!body.empty()) {
      Inline& first = body.front();
      if (movable(first)) {
        head.push_back(std::move(first));
        body.erase(body.begin());
        continue;
      }
      if (first.type != Inline::Type::text) break;
      std::string blanks = take_prefix(first.text, is_blank_char);
      if (!blanks.empty()) head.push_back(Inline::plain(std::move(blanks)));
      if (!first.text.empty()) break;
      body.erase(body.begin());
    }
    std::vector<Inline> reversed;
    while (!body.empty()) {
      Inline& last = body.back();
      if (movable(last)) {
        reversed.push_back(std::move(last));
        body.pop_back();
        continue;
      }
      if (last.type != Inline::Type::text) break;
      std::string blanks = take_suffix(last.text, is_blank_char);
      if (!blanks.empty()) reversed.push_back(Inline::plain(std::move(blanks)));
      if (!last.text.empty()) break;
      body.pop_back();
    }
    tail.assign(std::make_move_iterator(reversed.rbegin()), std::make_move_iterator(reversed.rend()));
    if (body.empty()) return;
    if (is_wrapper(body.front().type)) {
      if (std::string blanks = edge_blanks(body, true); !blanks.empty())
        head.push_back(Inline::plain(std::move(blanks)));
    }
    if (is_wrapper(body.back().type)) {
      if (std::string blanks = edge_blanks(body, false); !blanks.empty())
        tail.insert(tail.begin(), Inline::plain(std::move(blanks)));
    }
  }

  // `ins` without the wrappers of kinds already open around them (emphasis in emphasis
  // says nothing more): their content takes their place. Walked without recursion.
  static Inlines spliced(const Inlines& ins, unsigned open) {
    Inlines out;
    std::vector<std::pair<const Inlines*, std::size_t>> stack{{&ins, 0}};
    while (!stack.empty()) {
      auto& [list, i] = stack.back();
      if (i >= list->size()) {
        stack.pop_back();
        continue;
      }
      const Inline& in = (*list)[i++];
      if (is_wrapper(in.type) && (open & wrap_of(in.type).bit)) {
        stack.emplace_back(&in.children, 0);
      } else {
        out.push_back(in);
      }
    }
    return out;
  }

  // Whether what comes next begins a line for the block parser: `o` is empty (and begins
  // one, `line_start`) or holds up to three blanks after its last line feed.
  static bool starts_line(const std::string& o, bool line_start) {
    std::size_t blanks = 0;
    while (blanks < o.size() && blanks < 4 && o[o.size() - 1 - blanks] == ' ') ++blanks;
    if (blanks == o.size()) return line_start && blanks < 4;
    return blanks < 4 && o[o.size() - 1 - blanks] == '\n';
  }

  static void inlines(std::string& o, const Inlines& all, bool line_start, Context ctx) {
    const bool nested = std::any_of(all.begin(), all.end(), [&](const Inline& in) {
      return is_wrapper(in.type) && (ctx.open & wrap_of(in.type).bit);
    });
    Inlines flat;
    if (nested) flat = spliced(all, ctx.open);
    const Inlines& ins = nested ? flat : all;
    for (std::size_t k = 0; k < ins.size(); ++k) {
      const Inline& in = ins[k];
      const bool at_start = starts_line(o, line_start);
      switch (in.type) {
        case Inline::Type::text:
          // Neighbouring texts are escaped as one: "<" and "!x" apart would each look harmless.
          if (k + 1 < ins.size() && ins[k + 1].type == Inline::Type::text) {
            std::string joined;
            for (; k < ins.size() && ins[k].type == Inline::Type::text; ++k) joined += ins[k].text;
            --k;
            escape_into(o, joined, at_start, ctx);
          } else {
            escape_into(o, in.text, at_start, ctx);
          }
          break;
        case Inline::Type::strong:
        case Inline::Type::emphasis:
        case Inline::Type::strikethrough: {
          // Neighbours of one kind are one wrapper: "**a****b**" would not parse.
          std::size_t end = k + 1;
          while (end < ins.size() && ins[end].type == in.type) ++end;
          Context c = ctx;
          c.after = leading_class(ins, end, ctx.after);
          if (end == k + 1) {
            wrapped(o, in, at_start, c);
          } else {
            Inline joined = Inline::wrap(in.type, {});
            for (std::size_t j = k; j < end; ++j)
              joined.children.insert(joined.children.end(), ins[j].children.begin(), ins[j].children.end());
            wrapped(o, joined, at_start, c);
            k = end - 1;
          }
          break;
        }
        case Inline::Type::code: {
          // Neighbouring code spans are one: their fences would run together.
          if (k + 1 < ins.size() && ins[k + 1].type == Inline::Type::code) {
            std::string joined;
            for (; k < ins.size() && ins[k].type == Inline::Type::code; ++k) joined += ins[k].text;
            --k;
            code_span(o, joined, ctx.in_table);
          } else {
            code_span(o, in.text, ctx.in_table);
          }
          break;
        }
        case Inline::Type::link: {
          if (autolinkable(in)) {
            o += '<';
            o += in.target;
            o += '>';
            break;
          }
          // "!" before the bracket would make an image of the link.
          if (!o.empty() && o.back() == '!' && trailing_run(o, '!') > 0) o.insert(o.size() - 1, "\\");
          std::string text;
          inlines(text, in.children, false,
                  Context{ctx.in_table, true, CharClass::punct, CharClass::punct, ctx.open});
          if (text.empty()) escape_into(text, in.target, false, Context{ctx.in_table, true});
          o += '[';
          o += text;
          link_tail(o, in);
          break;
        }
        case Inline::Type::image: {
          o += "![";
          std::string alt;
          escape_into(alt, in.text, false, Context{ctx.in_table, true});
          for (char& ch : alt)
            if (ch == '\n') ch = ' ';
          o += alt;
          link_tail(o, in);
          break;
        }
        case Inline::Type::line_break:
          o += ctx.in_table ? "<br>" : "\\\n";
          break;
        case Inline::Type::footnote_ref:
          o += "[^";
          o += in.text;
          o += ']';
          break;
        case Inline::Type::raw:
          o += in.text;
          break;
      }
    }
  }
};

}  // namespace

// Notes follow the body. Their further lines are indented by four blanks, which keeps later
// paragraphs in the note, while the first block stands right after the label. An empty document
// gives an empty string, anything else ends with a line feed.
std::string render(const Document& doc) {
  Writer w;
  w.blocks(doc.blocks, "");
  for (const Footnote& note : doc.footnotes) {
    Writer body;
    body.blocks(note.blocks, "    ");
    if (!w.out.empty()) w.out += "\n\n";
    w.out += "[^" + note.label + "]: " + body.out;
  }
  if (!w.out.empty()) w.out += '\n';
  return w.out;
}

void append_escaped(std::string& out, std::string_view text, bool line_start, bool in_table) {
  escape_into(out, text, line_start, Context{in_table, false});
}

// Cells are not counted or padded here, so the caller must pass as many as it gives to
// `append_table_delimiter`, which has to follow the header row.
void append_table_row(std::string& out, std::span<const std::string_view> cells) {
  out += '|';
  for (std::string_view cell : cells) {
    out += ' ';
    // Trimmed before escaping; afterwards a line feed at the edge of a cell would already be a
    // "<br>".
    std::size_t b = 0, e = cell.size();
    while (b < e && is_space(cell[b])) ++b;
    while (e > b && is_space(cell[e - 1])) --e;
    escape_into(out, cell.substr(b, e - b), false, Context{true, false});
    out += " |";
  }
  out += '\n';
}

void append_table_delimiter(std::string& out, std::size_t columns, std::span<const Align> align) {
  out += '|';
  for (std::size_t c = 0; c < columns; ++c) {
    switch (c < align.size() ? align[c] : Align::none) {
      case Align::none:
        out += " --- |";
        break;
      case Align::left:
        out += " :--- |";
        break;
      case Align::center:
        out += " :---: |";
        break;
      case Align::right:
        out += " ---: |";
        break;
    }
  }
  out += '\n';
}

void append_code_block(std::string& out, std::string_view text, std::string_view language) {
  std::size_t longest = 0, run = 0;
  for (char ch : text) {
    run = ch == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // At least three backticks, and one more than the longest run inside: a text containing three
  // gets a fence of four, so it cannot close the block early.
  std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  out += fence;
  out += language;
  out += '\n';
  out += text;
  // The closing fence must start a line of its own.
  if (!text.empty() && text.back() != '\n') out += '\n';
  out += fence;
  out += '\n';
}

}  // namespace vellumo::markdown
