// The walk from gumbo's tree to the document model. The tree is walked without
// recursion; a stack of open frames (containers, lists, tables, paragraphs, inline
// wrappers) collects the content, and white space collapses as a browser renders it.
#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "converter/markup_text.hpp"
#include "converter/readers/html/content.hpp"
#include "converter/readers/html/furniture.hpp"
#include "converter/readers/html/html_reader.hpp"
#include "converter/readers/html/mathml.hpp"
#include "converter/readers/html/notes.hpp"
#include "converter/readers/html/parse.hpp"
#include "converter/readers/html/pieces.hpp"
#include "converter/readers/html/structured_data.hpp"
#include "converter/readers/html/table.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {
namespace {

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (is_html_space(s[b]) || static_cast<unsigned char>(s[b]) < 0x20)) ++b;
  while (e > b && (is_html_space(s[e - 1]) || static_cast<unsigned char>(s[e - 1]) < 0x20)) --e;
  return std::string(s.substr(b, e - b));
}

// Script-bearing schemes would run code wherever the Markdown is rendered.
bool is_script_url(std::string_view url) {
  std::string scheme;
  for (char c : url) {
    if (c == ':') return scheme == "javascript" || scheme == "vbscript";
    if (is_html_space(c) || static_cast<unsigned char>(c) < 0x20) continue;  // "java\tscript:" still runs
    scheme += lower(c);
    if (scheme.size() > 10) return false;
  }
  return false;
}

std::size_t scheme_end(std::string_view url) {
  if (url.empty() || !((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) return 0;
  for (std::size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return i;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.'))
      return 0;
  }
  return 0;
}

// `href` resolved against an absolute base address.
std::string resolve_url(const std::string& base, const std::string& href) {
  if (base.empty() || scheme_end(href) > 0) return href;
  const std::size_t colon = scheme_end(base);
  if (colon == 0) return href;
  std::string_view b = base;
  b = b.substr(0, std::min(b.find('#'), b.size()));
  if (href.empty()) return std::string(b);
  if (href[0] == '#') return std::string(b) + href;
  std::string_view no_query = b.substr(0, std::min(b.find('?'), b.size()));
  if (href[0] == '?') return std::string(no_query) + href;
  if (href.starts_with("//")) return std::string(b.substr(0, colon + 1)) + href;
  // Only hierarchical bases ("scheme://host/path") have folders to resolve against.
  if (b.substr(colon + 1, 2) != "//") return href;
  std::size_t authority_end = std::min(b.find('/', colon + 3), no_query.size());
  if (href[0] == '/') return std::string(b.substr(0, authority_end)) + href;
  std::string_view path = no_query.substr(authority_end);
  std::string dir(path.substr(0, path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
  if (dir.empty()) dir = "/";
  // Dot segments of the joined path.
  std::string joined = dir + href;
  std::string tail;
  std::size_t cut = joined.find_first_of("?#");
  if (cut != std::string::npos) tail = joined.substr(cut), joined.resize(cut);
  std::vector<std::string> parts;
  std::size_t pos = 1;
  while (pos <= joined.size()) {
    std::size_t slash = joined.find('/', pos);
    std::string piece = joined.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    bool last = slash == std::string::npos;
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
      if (last) parts.emplace_back();
    } else if (piece == ".") {
      if (last) parts.emplace_back();
    } else {
      parts.push_back(piece);
    }
    if (last) break;
    pos = slash + 1;
  }
  std::string out(b.substr(0, authority_end));
  for (const std::string& p : parts) out += '/' + p;
  if (parts.empty()) out += '/';
  return out + tail;
}

bool attr_is(const GumboNode* node, const char* name, std::string_view value) {
  const char* v = attribute_of(node, name);
  if (!v) return false;
  std::string_view s(v);
  if (s.size() != value.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (lower(s[i]) != value[i]) return false;
  return true;
}

// Elements that separate blocks but add no structure of their own.
bool is_boundary(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_MENUITEM:
    case GUMBO_TAG_MULTICOL:
    case GUMBO_TAG_MARQUEE:
      return true;
    default:
      return false;
  }
}

std::size_t parse_count(const char* value, std::size_t fallback) {
  if (!value) return fallback;
  std::string_view s(value);
  while (!s.empty() && is_html_space(s.front())) s.remove_prefix(1);
  std::size_t n = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec == std::errc::result_out_of_range) return 100000;
  return ec == std::errc() && n > 0 ? n : fallback;
}

int parse_start(const char* value) {
  if (!value) return 1;
  std::string_view s(value);
  while (!s.empty() && is_html_space(s.front())) s.remove_prefix(1);
  long long n = 1;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc()) return 1;
  return static_cast<int>(std::clamp<long long>(n, 0, 999999999));  // Markdown's range
}

// The code language from a `language-*` or `lang-*` class, or the class beside
// "sourceCode" (the convention of pandoc's highlighter).
std::string code_language(const GumboNode* node) {
  const char* cls = attribute_of(node, "class");
  if (!cls) return {};
  std::vector<std::string_view> words;
  std::string_view s(cls);
  for (std::size_t pos = 0; pos < s.size();) {
    while (pos < s.size() && is_html_space(s[pos])) ++pos;
    std::size_t end = pos;
    while (end < s.size() && !is_html_space(s[end])) ++end;
    if (end > pos) words.push_back(s.substr(pos, end - pos));
    pos = end;
  }
  auto clean = [](std::string_view word) {
    std::string lang(word);
    // A fence's info string may not hold a backtick.
    lang.erase(std::remove(lang.begin(), lang.end(), '`'), lang.end());
    return lang;
  };
  for (std::string_view word : words)
    for (std::string_view prefix : {"language-", "lang-"})
      if (word.starts_with(prefix) && word.size() > prefix.size()) return clean(word.substr(prefix.size()));
  if (std::find(words.begin(), words.end(), "sourceCode") != words.end())
    for (std::string_view word : words)
      if (word != "sourceCode" && word != "numberSource") return clean(word);
  return {};
}

Inline line_break() { return Inline{Inline::Type::line_break, {}, {}, {}, {}}; }

void trim_trailing_blanks(Inlines& ins) {
  while (!ins.empty()) {
    Inline& last = ins.back();
    if (last.type == Inline::Type::line_break) {
      ins.pop_back();
      continue;
    }
    if (last.type != Inline::Type::text) return;
    while (!last.text.empty() && last.text.back() == ' ') last.text.pop_back();
    if (!last.text.empty()) return;
    ins.pop_back();
  }
}

void breaks_to_spaces(Inlines& ins) {
  for (Inline& in : ins) {
    if (in.type == Inline::Type::line_break) in = Inline::plain(" ");
    breaks_to_spaces(in.children);
  }
}

class Builder {
 public:
  // `notes` receives the notes of the page; null leaves notes and references as they are.
  Builder(const HtmlSettings& settings, std::string base, std::vector<Footnote>* notes = nullptr)
      : settings_(settings), base_(std::move(base)), notes_(notes) {
    marks_ = settings_.note_marks ? settings_.note_marks : &own_marks_;
    frames_.emplace_back(Kind::container);
    if (settings_.collect_anchors) anchors_.emplace_back();
  }

  // Walks the children of `top`; false when `top` itself is not shown. Successive calls
  // continue the same content, as for the pieces of one page.
  bool walk(const GumboNode* top) {
    struct Step {
      const GumboNode* node;
      unsigned index;
      std::size_t frames;  // frame count before the node's own frame, if it pushed one
    };
    std::vector<Step> stack;
    if (!enter_children_of(top)) return false;
    stack.push_back({top, 0, frames_.size()});
    while (!stack.empty()) {
      Step& step = stack.back();
      const GumboVector& children = step.node->v.element.children;
      if (step.index >= children.length) {
        const std::size_t frames = step.frames;
        stack.pop_back();
        while (frames_.size() > frames) leave();
        continue;
      }
      const GumboNode* child = static_cast<const GumboNode*>(children.data[step.index++]);
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: {
          // Gumbo writes a numeric reference past U+10FFFF that overflowed as bytes that
          // are not UTF-8.
          const std::string_view t = child->v.text.text;
          if (is_valid_utf8(t))
            text(t);
          else
            text(replace_invalid_utf8(std::string(t)));
          break;
        }
        case GUMBO_NODE_ELEMENT: {
          std::size_t before = frames_.size();
          if (enter(child)) stack.push_back({child, 0, before});
          break;
        }
        default:
          break;  // comments, templates, the document
      }
    }
    return true;
  }

  // The top-level blocks finished so far; what follows can no longer change them.
  Blocks take_blocks() {
    Blocks out = std::move(frames_.front().blocks);
    frames_.front().blocks.clear();
    return out;
  }

  // Elements left out of the walk (a page's furniture); null for none.
  void skip(const std::unordered_set<const GumboNode*>* nodes) { skip_ = nodes; }

  // Hidden elements walked all the same (the article a page hides for a script to show);
  // null for none.
  void show(const std::unordered_set<const GumboNode*>* nodes) { shown_ = nodes; }

  // The next `count` elements entered are containers a piece re-opens: their ids were
  // seen when they first opened.
  void reentering(std::size_t count) { reentered_ = count; }

  Blocks finish() {
    while (frames_.size() > 1) leave();
    Frame& root = frames_.front();
    flush(root);
    return std::move(root.blocks);
  }

 private:
  enum class Kind { container, boundary, paragraph, wrapper, list, table, row, text_collector };
  enum class Role { none, quote, item, cell, caption, note };

  struct Frame {
    explicit Frame(Kind k) : kind(k) {}
    Kind kind;
    Role role = Role::none;
    bool inline_context = false;
    Blocks blocks;    // container; a list's loose content
    Inlines inlines;  // container (the open paragraph), paragraph, wrapper; a list's loose content
    // paragraph
    int level = 0;  // heading level, 0 for a paragraph
    bool bold = false;
    // wrapper
    Inline::Type wrap = Inline::Type::strong;
    std::string target, title;
    std::string open_text, close_text;  // raw tags (<sub>) or quotation marks
    bool raw = false;
    std::string id;        // a <sup>'s, which a note's back-link may point at
    std::string note_key;  // a note reference's target; a note's own place
    bool note_list = false;
    std::string figure_caption;  // a figure's: the caption its picture's alt text must not repeat
    bool figcaption = false;
    // list
    bool ordered = false;
    int start = 1;
    std::vector<Blocks> items;
    // text collector: <pre> (a code block) or <code> (a code span)
    bool block = false;
    std::string text, language;
    // table and row
    HtmlTable table;
    HtmlRow row;
    bool in_head = false;
    HtmlCell cell;
  };

  // --- where content goes

  // The frame that takes inline content: the nearest paragraph, wrapper, container or
  // list below any boundaries; null inside table structure.
  Frame* inline_sink() {
    for (std::size_t i = frames_.size(); i-- > 0;) {
      Frame& f = frames_[i];
      switch (f.kind) {
        case Kind::boundary:
          continue;
        case Kind::table:
        case Kind::row:
        case Kind::text_collector:
          return nullptr;
        default:
          return &f;
      }
    }
    return nullptr;
  }

  bool in_inline_context() const { return frames_.back().inline_context; }

  Frame* text_collector() {
    for (std::size_t i = frames_.size(); i-- > 0;) {
      if (frames_[i].kind == Kind::text_collector) return &frames_[i];
      if (frames_[i].kind != Kind::boundary) return nullptr;
    }
    return nullptr;
  }

  // Pending blanks and breaks go into the innermost open inline content that already
  // holds something, so that a wrapper never starts with a blank or a break.
  void place_separators(Frame& sink) {
    if (breaks_ == 0 && !space_) return;
    Inlines* target = nullptr;
    for (std::size_t i = frames_.size(); i-- > 0;) {
      Frame& f = frames_[i];
      if (f.kind == Kind::boundary) continue;
      if (!f.inlines.empty()) {
        target = &f.inlines;
        break;
      }
      if (f.kind != Kind::wrapper) break;
    }
    (void)sink;
    if (target) {
      if (breaks_ > 0) {
        trim_trailing_blanks(*target);
        if (!target->empty())
          for (int k = 0; k < breaks_; ++k) target->push_back(line_break());
      } else if (target->back().type != Inline::Type::line_break) {
        append_text(*target, " ");
      }
    }
    breaks_ = 0;
    space_ = false;
  }

  static void append_text(Inlines& ins, std::string_view s) {
    if (!ins.empty() && ins.back().type == Inline::Type::text)
      ins.back().text += s;
    else
      ins.push_back(Inline::plain(std::string(s)));
  }

  void emit_inline(Inline in) {
    Frame* sink = inline_sink();
    if (!sink) return;
    place_separators(*sink);
    sink->inlines.push_back(std::move(in));
  }

  void text(std::string_view s) {
    if (Frame* collector = text_collector()) {
      for (char c : s)
        if (c != '\x01') collector->text += c;
      return;
    }
    Frame* sink = inline_sink();
    if (!sink) return;
    std::size_t i = 0;
    while (i < s.size()) {
      if (is_html_space(s[i])) {
        space_ = true;
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < s.size() && !is_html_space(s[j])) ++j;
      std::string word = drop_invisible(s.substr(i, j - i));
      if (!word.empty()) {
        place_separators(*sink);
        append_text(sink->inlines, word);
      }
      i = j;
    }
  }

  // Zero-width spaces and stray byte-order marks render as nothing; in Markdown they
  // would only get in the way of the syntax around them. Soft hyphens are breaks a
  // browser may take at a line's end: kept, they cut the words apart for search.
  static std::string drop_invisible(std::string_view w) {
    std::string out;
    out.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (w.compare(i, 3, "\xE2\x80\x8B") == 0 || w.compare(i, 3, "\xEF\xBB\xBF") == 0) {
        i += 2;
        continue;
      }
      if (w.compare(i, 2, "\xC2\xAD") == 0) {
        ++i;
        continue;
      }
      if (w[i] == '\x01') continue;  // the mark of a note reference until the notes are known
      out += w[i];
    }
    return out;
  }

  // A block-level boundary: the open paragraph ends, or inside inline content a line
  // break separates what comes before and after.
  void boundary() {
    if (in_inline_context()) {
      breaks_ = std::max(breaks_, 1);
      return;
    }
    for (std::size_t i = frames_.size(); i-- > 0;) {
      Frame& f = frames_[i];
      if (f.kind == Kind::boundary) continue;
      if (f.kind == Kind::container || f.kind == Kind::list) flush(f);
      break;
    }
    breaks_ = 0;
    space_ = false;
  }

  // Ends the open paragraph of a container (or a list's loose content).
  void flush(Frame& f) {
    trim_trailing_blanks(f.inlines);
    if (has_visible(f.inlines)) add_block(f, Block::paragraph(std::move(f.inlines)));
    f.inlines.clear();
    breaks_ = 0;
    space_ = false;
  }

  void add_block(Frame& f, Block b) {
    // One caption per figure: a copy of a caption just written (a slideshow's) goes.
    if (b.type == Block::Type::paragraph && (captioning_ || !captions_.empty())) {
      std::string text;
      plain_text(b.inlines, text);
      text = collapse_blanks(text);
      if (captioning_) {
        if (text.size() >= MIN_CAPTION_TEXT) {
          if (captions_.size() >= RECENT_CAPTIONS) captions_.erase(captions_.begin());
          captions_.push_back(text);
        }
      } else if (text.size() >= MIN_CAPTION_TEXT &&
                 std::any_of(captions_.begin(), captions_.end(),
                             [&](const std::string& c) { return c == text; })) {
        return;
      }
    }
    if (settings_.collect_anchors) {
      if (b.type == Block::Type::heading) {
        std::string ids;
        for (const std::string& id : anchors_) ids += id + '\n';
        b.text = std::move(ids);
        anchors_.clear();
      } else {
        // The ids of the element being entered lead to what follows it, not to the
        // paragraph its start ends.
        anchors_.erase(anchors_.begin(), anchors_.end() - static_cast<std::ptrdiff_t>(entering_ids_));
      }
    }
    f.blocks.push_back(std::move(b));
  }

  void emit_block(Block b) {
    for (std::size_t i = frames_.size(); i-- > 0;) {
      Frame& f = frames_[i];
      if (f.kind == Kind::boundary) continue;
      if (f.kind == Kind::container || f.kind == Kind::list) {
        flush(f);
        // A list written straight into a list belongs to the item before it.
        if (f.kind == Kind::list && b.type == Block::Type::list && f.blocks.empty() && !f.items.empty()) {
          f.items.back().push_back(std::move(b));
          return;
        }
        add_block(f, std::move(b));
      }
      return;
    }
  }

  Frame& push(Kind kind) {
    bool inherited = frames_.back().inline_context;
    frames_.emplace_back(kind);
    Frame& f = frames_.back();
    f.inline_context = kind == Kind::paragraph || kind == Kind::wrapper || kind == Kind::text_collector ||
                       (kind == Kind::boundary && inherited);
    return f;
  }

  Frame* nearest(Kind kind) {
    for (std::size_t i = frames_.size(); i-- > 0;) {
      if (frames_[i].kind == kind) return &frames_[i];
      if (frames_[i].kind != Kind::boundary) return nullptr;
    }
    return nullptr;
  }

  // --- elements

  // Called for the content root: whether to walk its children.
  bool enter_children_of(const GumboNode* node) {
    return node && node->type == GUMBO_NODE_ELEMENT && !hidden(node);
  }

  // Hidden, and not among the hidden elements the walk is to show.
  bool hidden(const GumboNode* node) const { return is_hidden(node) && !(shown_ && shown_->count(node)); }

  void note_id(const GumboNode* node) {
    if (!settings_.collect_anchors) return;
    if (const char* id = attribute_of(node, "id")) anchors_.emplace_back(id);
    if (is_element(node, GUMBO_TAG_A))
      if (const char* name = attribute_of(node, "name")) anchors_.emplace_back(name);
  }

  // Opens the element's frame, if it has one; returns whether to walk its children.
  bool enter(const GumboNode* node) {
    const GumboTag tag = node->v.element.tag;
    const bool reentered = reentered_ > 0;
    if (reentered) --reentered_;
    entering_ids_ = 0;
    if (skip_ && skip_->count(node)) {
      reentered_ = 0;
      return false;
    }
    if (is_math_element(node) && !hidden(node)) {
      reentered_ = 0;
      math(node);
      return false;
    }
    if (tag == GUMBO_TAG_NOSCRIPT && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && !hidden(node) &&
        !text_collector()) {
      reentered_ = 0;
      noscript(node);
      return false;
    }
    if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML || html_dropped(tag) || hidden(node)) {
      reentered_ = 0;
      return false;  // SVG, MathML and what is never shown
    }
    if (!reentered) {
      const std::size_t before = anchors_.size();
      note_id(node);
      entering_ids_ = anchors_.size() - before;
    }
    if (Frame* collector = text_collector()) {
      if (tag == GUMBO_TAG_BR) collector->text += collector->block ? "\n" : " ";
      if (tag == GUMBO_TAG_IMG) return false;
      return true;
    }
    const bool inline_ctx = in_inline_context();
    if (notes_) {
      if (in_note_ > 0 && is_note_decoration(node)) return false;
      if (enter_note(node, inline_ctx)) return true;
      if (tag == GUMBO_TAG_HR && in_note_list_ > 0) return false;  // the rule above a list of notes
      if (!inline_ctx && is_note_list(node)) {
        open_boundary();
        frames_.back().note_list = true;
        ++in_note_list_;
        return true;
      }
    }
    switch (tag) {
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        return open_paragraph(inline_ctx, static_cast<int>(tag - GUMBO_TAG_H1) + 1, false);
      case GUMBO_TAG_P:
      case GUMBO_TAG_LEGEND:
        return open_paragraph(inline_ctx, 0, false);
      case GUMBO_TAG_FIGCAPTION:
        open_paragraph(inline_ctx, 0, false);
        frames_.back().figcaption = true;
        return true;
      case GUMBO_TAG_DT:
      case GUMBO_TAG_SUMMARY:
        return open_paragraph(inline_ctx, 0, true);
      case GUMBO_TAG_BR:
        ++breaks_;
        space_ = false;
        return false;
      case GUMBO_TAG_WBR:
        return false;
      case GUMBO_TAG_HR:
        if (inline_ctx) {
          boundary();
        } else {
          Block hr;
          hr.type = Block::Type::thematic_break;
          emit_block(std::move(hr));
        }
        return false;
      case GUMBO_TAG_PRE:
      case GUMBO_TAG_LISTING:
      case GUMBO_TAG_XMP:
      case GUMBO_TAG_PLAINTEXT: {
        if (!inline_ctx) boundary();
        Frame& f = push(Kind::text_collector);
        f.block = !inline_ctx;
        f.language = code_language(node);
        if (f.language.empty()) {
          const GumboVector& kids = node->v.element.children;
          for (unsigned k = 0; k < kids.length; ++k) {
            const GumboNode* kid = static_cast<const GumboNode*>(kids.data[k]);
            if (is_element(kid, GUMBO_TAG_CODE)) {
              f.language = code_language(kid);
              break;
            }
            if (kid->type != GUMBO_NODE_WHITESPACE) break;
          }
        }
        return true;
      }
      case GUMBO_TAG_CODE:
      case GUMBO_TAG_KBD:
      case GUMBO_TAG_SAMP:
      case GUMBO_TAG_TT:
        push(Kind::text_collector);
        return true;
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
      case GUMBO_TAG_MENU:
      case GUMBO_TAG_DIR: {
        if (inline_ctx) return open_boundary();
        boundary();
        Frame& f = push(Kind::list);
        f.ordered = tag == GUMBO_TAG_OL;
        f.start = parse_start(attribute_of(node, "start"));
        return true;
      }
      case GUMBO_TAG_LI: {
        Frame* list = inline_ctx ? nullptr : nearest(Kind::list);
        if (!list) return open_boundary();
        flush(*list);
        if (!list->blocks.empty()) list->items.push_back(std::move(list->blocks));
        list->blocks.clear();
        push(Kind::container).role = Role::item;
        return true;
      }
      case GUMBO_TAG_BLOCKQUOTE:
        if (inline_ctx) return open_boundary();
        boundary();
        push(Kind::container).role = Role::quote;
        return true;
      case GUMBO_TAG_TABLE: {
        if (inline_ctx) return open_boundary();
        boundary();
        Frame& f = push(Kind::table);
        f.table.presentation = attr_is(node, "role", "presentation") || attr_is(node, "role", "none");
        return true;
      }
      case GUMBO_TAG_CAPTION: {
        if (!nearest(Kind::table)) return open_boundary();
        Frame& f = push(Kind::paragraph);
        f.role = Role::caption;
        return true;
      }
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_TFOOT: {
        Frame* table = nearest(Kind::table);
        if (!table) return open_boundary();
        table->in_head = tag == GUMBO_TAG_THEAD;
        return true;
      }
      case GUMBO_TAG_TR: {
        Frame* table = nearest(Kind::table);
        if (!table) return open_boundary();
        bool head = table->in_head;
        push(Kind::row).row.in_head = head;
        return true;
      }
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH: {
        if (!nearest(Kind::row)) {
          space_ = true;
          return open_boundary();
        }
        Frame& f = push(Kind::container);
        f.role = Role::cell;
        f.cell.header = tag == GUMBO_TAG_TH;
        f.cell.colspan = parse_count(attribute_of(node, "colspan"), 1);
        f.cell.rowspan = parse_count(attribute_of(node, "rowspan"), 1);
        return true;
      }
      case GUMBO_TAG_A: {
        const char* href = attribute_of(node, "href");
        if (!href || is_script_url(href)) return true;
        const std::string raw = trimmed(href);
        if (notes_ && in_note_ > 0 && is_back_link(node, raw)) return false;  // the arrow goes with it
        std::string target = resolve_url(base_, raw);
        if (settings_.link_target) target = settings_.link_target(target);
        if (target.empty()) return true;
        std::string note_key;
        if (notes_) note_key = note_ref_key(node, raw, target);
        Frame& f = push(Kind::wrapper);
        f.wrap = Inline::Type::link;
        f.target = std::move(target);
        f.note_key = std::move(note_key);
        if (const char* title = attribute_of(node, "title")) f.title = collapse_blanks(title);
        return true;
      }
      case GUMBO_TAG_STRONG:
      case GUMBO_TAG_B:
        push(Kind::wrapper).wrap = Inline::Type::strong;
        return true;
      case GUMBO_TAG_EM:
      case GUMBO_TAG_I:
        push(Kind::wrapper).wrap = Inline::Type::emphasis;
        return true;
      case GUMBO_TAG_DEL:
      case GUMBO_TAG_S:
      case GUMBO_TAG_STRIKE:
        push(Kind::wrapper).wrap = Inline::Type::strikethrough;
        return true;
      case GUMBO_TAG_SUB:
      case GUMBO_TAG_SUP: {
        Frame& f = push(Kind::wrapper);
        f.raw = true;
        if (const char* id = attribute_of(node, "id"); id && notes_) f.id = id;
        f.open_text = tag == GUMBO_TAG_SUB ? "<sub>" : "<sup>";
        f.close_text = tag == GUMBO_TAG_SUB ? "</sub>" : "</sup>";
        return true;
      }
      case GUMBO_TAG_Q: {
        Frame& f = push(Kind::wrapper);
        f.open_text = "\u201C";
        f.close_text = "\u201D";
        return true;
      }
      case GUMBO_TAG_IMG:
      case GUMBO_TAG_IMAGE:
        image(node);
        return false;
      case GUMBO_TAG_FIGURE:
        open_boundary();
        frames_.back().figure_caption = figure_caption_of(node);
        return true;
      default:
        if (is_boundary(tag)) return open_boundary();
        return true;  // span, font, custom elements and the like: their content only
    }
  }

  // A formula as LaTeX between dollars, the way Markdown with math writes it.
  void math(const GumboNode* node) {
    const std::string latex = mathml_to_latex(node);
    if (latex.empty()) return;
    const std::string delimiter = is_display_math(node) ? "$$" : "$";
    if (Frame* collector = text_collector()) {
      collector->text += delimiter + latex + delimiter;
      return;
    }
    emit_inline(Inline{Inline::Type::raw, delimiter + latex + delimiter, {}, {}, {}});
  }

  // --- notes

  std::string key_of_id(std::string_view id) const {
    return settings_.note_key ? settings_.note_key(id) : "#" + std::string(id);
  }

  // The place an href leads to, in the keys of notes: "#id" on this page, or what the
  // link rewriter makes of it (a place in another chapter of a book).
  std::string key_of_href(std::string_view href) const {
    std::string raw = trimmed(href);
    if (raw.starts_with("#"))
      return raw.size() > 1 ? key_of_id(std::string_view(raw).substr(1)) : std::string();
    if (!settings_.link_target || raw.find('#') == std::string::npos) return {};
    return settings_.link_target(resolve_url(base_, raw));
  }

  // The key of the note a link refers to, when it is shaped like a note reference.
  std::string note_ref_key(const GumboNode* a, const std::string& raw, const std::string& target) {
    if (target.find('#') == std::string::npos) return {};
    const Frame& top = frames_.back();
    const bool in_sup = top.kind == Kind::wrapper && top.raw && top.open_text == "<sup>";
    if (!is_marked_note_ref(a) && !looks_like_note_ref(a, in_sup)) return {};
    std::string key = key_of_href(raw);
    if (key.empty()) return {};
    marks_->targets.insert(key);
    if (const char* id = attribute_of(a, "id"); id && *id) marks_->references.insert(key_of_id(id));
    if (in_sup && !top.id.empty()) marks_->references.insert(key_of_id(top.id));
    return key;
  }

  bool is_back_link(const GumboNode* a, const std::string& raw) {
    if (is_marked_back_link(a)) return true;
    std::string key = key_of_href(raw);
    return !key.empty() && marks_->references.count(key) > 0;
  }

  // Opens a note's frame when `node` is one: marked as a note, an item with an id in a
  // list of notes, or an element that a note reference points at and that links back.
  bool enter_note(const GumboNode* node, bool inline_ctx) {
    if (inline_ctx) return false;
    const char* id = attribute_of(node, "id");
    if (!id || !*id) return false;
    const GumboTag tag = node->v.element.tag;
    const bool holder = tag == GUMBO_TAG_LI || tag == GUMBO_TAG_ASIDE || tag == GUMBO_TAG_DIV ||
                        tag == GUMBO_TAG_P || tag == GUMBO_TAG_DD || tag == GUMBO_TAG_SECTION;
    bool note = is_marked_note(node) || (holder && in_note_list_ > 0 && tag != GUMBO_TAG_SECTION);
    std::string key = key_of_id(id);
    if (!note && holder && marks_->targets.count(key))
      note = holds_back_link(node, *marks_, [&](std::string_view href) { return key_of_href(href); });
    if (!note) return false;
    boundary();
    Frame& f = push(Kind::container);
    f.role = Role::note;
    f.note_key = std::move(key);
    ++in_note_;
    return true;
  }

  bool open_paragraph(bool inline_ctx, int level, bool bold) {
    if (inline_ctx) return open_boundary();
    boundary();
    Frame& f = push(Kind::paragraph);
    f.level = level;
    f.bold = bold;
    return true;
  }

  bool open_boundary() {
    boundary();
    push(Kind::boundary);
    return true;
  }

  // Some sites write a caption's markup into the alt text ("<span style=...>Photo</span>"):
  // its tags are no words.
  static std::string without_tags(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char next = i + 1 < s.size() ? s[i + 1] : '\0';
      const bool tag =
          s[i] == '<' && ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/');
      if (const std::size_t end = tag ? s.find('>', i) : std::string_view::npos;
          end != std::string_view::npos) {
        out += ' ';
        i = end;
        continue;
      }
      out += s[i];
    }
    return out;
  }

  // `fallback`: a script's fallback picture (in <noscript>), which a lazily loaded
  // picture just before it may already show.
  void image(const GumboNode* node, bool fallback = false) {
    std::string source = trimmed(attribute_of(node, "src") ? attribute_of(node, "src") : "");
    std::string alt =
        collapse_blanks(without_tags(attribute_of(node, "alt") ? attribute_of(node, "alt") : ""));
    // A picture loaded by a script keeps its source in another attribute; its stand-in
    // (a grey pixel, "lazy_placeholder.gif") shows nothing.
    // A lazy loader's own attribute wins over whatever the source shows until it runs
    // (a grey box of the picture's shape, "/img/160_90.png").
    bool placeholder = false;
    if (std::string lazy = lazy_source(node, false); !lazy.empty()) {
      source = std::move(lazy);
    } else if (source.empty() || is_placeholder_source(source)) {
      if (std::string lazy = lazy_source(node); !lazy.empty())
        source = std::move(lazy);
      else if (!source.empty() && !source.starts_with("data:"))
        return;
      else
        placeholder = !source.empty();  // a tiny inline picture: maybe a stand-in, maybe an icon
    }
    if (source.empty()) {
      if (!alt.empty()) emit_text_inline(alt);
      return;
    }
    // The caption of the figure says it once: an alt text that repeats it goes.
    for (std::size_t i = frames_.size(); i-- > 0 && !alt.empty();)
      if (!frames_[i].figure_caption.empty()) {
        if (same_words(alt, frames_[i].figure_caption)) alt.clear();
        break;
      }
    std::string target = source;
    if (settings_.image_target) {
      target = settings_.image_target(resolve_url(base_, target));
    } else if (target.size() >= 5 && std::equal(target.begin(), target.begin() + 5,
                                                "data:", [](char a, char b) { return lower(a) == b; })) {
      if (!settings_.options.keep_data_uris) target = shortened_data_uri(target);
      target.erase(std::remove_if(target.begin(), target.end(), is_html_space), target.end());
    } else {
      target = resolve_url(base_, target);
    }
    if (target.empty()) {
      if (!alt.empty()) emit_text_inline(alt);
      return;
    }
    std::string title = collapse_blanks(attribute_of(node, "title") ? attribute_of(node, "title") : "");
    // A shortened data URI is a placeholder that the clean-up turns into "[Image: alt]",
    // which it recognises only when nothing follows the URI.
    if (target.starts_with("data:") && target.ends_with("...")) title.clear();
    if (fallback && target == last_image_) return;
    // The fallback of a picture whose stand-in was just written takes its place.
    if (Frame* sink = inline_sink(); fallback && last_was_stand_in_ && sink && !sink->inlines.empty() &&
                                     sink->inlines.back().type == Inline::Type::image)
      sink->inlines.pop_back();
    last_image_ = target;
    last_was_stand_in_ = placeholder;
    emit_inline(Inline::image(std::move(alt), std::move(target), std::move(title)));
  }

  static void plain_text(const Inlines& ins, std::string& out) {
    for (const Inline& in : ins) {
      if (in.type == Inline::Type::text || in.type == Inline::Type::code) out += in.text;
      if (in.type == Inline::Type::line_break) out += ' ';
      plain_text(in.children, out);
    }
  }

  // Two texts that say the same, blanks and case of ASCII letters aside.
  static bool same_words(std::string_view a, std::string_view b) {
    auto next = [](std::string_view s, std::size_t& i) -> int {
      while (i < s.size() && (is_html_space(s[i]) || s[i] == '.')) ++i;
      return i < s.size() ? lower(s[i++]) : -1;
    };
    std::size_t i = 0, j = 0;
    for (;;) {
      const int x = next(a, i), y = next(b, j);
      if (x != y) return false;
      if (x < 0) return true;
    }
  }

  // The text of a figure's caption, for its picture's alt text to be judged against.
  static std::string figure_caption_of(const GumboNode* figure) {
    std::vector<const GumboNode*> stack{figure};
    for (std::size_t seen = 0; !stack.empty() && seen < 64; ++seen) {
      const GumboNode* n = stack.back();
      stack.pop_back();
      if (n->type != GUMBO_NODE_ELEMENT) continue;
      if (n->v.element.tag == GUMBO_TAG_FIGCAPTION) return collapse_blanks(text_below(n));
      const GumboVector& kids = n->v.element.children;
      for (unsigned k = kids.length; k-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids.data[k]));
    }
    return {};
  }

  // A script's fallback, which holds only pictures once the page is read as a browser
  // that runs scripts reads it: a lazily loaded picture's real source, or a tracking
  // pixel that shows nothing.
  void noscript(const GumboNode* node) {
    std::vector<const GumboNode*> stack{node};
    for (std::size_t seen = 0; !stack.empty() && seen < MAX_NOSCRIPT_NODES; ++seen) {
      const GumboNode* n = stack.back();
      stack.pop_back();
      if (n->type != GUMBO_NODE_ELEMENT) continue;
      if (n->v.element.tag == GUMBO_TAG_IMG) {
        if (!is_tracking_image(n)) image(n, true);
        continue;
      }
      const GumboVector& kids = n->v.element.children;
      for (unsigned k = kids.length; k-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids.data[k]));
    }
  }

  static constexpr std::size_t MAX_NOSCRIPT_NODES = 256;

  void emit_text_inline(const std::string& s) { text(s); }

  // Closes the top frame and hands its content to the frame below.
  void leave() {
    entering_ids_ = 0;
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    switch (f.kind) {
      case Kind::boundary:
        if (f.note_list) --in_note_list_;
        boundary();
        return;
      case Kind::paragraph: {
        trim_trailing_blanks(f.inlines);
        breaks_ = 0;
        space_ = false;
        if (!has_visible(f.inlines)) return;
        if (f.role == Role::caption) {
          if (Frame* table = nearest(Kind::table)) table->table.caption = std::move(f.inlines);
          return;
        }
        if (f.level > 0) breaks_to_spaces(f.inlines);  // a heading is one line
        if (f.bold) f.inlines = {Inline::wrap(Inline::Type::strong, std::move(f.inlines))};
        captioning_ = f.figcaption && f.kind == Kind::paragraph;
        emit_block(f.level > 0 ? Block::heading(f.level, std::move(f.inlines))
                               : Block::paragraph(std::move(f.inlines)));
        captioning_ = false;
        return;
      }
      case Kind::wrapper: {
        if (!has_visible(f.inlines)) return;
        trim_trailing_blanks(f.inlines);
        // Blanks and breaks still pending come after the wrapper, not before it.
        Frame* sink = inline_sink();
        if (!sink) return;
        // A reference in a <sup> of its own is just the reference.
        if (f.raw && f.inlines.size() == 1 && f.inlines.front().type == Inline::Type::footnote_ref) {
          sink->inlines.push_back(std::move(f.inlines.front()));
          return;
        }
        if (f.raw || !f.open_text.empty()) {
          if (f.raw)
            sink->inlines.push_back(Inline{Inline::Type::raw, f.open_text, {}, {}, {}});
          else
            append_text(sink->inlines, f.open_text);
          for (Inline& in : f.inlines) sink->inlines.push_back(std::move(in));
          if (f.raw)
            sink->inlines.push_back(Inline{Inline::Type::raw, f.close_text, {}, {}, {}});
          else
            append_text(sink->inlines, f.close_text);
        } else if (f.wrap == Inline::Type::link) {
          Inline link = Inline::link(std::move(f.inlines), std::move(f.target), std::move(f.title));
          if (f.note_key.empty())
            sink->inlines.push_back(std::move(link));
          else
            sink->inlines.push_back(
                Inline{Inline::Type::footnote_ref, std::move(f.note_key), {}, {}, {std::move(link)}});
        } else {
          sink->inlines.push_back(Inline::wrap(f.wrap, std::move(f.inlines)));
        }
        return;
      }
      case Kind::text_collector: {
        if (f.block) {
          if (!f.text.empty() && f.text.back() == '\n') f.text.pop_back();
          if (f.text.find_first_not_of(" \t\n\r\f") != std::string::npos)
            emit_block(Block::code(std::move(f.text), std::move(f.language)));
          breaks_ = 0;
          space_ = false;
          return;
        }
        std::string code = collapse_blanks(f.text);
        if (!code.empty()) emit_inline(Inline{Inline::Type::code, std::move(code), {}, {}, {}});
        return;
      }
      case Kind::list: {
        flush(f);
        if (!f.blocks.empty()) f.items.push_back(std::move(f.blocks));
        if (f.items.empty()) return;
        Block list;
        list.type = Block::Type::list;
        list.ordered = f.ordered;
        list.start = f.start;
        list.items = std::move(f.items);
        emit_block(std::move(list));
        return;
      }
      case Kind::container: {
        flush(f);
        switch (f.role) {
          case Role::item:
            // An empty bullet is nothing (a menu's icon links); a numbered one keeps its number.
            if (Frame* list = nearest(Kind::list); list && (list->ordered || !f.blocks.empty()))
              list->items.push_back(std::move(f.blocks));
            return;
          case Role::quote:
            if (!f.blocks.empty()) {
              Block quote;
              quote.type = Block::Type::block_quote;
              quote.children = std::move(f.blocks);
              emit_block(std::move(quote));
            }
            return;
          case Role::note:
            --in_note_;
            notes_->push_back(Footnote{std::move(f.note_key), std::move(f.blocks)});
            return;
          case Role::cell:
            if (Frame* row = nearest(Kind::row)) {
              f.cell.blocks = std::move(f.blocks);
              row->row.cells.push_back(std::move(f.cell));
            }
            return;
          default:
            return;
        }
      }
      case Kind::row:
        if (Frame* table = nearest(Kind::table))
          if (!f.row.cells.empty()) table->table.rows.push_back(std::move(f.row));
        return;
      case Kind::table: {
        Blocks blocks = table_to_blocks(std::move(f.table), settings_.options);
        for (Block& b : blocks) emit_block(std::move(b));
        return;
      }
    }
  }

  const HtmlSettings& settings_;
  std::string base_;
  std::vector<Frame> frames_;
  int breaks_ = 0;                    // line breaks waiting for the next visible content
  bool space_ = false;                // a collapsed blank waiting likewise
  std::vector<std::string> anchors_;  // element ids seen since the last block
  std::size_t entering_ids_ = 0;      // how many of them the element being entered brought
  std::size_t reentered_ = 0;
  std::vector<Footnote>* notes_;
  const std::unordered_set<const GumboNode*>* skip_ = nullptr;
  const std::unordered_set<const GumboNode*>* shown_ = nullptr;
  NoteMarks own_marks_;
  NoteMarks* marks_;
  int in_note_ = 0;                    // notes open
  int in_note_list_ = 0;               // containers of notes open
  std::vector<std::string> captions_;  // the last captions written
  bool captioning_ = false;            // the block being added is a figure's caption
  static constexpr std::size_t RECENT_CAPTIONS = 4;
  static constexpr std::size_t MIN_CAPTION_TEXT = 20;
  std::string last_image_;  // the target of the last picture written
  bool last_was_stand_in_ = false;
};

// The first element with `tag` below `from` in document order, skipping what is never
// shown; `count` receives how many there are (up to 2).
const GumboNode* find_element(const GumboNode* from, GumboTag tag, int* count = nullptr) {
  const GumboNode* found = nullptr;
  int n = 0;
  std::vector<const GumboNode*> stack{from};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) continue;
    if (node->type == GUMBO_NODE_ELEMENT) {
      if (node->v.element.tag == tag && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
        if (!found) found = node;
        if (!count || ++n >= 2) break;
        continue;
      }
      if (node != from && (html_dropped(node->v.element.tag) && node->v.element.tag != GUMBO_TAG_HEAD))
        continue;
    }
    const GumboVector& kids =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned k = kids.length; k-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids.data[k]));
  }
  if (count) *count = n;
  return found;
}

std::string text_content(const GumboNode* node) { return replace_invalid_utf8(text_below(node)); }

}  // namespace

std::string shortened_data_uri(std::string_view uri) {
  std::string_view rest = uri.substr(5);
  std::size_t end = rest.find_first_of(";,");
  std::string mime = trimmed(rest.substr(0, end));
  if (mime.empty()) mime = "text/plain";
  return "data:" + mime + ";base64...";
}

namespace {

std::string page_base(const HtmlTree& tree) {
  std::string base;
  if (const GumboNode* b = find_element(tree.document(), GUMBO_TAG_BASE))
    if (const char* href = attribute_of(b, "href")) base = trimmed(href);
  if (scheme_end(base) == 0) base.clear();  // a relative base leaves links as written
  return base;
}

std::string page_title(const HtmlTree& tree) {
  if (const GumboNode* head = find_element(tree.document(), GUMBO_TAG_HEAD))
    if (const GumboNode* title = find_element(head, GUMBO_TAG_TITLE))
      return collapse_blanks(text_content(title));
  return {};
}

GumboTag content_tag(HtmlContent content) {
  switch (content) {
    case HtmlContent::main:
      return GUMBO_TAG_MAIN;
    case HtmlContent::article:
      return GUMBO_TAG_ARTICLE;
    default:
      return GUMBO_TAG_BODY;
  }
}

// Hands blocks on, with the page's title first when the content does not start with a
// heading of its own.
class Output {
 public:
  Output(const HtmlSettings& settings, const std::string& title, const std::function<void(Block&&)>& sink)
      : titled_(settings.whole_page), title_(title), sink_(sink) {}

  void add(Blocks blocks) {
    // The headline once: when the content opens with something else (a kicker, a date)
    // and its own heading follows with the title's words, that heading is the headline.
    if (first_ && !blocks.empty() && blocks.front().type != Block::Type::heading) {
      for (std::size_t i = 1; i < blocks.size() && i < 8 && titled_; ++i)
        if (blocks[i].type == Block::Type::heading && repeats_title(blocks[i].inlines)) titled_ = false;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      Block& b = blocks[i];
      // A line that says what the heading after it says (a headline written twice, once
      // for a kicker's slot) goes.
      if (b.type == Block::Type::paragraph && i + 1 < blocks.size() &&
          blocks[i + 1].type == Block::Type::heading && same_text(b.inlines, blocks[i + 1].inlines))
        continue;
      // So does a line that repeats the heading just before it (a slide's caption set as
      // its title and again as its text).
      std::string text;
      if (b.type == Block::Type::paragraph || b.type == Block::Type::heading) {
        plain_text(b.inlines, text);
        text = folded_letters(text);
        if (b.type == Block::Type::paragraph && !text.empty() && text == last_heading_) continue;
      }
      last_heading_ = b.type == Block::Type::heading ? std::move(text) : std::string();
      if (first_ && b.type != Block::Type::heading) add_title();
      first_ = false;
      sink_(std::move(b));
    }
  }
  void finish() {
    if (first_) add_title();
  }

 private:
  void add_title() {
    if (titled_ && !title_.empty()) sink_(Block::heading(1, {Inline::plain(title_)}));
  }

  // Whether a heading says what the title says: the same words, or the title's words with
  // the site's name before or after them ("Why Beijing ... | The Spectator").
  bool repeats_title(const Inlines& heading) const {
    std::string text;
    plain_text(heading, text);
    return says_title(text, title_);
  }

  static void plain_text(const Inlines& ins, std::string& out) {
    for (const Inline& in : ins) {
      if (in.type == Inline::Type::text || in.type == Inline::Type::code) out += in.text;
      plain_text(in.children, out);
    }
  }

  static bool same_text(const Inlines& a, const Inlines& b) {
    std::string x, y;
    plain_text(a, x);
    plain_text(b, y);
    x = folded_letters(x), y = folded_letters(y);
    return !x.empty() && x == y;
  }

  bool titled_;
  bool first_ = true;
  std::string last_heading_;  // the text of the block just handed on when a heading, folded
  const std::string& title_;
  const std::function<void(Block&&)>& sink_;
};

// Below this many characters a page's structured data states a summary, not its text.
constexpr std::size_t MIN_STATED_BODY = 1000;

// The characters of the paragraphs and headings among `blocks`.
std::size_t text_size(const Blocks& blocks) {
  std::size_t size = 0;
  std::vector<const Inlines*> stack;
  for (const Block& b : blocks) {
    if (b.type != Block::Type::paragraph && b.type != Block::Type::heading) continue;
    stack.push_back(&b.inlines);
    while (!stack.empty()) {
      const Inlines* ins = stack.back();
      stack.pop_back();
      for (const Inline& in : *ins) {
        size += in.text.size();
        stack.push_back(&in.children);
      }
    }
  }
  return size;
}

void convert_whole(std::string_view utf8, const HtmlSettings& settings, std::string& title,
                   const std::function<void(Block&&)>& sink, std::vector<Footnote>* notes) {
  HtmlTree tree(utf8);
  const GumboNode* html = tree.root();
  title = page_title(tree);
  const GumboNode* body = find_element(html, GUMBO_TAG_BODY);
  const GumboNode* content = body;
  ContentChoice choice;
  if (settings.whole_page) {
    const GumboNode* preferred = nullptr;
    int articles = 0;
    if (const GumboNode* main = find_element(html, GUMBO_TAG_MAIN)) {
      preferred = main;
    } else if (const GumboNode* article = find_element(html, GUMBO_TAG_ARTICLE, &articles); articles == 1) {
      preferred = article;
    }
    choice = choose_content(body, preferred, title);
    if (choice.root) content = choice.root;
  }
  Builder builder(settings, page_base(tree), notes);
  builder.skip(&choice.skip);
  builder.show(&choice.shown);
  // The article's own headline, when it stands outside the content, heads it.
  const std::string& heading = choice.title.empty() ? title : choice.title;
  Output out(settings, heading, sink);
  if (choice.header) builder.walk(choice.header);
  if (content) builder.walk(content);
  Blocks blocks = builder.finish();
  if (!choice.byline.empty()) {
    // Under the headline, when the content opens with one.
    std::size_t at = 0;
    for (std::size_t i = 0; i < blocks.size() && i < 3 && at == 0; ++i)
      if (blocks[i].type == Block::Type::heading) at = i + 1;
    blocks.insert(blocks.begin() + static_cast<long>(at), Block::paragraph({Inline::plain(choice.byline)}));
  }
  // A page that keeps its article's text only in its structured data, for a script to
  // write in: what was found is its header and captions at most, and the text follows.
  if (settings.whole_page) {
    const std::string stated = structured_article_body(html);
    if (stated.size() >= MIN_STATED_BODY && stated.size() > 2 * text_size(blocks))
      for (std::size_t at = 0; at < stated.size();) {
        const std::size_t end = std::min(stated.find('\n', at), stated.size());
        if (std::string line = collapse_blanks(stated.substr(at, end - at)); !line.empty())
          blocks.push_back(Block::paragraph({Inline::plain(std::move(line))}));
        at = end + 1;
      }
  }
  out.add(std::move(blocks));
  out.finish();
}

// The page piece by piece, each piece's tree freed before the next is parsed. False,
// before anything is handed on, when the first piece disagrees with the plan.
bool convert_in_pieces(std::string_view utf8, const HtmlPlan& plan, const HtmlSettings& settings,
                       std::string& title, const std::function<void(Block&&)>& sink,
                       std::vector<Footnote>* notes) {
  const GumboTag tag = content_tag(plan.content);
  std::optional<Builder> builder;
  Output out(settings, title, sink);
  {
    HtmlTree tree(utf8.substr(0, plan.pieces.front().end));
    const GumboNode* html = tree.root();
    int articles = 0;
    const GumboNode* main = find_element(html, GUMBO_TAG_MAIN);
    const GumboNode* article = find_element(html, GUMBO_TAG_ARTICLE, &articles);
    const GumboNode* content = find_element(html, tag);
    bool agrees = content != nullptr;
    if (plan.content == HtmlContent::main) {
      agrees = agrees && content->v.element.start_pos.offset == plan.content_offset;
    } else if (plan.content == HtmlContent::article) {
      agrees = agrees && articles == 1 && article->v.element.start_pos.offset == plan.content_offset;
    } else if (settings.whole_page) {
      agrees = agrees && !main && articles <= plan.articles;
    }
    // A <base> beyond the first piece would apply to the links before it as well.
    if (!find_element(tree.document(), GUMBO_TAG_BASE) && plan.last_base != std::string_view::npos &&
        plan.last_base >= plan.pieces.front().end)
      agrees = false;
    if (!agrees) return false;
    title = page_title(tree);
    builder.emplace(settings, page_base(tree), notes);
    std::unordered_set<const GumboNode*> chrome;
    if (settings.whole_page) chrome = marked_chrome(content);
    builder->skip(&chrome);
    if (!builder->walk(content)) {
      out.finish();  // the content element is hidden: so is all of it
      return true;
    }
    out.add(builder->take_blocks());
    builder->skip(nullptr);
  }
  std::string text;
  for (std::size_t k = 1; k < plan.pieces.size(); ++k) {
    const HtmlPiece& piece = plan.pieces[k];
    text.assign(plan.doctype);
    text += piece.reopen;
    text += utf8.substr(piece.begin, piece.end - piece.begin);
    HtmlTree tree(text);
    if (const GumboNode* content = find_element(tree.root(), tag)) {
      std::unordered_set<const GumboNode*> chrome;
      if (settings.whole_page) chrome = marked_chrome(content);
      builder->skip(&chrome);
      builder->reentering(piece.reopened_inside);
      builder->walk(content);
      builder->reentering(0);
      builder->skip(nullptr);
    }
    out.add(builder->take_blocks());
  }
  out.add(builder->finish());
  out.finish();
  return true;
}

}  // namespace

std::string html_to_blocks(std::string_view utf8, const HtmlSettings& settings,
                           const std::function<void(Block&&)>& sink, std::vector<Footnote>* notes) {
  // The page as a browser that runs scripts reads it, without a DOCTYPE's subset.
  std::optional<std::string> cleaned = without_doctype_subset(utf8);
  if (std::optional<std::string> rewritten = rewrite_noscripts(cleaned ? std::string_view(*cleaned) : utf8))
    cleaned = std::move(rewritten);
  if (cleaned) utf8 = *cleaned;
  std::string title;
  if (settings.whole_page && utf8.size() <= settings.scored_page_bytes) {
    convert_whole(utf8, settings, title, sink, notes);
    return title;
  }
  HtmlPlan plan = plan_html_pieces(utf8, settings.whole_page, settings.piece_bytes);
  if (plan.pieces.size() > 1 && convert_in_pieces(utf8, plan, settings, title, sink, notes)) return title;
  convert_whole(utf8, settings, title, sink, notes);
  return title;
}

HtmlPage html_to_document(std::string_view utf8, const HtmlSettings& settings) {
  HtmlPage page;
  page.title = html_to_blocks(
      utf8, settings, [&](Block&& b) { page.document.blocks.push_back(std::move(b)); },
      &page.document.footnotes);
  return page;
}

}  // namespace vellumo::readers
