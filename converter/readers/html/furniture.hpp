// Signs of a page's furniture that lie in what it says and links to rather than in its
// class names: share links, tag links, the headings of related stories, tracking pixels,
// the placeholders of lazily loaded pictures and what only a printer shows.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>

namespace vellumo::readers {

// A link that shares the page elsewhere (a messenger, a social network, a mail draft).
bool is_share_link(const GumboNode* a);

// A link to a tag or category of the site's (rel="tag").
bool is_tag_link(const GumboNode* a);

// What a short text that heads a block says the block is: the site's own further reading
// or a share bar ("Related", "Você pode gostar", "Das könnte Sie auch interessieren",
// "Lea también", "Diesen Artikel teilen"), or its readers' responses and sign-ups
// ("Leave a reply", "12 Kommentare", "Newsletter"), or nothing of the kind.
enum class Label { none, further_reading, responses };
Label label_of(std::string_view text);

// An element shown only when the page is printed ("print-header", "visible-print").
bool is_print_only(const GumboNode* node);

// An image that shows nothing: a tracking pixel (1 x 1, hidden, a counter's address).
bool is_tracking_image(const GumboNode* img);

// A source that stands in for a picture loaded later by a script.
bool is_placeholder_source(std::string_view src);

// The real source of a lazily loaded picture (data-src and its kin, or with `srcset`
// the first candidate of a srcset), when the page gives one.
std::string lazy_source(const GumboNode* img, bool srcset = true);

}  // namespace vellumo::readers
