#include "converter/readers/html/content.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "converter/markup_text.hpp"
#include "converter/readers/html/furniture.hpp"
#include "converter/readers/html/notes.hpp"
#include "converter/readers/html/parse.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Words of class names and ids that mark a page's own text ...
constexpr std::string_view POSITIVE[] = {"article", "articlebody", "body",     "content",  "entry",
                                         "hentry",  "main",        "post",     "text",     "blog",
                                         "story",   "prose",       "markdown", "blogpost", "newsarticle"};
// ... and its furniture.
constexpr std::string_view NEGATIVE[] = {
    "nav",        "navbar",      "navigation",    "menu",        "menubar",    "footer",     "sidebar",
    "comment",    "comments",    "commentlist",   "respond",     "disqus",     "share",      "sharing",
    "sharedaddy", "social",      "related",       "cookie",      "cookies",    "consent",    "gdpr",
    "banner",     "subscribe",   "subscription",  "newsletter",  "signup",     "breadcrumb", "breadcrumbs",
    "skip",       "advert",      "advertisement", "ad",          "ads",        "adsense",    "sponsor",
    "sponsored",  "promo",       "popup",         "modal",       "masthead",   "toolbar",    "widget",
    "widgets",    "outbrain",    "taboola",       "recommended", "trending",   "popular",    "editsection",
    "catlinks",   "printfooter", "navbox",        "toc",         "personal",   "portlet",    "login",
    "shoutbox",   "combx",       "pager",         "pagination",  "author-bio", "tags",       "tagcloud"};
// Of them, the names of pieces that never hold an article's paragraphs: a block so named
// that does hold them is the article, named for a slot beside it ("cuerpo-ad").
constexpr std::string_view WEAK[] = {"ad",     "ads",     "advert", "advertisement", "adsense", "banner",
                                     "widget", "widgets", "promo",  "sponsor",       "toolbar", "masthead"};
// Words of a class that describes a layout, not a piece of it; tabs ("tab-menu") hold
// their panels, the page's text among them.
constexpr std::string_view LAYOUT[] = {"layout", "has", "with", "no", "without", "tab", "tabs"};
// Of them, the layers drawn over a page: some sites open the article itself in one.
constexpr std::string_view OVERLAY[] = {"modal", "popup"};
// Words that name a gallery of pictures: furniture only when its slides say so too.
constexpr std::string_view GALLERY[] = {"gallery", "galleries", "slideshow",
                                        "slider",  "carousel",  "lightbox"};
// Whole ids and class names of wiki chrome that no word above covers.
constexpr std::string_view NEGATIVE_WHOLE[] = {"mw-head",     "mw-panel",     "sitesub",       "contentsub",
                                               "jump-to-nav", "mw-jump-link", "mw-indicators", "siteNotice"};
constexpr std::string_view CHROME_ROLES[] = {"navigation", "banner",     "contentinfo", "complementary",
                                             "search",     "menu",       "menubar",     "toolbar",
                                             "dialog",     "alertdialog"};

bool in(std::string_view word, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

struct Hints {
  bool positive = false;
  bool negative = false;
  bool gallery = false;
  bool overlay = false;  // a layer drawn over the page
  bool other = false;    // any other furniture
  bool strong = false;   // a name of furniture that may hold prose (comments, a sidebar)
};

// `max_words`: ids made from a heading ("sharing-with-a-single-developer") say what
// the section is about, not what it is; names of furniture are short.
void add_hints(const char* value, Hints& h, std::size_t max_words = SIZE_MAX) {
  if (!value) return;
  std::string s;
  std::size_t words = 1;
  for (const char* p = value; *p; ++p) {
    s += lower(*p);
    words += !is_alnum(s.back());
  }
  if (words > max_words) return;
  for (std::string_view whole : NEGATIVE_WHOLE) {
    std::string w;
    for (char c : whole) w += lower(c);
    if (s == w) h.negative = h.other = h.strong = true;
  }
  // Class by class: one that describes the page's layout ("has-sidebar",
  // "c-fixed-sidebar-layout") names the grid around the furniture, not the furniture.
  for (std::size_t t = 0; t < s.size();) {
    while (t < s.size() && is_tag_space(s[t])) ++t;
    std::size_t t_end = t;
    while (t_end < s.size() && !is_tag_space(s[t_end])) ++t_end;
    const std::string_view token = std::string_view(s).substr(t, t_end - t);
    t = t_end;
    std::vector<std::string_view> token_words;
    for (std::size_t i = 0; i < token.size();) {
      while (i < token.size() && !is_alnum(token[i])) ++i;
      std::size_t j = i;
      while (j < token.size() && is_alnum(token[j])) ++j;
      if (j > i) token_words.push_back(token.substr(i, j - i));
      i = j;
    }
    const bool layout =
        std::any_of(token_words.begin(), token_words.end(), [](std::string_view w) { return in(w, LAYOUT); });
    for (std::string_view word : token_words) {
      if (in(word, POSITIVE)) h.positive = true;
      if (in(word, GALLERY)) h.gallery = true;
      if (layout || !in(word, NEGATIVE)) continue;
      h.negative = true;
      if (!in(word, WEAK)) h.strong = true;
      if (in(word, OVERLAY))
        h.overlay = true;
      else
        h.other = true;
    }
  }
  // "author-bio" and "tag-cloud" style names come in two words.
  if (s.find("author-bio") != std::string::npos) h.negative = h.other = h.strong = true;
}

bool is_article_schema(const GumboNode* node) {
  const char* type = attribute_of(node, "itemtype");
  if (!type) return false;
  std::string_view t(type);
  for (std::string_view kind :
       {"Article", "BlogPosting", "NewsArticle", "TechArticle", "ScholarlyArticle", "Report"})
    if (t.ends_with("/" + std::string(kind))) return true;
  return false;
}

// A link that only skips to the content ("Skip to content", "Jump to navigation").
bool is_skip_link(const GumboNode* a) {
  const char* href = attribute_of(a, "href");
  if (!href || href[0] != '#') return false;
  std::string text;
  std::vector<const GumboNode*> stack{a};
  while (!stack.empty() && text.size() < 80) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT) text += n->v.text.text;
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    const GumboVector& kids = n->v.element.children;
    for (unsigned k = kids.length; k-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids.data[k]));
  }
  std::string low;
  for (char c : text) low += lower(c);
  return low.find("skip to") != std::string::npos || low.find("jump to") != std::string::npos ||
         low.find("skip navigation") != std::string::npos;
}

bool is_inline(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_B:
    case GUMBO_TAG_I:
    case GUMBO_TAG_U:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_LABEL:
      return true;
    default:
      return false;
  }
}

struct Info {
  const GumboNode* node;
  long parent;
  std::size_t text = 0;   // visible characters below
  std::size_t links = 0;  // of them inside links
  std::size_t link_count = 0;
  std::size_t commas = 0;
  std::size_t own = 0;    // in its own text children
  std::size_t clean = 0;  // below, without the chrome
  std::size_t clean_links = 0;
  double score = 0;
  bool scored = false;
  bool hinted = false;  // furniture by its marks
  bool positive = false;
  bool overlay = false;  // marked only as a layer over the page
  bool by_name = false;  // furniture by its class or id alone
  bool gallery_name = false;
  bool gallery = false;   // a slideshow: furniture wherever it stands
  bool media = false;     // a picture, video or frame below
  std::size_t prose = 0;  // characters of the voting paragraphs below
  // How the page marks its article: itemprop="articleBody", a schema.org article type,
  // <article>, <main> (or the roles).
  bool body_mark = false;
  bool article_type = false;
  bool article_tag = false;
  bool main_mark = false;
  std::size_t h1 = 0;          // <h1> elements below
  bool holds_mark = false;     // one of those marks, itself or below
  bool weak_name = false;      // furniture by a name that never holds paragraphs of prose
  std::size_t paragraphs = 0;  // paragraphs of prose below (80 characters, few links)
  std::size_t share_links = 0;
  std::size_t tag_links = 0;  // rel="tag"
  bool print_only = false;
  std::size_t heading_links = 0;  // links in headings below: the titles of teasers
  std::size_t card_links = 0;     // links without words of their own below: a teaser's picture or cover
};

class Scorer {
 public:
  explicit Scorer(const GumboNode* body) { collect(body); }

  std::vector<Info> nodes;

 private:
  void collect(const GumboNode* body) {
    struct Step {
      const GumboNode* node;
      long parent;
    };
    std::vector<Step> stack{{body, -1}};
    while (!stack.empty()) {
      Step step = stack.back();
      stack.pop_back();
      const GumboNode* n = step.node;
      if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA) {
        if (step.parent < 0) continue;
        Info& p = nodes[static_cast<std::size_t>(step.parent)];
        for (const char* c = n->v.text.text; *c; ++c) {
          const auto u = static_cast<unsigned char>(*c);
          if ((u & 0xC0) == 0x80 || u <= ' ') continue;
          ++p.own;
          if (*c == ',') ++p.commas;
        }
        // Commas of CJK and Arabic text.
        for (std::string_view comma : {"\uFF0C", "\u3001", "\u060C"})
          for (std::size_t at = std::string_view(n->v.text.text).find(comma); at != std::string_view::npos;
               at = std::string_view(n->v.text.text).find(comma, at + 1))
            ++p.commas;
        continue;
      }
      if (n->type != GUMBO_NODE_ELEMENT) continue;
      const GumboTag tag = n->v.element.tag;
      if (step.parent >= 0 && shows_media(n)) nodes[static_cast<std::size_t>(step.parent)].media = true;
      if (n != body && (n->v.element.tag_namespace != GUMBO_NAMESPACE_HTML || html_dropped(tag))) continue;
      const long index = static_cast<long>(nodes.size());
      Info info{n, step.parent};
      Hints h;
      add_hints(attribute_of(n, "class"), h);
      add_hints(attribute_of(n, "id"), h, 3);
      info.body_mark = has_token(n, "itemprop", "articleBody");
      info.article_type = is_article_schema(n);
      info.article_tag = tag == GUMBO_TAG_ARTICLE || has_token(n, "role", "article");
      info.main_mark = tag == GUMBO_TAG_MAIN || has_token(n, "role", "main");
      info.positive = h.positive || info.article_type || info.main_mark || info.body_mark ||
                      has_token(n, "role", "article");
      bool role_chrome = false;
      for (std::string_view role : CHROME_ROLES) role_chrome = role_chrome || has_token(n, "role", role);
      const bool role_overlay = has_token(n, "role", "dialog") || has_token(n, "role", "alertdialog");
      bool role_other = false;
      for (std::string_view role : CHROME_ROLES)
        role_other = role_other || (role != "dialog" && role != "alertdialog" && has_token(n, "role", role));
      if (tag == GUMBO_TAG_A) {
        info.share_links = is_share_link(n);
        info.tag_links = is_tag_link(n);
      }
      info.print_only = is_print_only(n);
      // What marks itself as furniture by what it is: the page's asides and footers, a
      // skip link.
      const bool chrome_tag = (tag == GUMBO_TAG_ASIDE && !is_marked_note(n)) || tag == GUMBO_TAG_FOOTER ||
                              (tag == GUMBO_TAG_A && is_skip_link(n));
      // Names on inline elements style text ("toc-backref", "share-icon"); only blocks,
      // and a wiki's edit links, are furniture by name.
      const bool named =
          h.negative && !info.positive && (!is_inline(tag) || has_token(n, "class", "mw-editsection"));
      info.hinted = n != body && !is_note_list(n) && (role_chrome || chrome_tag || named);
      info.by_name = info.hinted && !role_chrome && !chrome_tag;
      info.weak_name = info.by_name && !h.strong;
      info.gallery_name = h.gallery && n != body;
      // Marked as a layer over the page and as no other furniture.
      info.overlay = info.hinted && !chrome_tag && !role_other && (role_overlay || (named && h.overlay)) &&
                     !(named && h.other);
      nodes.push_back(info);
      const GumboVector& kids = n->v.element.children;
      for (unsigned k = kids.length; k-- > 0;)
        stack.push_back({static_cast<const GumboNode*>(kids.data[k]), index});
    }
    // Children come after their parents: one backward pass sums the counts up.
    for (std::size_t i = nodes.size(); i-- > 0;) {
      Info& info = nodes[i];
      info.text += info.own;
      if (info.node->v.element.tag == GUMBO_TAG_A) {
        info.links = info.text;
        info.link_count += 1;
        if (info.text == 0 || info.media) info.card_links += 1;
      }
      if (info.node->v.element.tag == GUMBO_TAG_H1) ++info.h1;
      if (info.node->v.element.tag >= GUMBO_TAG_H1 && info.node->v.element.tag <= GUMBO_TAG_H6)
        info.heading_links = info.link_count;
      if (info.parent < 0) continue;
      Info& p = nodes[static_cast<std::size_t>(info.parent)];
      p.h1 += info.h1;
      p.text += info.text;
      p.links += info.links;
      p.link_count += info.link_count;
      p.share_links += info.share_links;
      p.heading_links += info.heading_links;
      p.card_links += info.card_links;
      p.tag_links += info.tag_links;
      p.commas += info.commas;
      p.media = p.media || info.media;
    }
    mark_galleries();
    // A block that holds the page's own marks of its article is no furniture, whatever
    // its class says ("left-navigation-wrapper" around <main>). Teasers are articles too,
    // but without the page's headline.
    for (std::size_t i = nodes.size(); i-- > 1;) {
      Info& info = nodes[i];
      if (info.body_mark || info.main_mark || ((info.article_type || info.article_tag) && info.h1 > 0))
        info.holds_mark = true;
      Info& p = nodes[static_cast<std::size_t>(info.parent)];
      p.holds_mark = p.holds_mark || info.holds_mark;
    }
    for (std::size_t i = nodes.size(); i-- > 1;) {
      Info& info = nodes[i];
      const GumboTag tag = info.node->v.element.tag;
      if ((tag == GUMBO_TAG_P || (tag == GUMBO_TAG_DIV && info.own >= 80)) && info.text >= 80 &&
          info.links * 10 < info.text * 3)
        ++info.paragraphs;
      nodes[static_cast<std::size_t>(info.parent)].paragraphs += info.paragraphs;
    }
    for (Info& info : nodes)
      if (info.by_name && !info.gallery && (info.holds_mark || (info.weak_name && info.paragraphs >= 2)))
        info.hinted = info.by_name = info.overlay = false;
    // Share links, and bars of them and lists of tags whatever they are named: most of
    // their links are such, and they hold little else (a share link the parser reopened
    // around the next heading holds that heading). What only a printer shows is a header
    // (a logo, the page's address), not the article, which some sites mark for printing.
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      Info& info = nodes[i];
      const std::size_t marked_links = std::max(info.share_links, info.tag_links);
      if ((info.node->v.element.tag == GUMBO_TAG_A && info.share_links == 1 && info.text <= 50) ||
          (marked_links >= 2 && marked_links * 2 >= info.link_count &&
           info.text <= 60 + 40 * info.link_count && info.paragraphs == 0) ||
          (info.print_only && info.paragraphs == 0 && info.text <= 300)) {
        info.hinted = true;
        info.by_name = info.overlay = false;
      }
    }
    mark_teasers();
  }

  // A stream of teasers: a run of like siblings, each a linked title (or a picture, or a
  // cover link, that links) with a short summary, that make up most of their block. Its
  // summaries are prose that must not outvote the story; like a name, it is a weak sign
  // inside the story itself (a list of products, each with its link and its words).
  void mark_teasers() {
    const std::size_t n = nodes.size();
    std::vector<long> last(n, -1);
    std::vector<std::size_t> run(n, 0), run_text(n, 0), best_run(n, 0), best_text(n, 0);
    for (std::size_t i = 1; i < n; ++i) {
      const auto parent = static_cast<std::size_t>(nodes[i].parent);
      const Info& x = nodes[i];
      const bool teaser =
          (x.heading_links >= 1 || x.card_links >= 1) && x.link_count <= 4 && x.text <= 500 && x.text > 0;
      if (!teaser) {
        if (x.text > 0) last[parent] = -1, run[parent] = 0, run_text[parent] = 0;
        continue;
      }
      const long prev = last[parent];
      if (prev >= 0 && alike(nodes[static_cast<std::size_t>(prev)].node, x.node)) {
        ++run[parent];
        run_text[parent] += x.text;
      } else {
        run[parent] = 1;
        run_text[parent] = x.text;
      }
      last[parent] = static_cast<long>(i);
      if (run[parent] > best_run[parent])
        best_run[parent] = run[parent], best_text[parent] = run_text[parent];
    }
    for (std::size_t i = 1; i < n; ++i) {
      Info& info = nodes[i];
      if (best_run[i] < MIN_TEASERS || best_text[i] * 10 < info.text * 6 || info.hinted || info.holds_mark)
        continue;
      info.hinted = info.by_name = info.weak_name = true;
      info.overlay = false;
    }
  }

  static constexpr std::size_t MIN_TEASERS = 3;

  // A slideshow keeps its pictures in attributes for a script to draw: its slides are a
  // run of like siblings with nothing to show, beside controls ("1 of 24", "Full
  // Screen"), the caption of one slide, or a list of every caption. Named a gallery and
  // holding such slides, the block is furniture even inside the article, where other
  // names are weak signs; a gallery of real pictures with their captions stays. So does
  // a block named so that holds the article's own paragraphs.
  void mark_galleries() {
    const std::size_t n = nodes.size();
    std::vector<long> last_item(n, -1);  // per parent: the previous child that could be a slide
    std::vector<std::size_t> run(n, 0), longest(n, 0);
    for (std::size_t i = 1; i < n; ++i) {
      const auto parent = static_cast<std::size_t>(nodes[i].parent);
      if (!could_be_slide(nodes[i])) {
        last_item[parent] = -1, run[parent] = 0;
        continue;
      }
      const long last = last_item[parent];
      run[parent] =
          last >= 0 && alike(nodes[static_cast<std::size_t>(last)].node, nodes[i].node) ? run[parent] + 1 : 1;
      last_item[parent] = static_cast<long>(i);
      longest[parent] = std::max(longest[parent], run[parent]);
    }
    // Paragraphs of prose outside list items, counted up: a gallery shows the caption of
    // one slide, an article has paragraphs.
    std::vector<bool> in_item(n, false);
    for (std::size_t i = 1; i < n; ++i) {
      const auto parent = static_cast<std::size_t>(nodes[i].parent);
      in_item[i] = in_item[parent] || nodes[parent].node->v.element.tag == GUMBO_TAG_LI;
    }
    std::vector<std::size_t> prose_paragraphs(n, 0);
    for (std::size_t i = n; i-- > 1;) {
      const Info& info = nodes[i];
      if (info.node->v.element.tag == GUMBO_TAG_P && info.text >= 50 && !in_item[i]) ++prose_paragraphs[i];
      prose_paragraphs[static_cast<std::size_t>(info.parent)] += prose_paragraphs[i];
    }
    for (std::size_t i = 1; i < n; ++i) {
      if (longest[i] < MIN_SLIDES) continue;
      // The lowest block named a gallery a few levels up, with the named blocks around it
      // that add no more than a title.
      long g = static_cast<long>(i);
      for (int level = 0; g > 0 && !nodes[static_cast<std::size_t>(g)].gallery_name && level < 6; ++level)
        g = nodes[static_cast<std::size_t>(g)].parent;
      if (g <= 0 || !nodes[static_cast<std::size_t>(g)].gallery_name) continue;
      for (long up = nodes[static_cast<std::size_t>(g)].parent, level = 0;
           up > 0 && level < 6 && nodes[static_cast<std::size_t>(up)].gallery_name &&
           nodes[static_cast<std::size_t>(up)].text <= nodes[static_cast<std::size_t>(g)].text + 200;
           up = nodes[static_cast<std::size_t>(up)].parent, ++level)
        g = up;
      Info& gallery = nodes[static_cast<std::size_t>(g)];
      if (prose_paragraphs[static_cast<std::size_t>(g)] > 1 || is_note_list(gallery.node)) continue;
      gallery.gallery = gallery.hinted = true;
      gallery.by_name = gallery.overlay = false;
    }
  }

  static constexpr std::size_t MIN_SLIDES = 4;

  static bool could_be_slide(const Info& info) {
    switch (info.node->v.element.tag) {
      case GUMBO_TAG_DIV:
      case GUMBO_TAG_LI:
      case GUMBO_TAG_FIGURE:
      case GUMBO_TAG_A:
      case GUMBO_TAG_SPAN:
        return info.text == 0 && !info.media;
      default:
        return false;
    }
  }

  static bool alike(const GumboNode* a, const GumboNode* b) {
    if (a->v.element.tag != b->v.element.tag) return false;
    const char* ca = attribute_of(a, "class");
    const char* cb = attribute_of(b, "class");
    return std::string_view(ca ? ca : "") == std::string_view(cb ? cb : "");
  }

  static bool shows_media(const GumboNode* n) {
    switch (n->v.element.tag) {
      case GUMBO_TAG_IMG:
      case GUMBO_TAG_VIDEO:
      case GUMBO_TAG_AUDIO:
      case GUMBO_TAG_IFRAME:
      case GUMBO_TAG_OBJECT:
      case GUMBO_TAG_EMBED:
      case GUMBO_TAG_SVG:
      case GUMBO_TAG_CANVAS:
      case GUMBO_TAG_NOSCRIPT:  // a lazy picture's fallback
        return true;
      default:
        return false;
    }
  }
};

double link_density(const Info& info) {
  return info.text == 0 ? 0 : static_cast<double>(info.links) / static_cast<double>(info.text);
}

bool is_paragraph(const Info& info) {
  switch (info.node->v.element.tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_BLOCKQUOTE:
      return true;
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
      return info.own >= 25;  // prose written straight into a container
    default:
      return false;
  }
}

double initial_score(const Info& info) {
  double s = 0;
  switch (info.node->v.element.tag) {
    case GUMBO_TAG_DIV:
      s = 5;
      break;
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
      s = 10;
      break;
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_BLOCKQUOTE:
      s = 3;
      break;
    case GUMBO_TAG_OL:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_FORM:
      s = -3;
      break;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_TH:
      s = -5;
      break;
    default:
      break;
  }
  if (info.positive) s += 25;
  if (info.hinted) s -= 25;
  return s;
}

// Below this the page is taken for something other than an article.
constexpr double MIN_ARTICLE_SCORE = 20;

// Below this much prose (in voting paragraphs) a page is a document of other things:
// tables, forms, a list of links.
constexpr std::size_t MIN_PAGE_PROSE = 100;

// Below this much text a block the page marks as its article is a stub (a summary, an
// empty template), not the article.
constexpr std::size_t MIN_MARKED_TEXT = 140;

// Whether `inner` is `outer` or lies inside it.
bool within(const std::vector<Info>& nodes, long inner, long outer) {
  for (long a = inner; a >= outer; a = nodes[static_cast<std::size_t>(a)].parent)
    if (a == outer) return true;
  return false;
}

struct Marked {
  long node = -1;
  bool body = false;  // itemprop="articleBody": the text itself, without its headline
};

// The block the page itself marks as its article: itemprop="articleBody", else an
// element typed as an article (schema.org's Article, NewsArticle, BlogPosting ...), else
// an <article> that holds an <h1>. Of each kind only the outermost blocks that are no
// stubs count; several side by side are a list of teasers, unless one holds most of
// their text.
Marked marked_article(const std::vector<Info>& nodes) {
  const std::size_t n = nodes.size();
  for (int kind = 0; kind < 3; ++kind) {
    // Blocks of the kind; of <article>s only the one with the headline is a candidate,
    // but all of them weigh against it (a recipe's header beside its steps).
    auto is = [kind](const Info& x) {
      return kind == 0 ? x.body_mark : kind == 1 ? x.article_type : x.article_tag;
    };
    std::vector<bool> inside(n, false);
    long first = -1;
    std::size_t first_text = 0, all = 0;
    for (std::size_t i = 1; i < n; ++i) {
      const auto parent = static_cast<std::size_t>(nodes[i].parent);
      inside[i] = inside[parent] || (parent > 0 && is(nodes[parent]));
      const Info& x = nodes[i];
      if (inside[i] || !is(x) || x.text < MIN_MARKED_TEXT || (x.hinted && !x.by_name)) continue;
      all += x.text;
      if ((kind < 2 || x.h1 > 0) && x.text > first_text) first = static_cast<long>(i), first_text = x.text;
    }
    if (first >= 0 && 3 * first_text >= 2 * all) return {first, kind == 0};
    if (all > 0) return {};
  }
  return {};
}

std::string_view class_of(const Info& info) {
  const char* c = attribute_of(info.node, "class");
  return c ? c : "";
}

std::string text_of(const GumboNode* node) {
  return collapse_blanks(text_below(node, [](const GumboNode* n) { return html_dropped(n->v.element.tag); }));
}

bool is_heading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

// The text of `node` that comes before its first link, up to a label's length.
std::string text_before_link(const GumboNode* node) {
  std::string out;
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty() && out.size() < 200) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE) out += n->v.text.text;
    if (n->type != GUMBO_NODE_ELEMENT || html_dropped(n->v.element.tag)) continue;
    if (n->v.element.tag == GUMBO_TAG_A) break;
    const GumboVector& kids = n->v.element.children;
    for (unsigned k = kids.length; k-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids.data[k]));
  }
  return collapse_blanks(out);
}

// Elements looked at below one for a mark of its author: a name stands near the top.
constexpr std::size_t MAX_AUTHOR_SCAN = 256;

// Whether the page marks `node`, or an element in it, as its author's name.
bool names_author(const GumboNode* node) {
  std::vector<const GumboNode*> stack{node};
  for (std::size_t seen = 0; !stack.empty() && seen < MAX_AUTHOR_SCAN; ++seen) {
    const GumboNode* x = stack.back();
    stack.pop_back();
    if (x->type != GUMBO_NODE_ELEMENT) continue;
    if (has_token(x, "itemprop", "author") || has_token(x, "rel", "author")) return true;
    if (const char* c = attribute_of(x, "class"); c && (std::strstr(c, "author") || std::strstr(c, "byline")))
      return true;
    const GumboVector& kids = x->v.element.children;
    for (unsigned k = 0; k < kids.length; ++k) stack.push_back(static_cast<const GumboNode*>(kids.data[k]));
  }
  return false;
}

// At most this many characters of an author's name or a date.
constexpr std::size_t MAX_BYLINE_TEXT = 80;

bool marks_author(const GumboNode* x) {
  return has_token(x, "itemprop", "author") || has_token(x, "rel", "author");
}

bool marks_date(const GumboNode* x) {
  return x->v.element.tag == GUMBO_TAG_TIME || has_token(x, "itemprop", "datePublished");
}

// The name in an author's mark: its own itemprop="name" when it has one (the mark may
// hold a whole box about the author), else its text; nothing past a name's length.
std::string author_name(const std::vector<Info>& nodes, std::size_t at) {
  const GumboNode* name = nodes[at].node;
  for (std::size_t i = at + 1;
       i < nodes.size() && i <= at + MAX_AUTHOR_SCAN && nodes[i].parent >= static_cast<long>(at); ++i)
    if (has_token(nodes[i].node, "itemprop", "name")) {
      name = nodes[i].node;
      break;
    }
  std::string text = text_of(name);
  return text.size() <= MAX_BYLINE_TEXT ? text : std::string();
}

// The author and date the page marks outside what is walked (in the page's head, in
// a box beside the article), when what is walked marks neither: "Ann Lee · 3 March".
std::string byline_beside(const std::vector<Info>& nodes, const std::vector<bool>& inside,
                          const std::vector<bool>& in_chrome) {
  bool has_author = false, has_date = false, author_seen = false, date_seen = false;
  std::string author, date;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const GumboNode* x = nodes[i].node;
    const bool is_author = marks_author(x), is_date = marks_date(x);
    if (!is_author && !is_date) continue;
    if (inside[i]) {
      has_author = has_author || is_author;
      has_date = has_date || is_date;
    } else if (!in_chrome[i] && !nodes[i].hinted) {
      // The first of each only: every element of a page may carry the mark.
      if (is_author && !author_seen) author = author_name(nodes, i), author_seen = true;
      if (is_date && !date_seen) {
        date_seen = true;
        date = text_of(x);
        if (date.size() > MAX_BYLINE_TEXT) date.clear();
      }
    }
  }
  if (has_author) author.clear();
  if (has_date) date.clear();
  if (author.empty() || date.empty()) return author + date;
  return author + " \u00B7 " + date;
}

// At most this many characters, besides the headline, of an article's header.
constexpr std::size_t MAX_HEADER_TEXT = 1000;

// Short enough, in visible characters, to be a heading of further reading or a label.
constexpr std::size_t MAX_LABEL_TEXT = 60;

// The site's own further reading, as its words say: a heading "Related stories" with
// the block it heads, or with the lists of links after it; a line "Read more:" with the
// link it labels. Never the article, nor a block holding much of its prose.
void mark_further_reading(std::vector<Info>& nodes, long best, const std::vector<bool>& holds_best) {
  const std::size_t n = nodes.size();
  const std::size_t best_prose = nodes[static_cast<std::size_t>(best)].prose;
  std::vector<long> first_text_child(n, -1);
  for (std::size_t i = 1; i < n; ++i) {
    const auto parent = static_cast<std::size_t>(nodes[i].parent);
    if (nodes[i].text > 0 && first_text_child[parent] < 0) first_text_child[parent] = static_cast<long>(i);
  }
  auto furniture = [&](std::size_t i) {
    return !holds_best[i] && nodes[i].prose * 3 <= best_prose && !is_note_list(nodes[i].node);
  };
  for (std::size_t i = 1; i < n; ++i) {
    Info& info = nodes[i];
    const GumboTag tag = info.node->v.element.tag;
    if (info.hinted || info.text == 0 || holds_best[i]) continue;
    // A label and the one link it introduces.
    if ((tag == GUMBO_TAG_P || tag == GUMBO_TAG_DIV || tag == GUMBO_TAG_LI) && info.link_count >= 1 &&
        info.link_count <= 2 && info.text <= 300 && info.links * 2 >= info.text && info.links < info.text &&
        label_of(text_before_link(info.node)) == Label::further_reading) {
      if (furniture(i)) info.hinted = true;
      continue;
    }
    if (info.text > MAX_LABEL_TEXT || info.link_count > 1) continue;
    const bool label_tag = is_heading(tag) || tag == GUMBO_TAG_P || tag == GUMBO_TAG_DIV ||
                           tag == GUMBO_TAG_SPAN || tag == GUMBO_TAG_STRONG || tag == GUMBO_TAG_B ||
                           tag == GUMBO_TAG_HEADER || tag == GUMBO_TAG_LEGEND || tag == GUMBO_TAG_DT;
    // A heading, or the element that holds a label's words itself (a <span> in a <div>).
    if (!label_tag || tag == GUMBO_TAG_H1 || (!is_heading(tag) && info.own == 0)) continue;
    const Label label = label_of(text_of(info.node));
    if (label == Label::none) continue;
    // The highest block the label heads: its first text is the label's. Readers'
    // responses go whole however much they say, as long as they are not the article.
    const bool responses = label == Label::responses;
    long block = static_cast<long>(i);
    for (long up = info.parent; up > 0 && first_text_child[static_cast<std::size_t>(up)] == block &&
                                (responses || nodes[static_cast<std::size_t>(up)].text <= info.text + 4000);
         up = nodes[static_cast<std::size_t>(up)].parent) {
      const auto u = static_cast<std::size_t>(up);
      if (responses ? holds_best[u] || is_note_list(nodes[u].node) : !furniture(u)) break;
      block = up;
    }
    if (responses && block != static_cast<long>(i)) {
      nodes[static_cast<std::size_t>(block)].hinted = true;
      continue;
    }
    // A block of teasers goes whole (no paragraphs, or titles that link); one that holds a
    // paragraph keeps it ("More on the subject: the manual tells ..."), and only the
    // lists of links after the label go.
    std::size_t b = static_cast<std::size_t>(block);
    if (nodes[b].text > info.text) {
      if (nodes[b].paragraphs == 0 || nodes[b].heading_links >= 2) {
        nodes[b].hinted = true;
        continue;
      }
      b = i;
    }
    // A lone label: it and the lists of links after it, up to the next heading or prose.
    nodes[b].hinted = true;
    const long parent = nodes[b].parent;
    for (std::size_t k = b + 1; k < n && nodes[k].parent >= parent; ++k) {
      if (nodes[k].parent != parent) continue;
      const Info& next = nodes[k];
      if (is_heading(next.node->v.element.tag) || next.paragraphs > 0 || !furniture(k)) break;
      if (next.text > 0 && link_density(next) < 0.3) break;
      nodes[k].hinted = true;
    }
  }
}

}  // namespace

std::string folded_letters(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    // Typographic quotes, dashes and ellipses (U+2000 to U+206F), guillemets and the
    // no-break space are marks, not letters: "‘Star Wars’" says what "'Star Wars'" says.
    if (u == 0xE2 && i + 2 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xFE) == 0x80) {
      i += 2;
    } else if (u == 0xC2 && i + 1 < s.size() &&
               (s[i + 1] == '\xAB' || s[i + 1] == '\xBB' || s[i + 1] == '\xA0')) {
      i += 1;
    } else if (u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
      out += c;
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool says_title(std::string_view heading, std::string_view title) {
  const std::string h = folded_letters(heading), t = folded_letters(title);
  if (h.empty() || t.empty()) return false;
  return h == t || ((h.size() >= 12 || h.size() * 2 >= t.size()) && (t.starts_with(h) || t.ends_with(h)));
}

ContentChoice choose_content(const GumboNode* body, const GumboNode* preferred, std::string_view page_title) {
  ContentChoice today;
  today.root = preferred ? preferred : body;
  if (!body) return today;
  Scorer scorer(body);
  std::vector<Info>& nodes = scorer.nodes;
  const std::size_t n = nodes.size();
  const std::size_t half_body = nodes[0].text / 2;

  // Paragraphs inside small furniture (a comment, a sidebar) do not vote. Those of a
  // layer over the page (a "modal") do: some sites open the article itself in one, and
  // when it wins the layer is the article, not a pop-up beside it.
  std::vector<bool> in_chrome(n, false);
  for (std::size_t i = 1; i < n; ++i)
    in_chrome[i] = in_chrome[static_cast<std::size_t>(nodes[i].parent)] || nodes[i].gallery ||
                   (nodes[i].hinted && !nodes[i].overlay && nodes[i].text < half_body);
  // A paragraph inside another (a quote's or a cell's paragraphs, the paragraphs of a
  // container that holds text of its own too) votes for its own text, and the outer one
  // only for what is left: no text is counted twice. Children come after their parents,
  // so a backward pass sees the inner ones first.
  std::vector<std::size_t> covered(n, 0), covered_commas(n, 0);
  for (std::size_t i = n; i-- > 0;) {
    const Info& p = nodes[i];
    const bool paragraph = is_paragraph(p);
    const std::size_t text = p.text - std::min(p.text, covered[i]);
    const std::size_t commas = p.commas - std::min(p.commas, covered_commas[i]);
    if (p.parent >= 0) {
      const auto up = static_cast<std::size_t>(p.parent);
      covered[up] += paragraph ? p.text : covered[i];
      covered_commas[up] += paragraph ? p.commas : covered_commas[i];
    }
    if (!paragraph || text < 25 || in_chrome[i]) continue;
    // Every hundred characters count: one long run of text (a story joined by line
    // breaks, a language written with few commas) never scores low for being one
    // paragraph.
    const double s = 1.0 + static_cast<double>(commas) + static_cast<double>(text) / 100.0;
    if (link_density(p) < 0.3)
      for (long a = static_cast<long>(i); a >= 0; a = nodes[static_cast<std::size_t>(a)].parent)
        nodes[static_cast<std::size_t>(a)].prose += text;
    // A container that holds its text itself (a story written straight into a <div>,
    // lines apart by <br> or empty blocks) is a candidate as well as its parent.
    const GumboTag tag = p.node->v.element.tag;
    const bool container = tag == GUMBO_TAG_DIV || tag == GUMBO_TAG_SECTION || tag == GUMBO_TAG_ARTICLE;
    long a = container ? static_cast<long>(i) : p.parent;
    for (int level = container ? -1 : 0; a >= 0 && level < 5;
         ++level, a = nodes[static_cast<std::size_t>(a)].parent) {
      Info& anc = nodes[static_cast<std::size_t>(a)];
      if (!anc.scored) {
        anc.scored = true;
        anc.score = initial_score(anc);
      }
      anc.score += level <= 0 ? s : level == 1 ? s / 2 : s / (level * 3);
    }
  }
  long best = -1;
  double best_score = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!nodes[i].scored) continue;
    const double s = nodes[i].score * (1.0 - link_density(nodes[i]));
    nodes[i].score = s;
    if (best < 0 || s > best_score) best = static_cast<long>(i), best_score = s;
  }
  // The page's own mark of its article wins over what the scores say, unless the marked
  // block is a small part of a larger text elsewhere. Typed articles and <article> hold
  // their headline and byline too: the best block of prose inside one is enough.
  Marked marked = marked_article(nodes);
  if (marked.node >= 0) {
    const Info& m = nodes[static_cast<std::size_t>(marked.node)];
    // A larger text around or beside the marked block: the mark is on a part of the
    // page (a review box inside a post), not on its article.
    // A typed article or <article> must hold the most of it: some hold only the header.
    const std::size_t outweighs = marked.body ? 3 * m.prose + 500 : 2 * m.prose;
    const bool elsewhere = best >= 0 && !within(nodes, best, marked.node) &&
                           nodes[static_cast<std::size_t>(best)].prose > outweighs;
    if (!elsewhere && (marked.body || best < 0 || !within(nodes, best, marked.node))) best = marked.node;
    if (elsewhere) marked = {};
  }
  if (marked.node < 0 && (best < 0 || best_score < MIN_ARTICLE_SCORE)) {
    // No block scores clearly: the page stays whole. When it holds prose at all, the
    // furniture that says what it is and the lists of links around the prose go even
    // then; a page of tables, forms or links keeps all it has.
    if (nodes[0].prose < MIN_PAGE_PROSE) return today;
    for (std::size_t i = 1; i < n; ++i) {
      const Info& info = nodes[i];
      const GumboTag tag = info.node->v.element.tag;
      const bool furniture = info.hinted && (link_density(info) >= 0.3 || info.text == 0 || info.gallery);
      const bool link_list = (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL || tag == GUMBO_TAG_DIV ||
                              tag == GUMBO_TAG_SECTION || tag == GUMBO_TAG_MENU) &&
                             info.link_count >= 3 && link_density(info) > 0.7 && info.prose == 0 &&
                             !is_note_list(info.node);
      if (furniture || link_list) today.skip.insert(info.node);
    }
    return today;
  }

  // The article and what holds it are never furniture.
  std::vector<bool> holds_best(n, false);
  for (long a = best; a >= 0; a = nodes[static_cast<std::size_t>(a)].parent) {
    holds_best[static_cast<std::size_t>(a)] = true;
    nodes[static_cast<std::size_t>(a)].hinted = false;
  }
  // Inside the best block of prose a name is a weak sign: a "widget" there holds a
  // figure and its caption, a list of links sits under a heading of the article. What is
  // more prose than links stays, and so does a list that is not named as furniture.
  std::vector<bool> in_best(n, false);
  in_best[static_cast<std::size_t>(best)] = true;
  for (std::size_t i = static_cast<std::size_t>(best) + 1; i < n; ++i) {
    const long parent = nodes[i].parent;
    if (parent < best) break;
    in_best[i] = in_best[static_cast<std::size_t>(parent)];
    if (in_best[i] && nodes[i].by_name && nodes[i].text > 0 && link_density(nodes[i]) < 0.5 &&
        (nodes[i].weak_name || nodes[i].prose * 2 > nodes[static_cast<std::size_t>(best)].prose))
      nodes[i].hinted = false;
  }
  // Blocks that are lists of links and nothing else: menus and related posts that
  // carry no name saying so.
  for (std::size_t i = 1; i < n; ++i) {
    Info& info = nodes[i];
    const GumboTag tag = info.node->v.element.tag;
    if (holds_best[i] || in_best[i] || info.hinted) continue;
    if ((tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL || tag == GUMBO_TAG_DIV || tag == GUMBO_TAG_SECTION ||
         tag == GUMBO_TAG_MENU) &&
        info.link_count >= 3 && link_density(info) > 0.7 && !is_note_list(info.node))
      info.hinted = true;
  }
  mark_further_reading(nodes, best, holds_best);
  for (std::size_t i = n; i-- > 0;) {
    Info& info = nodes[i];
    info.clean += info.own;
    if (info.node->v.element.tag == GUMBO_TAG_A) info.clean_links = info.clean;
    if (info.parent >= 0 && !info.hinted) {
      nodes[static_cast<std::size_t>(info.parent)].clean += info.clean;
      nodes[static_cast<std::size_t>(info.parent)].clean_links += info.clean_links;
    }
  }

  // Widen while the block holds less than half of the page's prose (an article cut into
  // several blocks), while the surroundings add little and that little is not links (a
  // headline and byline, not a logo and a sign-in link), when a level or two up holds more
  // of the prose, or when a sibling scores nearly as well.
  // The article the page marks bounds the widening; its text alone (articleBody) widens
  // only as far as the article around it, which holds the lead and the headline.
  long bound = marked.node;
  if (marked.body) {
    bound = -1;
    for (long a = nodes[static_cast<std::size_t>(marked.node)].parent; a > 0 && bound < 0;
         a = nodes[static_cast<std::size_t>(a)].parent)
      if (nodes[static_cast<std::size_t>(a)].article_type || nodes[static_cast<std::size_t>(a)].article_tag)
        bound = a;
    if (bound < 0) bound = marked.node;
  }
  long root = best;
  while (root > 0 && root != bound) {
    const Info& r = nodes[static_cast<std::size_t>(root)];
    const long parent = r.parent;
    const Info& p = nodes[static_cast<std::size_t>(parent)];
    const double added = static_cast<double>(p.clean - r.clean);
    const double added_links = static_cast<double>(p.clean_links - r.clean_links);
    long next = -1;
    if ((added <= static_cast<double>(r.clean) * 0.2 + 100 && (added == 0 || added_links < 0.5 * added)) ||
        r.prose * 2 < nodes[0].prose)
      next = parent;
    // More of the article a level or two up (an intro above a "read more" box), beyond
    // a wrapper that adds only a link.
    for (long a = parent, level = 0; next < 0 && a > 0 && level < 3;
         a = nodes[static_cast<std::size_t>(a)].parent, ++level) {
      const Info& up = nodes[static_cast<std::size_t>(a)];
      const double more = static_cast<double>(up.clean - r.clean);
      const double more_links = static_cast<double>(up.clean_links - r.clean_links);
      if (static_cast<double>(up.prose - r.prose) > std::min(0.1 * static_cast<double>(r.prose), 200.0) &&
          more_links < 0.5 * more)
        next = a;
    }
    for (std::size_t i = static_cast<std::size_t>(parent) + 1; next < 0 && i < n; ++i) {
      if (nodes[i].parent == parent && static_cast<long>(i) != root && nodes[i].scored &&
          nodes[i].score >= 0.3 * best_score && !nodes[i].hinted)
        next = parent;
      if (nodes[i].parent < parent) break;  // past the parent's subtree
    }
    if (next < 0) break;
    // Never past the article the page marks.
    if (bound >= 0 && within(nodes, bound, next)) next = bound;
    root = next;
  }

  // The walk starts inside the root: a table, list, quote or paragraph would lose the
  // structure of its own element, so the root is the container around it.
  while (root > 0) {
    const GumboTag tag = nodes[static_cast<std::size_t>(root)].node->v.element.tag;
    if (tag == GUMBO_TAG_DIV || tag == GUMBO_TAG_SECTION || tag == GUMBO_TAG_ARTICLE ||
        tag == GUMBO_TAG_MAIN || tag == GUMBO_TAG_CENTER || tag == GUMBO_TAG_FORM)
      break;
    root = nodes[static_cast<std::size_t>(root)].parent;
  }
  // Page builders name every block a "widget" or a "module": a class the article's own
  // blocks wear, from its prose up to the root, names no furniture inside the root.
  std::unordered_set<std::string_view> article_classes;
  for (long a = best; a >= root; a = nodes[static_cast<std::size_t>(a)].parent) {
    Hints h;
    add_hints(attribute_of(nodes[static_cast<std::size_t>(a)].node, "class"), h);
    if (h.negative && !h.strong) article_classes.insert(class_of(nodes[static_cast<std::size_t>(a)]));
  }
  ContentChoice choice;
  choice.root = nodes[static_cast<std::size_t>(root)].node;
  // The article's header, its headline with the standfirst, byline and date, often
  // stands in a block of its own before the block of the body (a <header> above the
  // columns): the headline's block, as far up as it adds no more than a header holds and
  // no links to speak of, walked before the root.
  long header = -1, headline = -1;
  {
    std::vector<bool> holds_root(n, false);
    for (long a = root; a >= 0; a = nodes[static_cast<std::size_t>(a)].parent)
      holds_root[static_cast<std::size_t>(a)] = true;
    // A heading before the root that says the title, else an <h1> there when the root
    // has none (its own may be the subheads); not when the root has the headline itself.
    bool root_titled = false, root_h1 = false;
    for (std::size_t i = static_cast<std::size_t>(root) + 1; i < n && nodes[i].parent >= root; ++i) {
      const GumboTag tag = nodes[i].node->v.element.tag;
      if (in_chrome[i] || tag < GUMBO_TAG_H1 || tag > GUMBO_TAG_H3) continue;
      root_h1 = root_h1 || tag == GUMBO_TAG_H1;
      root_titled = root_titled || says_title(text_of(nodes[i].node), page_title);
    }
    bool titled = false;
    for (std::size_t i = 1; i < static_cast<std::size_t>(root) && !root_titled; ++i) {
      const Info& x = nodes[i];
      const GumboTag tag = x.node->v.element.tag;
      if (holds_root[i] || in_chrome[i] || x.hinted || x.text == 0 || tag < GUMBO_TAG_H1 ||
          tag > GUMBO_TAG_H3 || x.links * 2 >= x.text)
        continue;
      const bool says = says_title(text_of(x.node), page_title);
      if ((says || (tag == GUMBO_TAG_H1 && !root_h1)) && (says || !titled)) {
        headline = static_cast<long>(i);
        titled = says;
      }
    }
    for (long a = headline; a > 0 && headline >= 0;) {
      const long up = nodes[static_cast<std::size_t>(a)].parent;
      const Info& p = nodes[static_cast<std::size_t>(up)];
      if (up <= 0 || holds_root[static_cast<std::size_t>(up)] || p.hinted ||
          p.clean > nodes[static_cast<std::size_t>(headline)].clean + MAX_HEADER_TEXT ||
          static_cast<double>(p.clean_links) >= 0.3 * static_cast<double>(p.clean))
        break;
      a = header = up;
    }
    if (header >= 0)
      choice.title = replace_invalid_utf8(text_of(nodes[static_cast<std::size_t>(headline)].node));
  }
  // Furniture inside the root and the header; what lies outside them is not walked.
  std::vector<bool> inside(n, false);
  for (long top : {header, root}) {
    if (top < 0) continue;
    inside[static_cast<std::size_t>(top)] = true;
    for (std::size_t i = static_cast<std::size_t>(top) + 1; i < n; ++i) {
      const long parent = nodes[i].parent;
      if (parent < top) break;
      if (!inside[static_cast<std::size_t>(parent)]) continue;
      const Info& x = nodes[i];
      // In the header a block that is one link and no more (the section's name above
      // the headline) is the site's menu, unless it names the author.
      const GumboTag tag = x.node->v.element.tag;
      const bool lone =
          !is_inline(tag) || (tag == GUMBO_TAG_A && nodes[static_cast<std::size_t>(parent)].own == 0 &&
                              within(nodes, headline, parent));
      const bool kicker = top == header && lone && x.text > 0 && link_density(x) >= 0.9 &&
                          !within(nodes, headline, static_cast<long>(i)) && !names_author(x.node);
      if (kicker || (x.hinted && !(x.weak_name && link_density(x) < 0.5 && x.text > 0 &&
                                   article_classes.contains(class_of(x))))) {
        choice.skip.insert(x.node);
        continue;
      }
      inside[i] = true;
    }
  }
  if (header >= 0) choice.header = nodes[static_cast<std::size_t>(header)].node;
  // An article the page hides for a script to show, behind a paywall or a page at a
  // time: when most of its prose is hidden, the hidden blocks of prose are shown. Hidden
  // bits beside a visible article (a dialog, a quote the page shows later) stay hidden.
  {
    std::vector<bool> in_hidden(n, false);
    std::size_t hidden_prose = 0;
    const auto r = static_cast<std::size_t>(root);
    for (std::size_t i = r; i < n; ++i) {
      if (i > r && nodes[i].parent < root) break;
      if (i > r && !inside[static_cast<std::size_t>(nodes[i].parent)]) continue;
      const bool above = i > r && in_hidden[static_cast<std::size_t>(nodes[i].parent)];
      in_hidden[i] = above || is_hidden(nodes[i].node);
      if (in_hidden[i] && !above) hidden_prose += nodes[i].prose;
    }
    if (hidden_prose > 0 && hidden_prose > 2 * (nodes[r].prose - hidden_prose))
      for (std::size_t i = r; i < n; ++i) {
        if (i > r && nodes[i].parent < root) break;
        if (in_hidden[i] && nodes[i].prose > 0 && is_hidden(nodes[i].node))
          choice.shown.insert(nodes[i].node);
      }
  }
  // The headline often stands above the block of prose, beside the byline.
  choice.byline = byline_beside(nodes, inside, in_chrome);
  if (header >= 0) return choice;
  bool root_has_h1 = false;
  const GumboNode* h1 = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    if (nodes[i].node->v.element.tag != GUMBO_TAG_H1 || in_chrome[i]) continue;
    if (inside[i]) {
      root_has_h1 = true;
      break;
    }
    if (!h1) h1 = nodes[i].node;
  }
  if (!root_has_h1 && h1) choice.title = replace_invalid_utf8(text_of(h1));
  return choice;
}

std::unordered_set<const GumboNode*> marked_chrome(const GumboNode* root) {
  std::unordered_set<const GumboNode*> out;
  if (!root) return out;
  Scorer scorer(root);
  for (const Info& info : scorer.nodes)
    // Without the whole page in view, only what is mostly links goes: a long comment
    // thread might be the article after all.
    if (info.hinted && (link_density(info) >= 0.3 || info.text == 0 || info.gallery)) out.insert(info.node);
  return out;
}

}  // namespace vellumo::readers
