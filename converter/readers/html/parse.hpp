// Parsing HTML with gumbo so that hostile pages cannot exhaust memory or the stack: the
// nesting depth is bounded before parsing, and the parser allocates from an arena with a
// budget that is released in one piece (gumbo's own clean-up recurses over the tree).
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellumo::readers {

// Start tags nested deeper than this are dropped before parsing (their text is kept).
inline constexpr std::size_t HTML_MAX_DEPTH = 256;

// Attributes of one tag past this are dropped before parsing.
inline constexpr std::size_t HTML_MAX_ATTRIBUTES = 512;

// A copy of `html` without the start tags (and matching end tags) that would nest
// elements deeper than `max_depth` and without the attributes of a tag past the first
// `max_attributes`, or nothing when the page stays within both. The depth is an estimate
// that errs on the deep side: void elements and elements whose end tag the parser
// implies are not counted.
std::optional<std::string> bound_nesting(std::string_view html, std::size_t max_depth = HTML_MAX_DEPTH,
                                         std::size_t max_attributes = HTML_MAX_ATTRIBUTES);

// A copy of `html` whose leading <!DOCTYPE> has no internal subset ("[ <!ENTITY ...> ]"),
// or nothing when it has none. An HTML parser ends the DOCTYPE at the subset's first '>'
// and shows the rest ("]>") as text; XHTML written for XML readers carries such subsets.
std::optional<std::string> without_doctype_subset(std::string_view html);

// A copy of `html` whose <noscript> elements hold nothing but the pictures they show,
// or nothing when it has none. A browser that runs scripts, as readers do, takes what
// they hold for text up to </noscript> and never shows it; a parser that runs none
// takes it for markup, and an unclosed <div> there would swallow the rest of the page.
// Markup saved as text (&lt;img ...&gt;) is read as the markup it is; the head's
// elements go whole. One that holds paragraphs of prose is the page's text, which a
// script would have written from a template: its markup is kept, in a <div>.
std::optional<std::string> rewrite_noscripts(std::string_view html);

class HtmlTree {
 public:
  // Parses UTF-8 text, which must outlive the tree. Throws ConversionError when the
  // markup needs more memory than its size justifies.
  explicit HtmlTree(std::string_view utf8);
  ~HtmlTree();
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;

  const GumboNode* document() const { return output_->document; }
  const GumboNode* root() const { return output_->root; }

  struct Arena;

 private:
  std::string bounded_;  // the text actually parsed, when nesting had to be cut
  std::unique_ptr<Arena> arena_;
  GumboOutput* output_ = nullptr;
};

// Helpers over gumbo nodes.
const char* attribute_of(const GumboNode* node, const char* name);  // null when absent
bool is_element(const GumboNode* node, GumboTag tag);
// Elements whose content a reader never sees as text.
bool html_dropped(GumboTag tag);
// Hidden from readers: the `hidden` attribute, or an inline `display: none`.
bool is_hidden(const GumboNode* node);
// The text below `node` as it stands, without recursion; elements for which `skip` says
// true are left out with everything in them.
std::string text_below(const GumboNode* node, bool (*skip)(const GumboNode*) = nullptr);

// Pieces of the cheap tag scans that run before gumbo does.
bool is_tag_space(char c);
// The index of the '>' that ends the tag whose name ends at `i` (quoted attribute values
// may hold '>'); npos when the tag never ends.
std::size_t tag_end(std::string_view s, std::size_t i);

}  // namespace vellumo::readers
