// The article's text as a page states it in its structured data (JSON-LD), for the pages
// that keep it only there and have a script write it into the page.
#pragma once

#include <gumbo.h>

#include <string>

namespace vellumo::readers {

// The longest "articleBody" string of the page's <script type="application/ld+json">
// elements, decoded; empty when there is none.
std::string structured_article_body(const GumboNode* root);

}  // namespace vellumo::readers
