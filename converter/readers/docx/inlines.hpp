// The inline side of the Word reader: runs become pieces (text with its formatting and
// link), and the pieces of a paragraph are grouped into nested inlines, links outermost.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/document.hpp"

namespace vellumo::docx {

struct Format {
  bool strong = false, emphasis = false, strike = false, sup = false, sub = false, code = false;
  int link = -1;  // index into the reader's link targets
  bool operator==(const Format&) const = default;
};

struct Piece {
  Format format;
  Inline content;
};

struct Link {
  std::string target;
  std::string title;  // the tooltip
};

// Pieces grouped: links outermost, then strong, emphasis, strikethrough, superscript and
// subscript (as <sup>/<sub>); adjacent text and adjacent code merge. `links` are the
// targets the pieces' link indexes point at.
Inlines build_inlines(std::span<Piece> pieces, const std::vector<Link>& links);

// Blanks only (no-break spaces included).
bool is_blank_text(std::string_view s);
// Nothing but blanks and line breaks.
bool is_blank(const Inlines& ins);
// A heading is one line: its line breaks become blanks.
void breaks_to_blanks(Inlines& ins);
// Runs of spaces and tabs become one space, a run holding a no-break space one no-break
// space; code and raw inlines are kept as they are. Form-like documents space their text
// with such runs, which say nothing in Markdown.
void collapse_blanks(Inlines& ins);
// Line breaks (and leading blanks) at the ends of a paragraph show nothing.
void trim_breaks(Inlines& ins);

}  // namespace vellumo::docx
