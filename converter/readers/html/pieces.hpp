// Cutting a large page into pieces that are parsed one after another, so that the parse
// tree of only one piece is alive at a time. A scan of the tags follows the parser's
// stack of open elements closely enough to find places where nothing but plain block
// containers is open; each later piece re-opens those containers before its own text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::readers {

// Pages up to this size are parsed whole; larger ones in pieces of about this size. A
// piece's tree costs several times its text, held beside the page and its Markdown; past
// this size pieces no longer parse any faster.
inline constexpr std::size_t HTML_PIECE_BYTES = std::size_t{128} << 10;
// Pages whose main content is chosen are parsed whole up to this size (about 120 MB of
// parse tree); only larger ones are read in pieces, with what marks itself as chrome left out.
inline constexpr std::size_t HTML_SCORED_PAGE_BYTES = std::size_t{4} << 20;

// What a page's content is: its <body>, its first <main>, or its only <article>.
enum class HtmlContent { body, main, article };

struct HtmlPiece {
  std::size_t begin = 0, end = 0;  // bytes of the page
  // Start tags, copied from the page, of the containers open where the piece begins.
  std::string reopen;
  // How many of those lie inside the content element (the content element itself and
  // the ones around it not counted).
  std::size_t reopened_inside = 0;
};

struct HtmlPlan {
  HtmlContent content = HtmlContent::body;
  std::size_t content_offset = 0;                  // where the <main> or <article> start tag begins
  int articles = 0;                                // <article> elements seen, counted up to 2
  std::string doctype;                             // the page's <!DOCTYPE ...>, for the same parsing mode
  std::size_t last_base = std::string_view::npos;  // where the last <base> tag begins
  std::vector<HtmlPiece> pieces;                   // fewer than two: parse the page whole
};

// `page` picks the content element (a <main>, else a lone <article>) rather than the body.
HtmlPlan plan_html_pieces(std::string_view utf8, bool page, std::size_t piece_bytes = HTML_PIECE_BYTES);

}  // namespace vellumo::readers
