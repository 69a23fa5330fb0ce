// Main content on article pages of our own: a known article inside the chrome real sites
// put around it (site menu, skip link, share bar, related posts, comments, cookie and
// newsletter banners, sidebar, footer; a wiki's contents box, edit links, navigation
// menu and personal tools). Text precision and recall are over the words of the article.
#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converter/readers/html/html_reader.hpp"

namespace vellumo {
namespace {

// The article, as a reader view shows it: headline, prose, headings, lists, quotes.
const char* ARTICLE_TITLE = "How the Old Bridge Was Saved";
// Serves both as the body of the pages and as the truth they are scored against, so an edit to the
// wording changes both sides together. Keep the <h2> tags free of attributes, since wiki_page()
// searches for that exact text. The headline is not in here: each page places it in its own
// markup.
const char* ARTICLE = R"html(
<p>For more than a century, the stone bridge over the river carried carts, trams and, later,
cars between the two halves of the town. By the winter of 2019, engineers had found cracks
in three of its five arches, and the council voted, narrowly, to close it to traffic.</p>
<p>What followed was an unusual campaign. Residents, historians and a small group of retired
masons argued that the bridge could be repaired rather than replaced, and that doing so would
cost less than the steel span the council had proposed.</p>
<h2>A survey by hand</h2>
<p>The masons began by surveying every arch by hand, measuring the joints and mapping the
cracks on paper, as their teachers had done fifty years earlier. Their report, published in
the spring, showed that the damage came from water seeping through a blocked drain, not
from the weight of traffic.</p>
<ul>
<li>Three arches needed new mortar in their joints.</li>
<li>One pier needed a collar of new stone at the waterline.</li>
<li>The drains had to be cleared and lined.</li>
</ul>
<blockquote><p>We did not invent anything. We only listened to what the stones were telling us,
said the oldest of the masons, who had first worked on the bridge as an apprentice.</p></blockquote>
<h2>Reopening</h2>
<p>The repairs took fourteen months and came in under budget. When the bridge reopened to
pedestrians and cyclists last June, thousands of people walked across it on the first day,
and the council has since agreed to keep it free of cars for good.</p>
<p>Other towns have taken note. Two councils in the region have asked the masons to look at
their own bridges, and a college nearby has started a course in traditional stone repair.</p>
)html";

// Made of full sentences, so it can't be told from the article by a high share of link text. The
// blog and news pages put it last in the body, outside their content containers.
const char* COOKIE = R"html(<div id="cookie-notice" class="cookie-banner"><p>We use cookies to improve
your experience on our site. By continuing you agree to our use of cookies.</p><a href="/privacy">
Privacy policy</a> <button>Accept all</button></div>)html";

// Has a heading and a sentence of prose, like a short section of the article. Words it shares with
// the article, such as "town", still cost precision if it leaks, because text_scores counts
// occurrences and not just distinct words.
const char* NEWSLETTER = R"html(<div class="newsletter-signup"><h3>Get our weekly newsletter</h3>
<p>The best stories from the town, every Friday in your inbox, free of charge.</p><form>
<input type="email" placeholder="Email"><button>Subscribe</button></form></div>)html";

// Builds a comment thread whose bulk grows with count. The paragraph in each comment has 25 words,
// so the 13 comments of the blog page add 325 words of ordinary prose that even mentions the
// bridge.
std::string comments(int count) {
  std::string out = "<div id=\"comments\" class=\"comments-area\"><h3>" + std::to_string(count) +
                    " thoughts on this story</h3><ol class=\"comment-list\">";
  // Counting starts at 1 because i also serves as the day in June; counts up to 30 give real
  // dates.
  for (int i = 1; i <= count; ++i)
    out += "<li class=\"comment\" id=\"comment-" + std::to_string(i) +
           "\"><div class=\"comment-author\">Reader " + std::to_string(i) +
           "</div><div class=\"comment-meta\"><a href=\"#comment-" + std::to_string(i) + "\">June " +
           std::to_string(i) +
           ", 2024 at 9:15 am</a></div><p>What a wonderful story, thank you for writing it. I walked across "
           "the bridge with my grandchildren last week and told them all about it.</p>"
           "<a class=\"comment-reply-link\" href=\"#respond\">Reply</a></li>";
  return out +
         "</ol><div id=\"respond\"><h3>Leave a reply</h3><form><textarea></textarea></form></div></div>";
}

// The class is the one thing that differs between pages: "related-posts" on the blog,
// "related-articles" on the news page. It is appended to a std::string, so it must not be null.
std::string related(const char* cls) {
  return std::string("<section class=\"") + cls +
         "\"><h3>Related posts</h3><ul><li><a href=\"/a\">The ferry that came back</a></li>"
         "<li><a href=\"/b\">Ten walks along the river</a></li><li><a href=\"/c\">Inside the old mill</a>"
         "</li><li><a href=\"/d\">What the flood left behind</a></li></ul></section>";
}

// The blog wraps this list in a <nav> inside the site header, the news page in a plain <div
// class="menu">, so the same links are tested with and without an element that marks them as
// navigation.
const char* SITE_MENU = R"html(<ul><li><a href="/">Home</a></li><li><a href="/news">News</a></li>
<li><a href="/sport">Sport</a></li><li><a href="/culture">Culture</a></li><li><a href="/opinion">Opinion
</a></li><li><a href="/about">About us</a></li><li><a href="/contact">Contact</a></li></ul>)html";

// Placed inside the blog's entry-content div, directly after the last paragraph. Choosing the
// right container is therefore not enough to lose it; it has to be removed from within.
const char* SHARE =
    R"html(<div class="share-buttons"><span>Share this:</span> <a href="https://twitter.com/x">
Twitter</a> <a href="https://facebook.com/x">Facebook</a> <a href="mailto:?subject=x">Email</a>
<a href="#" class="print">Print</a></div>)html";

// Appears in a <footer> element on the blog but in a <div class="footer-links"> on the news page.
const char* FOOTER_LINKS = R"html(<p>&copy; 2024 The Riverside Gazette. All rights reserved.</p><ul>
<li><a href="/terms">Terms of use</a></li><li><a href="/privacy">Privacy</a></li><li><a href="/ads">
Advertise with us</a></li></ul>)html";

// A blog of a common publishing system: <main> holds the post, its navigation and comments.
std::string blog_page() {
  // The leading std::string makes the chain of + work, as two character pointers can't be added.
  // <main> holds more than the article here: post navigation, related posts and 13 comments lie
  // inside it, and the article itself carries a date, a share bar and category links. The title
  // ends in the site's name, which must not reach the headline.
  return std::string("<!DOCTYPE html><html><head><title>") + ARTICLE_TITLE +
         " – The Riverside Gazette</title></head><body class=\"post-template\"><a class=\"skip-link "
         "screen-reader-text\" href=\"#content\">Skip to content</a><div id=\"page\" class=\"site\">"
         "<header id=\"masthead\" class=\"site-header\"><p class=\"site-title\"><a href=\"/\">The Riverside "
         "Gazette</a></p><p class=\"site-description\">News from both banks</p><nav id=\"site-navigation\" "
         "class=\"main-navigation\">" +
         SITE_MENU +
         "</nav></header><div id=\"content\" class=\"site-content\"><div id=\"primary\" "
         "class=\"content-area\">"
         "<main id=\"main\" class=\"site-main\"><article id=\"post-12\" class=\"post type-post hentry\">"
         "<header class=\"entry-header\"><h1 class=\"entry-title\">" +
         ARTICLE_TITLE +
         "</h1><div class=\"entry-meta\"><span class=\"posted-on\">Posted on <time>March 3, "
         "2024</time></span>"
         "</div></header><div class=\"entry-content\">" +
         ARTICLE + SHARE +
         "</div><footer class=\"entry-footer\"><span class=\"cat-links\">Posted in <a "
         "href=\"/local\">Local</a></span> <span class=\"tags-links\">Tagged <a "
         "href=\"/t/bridges\">bridges</a>, "
         "<a href=\"/t/history\">history</a></span></footer></article><nav class=\"navigation "
         "post-navigation\">"
         "<a href=\"/prev\">Previous post: The ferry that came back</a> <a href=\"/next\">Next post: Inside "
         "the "
         "old mill</a></nav>" +
         related("related-posts") + comments(13) +
         "</main></div><aside id=\"secondary\" class=\"widget-area\"><section class=\"widget\"><h2>Popular"
         "</h2><ul><li><a href=\"/p1\">The best bakeries in town</a></li><li><a href=\"/p2\">Market day "
         "returns</a></li></ul></section></aside></div><footer id=\"colophon\" class=\"site-footer\">" +
         FOOTER_LINKS + "</footer></div>" + COOKIE + NEWSLETTER + "</body></html>";
}

// A news site of nested divs, no <main> or <article>; the headline stands above the story.
std::string news_page() {
  // The <h1> sits in story-header, a sibling of the story div, so taking the story div alone would
  // lose the headline. The <title> is no exact substitute, because it ends in " | Riverside News".
  return std::string("<html><head><title>") + ARTICLE_TITLE +
         " | Riverside News</title></head><body><div class=\"top-bar\"><a href=\"#story\">Skip to main "
         "content</a> <a href=\"/login\">Sign in</a></div><div class=\"header\"><div class=\"logo\"><a "
         "href=\"/\">Riverside News</a></div><div class=\"menu\">" +
         SITE_MENU +
         "</div></div><div class=\"container\"><div class=\"breadcrumbs\"><a href=\"/\">Home</a> &gt; <a "
         "href=\"/local\">Local</a></div><div class=\"story-header\"><h1>" +
         ARTICLE_TITLE +
         "</h1><p class=\"byline\">By Ann Reporter</p></div><div class=\"social-share\"><a href=\"/s1\">Share"
         "</a> <a href=\"/s2\">Tweet</a> <a href=\"/s3\">Pin</a></div><div id=\"story\" "
         "class=\"story-body\">" +
         ARTICLE + "</div>" + related("related-articles") +
         "<div class=\"ad-slot\"><p>Advertisement</p></div>" + comments(5) +
         "</div><div class=\"footer-links\">" + FOOTER_LINKS + "</div>" + COOKIE + "</body></html>";
}

// A wiki: the article among the wiki's menus, its contents box and edit links.
std::string wiki_page() {
  // A copy, since the loop below rewrites the headings in place.
  std::string article = ARTICLE;
  // Ends because the replacement opens with "<h2 class=", which no longer matches the search text,
  // so each round leaves one plain heading fewer.
  for (std::size_t at; (at = article.find("<h2>")) != std::string::npos;) {
    // Relies on each <h2> having its closing tag; the lengths worked out below make no sense if
    // the search finds nothing.
    const std::size_t end = article.find("</h2>", at);
    // Skips the four characters of "<h2>". For "<h2>Reopening</h2>" at position 0, end is 13, so
    // nine characters are taken from position 4.
    const std::string heading = article.substr(at + 4, end - at - 4);
    // The replaced length adds the five characters of "</h2>": in the same example 13 + 5 - 0 =
    // 18, the whole element.
    article.replace(
        at, end + 5 - at,
        "<h2 class=\"x\"><span class=\"mw-headline\" id=\"" + heading + "\">" + heading +
            "</span><span class=\"mw-editsection\"><span class=\"mw-editsection-bracket\">[</span>"
            "<a href=\"/w/index.php?action=edit\" title=\"Edit section\">edit</a><span "
            "class=\"mw-editsection-bracket\">]</span></span></h2>");
  }
  // The role="main" div also encloses the donation notice, the tagline, the contents box, the link
  // box and the categories, so these have to be dropped from inside the chosen content. The
  // contents box repeats both section headings, and a leak would show up as extra copies of their
  // words.
  return std::string("<html><head><title>") + ARTICLE_TITLE +
         " - Wikipedia</title></head><body><a class=\"mw-jump-link\" href=\"#mw-head\">Jump to navigation</a>"
         "<div id=\"mw-page-base\"></div><div id=\"content\" class=\"mw-body\" role=\"main\"><div "
         "id=\"siteNotice\"><p>Please donate to keep the encyclopedia free.</p></div><h1 "
         "id=\"firstHeading\">" +
         ARTICLE_TITLE +
         "</h1><div id=\"bodyContent\" class=\"vector-body\"><div id=\"siteSub\">From Wikipedia, the free "
         "encyclopedia</div><div id=\"mw-content-text\"><div class=\"mw-parser-output\">"
         "<div id=\"toc\" class=\"toc\" role=\"navigation\"><div "
         "class=\"toctitle\"><h2>Contents</h2></div><ul>"
         "<li><a href=\"#A_survey_by_hand\">1 A survey by hand</a></li><li><a href=\"#Reopening\">2 Reopening"
         "</a></li></ul></div>" +
         article +
         "<div class=\"navbox\"><a href=\"/w/B1\">Bridges</a> <a href=\"/w/B2\">Arches</a> <a href=\"/w/B3\">"
         "Masonry</a> <a href=\"/w/B4\">Rivers</a></div></div></div><div id=\"catlinks\" class=\"catlinks\">"
         "<a href=\"/w/Cat\">Categories</a>: <a href=\"/w/C1\">Stone bridges</a></div></div></div>"
         "<div id=\"mw-navigation\"><h2>Navigation menu</h2><div id=\"mw-head\"><div id=\"p-personal\" "
         "role=\"navigation\"><h3>Personal tools</h3><ul><li><a href=\"/login\">Log in</a></li><li><a "
         "href=\"/create\">Create account</a></li></ul></div></div><div id=\"mw-panel\"><div "
         "class=\"portal\">"
         "<h3>Navigation</h3><ul><li><a href=\"/main\">Main page</a></li><li><a href=\"/random\">Random "
         "article</a></li></ul></div></div></div><div id=\"footer\" role=\"contentinfo\"><p>This page was "
         "last "
         "edited on 1 June 2024.</p><p>Text is available under a free licence.</p></div></body></html>";
}

// Turns text into lower-case words and is used on both sides of the comparison, so it copes with
// the HTML of the truth as well as the Markdown of the output. The text is taken by value because
// link targets are cut out of it.
std::vector<std::string> words_of(std::string text) {
  // Link targets and footnote labels are not words a reader sees.
  for (std::size_t at; (at = text.find("](")) != std::string::npos;) {
    // In "[x](u) y" the search stops at 2 and the bracket closes at 5, so three characters from
    // position 3 go and "[x] y" is left. Keeping the "]" while removing the "(" also stops the
    // same link from being found again. An unclosed target drops the rest of the text.
    const std::size_t end = text.find(')', at);
    text.erase(at + 1, end == std::string::npos ? std::string::npos : end - at);
  }
  std::vector<std::string> words;
  std::string word;
  // Ignores an empty word, so a run of spaces and punctuation adds nothing to the list.
  auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  // Skips from "<" to ">", which covers tags and Markdown autolinks alike. A tag does not end the
  // current word: "on<b>ce</b>" gives "once".
  bool in_tag = false;
  for (char c : text) {
    if (c == '<') in_tag = true;
    if (in_tag) {
      if (c == '>') in_tag = false;
      continue;
    }
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are kept, so accented words
    // stay whole. The cast matters where char is signed, as such bytes would then be negative and
    // fail the comparison.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80)
      word += c;
    else if (c >= 'A' && c <= 'Z')
      word += static_cast<char>(c - 'A' + 'a');
    else
      flush();
  }
  // Saves a word that runs up to the end of the text, with no separator after it.
  flush();
  return words;
}

// Both lie between 0 and 1. Precision falls when chrome leaks into the output, recall when part of
// the article is lost.
struct Scores {
  double precision, recall;
};

// Compares word counts and ignores word order. With truth "the bridge the" and output "the bridge
// bridge x", two words match, so precision is 2/4 and recall 2/3, and details receives " +bridge
// +x -the".
Scores text_scores(const std::string& truth, const std::string& ours, std::ostream& details) {
  std::map<std::string, int> want;
  std::size_t total_want = 0;
  for (const std::string& w : words_of(truth)) ++want[w], ++total_want;
  std::map<std::string, int> got;
  std::size_t total_got = 0;
  for (const std::string& w : words_of(ours)) ++got[w], ++total_got;
  std::size_t matched = 0;
  for (const auto& [w, n] : got) {
    // A word matches at most as often as the article uses it, so repeated copies count against
    // precision. Checking count first keeps at from throwing on a word the article lacks.
    const int shared = std::min(n, want.count(w) ? want.at(w) : 0);
    matched += static_cast<std::size_t>(shared);
    // Lists a surplus word once, however many extra copies there are.
    if (n > shared) details << " +" << w;
  }
  // The reverse pass finds words the output lacks or has too few of. It adds to the details and
  // leaves the scores alone.
  for (const auto& [w, n] : want)
    if (n > (got.count(w) ? got.at(w) : 0)) details << " -" << w;
  // An empty side scores 0 instead of dividing by zero, so a page that converts to nothing fails
  // both thresholds.
  return {total_got ? static_cast<double>(matched) / static_cast<double>(total_got) : 0,
          total_want ? static_cast<double>(matched) / static_cast<double>(total_want) : 0};
}

// Scores the same article in three kinds of chrome, so a drop on one page points at that page's
// markup. The heading check includes the line break after the headline, which makes a heading with
// the site's name appended fail.
TEST(MainContentFidelity, ArticlesComeOutOfTheirChrome) {
  // The headline counts as part of the truth, so losing it lowers recall. The HTML can be joined
  // on as it is because words_of strips the tags.
  const std::string truth = std::string(ARTICLE_TITLE) + " " + ARTICLE;
  const std::pair<const char*, std::string> pages[] = {
      {"blog", blog_page()}, {"news", news_page()}, {"wiki", wiki_page()}};
  double precision_sum = 0, recall_sum = 0;
  for (const auto& [name, html] : pages) {
    const std::string ours = readers::html_to_markdown(html, {});
    // A new stream for each page, so one page's surplus and missing words don't show up in the
    // next page's report.
    std::ostringstream details;
    const Scores s = text_scores(truth, ours, details);
    precision_sum += s.precision;
    recall_sum += s.recall;
    // Printed on success too, so small changes within the thresholds can be seen. std::fixed and
    // the precision stay set on std::cout, which gives the mean line its three decimals as well.
    std::cout << "[ fidelity ] main content, " << name << " page: text precision " << std::fixed
              << std::setprecision(3) << s.precision << ", recall " << s.recall << "\n";
    if (!details.str().empty()) std::cout << "    words:" << details.str() << "\n";
    // Allows at most one output word in twenty from outside the article, which leaves room for
    // small extras such as a byline. Being an EXPECT, a failure here doesn't stop the remaining
    // pages from being scored.
    EXPECT_GE(s.precision, 0.95) << name << "\n" << ours;
    // Stricter than precision: no more than one article word in a hundred may be missing.
    EXPECT_GE(s.recall, 0.99) << name << "\n" << ours;
    // The headline once, as the first heading.
    EXPECT_TRUE(ours.starts_with(std::string("# ") + ARTICLE_TITLE + "\n")) << ours;
  }
  // The divisor 3 is the number of entries in pages and has to change with it. The mean is printed
  // for information and has no threshold.
  std::cout << "[ fidelity ] main content, mean: text precision " << precision_sum / 3 << ", recall "
            << recall_sum / 3 << "\n";
}

}  // namespace
}  // namespace vellumo
