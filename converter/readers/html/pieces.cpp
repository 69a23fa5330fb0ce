// The scan keeps a model of the parser's stack of open elements: implied end tags, the
// scopes end tags look in, tables, select boxes, foreign content and the formatting
// elements the parser re-opens by itself. Where the model is unsure it keeps more open
// than the parser does, which only costs a cut; a cut is made only before a block start
// tag, with plain containers open, no formatting element pending and no form pointer
// left behind, so the rest of the page parses as it would have in one piece.
#include "converter/readers/html/pieces.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "converter/readers/html/parse.hpp"

namespace vellumo::readers {
namespace {

constexpr std::size_t NPOS = std::string_view::npos;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::uint32_t name_hash(std::string_view lower_name) {
  std::uint32_t h = 2166136261u;
  for (char c : lower_name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

bool is_in(GumboTag t, std::initializer_list<GumboTag> tags) {
  return std::find(tags.begin(), tags.end(), t) != tags.end();
}

bool is_heading(GumboTag t) { return t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6; }

bool is_formatting(GumboTag t) {
  return is_in(t, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
                   GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE,
                   GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
}

// Elements that end the formatting elements' reach (their content is a world of its own).
bool is_marker(GumboTag t) {
  return is_in(t, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,
                   GUMBO_TAG_TEMPLATE, GUMBO_TAG_TD, GUMBO_TAG_TH});
}

// The parser's "special" elements: an unknown end tag never closes past one.
bool is_special(GumboTag t) {
  return is_heading(t) ||
         is_in(t, {GUMBO_TAG_ADDRESS,    GUMBO_TAG_APPLET,   GUMBO_TAG_AREA,      GUMBO_TAG_ARTICLE,
                   GUMBO_TAG_ASIDE,      GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT,  GUMBO_TAG_BGSOUND,
                   GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,     GUMBO_TAG_BR,        GUMBO_TAG_BUTTON,
                   GUMBO_TAG_CAPTION,    GUMBO_TAG_CENTER,   GUMBO_TAG_COL,       GUMBO_TAG_COLGROUP,
                   GUMBO_TAG_DD,         GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,       GUMBO_TAG_DIV,
                   GUMBO_TAG_DL,         GUMBO_TAG_DT,       GUMBO_TAG_EMBED,     GUMBO_TAG_FIELDSET,
                   GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,   GUMBO_TAG_FOOTER,    GUMBO_TAG_FORM,
                   GUMBO_TAG_FRAME,      GUMBO_TAG_FRAMESET, GUMBO_TAG_HEAD,      GUMBO_TAG_HEADER,
                   GUMBO_TAG_HGROUP,     GUMBO_TAG_HR,       GUMBO_TAG_HTML,      GUMBO_TAG_IFRAME,
                   GUMBO_TAG_IMG,        GUMBO_TAG_INPUT,    GUMBO_TAG_KEYGEN,    GUMBO_TAG_LI,
                   GUMBO_TAG_LINK,       GUMBO_TAG_LISTING,  GUMBO_TAG_MAIN,      GUMBO_TAG_MARQUEE,
                   GUMBO_TAG_MENU,       GUMBO_TAG_META,     GUMBO_TAG_NAV,       GUMBO_TAG_NOEMBED,
                   GUMBO_TAG_NOFRAMES,   GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OBJECT,    GUMBO_TAG_OL,
                   GUMBO_TAG_P,          GUMBO_TAG_PARAM,    GUMBO_TAG_PLAINTEXT, GUMBO_TAG_PRE,
                   GUMBO_TAG_SCRIPT,     GUMBO_TAG_SECTION,  GUMBO_TAG_SELECT,    GUMBO_TAG_SOURCE,
                   GUMBO_TAG_STYLE,      GUMBO_TAG_SUMMARY,  GUMBO_TAG_TABLE,     GUMBO_TAG_TBODY,
                   GUMBO_TAG_TD,         GUMBO_TAG_TEMPLATE, GUMBO_TAG_TEXTAREA,  GUMBO_TAG_TFOOT,
                   GUMBO_TAG_TH,         GUMBO_TAG_THEAD,    GUMBO_TAG_TITLE,     GUMBO_TAG_TR,
                   GUMBO_TAG_TRACK,      GUMBO_TAG_UL,       GUMBO_TAG_WBR,       GUMBO_TAG_XMP});
}

// Block end tags that close their element wherever it is open in scope.
bool ends_in_scope(GumboTag t) {
  return is_in(
      t, {GUMBO_TAG_ADDRESS,  GUMBO_TAG_ARTICLE,    GUMBO_TAG_ASIDE,   GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BUTTON,
          GUMBO_TAG_CENTER,   GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,        GUMBO_TAG_DL,
          GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,     GUMBO_TAG_HEADER,
          GUMBO_TAG_HGROUP,   GUMBO_TAG_LISTING,    GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,       GUMBO_TAG_NAV,
          GUMBO_TAG_OL,       GUMBO_TAG_PRE,        GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,    GUMBO_TAG_UL});
}

bool is_void(GumboTag t) {
  return is_in(t, {GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BR, GUMBO_TAG_COL, GUMBO_TAG_EMBED, GUMBO_TAG_HR,
                   GUMBO_TAG_IMG, GUMBO_TAG_IMAGE, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK,
                   GUMBO_TAG_META, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK, GUMBO_TAG_WBR,
                   GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_FRAME});
}

// Start tags that close an open <p>.
bool closes_p(GumboTag t) {
  return is_heading(t) ||
         is_in(t, {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
                   GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
                   GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
                   GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,     GUMBO_TAG_MAIN,
                   GUMBO_TAG_MENU,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,         GUMBO_TAG_P,
                   GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,  GUMBO_TAG_UL});
}

// Block start tags a piece may begin with: each closes an open <p> and starts a block of
// its own, so whatever is open is flushed there anyway.
bool may_begin_piece(GumboTag t) {
  return is_heading(t) ||
         is_in(t, {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,   GUMBO_TAG_BLOCKQUOTE,
                   GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,     GUMBO_TAG_DIV,
                   GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,
                   GUMBO_TAG_HEADER,  GUMBO_TAG_HGROUP,   GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,
                   GUMBO_TAG_OL,      GUMBO_TAG_P,        GUMBO_TAG_SECTION, GUMBO_TAG_UL,
                   GUMBO_TAG_PRE,     GUMBO_TAG_LISTING,  GUMBO_TAG_HR});
}

// Containers that may stay open across a cut: re-opening them in the next piece changes
// neither the parse nor the blocks.
bool may_stay_open(GumboTag t) {
  return is_in(t, {GUMBO_TAG_DIV, GUMBO_TAG_SECTION, GUMBO_TAG_ARTICLE, GUMBO_TAG_MAIN, GUMBO_TAG_HEADER,
                   GUMBO_TAG_FOOTER, GUMBO_TAG_ASIDE, GUMBO_TAG_CENTER, GUMBO_TAG_FORM});
}

// Elements whose text runs to their end tag.
bool is_raw_text(GumboTag t) {
  return is_in(t, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
                   GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE});
}

// Start tags that end SVG or MathML content.
bool leaves_foreign(GumboTag t) {
  return is_heading(t) ||
         is_in(t,
               {GUMBO_TAG_B,      GUMBO_TAG_BIG,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,    GUMBO_TAG_BR,
                GUMBO_TAG_CENTER, GUMBO_TAG_CODE, GUMBO_TAG_DD,         GUMBO_TAG_DIV,     GUMBO_TAG_DL,
                GUMBO_TAG_DT,     GUMBO_TAG_EM,   GUMBO_TAG_EMBED,      GUMBO_TAG_HEAD,    GUMBO_TAG_HR,
                GUMBO_TAG_I,      GUMBO_TAG_IMG,  GUMBO_TAG_LI,         GUMBO_TAG_LISTING, GUMBO_TAG_MENU,
                GUMBO_TAG_META,   GUMBO_TAG_NOBR, GUMBO_TAG_OL,         GUMBO_TAG_P,       GUMBO_TAG_PRE,
                GUMBO_TAG_RUBY,   GUMBO_TAG_S,    GUMBO_TAG_SMALL,      GUMBO_TAG_SPAN,    GUMBO_TAG_STRONG,
                GUMBO_TAG_STRIKE, GUMBO_TAG_SUB,  GUMBO_TAG_SUP,        GUMBO_TAG_TABLE,   GUMBO_TAG_TT,
                GUMBO_TAG_U,      GUMBO_TAG_UL,   GUMBO_TAG_VAR});
}

bool contains_ci(std::string_view s, std::string_view word) {
  if (word.size() > s.size()) return false;
  for (std::size_t i = 0; i + word.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && lower(s[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// Where the end tag `</name` of a raw-text element begins (NPOS: it never ends).
std::size_t raw_text_end(std::string_view s, std::size_t from, std::string_view name) {
  for (std::size_t i = s.find("</", from); i != NPOS; i = s.find("</", i + 2)) {
    std::size_t k = 0;
    while (k < name.size() && i + 2 + k < s.size() && lower(s[i + 2 + k]) == name[k]) ++k;
    if (k != name.size()) continue;
    std::size_t after = i + 2 + k;
    if (after >= s.size() || is_tag_space(s[after]) || s[after] == '/' || s[after] == '>') return i;
  }
  return NPOS;
}

// Where a comment that opens at `from` ("<!--") ends, past its "-->"; NPOS when never.
std::size_t comment_end(std::string_view s, std::size_t from) {
  std::size_t q = from + 4;
  if (s.compare(q, 1, ">") == 0) return q + 1;   // "<!-->"
  if (s.compare(q, 2, "->") == 0) return q + 2;  // "<!--->"
  for (std::size_t k = s.find("--", q); k != NPOS; k = s.find("--", k + 1)) {
    if (s.compare(k + 2, 1, ">") == 0) return k + 3;
    if (s.compare(k + 2, 2, "!>") == 0) return k + 4;
  }
  return NPOS;
}

struct Entry {
  GumboTag tag;
  std::uint32_t hash;      // of the lower-case name, for elements gumbo does not know
  bool foreign;            // SVG or MathML
  std::size_t begin, end;  // the start tag in the page
  bool math = false;       // MathML
};

class Scan {
 public:
  Scan(std::string_view s, HtmlPlan& plan, bool cutting, std::size_t piece_bytes)
      : s_(s), plan_(plan), cutting_(cutting), piece_bytes_(piece_bytes) {}

  // False when the page is one the model cannot follow (nesting past the bound, a
  // second <body>, framesets): then it is parsed whole.
  bool run() {
    std::size_t i = 0;
    const std::size_t n = s_.size();
    while (i < n && !stop_) {
      const void* lt = std::memchr(s_.data() + i, '<', n - i);
      if (!lt) break;
      const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(lt) - s_.data());
      std::size_t p = start + 1;
      if (p >= n) break;
      if (s_[p] == '!') {
        std::size_t end;
        if (s_.compare(p, 3, "!--") == 0) {
          end = comment_end(s_, start);
        } else if (in_foreign() && s_.compare(p, 8, "![CDATA[") == 0) {
          end = s_.find("]]>", p);
          if (end != NPOS) end += 3;
        } else {
          end = s_.find('>', p);
          if (end != NPOS) {
            if (!seen_content_ && contains_ci(s_.substr(p, std::min<std::size_t>(8, end - p)), "!doctype"))
              plan_.doctype = std::string(s_.substr(start, end + 1 - start));
            ++end;
          }
        }
        if (s_.compare(p, 3, "!--") != 0) seen_content_ = true;
        if (end == NPOS) break;
        i = end;
        continue;
      }
      const bool closing = s_[p] == '/';
      if (closing) ++p;
      if (p >= n) break;
      if (!is_alpha(s_[p])) {
        if (s_[p] == '?' || closing) {  // a bogus comment, or "</>" which is dropped
          std::size_t end = s_.find('>', p);
          if (end == NPOS) break;
          i = end + 1;
        } else {
          i = p;  // a '<' in text
        }
        continue;
      }
      char buf[16];
      std::size_t len = 0;
      std::size_t q = p;
      std::uint32_t h = 2166136261u;
      while (q < n && !is_tag_space(s_[q]) && s_[q] != '/' && s_[q] != '>') {
        char c = lower(s_[q]);
        if (len < sizeof buf) buf[len] = c;
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        ++len, ++q;
      }
      const std::size_t end = tag_end(s_, q);
      if (end == NPOS) break;  // the parser drops a tag cut off by the end of the page
      seen_content_ = true;
      GumboTag tag = len <= sizeof buf ? gumbo_tagn_enum(buf, static_cast<unsigned>(len)) : GUMBO_TAG_UNKNOWN;
      i = end + 1;
      if (closing) {
        end_tag(tag, h);
        continue;
      }
      const bool html_context = !in_foreign() || leaves_foreign(tag);
      start_tag(tag, h, start, end + 1, end > q && s_[end - 1] == '/');
      if (html_context && is_raw_text(tag)) {
        std::size_t close = raw_text_end(s_, i, std::string_view(buf, len));
        if (close == NPOS) break;
        i = close;
      }
      if (stack_.size() > HTML_MAX_DEPTH || active_.size() > HTML_MAX_DEPTH) {
        if (!cutting_) return false;
        break;  // no more cuts; the rest is the last piece
      }
    }
    return !unsure_;
  }

 private:
  bool in_foreign() const {
    return !stack_.empty() && stack_.back().foreign && !integration_point(stack_.back());
  }
  bool in_select() const {
    return !stack_.empty() && !stack_.back().foreign && stack_.back().tag == GUMBO_TAG_SELECT;
  }

  // Foreign elements whose content is HTML again.
  static bool integration_point(const Entry& e) {
    static const std::array<std::uint32_t, 3> svg = {name_hash("foreignobject"), name_hash("desc"),
                                                     name_hash("title")};
    static const std::array<std::uint32_t, 5> math = {name_hash("mi"), name_hash("mo"), name_hash("mn"),
                                                      name_hash("ms"), name_hash("mtext")};
    if (!e.foreign) return false;
    if (e.math) return std::find(math.begin(), math.end(), e.hash) != math.end();
    return std::find(svg.begin(), svg.end(), e.hash) != svg.end();
  }

  void push(GumboTag tag, std::uint32_t h, std::size_t begin, std::size_t end, bool foreign = false) {
    if (!foreign && is_marker(tag)) active_.push_back(MARKER);
    const bool math = foreign && (tag == GUMBO_TAG_MATH || (!stack_.empty() && stack_.back().foreign &&
                                                            stack_.back().math && tag != GUMBO_TAG_SVG));
    stack_.push_back({tag, h, foreign, begin, end, math});
    if (cutting_ && plan_.content != HtmlContent::body && content_at_ == NPOS &&
        begin == plan_.content_offset)
      content_at_ = stack_.size() - 1;
  }

  void forget(std::size_t i) {
    // Cells and captions end their formatting elements when the table's tags close them.
    if (closing_cells_ && !stack_[i].foreign &&
        is_in(stack_[i].tag, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION}))
      clear_to_marker();
    if (content_at_ != NPOS && i <= content_at_) {
      if (i == content_at_) content_closed_ = stop_ = true;
      content_at_ = i == content_at_ ? NPOS : content_at_ - 1;
    }
  }

  void close_cells(std::size_t i) {
    closing_cells_ = true;
    pop_to(i);
    closing_cells_ = false;
  }

  // Pops the entry at `i` and everything above it.
  void pop_to(std::size_t i) {
    for (std::size_t k = stack_.size(); k-- > i;) forget(k);
    stack_.resize(i);
  }

  // Takes the entry at `i` out, leaving the ones above it open.
  void remove(std::size_t i) {
    forget(i);
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  enum class Scope { normal, button, list_item, table };

  bool barrier(const Entry& e, Scope scope) const {
    if (e.foreign) return integration_point(e);
    switch (scope) {
      case Scope::table:
        return e.tag == GUMBO_TAG_TABLE || e.tag == GUMBO_TAG_TEMPLATE || e.tag == GUMBO_TAG_HTML;
      case Scope::button:
        if (e.tag == GUMBO_TAG_BUTTON) return true;
        break;
      case Scope::list_item:
        if (e.tag == GUMBO_TAG_OL || e.tag == GUMBO_TAG_UL) return true;
        break;
      case Scope::normal:
        break;
    }
    return e.tag == GUMBO_TAG_TABLE || e.tag == GUMBO_TAG_HTML || is_marker(e.tag);
  }

  template <typename Match>
  std::size_t in_scope(Match match, Scope scope = Scope::normal) const {
    for (std::size_t k = stack_.size(); k-- > 0;) {
      if (!stack_[k].foreign && match(stack_[k].tag)) return k;
      if (barrier(stack_[k], scope)) return NPOS;
    }
    return NPOS;
  }
  std::size_t in_scope(GumboTag tag, Scope scope = Scope::normal) const {
    return in_scope([tag](GumboTag t) { return t == tag; }, scope);
  }

  void close_p() {
    std::size_t k = in_scope(GUMBO_TAG_P, Scope::button);
    if (k != NPOS) pop_to(k);
  }

  // The innermost open table, unless a template comes first.
  std::size_t current_table() const {
    for (std::size_t k = stack_.size(); k-- > 0;) {
      if (stack_[k].foreign) continue;
      if (stack_[k].tag == GUMBO_TAG_TABLE) return k;
      if (stack_[k].tag == GUMBO_TAG_TEMPLATE) return NPOS;
    }
    return NPOS;
  }

  // Where the content element is looked for, inside nothing that is never shown and,
  // for articles, not inside another one.
  bool hidden_from_search(GumboTag tag) const {
    for (const Entry& e : stack_)
      if (e.foreign || html_dropped(e.tag) || e.tag == tag) return true;
    return false;
  }

  // A cut before the start tag at `begin`, when everything open may stay open.
  void consider_cut(GumboTag tag, std::size_t begin, std::size_t end) {
    if (!cutting_ || content_closed_ || !may_begin_piece(tag)) return;
    const std::size_t last = plan_.pieces.empty() ? 0 : plan_.pieces.back().begin;
    if (begin - last < piece_bytes_ || begin == 0) return;
    if (formatting_ > 0 || in_foreign()) return;
    std::size_t open = stack_.size();
    if (open > 0 && stack_.back().tag == GUMBO_TAG_P && !stack_.back().foreign) --open;  // closed by `tag`
    bool form = false;
    for (std::size_t k = 0; k < open; ++k) {
      if (stack_[k].foreign || !may_stay_open(stack_[k].tag)) return;
      form = form || stack_[k].tag == GUMBO_TAG_FORM;
    }
    if (form != form_pointer_) return;
    if (plan_.content != HtmlContent::body && (content_at_ == NPOS || content_at_ >= open)) return;
    // A hidden element is skipped without ending the paragraph before it.
    const std::string_view text = s_.substr(begin, end - begin);
    if (contains_ci(text, "hidden") || contains_ci(text, "style")) return;
    if (plan_.pieces.empty()) plan_.pieces.push_back({});
    HtmlPiece piece;
    piece.begin = begin;
    for (std::size_t k = 0; k < open; ++k)
      piece.reopen += s_.substr(stack_[k].begin, stack_[k].end - stack_[k].begin);
    piece.reopened_inside = plan_.content == HtmlContent::body ? open : open - content_at_ - 1;
    plan_.pieces.push_back(std::move(piece));
  }

  void start_tag(GumboTag tag, std::uint32_t h, std::size_t begin, std::size_t end, bool self_closing) {
    if (tag == GUMBO_TAG_BASE) plan_.last_base = begin;  // in any context: misjudging it costs a cut only
    if (in_select()) {
      const bool table_tag = is_in(tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT,
                                         GUMBO_TAG_THEAD, GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH});
      if (tag == GUMBO_TAG_SELECT || tag == GUMBO_TAG_INPUT || tag == GUMBO_TAG_KEYGEN ||
          tag == GUMBO_TAG_TEXTAREA || (table_tag && current_table() != NPOS)) {
        pop_to(stack_.size() - 1);
        if (tag == GUMBO_TAG_SELECT) return;
      } else if (tag != GUMBO_TAG_TEMPLATE) {
        return;
      }
    }
    if (in_foreign()) {
      bool font_leaves = tag == GUMBO_TAG_FONT && (contains_ci(s_.substr(begin, end - begin), "color") ||
                                                   contains_ci(s_.substr(begin, end - begin), "face") ||
                                                   contains_ci(s_.substr(begin, end - begin), "size"));
      if (!(leaves_foreign(tag) && tag != GUMBO_TAG_FONT) && !font_leaves) {
        if (!self_closing) push(tag, h, begin, end, true);
        return;
      }
      while (in_foreign()) pop_to(stack_.size() - 1);
    }
    // In a column group anything but a column ends the group.
    if (!stack_.empty() && !stack_.back().foreign && stack_.back().tag == GUMBO_TAG_COLGROUP &&
        tag != GUMBO_TAG_COL && tag != GUMBO_TAG_TEMPLATE)
      pop_to(stack_.size() - 1);
    consider_cut(tag, begin, end);
    if (is_void(tag)) {
      if (tag == GUMBO_TAG_HR) close_p();
      return;
    }
    if (is_raw_text(tag)) {
      if (tag == GUMBO_TAG_XMP) close_p();
      return;  // its content is skipped and its end tag closes nothing open here
    }
    switch (tag) {
      case GUMBO_TAG_HTML:
      case GUMBO_TAG_HEAD:
        return;
      case GUMBO_TAG_BODY:
        // A second <body>, or one after a cut, adds attributes to the body parsed before.
        if (++bodies_ > 1 || (cutting_ && !plan_.pieces.empty())) unsure_ = true;
        return;
      case GUMBO_TAG_FRAMESET:
      case GUMBO_TAG_PLAINTEXT:
        unsure_ = true;
        stop_ = true;
        return;
      case GUMBO_TAG_SVG:
      case GUMBO_TAG_MATH:
        if (!self_closing) push(tag, h, begin, end, true);
        return;
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        close_p();
        if (!stack_.empty() && !stack_.back().foreign && is_heading(stack_.back().tag))
          pop_to(stack_.size() - 1);
        break;
      case GUMBO_TAG_FORM:
        if (form_pointer_) return;  // ignored by the parser
        close_p();
        form_pointer_ = true;
        break;
      case GUMBO_TAG_LI:
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT:
        for (std::size_t k = stack_.size(); k-- > 0;) {
          const Entry& e = stack_[k];
          bool same = !e.foreign && (tag == GUMBO_TAG_LI ? e.tag == GUMBO_TAG_LI
                                                         : e.tag == GUMBO_TAG_DD || e.tag == GUMBO_TAG_DT);
          if (same) {
            pop_to(k);
            break;
          }
          if (e.foreign || (is_special(e.tag) && e.tag != GUMBO_TAG_ADDRESS && e.tag != GUMBO_TAG_DIV &&
                            e.tag != GUMBO_TAG_P))
            break;
        }
        close_p();
        break;
      case GUMBO_TAG_BUTTON:
        if (std::size_t k = in_scope(GUMBO_TAG_BUTTON); k != NPOS) pop_to(k);
        break;
      case GUMBO_TAG_TABLE: {
        std::size_t k = stack_.size();
        while (k-- > 0) {
          const Entry& e = stack_[k];
          if (e.foreign) continue;
          if (e.tag == GUMBO_TAG_TABLE || e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH ||
              e.tag == GUMBO_TAG_CAPTION || e.tag == GUMBO_TAG_TEMPLATE)
            break;
        }
        if (k != NPOS && k < stack_.size() && stack_[k].tag == GUMBO_TAG_TABLE)
          close_cells(k);  // a table straight inside a table ends it
        else
          close_p();
        break;
      }
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP: {
        const std::size_t t = current_table();
        if (t == NPOS) return;  // ignored outside tables
        std::size_t keep = t + 1;
        for (std::size_t k = stack_.size(); k-- > t + 1;) {
          GumboTag et = stack_[k].tag;
          if (stack_[k].foreign) continue;
          if ((tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && (et == GUMBO_TAG_TD || et == GUMBO_TAG_TH)) {
            keep = k;
            break;
          }
          if ((tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && et == GUMBO_TAG_TR) {
            keep = k + 1;
            break;
          }
          if (tag == GUMBO_TAG_TR &&
              (et == GUMBO_TAG_TBODY || et == GUMBO_TAG_THEAD || et == GUMBO_TAG_TFOOT)) {
            keep = k + 1;
            break;
          }
        }
        close_cells(keep);
        break;
      }
      case GUMBO_TAG_A:
        if (last_active(GUMBO_TAG_A) != NPOS) {
          close_formatting(GUMBO_TAG_A);
          if (std::size_t k = last_active(GUMBO_TAG_A); k != NPOS) drop_active(k);
          for (std::size_t k = stack_.size(); k-- > 0;)
            if (!stack_[k].foreign && stack_[k].tag == GUMBO_TAG_A) {
              remove(k);
              break;
            }
        }
        break;
      case GUMBO_TAG_RB:
      case GUMBO_TAG_RTC:
      case GUMBO_TAG_RP:
      case GUMBO_TAG_RT:
        while (!stack_.empty() && !stack_.back().foreign &&
               is_in(stack_.back().tag, {GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_RTC}) &&
               !((tag == GUMBO_TAG_RP || tag == GUMBO_TAG_RT) && stack_.back().tag == GUMBO_TAG_RTC))
          pop_to(stack_.size() - 1);
        break;
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP:
        if (!stack_.empty() && stack_.back().tag == GUMBO_TAG_OPTION) pop_to(stack_.size() - 1);
        break;
      case GUMBO_TAG_PRE:
      case GUMBO_TAG_LISTING:
        close_p();
        break;
      default:
        if (closes_p(tag)) close_p();
        break;
    }
    if (is_formatting(tag)) {
      active_.push_back(tag);
      ++formatting_;
    }
    // Where the element ends up decides whether the content is looked for in it.
    if (!cutting_ && (tag == GUMBO_TAG_MAIN || tag == GUMBO_TAG_ARTICLE) && !hidden_from_search(tag)) {
      if (tag == GUMBO_TAG_MAIN && plan_.content != HtmlContent::main) {
        plan_.content = HtmlContent::main;
        plan_.content_offset = begin;
      } else if (tag == GUMBO_TAG_ARTICLE && plan_.articles < 2) {
        if (++plan_.articles == 1 && plan_.content == HtmlContent::body) plan_.content_offset = begin;
      }
    }
    push(tag, h, begin, end);
  }

  // An end tag of a formatting element, or a start tag that ends one: the parser moves
  // things around so that the element ends here and what opened inside it stays open.
  void close_formatting(GumboTag tag) {
    const std::size_t listed = last_active(tag);
    std::size_t k = NPOS;
    for (std::size_t j = stack_.size(); j-- > 0;)
      if (!stack_[j].foreign && stack_[j].tag == tag) {
        k = j;
        break;
      }
    if (listed == NPOS) {
      // Not pending: the end tag closes the element like any other.
      if (k != NPOS && in_scope(tag) == k && !has_special_above(k)) pop_to(k);
      return;
    }
    if (k == NPOS) {
      drop_active(listed);  // closed already; it stops coming back
      return;
    }
    if (in_scope(tag) != k) return;  // out of reach: nothing happens
    drop_active(listed);
    if (has_special_above(k))
      remove(k);
    else
      pop_to(k);
  }

  bool has_special_above(std::size_t k) const {
    for (std::size_t j = k + 1; j < stack_.size(); ++j)
      if (stack_[j].foreign ? integration_point(stack_[j]) : is_special(stack_[j].tag)) return true;
    return false;
  }

  // The parser's list of active formatting elements, markers included.
  std::size_t last_active(GumboTag tag) const {
    for (std::size_t j = active_.size(); j-- > 0;) {
      if (active_[j] == MARKER) return NPOS;
      if (active_[j] == tag) return j;
    }
    return NPOS;
  }
  void drop_active(std::size_t j) {
    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(j));
    --formatting_;
  }
  void clear_to_marker() {
    while (!active_.empty()) {
      GumboTag t = active_.back();
      active_.pop_back();
      if (t == MARKER) break;
      --formatting_;
    }
  }

  void end_tag(GumboTag tag, std::uint32_t h) {
    if (in_select()) {
      if (tag == GUMBO_TAG_SELECT) {
        pop_to(stack_.size() - 1);
        return;
      }
      // Only a select box inside a table ends at the table's end tags.
      if (!is_in(tag, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR,
                       GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION}) ||
          in_scope(tag, Scope::table) == NPOS)
        return;
      pop_to(stack_.size() - 1);
    }
    // End tags go by the foreign rules whenever a foreign element is the current one,
    // integration points included.
    if (!stack_.empty() && stack_.back().foreign) {
      for (std::size_t k = stack_.size(); k-- > 0;) {
        if (!stack_[k].foreign) break;
        if (stack_[k].hash == h) {
          pop_to(k);
          return;
        }
      }
    }
    std::size_t k = NPOS;
    switch (tag) {
      case GUMBO_TAG_HTML:
      case GUMBO_TAG_BODY:
      case GUMBO_TAG_HEAD:
      case GUMBO_TAG_BR:
        return;
      case GUMBO_TAG_P:
        k = in_scope(GUMBO_TAG_P, Scope::button);
        break;
      case GUMBO_TAG_LI:
        k = in_scope(GUMBO_TAG_LI, Scope::list_item);
        break;
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        k = in_scope(is_heading);
        break;
      case GUMBO_TAG_FORM:
        form_pointer_ = false;
        if (std::size_t f = in_scope(GUMBO_TAG_FORM); f != NPOS) remove(f);
        return;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TABLE:
        if (std::size_t j = in_scope(tag, Scope::table); j != NPOS) {
          closing_cells_ = true;
          pop_to(j);
          closing_cells_ = false;
        }
        return;
      case GUMBO_TAG_TEMPLATE:
        for (std::size_t j = stack_.size(); j-- > 0;)
          if (!stack_[j].foreign && stack_[j].tag == GUMBO_TAG_TEMPLATE) {
            pop_to(j);
            clear_to_marker();
            break;
          }
        return;
      case GUMBO_TAG_SVG:
      case GUMBO_TAG_MATH:
        return;  // only ever closes foreign content, handled above
      case GUMBO_TAG_APPLET:
      case GUMBO_TAG_MARQUEE:
      case GUMBO_TAG_OBJECT:
        if (std::size_t j = in_scope(tag); j != NPOS) {
          pop_to(j);
          clear_to_marker();
        }
        return;
      default:
        if (is_formatting(tag)) {
          close_formatting(tag);
          return;
        }
        if (ends_in_scope(tag)) {
          k = in_scope(tag);
          break;
        }
        // Any other end tag closes the nearest element of its name, unless a special
        // element comes first.
        for (std::size_t j = stack_.size(); j-- > 0;) {
          const Entry& e = stack_[j];
          if (!e.foreign && e.tag == tag && (tag != GUMBO_TAG_UNKNOWN || e.hash == h)) {
            k = j;
            break;
          }
          if (e.foreign || is_special(e.tag)) break;
        }
        break;
    }
    if (k != NPOS) pop_to(k);
  }

  std::string_view s_;
  HtmlPlan& plan_;
  const bool cutting_;
  const std::size_t piece_bytes_;
  std::vector<Entry> stack_;
  static constexpr GumboTag MARKER = GUMBO_TAG_LAST;
  std::vector<GumboTag> active_;  // formatting elements and markers
  int formatting_ = 0;            // formatting elements in it
  bool closing_cells_ = false;    // a table's tag is closing what is open in it
  bool form_pointer_ = false;
  int bodies_ = 0;
  bool seen_content_ = false;
  bool unsure_ = false;
  bool stop_ = false;
  std::size_t content_at_ = NPOS;  // the content element's place on the stack
  bool content_closed_ = false;
};

}  // namespace

HtmlPlan plan_html_pieces(std::string_view utf8, bool page, std::size_t piece_bytes) {
  HtmlPlan plan;
  if (utf8.size() <= piece_bytes) return plan;
  if (!Scan(utf8, plan, false, piece_bytes).run()) return plan;
  if (!page || (plan.content == HtmlContent::body && plan.articles != 1)) {
    plan.content = HtmlContent::body;
  } else if (plan.content == HtmlContent::body) {
    plan.content = HtmlContent::article;
  }
  if (!Scan(utf8, plan, true, piece_bytes).run()) plan.pieces.clear();
  for (std::size_t k = 0; k < plan.pieces.size(); ++k)
    plan.pieces[k].end = k + 1 < plan.pieces.size() ? plan.pieces[k + 1].begin : utf8.size();
  return plan;
}

}  // namespace vellumo::readers
