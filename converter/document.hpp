// The document model that every reader builds and the one Markdown writer renders.
// Deliberately small: blocks hold inlines or further blocks, nothing format-specific.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vellumo {

struct Inline {
  enum class Type {
    text,           // `text` holds plain text; the writer escapes it
    strong,         // `children`
    emphasis,       // `children`
    strikethrough,  // `children`
    code,           // `text` literal
    link,           // `children`, `target`, `title`
    image,          // `text` = alternative text, `target` = file name or data URI, `title`
    line_break,     // hard line break
    footnote_ref,   // `text` = footnote label
    raw,            // `text` written as it stands (already Markdown or inline HTML)
  };
  Type type = Type::text;
  std::string text;
  std::string target;
  std::string title;
  std::vector<Inline> children;

  static Inline plain(std::string t) { return Inline{Type::text, std::move(t), {}, {}, {}}; }
  static Inline wrap(Type type, std::vector<Inline> children) {
    return Inline{type, {}, {}, {}, std::move(children)};
  }
  static Inline link(std::vector<Inline> children, std::string target, std::string title = {}) {
    return Inline{Type::link, {}, std::move(target), std::move(title), std::move(children)};
  }
  static Inline image(std::string alt, std::string target, std::string title = {}) {
    return Inline{Type::image, std::move(alt), std::move(target), std::move(title), {}};
  }
};
using Inlines = std::vector<Inline>;

struct Block;
using Blocks = std::vector<Block>;

// How a table column lines up: as the source says, or (none) as the renderer likes.
enum class Align { none, left, center, right };

struct TableRow {
  std::vector<Inlines> cells;
  bool header = false;
};

struct Block {
  enum class Type {
    heading,         // `level` 1-6, `inlines`
    paragraph,       // `inlines`
    list,            // `ordered`, `start`, `items`, optional `labels`
    table,           // `rows`; header rows first; optional `align` per column
    code_block,      // `text`, `language`
    block_quote,     // `children`
    thematic_break,  //
    raw,             // `text` written as it stands: slide comments, plain-text documents
  };
  Type type = Type::paragraph;
  int level = 0;
  Inlines inlines;
  bool ordered = false;
  int start = 1;
  std::vector<Blocks> items;
  // Labels as the source prints them ("(a)", "iv.", "3.1.1"), one per item; an empty
  // label, or none at all, lets the writer number or bullet the item itself.
  std::vector<std::string> labels;
  std::vector<TableRow> rows;
  std::vector<Align> align;  // per table column; missing columns: Align::none
  std::string text;
  std::string language;
  Blocks children;

  static Block heading(int level, Inlines inlines) {
    Block b;
    b.type = Type::heading;
    b.level = level;
    b.inlines = std::move(inlines);
    return b;
  }
  static Block paragraph(Inlines inlines) {
    Block b;
    b.inlines = std::move(inlines);
    return b;
  }
  static Block code(std::string text, std::string language = {}) {
    Block b;
    b.type = Type::code_block;
    b.text = std::move(text);
    b.language = std::move(language);
    return b;
  }
  static Block thematic_break() {
    Block b;
    b.type = Type::thematic_break;
    return b;
  }
  static Block raw_text(std::string text) {
    Block b;
    b.type = Type::raw;
    b.text = std::move(text);
    return b;
  }
};

struct Footnote {
  std::string label;
  Blocks blocks;
};

struct Document {
  Blocks blocks;
  std::vector<Footnote> footnotes;
};

}  // namespace vellumo
