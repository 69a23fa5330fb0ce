#include "converter/readers/html/parse.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "converter/converter.hpp"

namespace vellumo::readers {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold children.
bool is_void(std::string_view n) {
  return one_of(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                    "source", "track", "wbr", "keygen", "basefont", "bgsound", "frame", "image"});
}
// Elements the parser closes by itself when a sibling starts: their depth is bounded
// by their parents'.
bool is_implied_end(std::string_view n) {
  return one_of(
      n, {"p",     "li",      "dt",       "dd", "option", "optgroup", "tr",  "td",   "th",   "tbody", "thead",
          "tfoot", "caption", "colgroup", "rb", "rt",     "rp",       "rtc", "html", "head", "body"});
}
// Elements whose content is text up to their end tag.
bool is_raw_text(std::string_view n) {
  return one_of(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Start tags that end SVG or MathML content: the parser closes the foreign elements.
bool leaves_foreign(std::string_view n) {
  return one_of(
      n, {"b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
          "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
          "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
          "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u",    "ul",   "var"});
}
// Foreign elements whose content is HTML again.
bool is_integration_point(std::string_view n) {
  return one_of(n, {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext"});
}

// Position just past the end tag `</name` of a raw-text element (or the end of input).
std::size_t skip_raw_text(std::string_view s, std::size_t from, std::string_view name) {
  for (std::size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 2)) {
    std::size_t k = 0;
    while (k < name.size() && i + 2 + k < s.size() && lower(s[i + 2 + k]) == name[k]) ++k;
    if (k == name.size()) return i;
  }
  return s.size();
}

}  // namespace

bool is_tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The index of the '>' that ends the tag whose name ends at `i`; attribute values in
// quotes may hold '>'. npos when the tag never ends.
std::size_t tag_end(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    char c = s[i];
    if (c == '>') return i;
    if (c == '=') {
      ++i;
      while (i < s.size() && is_tag_space(s[i])) ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        std::size_t close = s.find(s[i], i + 1);
        if (close == std::string_view::npos) return close;
        i = close + 1;
      }
      continue;
    }
    ++i;
  }
  return std::string_view::npos;
}

// Where the attribute after the first `max` ones of a tag begins (attributes run from
// `i` to the tag's '>' at `end`), or npos when the tag has no more than `max`.
std::size_t attributes_past(std::string_view s, std::size_t i, std::size_t end, std::size_t max) {
  std::size_t count = 0;
  while (i < end) {
    while (i < end && (is_tag_space(s[i]) || s[i] == '/')) ++i;
    if (i >= end) break;
    if (count == max) return i;
    ++count;
    const std::size_t name = i;
    while (i < end && !is_tag_space(s[i]) && s[i] != '/' && (s[i] != '=' || i == name)) ++i;
    while (i < end && is_tag_space(s[i])) ++i;
    if (i < end && s[i] == '=') {
      ++i;
      while (i < end && is_tag_space(s[i])) ++i;
      if (i < end && (s[i] == '"' || s[i] == '\'')) {
        const std::size_t close = s.find(s[i], i + 1);
        i = close == std::string_view::npos || close > end ? end : close + 1;
      } else {
        while (i < end && !is_tag_space(s[i])) ++i;
      }
    }
  }
  return std::string_view::npos;
}

std::optional<std::string> bound_nesting(std::string_view s, std::size_t max_depth,
                                         std::size_t max_attributes) {
  std::optional<std::string> out;
  std::size_t copied_to = 0;  // bytes of `s` already accounted for in `out`
  std::size_t depth = 0;
  std::size_t dropped = 0;  // start tags left out and not yet closed
  auto drop = [&](std::size_t from, std::size_t to) {
    if (!out) out.emplace().reserve(s.size());
    out->append(s.substr(copied_to, from - copied_to));
    copied_to = to;
  };
  // SVG and MathML honour "<path/>": there a self-closed element holds nothing, as an
  // icon sprite's thousand paths do not nest. Each entry is the depth at which such
  // content (true) or HTML inside it (false) began.
  std::vector<std::pair<std::size_t, bool>> modes;
  auto foreign = [&] { return !modes.empty() && modes.back().second; };
  std::size_t i = 0;
  char name_buf[16];
  while (true) {
    const void* lt = i < s.size() ? std::memchr(s.data() + i, '<', s.size() - i) : nullptr;
    if (!lt) break;
    std::size_t start = static_cast<std::size_t>(static_cast<const char*>(lt) - s.data());
    std::size_t p = start + 1;
    if (p >= s.size()) break;
    if (s.compare(p, 3, "!--") == 0) {
      std::size_t end = s.find("-->", p + 3);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    bool closing = s[p] == '/';
    if (closing) ++p;
    if (p >= s.size() || !is_alpha(s[p])) {
      if (s[p] == '!' || s[p] == '?') {
        std::size_t end = s.find('>', p);
        if (end == std::string_view::npos) break;
        i = end + 1;
      } else {
        i = p;
      }
      continue;
    }
    std::size_t len = 0;
    std::size_t q = p;
    while (q < s.size() && !is_tag_space(s[q]) && s[q] != '/' && s[q] != '>') {
      if (len < sizeof name_buf) name_buf[len] = lower(s[q]);
      ++len, ++q;
    }
    std::string_view name(name_buf, std::min(len, sizeof name_buf));
    if (len > sizeof name_buf) name = {};  // a long custom name: counted, never special
    std::size_t end = tag_end(s, q);
    if (end == std::string_view::npos) break;
    i = end + 1;
    // Gumbo's duplicate check is worse than quadratic in a tag's attributes: those past
    // the bound are cut from every tag that stays.
    const std::size_t cut = attributes_past(s, q, end, max_attributes);
    auto keep = [&] {
      if (cut != std::string_view::npos) drop(cut, end);
    };
    if (!closing && name == "plaintext") {
      keep();
      break;
    }
    const bool self_closed = !closing && s[end - 1] == '/';
    if (!closing && foreign() && leaves_foreign(name)) {
      while (foreign()) modes.pop_back();
    }
    if (is_void(name) || (!foreign() && is_implied_end(name)) || (self_closed && foreign())) {
      keep();
      continue;
    }
    if (closing) {
      if (dropped > 0) {
        --dropped;
        drop(start, i);
      } else {
        if (depth > 0) --depth;
        while (!modes.empty() && modes.back().first > depth) modes.pop_back();
        keep();
      }
      continue;
    }
    if (self_closed && (name == "svg" || name == "math")) {
      keep();
      continue;
    }
    if (is_raw_text(name) && !foreign()) {
      const std::size_t close = skip_raw_text(s, i, name);
      if (depth >= max_depth) {
        // Too deep to parse as an element, and its text (a script's code) is no text to
        // show: the element goes whole.
        const std::size_t close_end = close < s.size() ? tag_end(s, close + 2) : std::string_view::npos;
        drop(start, close_end == std::string_view::npos ? s.size() : close_end + 1);
        i = close_end == std::string_view::npos ? s.size() : close_end + 1;
        continue;
      }
      i = close;  // its end tag is counted when the scan reaches it
      ++depth;
      keep();
      continue;
    }
    if (depth >= max_depth) {
      ++dropped;
      drop(start, i);
      continue;
    }
    ++depth;
    keep();
    if (name == "svg" || name == "math")
      modes.emplace_back(depth, true);
    else if (foreign() && is_integration_point(name))
      modes.emplace_back(depth, false);
  }
  if (out) out->append(s.substr(copied_to));
  return out;
}

std::optional<std::string> without_doctype_subset(std::string_view s) {
  // The DOCTYPE stands after a byte-order mark, an XML declaration, blanks and comments.
  std::size_t i = s.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (i < s.size()) {
    if (is_tag_space(s[i])) {
      ++i;
    } else if (s.compare(i, 4, "<!--") == 0) {
      const std::size_t end = s.find("-->", i + 4);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 3;
    } else if (s.compare(i, 2, "<?") == 0) {
      const std::size_t end = s.find('>', i + 2);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 1;
    } else {
      break;
    }
  }
  static constexpr std::string_view DOCTYPE = "<!doctype";
  if (s.size() - i < DOCTYPE.size()) return std::nullopt;
  for (std::size_t k = 0; k < DOCTYPE.size(); ++k)
    if (lower(s[i + k]) != DOCTYPE[k]) return std::nullopt;
  // Its name and identifiers (quoted, and may hold '[' or '>'), then '[' or its end.
  std::size_t open = i + DOCTYPE.size();
  while (open < s.size() && s[open] != '[' && s[open] != '>') {
    if (s[open] == '"' || s[open] == '\'') {
      const std::size_t close = s.find(s[open], open + 1);
      if (close == std::string_view::npos) return std::nullopt;
      open = close;
    }
    ++open;
  }
  if (open >= s.size() || s[open] != '[') return std::nullopt;
  // The subset ends at the first ']' outside quoted values and comments.
  std::size_t close = open + 1;
  while (close < s.size() && s[close] != ']') {
    if (s[close] == '"' || s[close] == '\'') {
      const std::size_t end = s.find(s[close], close + 1);
      if (end == std::string_view::npos) return std::nullopt;
      close = end;
    } else if (s.compare(close, 4, "<!--") == 0) {
      const std::size_t end = s.find("-->", close + 4);
      if (end == std::string_view::npos) return std::nullopt;
      close = end + 2;
    }
    ++close;
  }
  if (close >= s.size()) return std::nullopt;
  std::string out;
  out.reserve(s.size() - (close + 1 - open));
  out.append(s.substr(0, open));
  out.append(s.substr(close + 1));
  return out;
}

namespace {

// Where `word` (lower case) first stands in `s` from `from` on, ASCII case ignored.
std::size_t find_ci(std::string_view s, std::string_view word, std::size_t from, std::size_t end) {
  for (std::size_t i = from; i + word.size() <= end; ++i) {
    std::size_t k = 0;
    while (k < word.size() && lower(s[i + k]) == word[k]) ++k;
    if (k == word.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

namespace {

// `text` with the entities of markup saved as text decoded.
std::string unescaped_markup(std::string_view text) {
  static constexpr std::pair<std::string_view, char> ENTITIES[] = {
      {"&lt;", '<'},   {"&gt;", '>'},    {"&quot;", '"'}, {"&#34;", '"'},
      {"&#39;", '\''}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool done = false;
    if (text[i] == '&')
      for (const auto& [entity, c] : ENTITIES)
        if (text.compare(i, entity.size(), entity) == 0) {
          out += c;
          i += entity.size() - 1;
          done = true;
          break;
        }
    if (!done) out += text[i];
  }
  return out;
}

// Characters of text (blanks aside) a <noscript> must hold to be taken for the page's text.
constexpr std::size_t FALLBACK_TEXT = 300;

// The <img> tags of `markup`, as written.
std::string image_tags(std::string_view markup) {
  std::string out;
  for (std::size_t at = find_ci(markup, "<img", 0, markup.size()); at != std::string_view::npos;
       at = find_ci(markup, "<img", at + 4, markup.size())) {
    if (at + 4 < markup.size() && !is_tag_space(markup[at + 4]) && markup[at + 4] != '/' &&
        markup[at + 4] != '>')
      continue;
    const std::size_t end = tag_end(markup, at + 4);
    if (end == std::string_view::npos) break;
    out.append(markup.substr(at, end + 1 - at));
    at = end;
  }
  return out;
}

// Whether a <noscript>'s markup is the page's text itself, which a script would write
// from a template (a blog's posts): paragraphs of prose, not a note that asks for
// JavaScript ("For full functionality, enable JavaScript ..."), not a picture or a pixel.
bool holds_fallback_text(std::string_view markup) {
  std::size_t text = 0, paragraphs = 0;
  std::string opening;  // the first characters of its text, lower case
  for (std::size_t i = 0; i < markup.size();) {
    if (markup[i] != '<') {
      const auto u = static_cast<unsigned char>(markup[i]);
      if ((u & 0xC0) != 0x80 && !is_tag_space(markup[i])) ++text;
      if (opening.size() < 400) opening += lower(markup[i]);
      ++i;
      continue;
    }
    std::size_t q = i + 1;
    while (q < markup.size() && is_alpha(markup[q])) ++q;
    const std::string_view name = markup.substr(i + 1, q - i - 1);
    const std::size_t end = tag_end(markup, q);
    if (end == std::string_view::npos) break;
    i = end + 1;
    if (name.size() == 1 && lower(name[0]) == 'p') ++paragraphs;
    std::string low;
    for (char c : name) low += lower(c);
    if (low == "script" || low == "style") i = skip_raw_text(markup, i, low);
  }
  return text >= FALLBACK_TEXT && paragraphs >= 2 && opening.find("javascript") == std::string::npos;
}

}  // namespace

std::optional<std::string> rewrite_noscripts(std::string_view s) {
  std::optional<std::string> out;
  std::size_t copied = 0;  // bytes of `s` already accounted for in `out`
  bool in_body = false;
  std::size_t i = 0;
  while (true) {
    const void* lt = i < s.size() ? std::memchr(s.data() + i, '<', s.size() - i) : nullptr;
    if (!lt) break;
    const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(lt) - s.data());
    std::size_t p = start + 1;
    if (s.compare(p, 3, "!--") == 0) {
      const std::size_t end = s.find("-->", p + 3);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    if (p >= s.size() || !is_alpha(s[p])) {
      i = p;
      continue;
    }
    char name_buf[16];
    std::size_t len = 0;
    std::size_t q = p;
    while (q < s.size() && !is_tag_space(s[q]) && s[q] != '/' && s[q] != '>') {
      if (len < sizeof name_buf) name_buf[len] = lower(s[q]);
      ++len, ++q;
    }
    const std::string_view name(name_buf, std::min(len, sizeof name_buf));
    const std::size_t end = tag_end(s, q);
    if (end == std::string_view::npos) break;
    i = end + 1;
    if (len > sizeof name_buf) continue;
    if (name == "body" || (!is_raw_text(name) && name != "noscript" && name != "html" && name != "head" &&
                           name != "meta" && name != "link" && name != "base" && name != "title")) {
      in_body = true;
    }
    if (is_raw_text(name)) {
      i = skip_raw_text(s, i, name);
      continue;
    }
    if (name != "noscript") continue;
    // As a browser that runs scripts reads it: text up to </noscript>.
    const std::size_t close = skip_raw_text(s, i, "noscript");
    const std::size_t close_end = close < s.size() ? tag_end(s, close + 2) : std::string_view::npos;
    const std::size_t after = close_end == std::string_view::npos ? s.size() : close_end + 1;
    const std::string_view inner = s.substr(i, close - i);
    if (!out) out.emplace().reserve(s.size());
    out->append(s.substr(copied, start - copied));
    if (in_body && inner.find('<') != std::string_view::npos && holds_fallback_text(inner)) {
      // The text itself: read as markup, in a block of its own.
      *out += "<div>";
      out->append(inner);
      *out += "</div>";
    } else if (in_body) {
      const std::string images = image_tags(
          inner.find('<') == std::string_view::npos ? unescaped_markup(inner) : std::string(inner));
      if (!images.empty()) *out += "<noscript>" + images + "</noscript>";
    }
    copied = i = after;
  }
  if (out) out->append(s.substr(copied));
  return out;
}

// --- the parser's arena ----------------------------------------------------------

// Small blocks are carved from large chunks and recycled by size; large ones come from
// malloc. Everything goes at once when the tree is destroyed, so gumbo's recursive
// clean-up never runs. Past the budget the parse is abandoned with a long jump: gumbo is
// C, and nothing between the jump and its target owns anything outside the arena.
struct HtmlTree::Arena {
  static constexpr std::size_t ALIGN = 16;
  static constexpr std::size_t HEADER = 16;  // the block's size class or large size
  static constexpr std::size_t SMALL_MAX = 1024;
  static constexpr std::size_t FIRST_CHUNK = std::size_t{64} << 10;  // small pages stay small
  static constexpr std::size_t MAX_CHUNK = std::size_t{1} << 20;

  struct Large {
    Large* prev;
    Large* next;
  };

  explicit Arena(std::size_t budget) : budget_(budget) {}
  ~Arena() { release(); }

  void release() {
    for (char* c : chunks_) std::free(c);
    chunks_.clear();
    while (large_) {
      Large* next = large_->next;
      std::free(large_);
      large_ = next;
    }
    used_ = 0;
  }

  void* allocate(std::size_t size) {
    if (size <= SMALL_MAX) {
      std::size_t cls = (std::max<std::size_t>(size, 1) + ALIGN - 1) / ALIGN;
      if (void* block = free_[cls]) {
        free_[cls] = *static_cast<void**>(block);
        return block;
      }
      std::size_t need = HEADER + cls * ALIGN;
      if (static_cast<std::size_t>(end_ - cursor_) < need) {
        const std::size_t bytes = std::clamp(used_, FIRST_CHUNK, MAX_CHUNK);
        charge(bytes);
        char* chunk = static_cast<char*>(std::malloc(bytes));
        if (!chunk) overflow();
        chunks_.push_back(chunk);
        cursor_ = chunk;
        end_ = chunk + bytes;
      }
      char* block = cursor_;
      cursor_ += need;
      std::size_t header = cls;
      std::memcpy(block, &header, sizeof header);
      return block + HEADER;
    }
    charge(size + sizeof(Large) + HEADER);
    char* raw = static_cast<char*>(std::malloc(sizeof(Large) + HEADER + size));
    if (!raw) overflow();
    Large* node = reinterpret_cast<Large*>(raw);
    node->prev = nullptr;
    node->next = large_;
    if (large_) large_->prev = node;
    large_ = node;
    std::size_t header = size;
    std::memcpy(raw + sizeof(Large), &header, sizeof header);
    return raw + sizeof(Large) + HEADER;
  }

  void deallocate(void* ptr) {
    if (!ptr) return;
    char* block = static_cast<char*>(ptr) - HEADER;
    std::size_t header;
    std::memcpy(&header, block, sizeof header);
    if (header * ALIGN <= SMALL_MAX) {
      *static_cast<void**>(ptr) = free_[header];
      free_[header] = ptr;
      return;
    }
    Large* node = reinterpret_cast<Large*>(block - sizeof(Large));
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    if (large_ == node) large_ = node->next;
    used_ -= header + sizeof(Large) + HEADER;
    std::free(node);
  }

  void charge(std::size_t bytes) {
    used_ += bytes;
    if (used_ > budget_) overflow();
  }
  [[noreturn]] void overflow() { std::longjmp(jump_, 1); }

  std::size_t budget_;
  std::size_t used_ = 0;
  std::vector<char*> chunks_;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  void* free_[SMALL_MAX / ALIGN + 1] = {};
  Large* large_ = nullptr;
  std::jmp_buf jump_;
};

namespace {

void* arena_allocate(void* arena, std::size_t size) {
  return static_cast<HtmlTree::Arena*>(arena)->allocate(size);
}
void arena_deallocate(void* arena, void* ptr) { static_cast<HtmlTree::Arena*>(arena)->deallocate(ptr); }

// Kept free of objects with destructors: a long jump may end it.
GumboOutput* parse_guarded(HtmlTree::Arena* arena, const GumboOptions* options, const char* data,
                           std::size_t size) {
  if (setjmp(arena->jump_) != 0) return nullptr;
  return gumbo_parse_with_options(options, data, size);
}

}  // namespace

HtmlTree::HtmlTree(std::string_view utf8) {
  // Ordinary pages need a few tens of times their size; hostile ones ask for far more.
  const std::size_t budget = (std::size_t{64} << 20) + 48 * utf8.size();
  if (std::optional<std::string> bounded = bound_nesting(utf8)) {
    bounded_ = std::move(*bounded);
    utf8 = bounded_;
  }
  arena_ = std::make_unique<Arena>(budget);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = arena_allocate;
  options.deallocator = arena_deallocate;
  options.userdata = arena_.get();
  options.max_errors = 0;  // every recorded error copies the open-element stack
  output_ = parse_guarded(arena_.get(), &options, utf8.data(), utf8.size());
  if (!output_) {
    arena_->release();
    throw ConversionError(fmt::format(
        "the page's markup is too complex to convert (it would need more than {} MB)", budget >> 20));
  }
}

HtmlTree::~HtmlTree() = default;

std::string text_below(const GumboNode* node, bool (*skip)(const GumboNode*)) {
  std::string out;
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      out += n->v.text.text;
    } else if (n->type == GUMBO_NODE_ELEMENT && !(skip && skip(n))) {
      const GumboVector& kids = n->v.element.children;
      for (unsigned k = kids.length; k-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids.data[k]));
    }
  }
  return out;
}

bool html_dropped(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_MAP:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_OUTPUT:
    case GUMBO_TAG_PROGRESS:
    case GUMBO_TAG_METER:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_COLGROUP:
    // A ruby's readings (furigana) are glosses drawn above the text: written inline they
    // would double every annotated word ("子こども").
    case GUMBO_TAG_RP:
    case GUMBO_TAG_RT:
    case GUMBO_TAG_RTC:
      return true;
    default:
      return false;
  }
}

bool is_hidden(const GumboNode* node) {
  if (attribute_of(node, "hidden")) return true;
  const char* style = attribute_of(node, "style");
  if (!style) return false;
  std::string compact;
  for (const char* p = style; *p; ++p)
    if (!is_tag_space(*p)) compact += lower(*p);
  return compact.find("display:none") != std::string::npos ||
         compact.find("visibility:hidden") != std::string::npos;
}

const char* attribute_of(const GumboNode* node, const char* name) {
  if (!node || node->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a ? a->value : nullptr;
}

bool is_element(const GumboNode* node, GumboTag tag) {
  return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) &&
         node->v.element.tag == tag;
}

}  // namespace vellumo::readers
