// The HTML reader's entry points inside the converter: decoding a page's bytes, turning
// HTML into the document model (used by the HTML and EPUB readers and for the HTML in
// feeds), and the whole page as Markdown.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter.hpp"
#include "converter/document.hpp"
#include "converter/readers/html/pieces.hpp"

namespace vellumo::readers {

struct NoteMarks;

// The page's bytes as UTF-8, as a browser reads them: byte-order mark, then a
// `<meta charset>` or `http-equiv` declaration in the first 1024 bytes, then detection,
// then Windows-1252.
std::string decode_html(std::string bytes);

struct HtmlSettings {
  ConverterOptions options;
  // A page: the content of <main> or a lone <article> when there is one, and the
  // <title> as the first heading when the content does not start with one.
  bool whole_page = true;
  // Rewrites a link target (already resolved against <base href>); an empty result
  // makes the link plain text. Unset: targets stay as written.
  std::function<std::string(const std::string& href)> link_target;
  // Rewrites an image source; unset: data URIs follow `keep_data_uris`, other sources
  // stay as written.
  std::function<std::string(const std::string& src)> image_target;
  // Each heading block carries in its `text` the element ids that lead to it, one per
  // line ("" first for the top of the page when the page starts with that heading).
  bool collect_anchors = false;
  // Pages larger than this are parsed in pieces of about this size (the Markdown is the
  // same; tests lower it to cut wherever a cut is possible).
  std::size_t piece_bytes = HTML_PIECE_BYTES;
  // Whole pages up to this size are parsed whole all the same, so that their content
  // can be scored against the rest of the page.
  std::size_t scored_page_bytes = HTML_SCORED_PAGE_BYTES;
  // The key of the place an element id marks, in the key space of `link_target`'s
  // results (unset: "#id"); and the marks of note references seen so far, when they
  // are shared by several pages (unset: the page's own).
  std::function<std::string(std::string_view id)> note_key;
  NoteMarks* note_marks = nullptr;
};

struct HtmlPage {
  // The footnotes as found: labelled with their keys, which the footnote_ref inlines
  // name; resolve_notes() numbers them.
  Document document;
  std::string title;  // of <title>, blanks collapsed
};

// UTF-8 HTML as a document. Throws ConversionError only for markup too complex to parse.
HtmlPage html_to_document(std::string_view utf8, const HtmlSettings& settings);

// The same, handing each top-level block to `sink` as soon as it is complete, so that
// the caller need not keep them; returns the page's title. With `notes`, the notes of
// the page go there (as in HtmlPage) instead of into the blocks.
std::string html_to_blocks(std::string_view utf8, const HtmlSettings& settings,
                           const std::function<void(Block&&)>& sink, std::vector<Footnote>* notes = nullptr);

// The shortened form of a data URI, "data:MIME;base64...", used when images are not kept.
std::string shortened_data_uri(std::string_view uri);

// A whole page's bytes as Markdown.
std::string html_to_markdown(std::string bytes, const ConverterOptions& options);

// A fragment (a feed item's description) as blocks: no page title, no content selection.
Blocks html_fragment_to_blocks(std::string_view html, const ConverterOptions& options);

}  // namespace vellumo::readers
