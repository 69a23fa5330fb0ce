// Choosing a page's main content the way reader views do: paragraphs of prose score the
// blocks that hold them (by length, commas and the share of text that is not links,
// helped by class, id, role and schema.org hints), the best block is widened while its
// surroundings add nothing but chrome, and within it the site's furniture (navigation,
// menus, share bars, related posts, comments, cookie and subscribe banners, edit links,
// a wiki's table of contents) is left out. When the scoring is unsure the page keeps
// more, and a page that is no article (a plain document, a table, a form) keeps its body.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>
#include <unordered_set>

namespace vellumo::readers {

struct ContentChoice {
  const GumboNode* root = nullptr;            // where the walk starts
  std::unordered_set<const GumboNode*> skip;  // chrome inside it, not walked
  // Hidden elements inside it that are walked all the same: the article's text, which
  // the page hides for a script to show (behind a paywall, or a page at a time).
  std::unordered_set<const GumboNode*> shown;
  std::string title;  // the article's own headline when the root lacks it
  // The article's header (headline, standfirst, byline) in a block of its own before
  // the root, walked before it; null when there is none.
  const GumboNode* header = nullptr;
  // The author and date the page marks outside what is walked, when it marks neither
  // inside; empty when there are none.
  std::string byline;
};

// Letters and digits only, ASCII ones in lower case: text compared for its words.
std::string folded_letters(std::string_view s);

// Whether a heading says what the page's title says: the same words, or the title's
// words with the site's name before or after them ("Why Beijing ... | The Spectator").
bool says_title(std::string_view heading, std::string_view title);

// The content of a whole parsed page: `body` is its <body>, `preferred` a <main> or lone
// <article> (or null) that today's choice would take, `page_title` its <title>.
ContentChoice choose_content(const GumboNode* body, const GumboNode* preferred, std::string_view page_title);

// Only the furniture that marks itself as such (for a page read in pieces, where no
// piece sees the whole page to score it).
std::unordered_set<const GumboNode*> marked_chrome(const GumboNode* root);

}  // namespace vellumo::readers
