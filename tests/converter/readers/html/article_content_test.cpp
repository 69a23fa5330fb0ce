// The article of news and blog pages as sites mark it up: the page's own marks of its
// article, the furniture around and inside it (menus, teasers, share and tag links,
// related stories, tracking pixels, lazy pictures), its headline and its captions once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/readers/html/html_reader.hpp"

namespace vellumo {
namespace {

std::string md(const std::string& html) { return readers::html_to_markdown(html, {}); }

// Sentences of the story; `what` tells the parts apart.
std::string sentences(int count, const std::string& what) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += "The " + what + " goes on, sentence by sentence, with commas, clauses and details of part " +
           std::to_string(i) + ". ";
  return out;
}

std::string paragraphs(int count, const std::string& what) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "<p>" + sentences(2, what + " " + std::to_string(i)) + "</p>";
  return out;
}

// A stream of teasers with summaries: together more prose, by the scores, than a story.
std::string teasers(int count, const std::string& item_attributes = "") {
  std::string out = "<div class=\"stream\">";
  for (int i = 0; i < count; ++i)
    out += "<div class=\"card\"" + item_attributes + "><h3><a href=\"/t" + std::to_string(i) + "\">Teaser " +
           std::to_string(i) + "</a></h3><p>A teaser summary, short, with a comma, a clause, and a point " +
           std::to_string(i) + ".</p></div>";
  return out + "</div>";
}

// Teasers as cards: a picture, or a link over the card with no words, and a summary.
std::string cards(int count) {
  std::string out = "<ul class=\"list\">";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    out += "<li><div class=\"image\"><a href=\"/c" + n + "\"></a><img src=\"/c" + n +
           ".jpg\"></div><div class=\"title\">Card title " + n +
           "</div><p>A card summary, short, with a comma, a clause, and a point, that runs on for a "
           "line.</p></li>";
  }
  out += "</ul><ul class=\"videos\">";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    out += "<li><a href=\"/v" + n + "\"><img src=\"/v" + n + ".jpg\" alt=\"Video\"> Video 01:2" + n +
           "</a> A video caption, short, with a comma, and a point, that runs on for a line.</li>";
  }
  return out + "</ul>";
}

std::string menu(int links) {
  std::string out = "<ul class=\"links\">";
  for (int i = 0; i < links; ++i)
    out += "<li><a href=\"/m" + std::to_string(i) + "\">Menu entry " + std::to_string(i) + "</a></li>";
  return out + "</ul>";
}

struct PageCase {
  const char* name;
  std::string page;
  std::vector<std::string> kept, gone;
};

void check(const PageCase& c) {
  const std::string out = md(c.page);
  for (const std::string& kept : c.kept)
    EXPECT_NE(out.find(kept), std::string::npos) << c.name << ": " << kept << "\n" << out;
  for (const std::string& gone : c.gone)
    EXPECT_EQ(out.find(gone), std::string::npos) << c.name << ": " << gone << "\n" << out;
}

TEST(ArticleContent, ThePagesOwnMarksWinOverScoresAndNames) {
  // One long run of text, joined by empty "break" elements, in a block the page marks
  // as the article's body, inside a wrapper named after the menu beside it.
  std::string run;
  for (int i = 0; i < 8; ++i)
    run += sentences(1, "run " + std::to_string(i)) + "<div class=\"fake-br-for-article-body\"></div>";
  std::string long_run;
  for (int i = 0; i < 80; ++i)
    long_run += "Line " + std::to_string(i) + " of the run goes on without a stop for breath.<br>";
  const std::vector<PageCase> cases = {
      {"article body marked, one long run among teasers",
       "<html><head><title>Storm closes the port</title></head><body>" + menu(30) +
           "<div class=\"left-navigation-wrapper\"><h1>Storm closes the port</h1>"
           "<div class=\"article-inner-content-breaking-news\" itemprop=\"articleBody\">" +
           run + "</div></div>" + teasers(25) + "</body></html>",
       {"# Storm closes the port\n", "The run 0 goes on", "The run 7 goes on"},
       {"Teaser", "teaser summary", "Menu entry"}},
      {"a story beside cards that link by a picture or a cover",
       "<html><head><title>T</title></head><body><div class=\"main\"><div class=\"story\"><h1>H</h1>" +
           paragraphs(4, "story") + "</div>" + cards(8) + "</div></body></html>",
       {"The story 3 goes on"},
       {"Card", "card summary", "Video", "video caption"}},
      {"one long run of text, unmarked, among teasers",
       "<html><head><title>T</title></head><body><div class=\"text\">" + long_run + "</div>" + teasers(25) +
           "</body></html>",
       {"Line 0 of the run", "Line 79 of the run"},
       {"Teaser", "teaser summary"}},
      {"typed article with its lead, among typed teasers",
       "<html><head><title>T</title></head><body>" + menu(10) +
           "<div itemscope itemtype=\"https://schema.org/NewsArticle\"><h1 itemprop=\"headline\">The "
           "headline</h1><div itemprop=\"description\"><p><strong>" +
           sentences(1, "lead") + "</strong></p></div><div itemprop=\"articleBody\">" +
           paragraphs(3, "body") + "</div></div>" +
           teasers(12, " itemscope itemtype=\"http://schema.org/Article\"") + "</body></html>",
       {"# The headline\n", "The lead goes on", "The body 2 goes on"},
       {"Teaser", "teaser summary", "Menu entry"}},
      {"the article with the headline, in a block named a sidebar",
       "<html><head><title>T</title></head><body><div class=\"sidebar-layout\"><article class=\"entry\">"
       "<h1>The headline</h1>" +
           paragraphs(3, "story") + "</article></div>" + teasers(20) + "</body></html>",
       {"# The headline\n", "The story 2 goes on"},
       {"Teaser"}},
      {"a story in the grid named for the sidebar beside it",
       "<html><head><title>T</title></head><body>" + menu(10) +
           "<div class=\"o-row has-sidebar c-fixed-sidebar-layout--140\"><div class=\"c-article__content\">" +
           paragraphs(4, "story") + "</div></div>" + teasers(3) + "</body></html>",
       {"The story 0 goes on", "The story 3 goes on"},
       {"Menu entry"}},
      {"a block named for an ad slot that holds the story",
       "<html><head><title>T</title></head><body>" + menu(10) + "<div class=\"cuerpo-ad\" id=\"cuerpo-ad\">" +
           paragraphs(4, "story") + "</div>" + teasers(3) + "</body></html>",
       {"The story 0 goes on", "The story 3 goes on"},
       {"Menu entry"}},
      // A page builder names every block a widget, the article's as well as the sidebar's.
      {"the article's blocks named as widgets",
       "<html><head><title>T</title></head><body><div><h1>H</h1><div class=\"el-widget-wrap\"><div "
       "class=\"el-widget-container\"><p>Earrings: Leaf Combo</p></div></div><div "
       "class=\"el-widget-wrap\"><div "
       "class=\"el-widget-container\"><div class=\"el-text-editor\">" +
           paragraphs(3, "story") +
           "</div></div></div><div class=\"el-widget-wrap\"><div class=\"el-widget-container\"><p>Hoops: "
           "Stella, "
           "in rose gold</p></div></div></div><div class=\"widget-area\"><div class=\"widget\"><p>Sign up "
           "for "
           "the letter we send every month to our readers</p></div></div></body></html>",
       {"Earrings: Leaf Combo", "The story 2 goes on", "Hoops: Stella"},
       {"Sign up"}},
      // Marks on a part of the page are no marks of its article.
      {"a box typed as an article inside a longer post",
       "<html><head><title>T</title></head><body><article class=\"post\"><h1>The post</h1>" +
           paragraphs(8, "post") + "<div itemscope itemtype=\"http://schema.org/Article\"><p>" +
           sentences(2, "box") + "</p></div>" + paragraphs(4, "tail") + "</article></body></html>",
       {"# The post\n", "The post 0 goes on", "The box goes on", "The tail 3 goes on"},
       {}},
      {"an article holding only the header, its text beside it",
       "<html><head><title>T</title></head><body><article class=\"head\"><h1>The headline</h1><p>" +
           sentences(2, "standfirst") + "</p></article><div class=\"text\">" + paragraphs(6, "story") +
           "</div></body></html>",
       {"The standfirst goes on", "The story 5 goes on"},
       {}},
      {"a recipe's header article beside its steps",
       "<html><head><title>T</title></head><body><article class=\"recipe-header\"><h1>Cake</h1><p>" +
           sentences(2, "intro") +
           "</p></article><article class=\"ingredients\"><ul><li>200 g flour, sifted "
           "twice</li><li>100 g sugar</li></ul></article><article class=\"steps\">" +
           paragraphs(5, "step") + "</article></body></html>",
       {"200 g flour", "The step 4 goes on"},
       {}},
  };
  for (const PageCase& c : cases) check(c);
}

// A short news item among a site's menus scores no block clearly: the page stays whole,
// but its lists of links and its empty icon items go; a page of links alone keeps them.
TEST(ArticleContent, APageWithoutAClearArticleLosesOnlyItsMenus) {
  const std::string item =
      "<p>The council met on Monday and agreed to open the new library in May.</p>"
      "<p>Residents may visit the building on Saturday between ten and four.</p>"
      "<p>Guided tours start every hour at the main entrance on the square.</p>"
      "<p>More dates follow in the spring, once the shelves are all in place.</p>";
  check(
      {"a news item among menus",
       "<html><head><title>New library opens</title></head><body>" + menu(200) +
           "<div class=\"topbar\"><a href=\"/\">Home</a> <a href=\"/about\">About</a> <a href=\"/ads\">"
           "Advertisements</a> <a href=\"/jobs\">Job Vacancies</a> <a href=\"/contact\">Contact</a></div>"
           "<ul><li><a href=\"/fb\"><i class=\"icon\"></i></a></li><li><a href=\"/tw\"><i></i></a></li></ul>"
           "<div>" +
           item + "</div></body></html>",
       {"# New library opens\n\nThe council met", "between ten and four", "once the shelves"},
       {"Menu entry", "Job Vacancies", "Contact", "-"}});
  check({"a page of links",
         "<html><head><title>Links</title></head><body><h1>Links</h1>" + menu(20) + "</body></html>",
         {"[Menu entry 0](/m0)", "[Menu entry 19](/m19)"},
         {}});
}

// The headline once: the page's title and the article's own heading with its words.
TEST(ArticleContent, TheHeadlineOnce) {
  const std::string out =
      md("<html><head><title>Why the river rose | The Riverside Gazette</title></head><body><div "
         "class=\"story\">"
         "<p class=\"kicker\">Floods</p><h1>Why the river rose</h1>" +
         paragraphs(4, "story") + "</div></body></html>");
  EXPECT_TRUE(out.starts_with("Floods\n\n# Why the river rose\n\nThe story 0")) << out;
  EXPECT_EQ(out.find("Gazette"), std::string::npos) << out;
  // A headline written twice, the first time as a plain line.
  const std::string twice =
      md("<html><head><title>Site</title></head><body><div class=\"story\"><p>Why the "
         "river rose</p><h1>Why the river rose</h1>" +
         paragraphs(4, "story") + "</div></body></html>");
  EXPECT_TRUE(twice.starts_with("# Why the river rose\n\nThe story 0")) << twice;
  // A slide's caption as its title and again as its text; a line said twice stays twice.
  const std::string slide =
      md("<html><head><title>T</title></head><body><div class=\"story\"><h1>H</h1><h3>The pier at dawn, "
         "from the north</h3><p>The pier at dawn, from the north.</p><p>Again.</p><p>Again.</p>" +
         paragraphs(4, "story") + "</div></body></html>");
  EXPECT_NE(slide.find("### The pier at dawn, from the north\n\nAgain.\n\nAgain.\n\nThe story 0"),
            std::string::npos)
      << slide;
  // The header in a block of its own above the columns (whose facts beside the story
  // keep it from widening that far): headline, standfirst, byline and date come along,
  // the section's link above the headline does not.
  std::string facts = "<ul class=\"facts\">";
  for (int i = 0; i < 16; ++i) facts += "<li>A fact beside the story, number " + std::to_string(i) + "</li>";
  facts += "</ul>";
  const std::string header =
      "<div class=\"hero\"><div class=\"head\"><a href=\"/energy\">Energy</a><h2>Snow weighs on the "
      "panels</h2><p class=\"lead\">A blanket of snow costs power and strains the frames.</p><p>By <a "
      "href=\"/ann\">Ann Lee</a>, <time>3 March</time></p></div></div>";
  const std::string body = "<div class=\"cols\"><div class=\"body\">" + paragraphs(5, "story") + "</div>" +
                           facts + "</div>" + teasers(4);
  check({"the header above the body",
         "<html><head><title>Snow weighs on the panels | Farm News</title></head><body>" + menu(12) + header +
             body + "</body></html>",
         {"## Snow weighs on the panels\n\nA blanket of snow", "By [Ann Lee](/ann), 3 March", "The story 4"},
         {"Energy", "Farm News", "Menu entry", "Teaser", "A fact"}});
  // The author and date the page marks beside the article, not in it; typographic
  // quotes in the headline that the title writes plainly.
  check(
      {"a byline beside the article",
       "<html><head><title>'Snow' weighs on the panels</title></head><body><div class=\"meta\"><span "
       "itemprop=\"author\" itemscope><a href=\"/ann\"><span itemprop=\"name\">Ann Lee</span></a> writes on "
       "energy and farms, and has for years, in more papers than one.</span> <time datetime=\"2020-03-03\">3 "
       "March 2020</time></div><div class=\"cols\"><div class=\"story\"><h1>\u2018Snow\u2019 weighs on the "
       "panels</h1>" +
           paragraphs(5, "story") + "</div>" + facts + "</div></body></html>",
       {"# \u2018Snow\u2019 weighs on the panels\n\nAnn Lee \u00B7 3 March 2020\n\nThe story 0"},
       {"'Snow'", "writes on energy"}});
  check({"a byline in the article",
         "<html><head><title>T</title></head><body><div class=\"cols\"><div class=\"story\"><h1>H</h1><p>By "
         "<span itemprop=\"author\">Ann Lee</span></p>" +
             paragraphs(5, "story") + "</div>" + facts +
             "</div><div class=\"meta\"><span itemprop=\"author\">Someone Else</span></div></body></html>",
         {"# H\n\nBy Ann Lee\n\n"},
         {"Someone Else"}});
  // A body with the headline of its own takes no header, only the date it marks.
  check({"a body with its own headline",
         "<html><head><title>Snow weighs on the panels</title></head><body>" + header +
             "<div class=\"cols\"><div class=\"body\"><h1>Snow weighs on the panels</h1>" +
             paragraphs(5, "story") + "</div>" + facts + "</div></body></html>",
         {"# Snow weighs on the panels\n\n3 March\n\nThe story 0"},
         {"A blanket of snow", "## Snow"}});
}

// Furniture that says what it is by its links and words, whatever its class: share
// links, tag lists, the site's further reading in several languages, labelled teaser
// links, what only a printer shows.
TEST(ArticleContent, FurnitureInsideTheArticleGoesByWhatItSays) {
  const std::string story =
      "<div class=\"print-header\"><img src=\"logo.png\" alt=\"print header logo\"><p>https://example.com/"
      "story</p></div><div class=\"story\"><h1>The headline</h1>" +
      paragraphs(2, "story") +
      "<div class=\"icons\"><a href=\"whatsapp://send?text=x\">WhatsApp</a> <a "
      "href=\"https://www.facebook.com/"
      "sharer/sharer.php?u=x\">Facebook</a> <a "
      "href=\"https://twitter.com/intent/tweet?url=x\">Tweet</a></div>"
      "<p>Lea también: <a href=\"/other-story\">Another story about the port and its long history</a></p>" +
      paragraphs(2, "middle") +
      "<p>Send it on <a href=\"mailto:?subject=The%20headline\">by mail</a>: a friend may like it.</p>"
      "<div><h2>Mehr zum Thema</h2><p>" +
      sentences(2, "further") +
      "</p></div>"
      "<h3>Você pode gostar</h3><ul><li><a href=\"/r1\">Ten walks along the river</a></li><li><a "
      "href=\"/r2\">"
      "Inside the old mill</a></li></ul>" +
      paragraphs(2, "end") +
      "<div class=\"meta\">Filed under <a rel=\"tag\" href=\"/t/port\">port</a>, <a rel=\"tag\" "
      "href=\"/t/storm\">storm</a></div><div class=\"box\"><h2>Das könnte Sie auch interessieren</h2>"
      "<div><h4><a href=\"/s1\">A first teaser title</a></h4><p>" +
      sentences(1, "teaser one") + "</p></div><div><h4><a href=\"/s2\">A second teaser title</a></h4><p>" +
      sentences(1, "teaser two") +
      "</p></div></div><p><strong>Share this:</strong></p><p><a href=\"#\">"
      "Facebook</a> <a href=\"#\">X</a> <a href=\"#\">Email</a></p><div class=\"x\"><h3>12 Kommentare</h3>"
      "<div><p>" +
      sentences(3, "reader") + "</p></div><div><p>" + sentences(3, "other reader") + "</p></div></div></div>";
  check({"a story among its furniture",
         "<html><head><title>T</title></head><body>" + story + "</body></html>",
         {"# The headline\n", "The story 1 goes on", "The middle 1 goes on", "The further goes on",
          "The end 1 goes on", "a friend may like it"},
         {"print header", "example.com/story", "WhatsApp", "Facebook", "Tweet", "Lea también",
          "Another story", "by mail", "Mehr zum", "Você pode", "Ten walks", "port](", "storm](",
          "interessieren", "teaser", "Share this", "Email", "Kommentare", "reader"}});
  // A site that marks its whole article for printing as well.
  check({"an article marked for printing",
         "<html><head><title>T</title></head><body><div class=\"entry-content print-only\"><h1>H</h1>" +
             paragraphs(4, "printed") + "</div>" + teasers(3) + "</body></html>",
         {"The printed 3 goes on"},
         {}});
}

// Pictures as pages load them: a script's fallback in <noscript> (markup, or markup the
// page saved as text), tracking pixels, stand-ins for lazily loaded pictures, and a
// caption said once.
TEST(ArticleContent, PicturesOnceAndNoMarkupAsText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<html><head><title>T</title><noscript>&lt;img height=\"1\" width=\"1\" style=\"display:none\" "
       "src=\"https://www.facebook.com/tr?id=1&amp;ev=PageView\"&gt;</noscript></head><body><p>Text</p>"
       "<noscript><img src=\"http://b.scorecardresearch.com/p?c1=2\"></noscript>"
       "<noscript>Please enable JavaScript to see the comments.</noscript></body></html>",
       "# T\n\nText\n"},
      {"<p>A <img src=\"/img/lazy_placeholder.gif\" alt=\"\"> <img src=\"data:image/gif;base64,R0lGOD\" "
       "data-src=\"/p/real.jpg\" alt=\"Real\"><noscript><img src=\"/p/real.jpg\" alt=\"Real\"></noscript> "
       "B</p>",
       "A ![Real](/p/real.jpg) B\n"},
      {"<p><img src=\"data:image/gif;base64,R0lGOD\" alt=\"Pier\"><noscript>&lt;img src=\"/p/pier.jpg\" "
       "alt=\"Pier\"&gt;</noscript> and <img srcset=\"/p/s.jpg 1x, /p/l.jpg 2x\" alt=\"S\"></p>",
       "![Pier](/p/pier.jpg) and ![S](/p/s.jpg)\n"},
      // A grey box of the picture's shape until the script swaps in its data-src.
      {"<p><img src=\"/img/160_90.png\" data-src=\"/p/bike.jpg\" alt=\"Bike\"></p>",
       "![Bike](/p/bike.jpg)\n"},
      // A caption's markup written into the alt text.
      {"<p><img src=\"/p/n.jpg\" alt=\"&lt;span style=&quot;font-size:13px;&quot;&gt;Nintendo&lt;/span&gt; "
       "a &lt; b\"></p>",
       "![Nintendo a < b](/p/n.jpg)\n"},
      {"<figure><img src=\"/p/bridge.jpg\" alt=\"The bridge at dawn.\"><figcaption>The bridge at dawn"
       "</figcaption></figure>",
       "![](/p/bridge.jpg)\n\nThe bridge at dawn\n"},
      // A fallback a browser that runs scripts never parses: its unclosed <div> swallows nothing.
      {"<html><body><noscript><div id=\"no-js\"><p>Turn on scripts</p></noscript><div><p>Story</p></div>"
       "<noscript><iframe "
       "src=\"https://www.googletagmanager.com/ns.html\"></iframe></noscript><p>End</p></body>"
       "</html>",
       "Story\n\nEnd\n"},
      {"<figure><img src=\"/p/a.jpg\" alt=\"Boats in the harbour at dusk\"><figcaption>Boats in the harbour "
       "at dusk</figcaption></figure><div class=\"slide-caption\">Boats in the harbour at "
       "dusk</div><p>After</p>",
       "![](/p/a.jpg)\n\nBoats in the harbour at dusk\n\nAfter\n"},
      {"<ul class=\"icons\"><li><a href=\"/f\"><svg></svg></a></li><li><a href=\"/t\"><svg></svg></a></li>"
       "</ul><ol><li>one</li><li></li><li>three</li></ol>",
       "1. one\n2.\n3. three\n"},
  };
  for (const auto& [html, markdown] : cases) EXPECT_EQ(md(html), markdown) << html;
}

// The text as a reader sees it: a blog's posts written by a script from a template, with
// the same text in <noscript> for readers without scripts; an article hidden until a
// script shows it; soft hyphens and a ruby's
// readings, which a browser draws but no reader reads inline; an interview whose
// answers, quotes of paragraphs, stand behind an accordion's link and count once.
TEST(ArticleContent, TextAsAReaderSeesIt) {
  const std::string post = "<p>" + sentences(3, "post") + "</p><p>" + sentences(3, "post end") + "</p>";
  check({"a post written from a template",
         "<html><head><title>T</title></head><body>" + menu(10) +
             "<div class=\"post\" itemscope itemtype=\"http://schema.org/BlogPosting\"><h3>The post</h3><div "
             "itemprop=\"articleBody\"><script "
             "type=\"text/template\">" +
             post + "</script><noscript>" + post + "</noscript></div></div></body></html>",
         {"### The post\n", "The post goes on", "The post end goes on"},
         {"Menu entry"}});
  check({"a note that asks for scripts",
         "<html><head><title>T</title></head><body><div class=\"story\">" + paragraphs(3, "story") +
             "</div><noscript><p>JavaScript is turned off in your browser. " + sentences(3, "note") +
             "</p><p>" + sentences(3, "how to") + "</p></noscript></body></html>",
         {"The story 2 goes on"},
         {"JavaScript", "note goes on", "how to"}});
  // An article hidden for a script to show: behind a paywall, or a page at a time. A
  // hidden part of an article shown whole stays hidden.
  std::string pages = "<div class=\"page\">" + paragraphs(2, "page 0") + "</div>";
  for (int i = 1; i < 6; ++i)
    pages += "<div class=\"page\" style=\"display: none\">" + paragraphs(2, "page " + std::to_string(i)) +
             "</div>";
  check({"an article behind a paywall",
         "<html><head><title>T</title></head><body>" + menu(10) +
             "<div class=\"box\"><p>Subscribe to read on.</p></div><div style=\"display:none;\" "
             "class=\"full-content\">" +
             paragraphs(5, "story") + "</div></body></html>",
         {"The story 0 goes on", "The story 4 goes on"},
         {"Menu entry"}});
  check({"an article a page at a time",
         "<html><head><title>T</title></head><body>" + menu(10) + "<div class=\"pages\">" + pages +
             "</div></body></html>",
         {"The page 0 0 goes on", "The page 5 1 goes on"},
         {"Menu entry"}});
  check({"a hidden part of a visible article",
         "<html><head><title>T</title></head><body><article><h1>H</h1>" + paragraphs(4, "story") +
             "<div hidden>" + paragraphs(2, "hidden") + "</div></article></body></html>",
         {"The story 3 goes on"},
         {"hidden"}});
  // An article kept only in the page's structured data, for a script to write in; a page
  // that shows its article says it once.
  std::string stated;
  for (int i = 0; i < 6; ++i) stated += sentences(2, "stated " + std::to_string(i)) + "\\n";
  const std::string ld =
      "<script type=\"application/ld+json\">{\"@type\":\"NewsArticle\", \"articleBody\" : \"" + stated +
      "Quote: \\\"yes\\\" \\u00e9t\\u00e9 \\ud83d\\ude00\"}</script>";
  check({"an article in the structured data only",
         "<html><head><title>T</title>" + ld + "</head><body>" + menu(10) +
             "<div class=\"story\"><h1>H</h1><div id=\"app\"></div><figure><img src=\"/a.jpg\"><figcaption>A "
             "caption under the picture.</figcaption></figure></div></body></html>",
         {"The stated 0 goes on", "The stated 5 goes on", "Quote: \"yes\" \u00e9t\u00e9 \U0001F600"},
         {}});
  const std::string shown =
      md("<html><head><title>T</title>" + ld + "</head><body><div class=\"story\"><h1>H</h1>" +
         paragraphs(6, "stated") + "</div></body></html>");
  EXPECT_EQ(shown.find("Quote"), std::string::npos) << shown;
  EXPECT_EQ(md("<p>Ita&shy;li&shy;ens Wei\xC2\xADne</p>"), "Italiens Weine\n");
  EXPECT_EQ(md("<p><ruby>子<rt>こ</rt></ruby>どもと<ruby>漢<rp>(</rp><rt>かん</rt><rp>)</rp></ruby>字</p>"),
            "子どもと漢字\n");
  std::string answers;
  for (int i = 0; i < 5; ++i)
    answers += "<blockquote><p>" + sentences(2, "answer " + std::to_string(i)) + "</p></blockquote>";
  check({"an interview behind an accordion",
         "<html><head><title>T</title></head><body>" + menu(10) +
             "<div class=\"news\"><h1>The interview</h1><div>" + paragraphs(3, "intro") +
             "</div><div><div><div class=\"panel\"><a href=\"#c1\"><h4>The questions</h4></a><div id=\"c1\" "
             "class=\"collapse\"><div>" +
             answers + "</div></div></div></div></div><div>" + paragraphs(3, "outro") +
             "</div></div></body></html>",
         {"The intro 0 goes on", "The answer 4 goes on", "The outro 2 goes on"},
         {"Menu entry"}});
}

// Every element marked as the article's body, 10 000 nested articles, 100 000 <noscript>:
// the choice and the walk stay linear in the page.
TEST(ArticleContent, HostileMarksStayBounded) {
  std::string marked = "<html><body>";
  for (int i = 0; i < 3000; ++i)
    marked += "<div itemprop=\"articleBody\" itemscope itemtype=\"https://schema.org/Article\"><p>" +
              sentences(1, "part " + std::to_string(i)) + "</p></div>";
  EXPECT_NE(md(marked + "</body></html>").find("part 2999 goes on"), std::string::npos);
  // 100 000 fallbacks, each markup saved as text: each is read as the picture it is.
  std::string fallbacks = "<html><body><p>Start</p>";
  for (int i = 0; i < 100000; ++i)
    fallbacks += "<noscript>&lt;img src=\"/p" + std::to_string(i) + ".jpg\"&gt;</noscript>";
  const std::string out = md(fallbacks + "<p>End</p></body></html>");
  EXPECT_NE(out.find("End"), std::string::npos);
  EXPECT_EQ(out.find("&lt;"), std::string::npos);
  EXPECT_NE(out.find("![](/p99999.jpg)"), std::string::npos);
  std::string nested = "<html><body>";
  for (int i = 0; i < 10000; ++i) nested += "<article itemprop=\"articleBody\"><h1>H</h1><p>x, y, z</p>";
  EXPECT_NE(md(nested + "</body></html>").find("x, y, z"), std::string::npos);
  // Every element a mark of the author or the date, in the header and beside the story.
  std::string bylines = "<html><head><title>T</title></head><body><div><h2>T</h2>";
  for (int i = 0; i < 20000; ++i)
    bylines +=
        "<span itemprop=\"author\"><a rel=\"author\" href=\"/a\"><time>" + std::to_string(i) + "</time></a>";
  bylines += "</div><div class=\"story\">" + paragraphs(5, "story") + "</div></body></html>";
  EXPECT_NE(md(bylines).find("The story 4 goes on"), std::string::npos);
}

}  // namespace
}  // namespace vellumo
