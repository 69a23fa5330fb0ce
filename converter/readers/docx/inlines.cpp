#include "converter/readers/docx/inlines.hpp"

#include <algorithm>
#include <iterator>

namespace vellumo::docx {
namespace {

class InlineBuilder {
 public:
  explicit InlineBuilder(const std::vector<Link>& links) : links_(links) {}

  Inlines build(std::span<Piece> pieces, int level = 0) const {
    Inlines out;
    if (level == LEAF) {
      leaf(pieces, out);
      return out;
    }
    std::size_t i = 0;
    while (i < pieces.size()) {
      const int key = attribute_of(pieces[i].format, level);
      std::size_t j = i + 1;
      while (j < pieces.size() && attribute_of(pieces[j].format, level) == key) ++j;
      // All of them alike and nothing to wrap them in (most runs of most paragraphs): the
      // next level's inlines are these.
      if (i == 0 && j == pieces.size() && (key < 0 || (level > 0 && key == 0)))
        return build(pieces, level + 1);
      Inlines inner = build(pieces.subspan(i, j - i), level + 1);
      if (key < 0 || (level > 0 && key == 0)) {
        std::move(inner.begin(), inner.end(), std::back_inserter(out));
      } else {
        wrap(level, key, std::move(inner), out);
      }
      i = j;
    }
    return out;
  }

 private:
  static constexpr int LEAF = 6;

  static int attribute_of(const Format& f, int level) {
    switch (level) {
      case 0:
        return f.link;
      case 1:
        return f.strong;
      case 2:
        return f.emphasis;
      case 3:
        return f.strike;
      case 4:
        return f.sup;
      default:
        return f.sub;
    }
  }

  void wrap(int level, int key, Inlines inner, Inlines& out) const {
    switch (level) {
      case 0: {
        // Blanks at the edges of a link's runs read better outside it.
        std::string before, after;
        if (!inner.empty() && inner.front().type == Inline::Type::text) {
          std::string& t = inner.front().text;
          const std::size_t k = std::min(t.find_first_not_of(' '), t.size());
          before = t.substr(0, k);
          t.erase(0, k);
        }
        if (!inner.empty() && inner.back().type == Inline::Type::text) {
          std::string& t = inner.back().text;
          const std::size_t k = t.find_last_not_of(' ');
          const std::size_t keep = k == std::string::npos ? 0 : k + 1;
          after = t.substr(keep);
          t.erase(keep);
        }
        if (!before.empty()) out.push_back(Inline::plain(std::move(before)));
        if (is_blank(inner) && std::none_of(inner.begin(), inner.end(), [](const Inline& in) {
              return in.type == Inline::Type::line_break;
            })) {
          // A link on blanks alone: keep the blanks, invent no text for it.
          if (!after.empty()) out.push_back(Inline::plain(std::move(after)));
          return;
        }
        const Link& link = links_[static_cast<std::size_t>(key)];
        out.push_back(Inline::link(std::move(inner), link.target, link.title));
        if (!after.empty()) out.push_back(Inline::plain(std::move(after)));
        return;
      }
      case 1:
        out.push_back(Inline::wrap(Inline::Type::strong, std::move(inner)));
        return;
      case 2:
        out.push_back(Inline::wrap(Inline::Type::emphasis, std::move(inner)));
        return;
      case 3:
        out.push_back(Inline::wrap(Inline::Type::strikethrough, std::move(inner)));
        return;
      default: {
        const char* tag = level == 4 ? "sup" : "sub";
        out.push_back(Inline{Inline::Type::raw, fmt_tag(tag, false), {}, {}, {}});
        std::move(inner.begin(), inner.end(), std::back_inserter(out));
        out.push_back(Inline{Inline::Type::raw, fmt_tag(tag, true), {}, {}, {}});
      }
    }
  }

  static std::string fmt_tag(const char* tag, bool closing) {
    return std::string(closing ? "</" : "<") + tag + ">";
  }

  static void leaf(std::span<Piece> pieces, Inlines& out) {
    bool last_code = false;
    for (Piece& p : pieces) {
      const bool text = p.content.type == Inline::Type::text;
      if (text && p.format.code) {
        if (last_code && !out.empty()) {
          out.back().text += p.content.text;
        } else {
          out.push_back(Inline{Inline::Type::code, std::move(p.content.text), {}, {}, {}});
        }
        last_code = true;
        continue;
      }
      last_code = false;
      if (text && !out.empty() && out.back().type == Inline::Type::text) {
        out.back().text += p.content.text;
      } else {
        out.push_back(std::move(p.content));
      }
    }
  }

  const std::vector<Link>& links_;
};

}  // namespace

Inlines build_inlines(std::span<Piece> pieces, const std::vector<Link>& links) {
  return InlineBuilder(links).build(pieces);
}

bool is_blank_text(std::string_view s) {
  return s.find_first_not_of(" \t\n\r\u00a0") == std::string_view::npos;
}

bool is_blank(const Inlines& ins) {
  return std::all_of(ins.begin(), ins.end(), [](const Inline& in) {
    switch (in.type) {
      case Inline::Type::text:
        return is_blank_text(in.text);
      case Inline::Type::line_break:
        return true;
      case Inline::Type::strong:
      case Inline::Type::emphasis:
      case Inline::Type::strikethrough:
        return is_blank(in.children);
      default:
        return false;
    }
  });
}

namespace {
// Where a blank may start at or after `from` (a space, a tab or the first byte of U+00A0).
std::size_t next_blank_candidate(const std::string& t, std::size_t from) {
  for (; from < t.size(); ++from)
    if (t[from] == ' ' || t[from] == '\t' || t[from] == '\xC2') return from;
  return t.size();
}

bool is_blank_at(const std::string& t, std::size_t i) {
  return t[i] == ' ' || t[i] == '\t' || (t[i] == '\xC2' && i + 1 < t.size() && t[i + 1] == '\xA0');
}

// Nothing to fold from `first` (the first blank candidate) on: single spaces only, none
// right after a blank. Most runs are so, and stay as they are without a copy.
bool already_folded(const std::string& t, std::size_t first, bool after_blank) {
  if (first == 0 && after_blank && !t.empty()) return false;
  for (std::size_t i = first; i < t.size(); i = next_blank_candidate(t, i + 1)) {
    if (t[i] != ' ' ? is_blank_at(t, i) : i + 1 < t.size() && is_blank_at(t, i + 1)) return false;
  }
  return true;
}

// `after_blank` carries a blank run across inline boundaries: "a " + **" b"** keeps one blank.
void collapse(Inlines& ins, bool& after_blank) {
  for (Inline& in : ins) {
    if (in.type == Inline::Type::text) {
      const std::string& t = in.text;
      // This runs over every run of the document: blanks are found a span at a time.
      std::size_t i = next_blank_candidate(t, 0);
      if (already_folded(t, i, after_blank)) {
        if (!t.empty()) after_blank = t.back() == ' ';
        continue;
      }
      std::string out;
      out.reserve(t.size());
      out.append(t, 0, i);
      if (i > 0) after_blank = false;
      while (i < t.size()) {
        if (!is_blank_at(t, i)) {
          const std::size_t next = next_blank_candidate(t, i + 1);
          out.append(t, i, next - i);
          i = next;
          after_blank = false;
          continue;
        }
        // The whole run: one no-break space if it holds one, else one space.
        bool has_nbsp = false;
        while (i < t.size() && is_blank_at(t, i)) {
          if (t[i] == '\xC2') {
            has_nbsp = true;
            i += 2;
          } else {
            ++i;
          }
        }
        if (!after_blank) {
          out += has_nbsp ? "\u00a0" : " ";
        } else if (has_nbsp && out.ends_with(' ')) {
          out.back() = '\xC2';
          out += '\xA0';
        }
        after_blank = true;
      }
      in.text = std::move(out);
    } else if (in.type == Inline::Type::strong || in.type == Inline::Type::emphasis ||
               in.type == Inline::Type::strikethrough || in.type == Inline::Type::link) {
      collapse(in.children, after_blank);
    } else {
      after_blank = false;
    }
  }
}
}  // namespace

void collapse_blanks(Inlines& ins) {
  bool after_blank = false;
  collapse(ins, after_blank);
}

void breaks_to_blanks(Inlines& ins) {
  for (Inline& in : ins) {
    if (in.type == Inline::Type::line_break) in = Inline::plain(" ");
    breaks_to_blanks(in.children);
  }
}

void trim_breaks(Inlines& ins) {
  while (!ins.empty() && ins.back().type == Inline::Type::line_break) ins.pop_back();
  auto first = std::find_if(ins.begin(), ins.end(), [](const Inline& in) {
    return in.type != Inline::Type::line_break && !(in.type == Inline::Type::text && is_blank_text(in.text));
  });
  ins.erase(ins.begin(), first);
}

}  // namespace vellumo::docx
