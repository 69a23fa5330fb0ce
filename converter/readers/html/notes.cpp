/*
 * Recognises note references, notes and back-links in gumbo nodes by attribute tokens or short
 * text, and turns collected references into final labels. Two routes share Numbering:
 * resolve_notes rewrites block trees in place, while StreamedNotes leaves marks in the blocks and
 * swaps them for labels in the rendered Markdown. Both record the uses first, then call number(),
 * then read labels, because a label depends on how many earlier notes are referenced. A reference
 * whose key leads to no numbered note becomes its original link again.
 */
#include "converter/readers/html/notes.hpp"

#include <string>
#include <unordered_map>

#include "converter/markdown_writer.hpp"
#include "converter/readers/html/parse.hpp"

namespace vellumo::readers {
namespace {

// Changes ASCII capitals and nothing else, so the bytes of multi-byte UTF-8 characters pass
// through whatever the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool has_any(const GumboNode* node, const char* attribute, std::initializer_list<std::string_view> tokens) {
  for (std::string_view t : tokens)
    if (has_token(node, attribute, t)) return true;
  return false;
}

// The text of a small element, up to `limit` bytes (more means it is no label).
std::string short_text(const GumboNode* node, std::size_t limit) {
  std::string out;
  std::vector<const GumboNode*> stack{node};
  std::size_t visited = 0;
  // The counter is raised inside the test, so at most 63 nodes are visited, and the walk also ends
  // once the text is longer than `limit`.
  while (!stack.empty() && out.size() <= limit && ++visited < 64) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      out += n->v.text.text;
    } else if (n->type == GUMBO_NODE_ELEMENT) {
      const GumboVector& kids = n->v.element.children;
      // Pushed last to first so that the stack yields the children in document order.
      for (unsigned k = kids.length; k-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids.data[k]));
    }
  }
  if (!stack.empty()) out.append(limit + 1, ' ');
  std::size_t b = 0, e = out.size();
  while (b < e && is_space(out[b])) ++b;
  while (e > b && is_space(out[e - 1])) --e;
  return out.substr(b, e - b);
}

// Looks at direct children, not deeper ones. `node` must be an element, as its union member is
// read unchecked.
bool contains_sup(const GumboNode* node) {
  const GumboVector& kids = node->v.element.children;
  for (unsigned k = 0; k < kids.length; ++k) {
    const auto* kid = static_cast<const GumboNode*>(kids.data[k]);
    if (is_element(kid, GUMBO_TAG_SUP)) return true;
  }
  return false;
}

// "1", "12", "[3]", "(4)", "a", "iv", "*", "†": what notes are numbered with.
bool is_note_label(std::string_view s) {
  // One pair of brackets is stripped before the tests: "[3]" is judged as "3", and "[]" becomes
  // empty and is refused.
  if (s.size() >= 2 && ((s.front() == '[' && s.back() == ']') || (s.front() == '(' && s.back() == ')')))
    s = s.substr(1, s.size() - 2);
  // Sizes are in bytes, not characters: a dagger takes three of the six.
  if (s.empty() || s.size() > 6) return false;
  static constexpr std::string_view SYMBOLS[] = {"*",      "**",     "***",    "\u2020",
                                                 "\u2021", "\u00A7", "\u00B6", "#"};
  for (std::string_view sym : SYMBOLS)
    if (s == sym) return true;
  bool digits = true, letters = true;
  for (char c : s) {
    digits = digits && c >= '0' && c <= '9';
    letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
  }
  // Up to six digits or up to four letters: "viii" passes, "xviii" does not, and a mix such as
  // "1a" fails both tests.
  return digits || (letters && s.size() <= 4);
}

bool is_arrow(std::string_view s) {
  // The comparison is byte for byte, so an arrow followed by a variation selector needs an entry
  // of its own.
  static constexpr std::string_view ARROWS[] = {
      "\u21A9", "\u21A9\uFE0E", "\u21A9\uFE0F", "\u2934", "\u2191", "^", "\u21E1", "\u2B0F", "\u2191\uFE0E"};
  for (std::string_view a : ARROWS)
    if (s == a) return true;
  return false;
}

std::string label_text(std::size_t n) { return std::to_string(n + 1); }

// The visitor may replace the reference with several inlines or none, so it returns the index of
// the last one it dealt with and the loop goes on after that.
template <class Visit>
void for_each_ref(Inlines& inlines, const Visit& visit) {
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    if (inlines[i].type == Inline::Type::footnote_ref) {
      i = visit(inlines, i);
      continue;
    }
    for_each_ref(inlines[i].children, visit);
  }
}

template <class Visit>
void for_each_ref(Blocks& blocks, const Visit& visit) {
  for (Block& b : blocks) {
    for_each_ref(b.inlines, visit);
    for (TableRow& row : b.rows)
      for (Inlines& cell : row.cells) for_each_ref(cell, visit);
    for_each_ref(b.children, visit);
    for (Blocks& item : b.items) for_each_ref(item, visit);
  }
}

// Puts the link a reference was made from back in its place; returns the index of the
// last inline put there.
std::size_t restore_link(Inlines& inlines, std::size_t i) {
  // Taken out first, because the erase below destroys the inline that owns them.
  Inlines children = std::move(inlines[i].children);
  inlines.erase(inlines.begin() + static_cast<std::ptrdiff_t>(i));
  inlines.insert(inlines.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(children.begin()),
                 std::make_move_iterator(children.end()));
  // Moving the elements out leaves the vector's size as it was. A reference at 2 with three
  // children returns 4, so the caller goes on at 5. Without children the result is i - 1; for i =
  // 0 it wraps, and the caller's increment brings it back to 0.
  return i + children.size() - 1;
}

// Which notes are referenced (other than from themselves) and their labels.
class Numbering {
 public:
  explicit Numbering(const std::vector<Footnote>& notes) {
    // The keys are copied, so lookups still work after the notes are moved from. With duplicate
    // keys emplace keeps the first note.
    for (std::size_t i = 0; i < notes.size(); ++i) index_.emplace(notes[i].label, i);
    used_.assign(notes.size(), false);
  }
  // The note a key leads to, or -1.
  long find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : static_cast<long>(it->second);
  }
  // `owner` is the note the reference stands in, or -1 for the main text. A note that cites itself
  // does not thereby count as referenced.
  void use(long note, long owner) {
    if (note >= 0 && note != owner) used_[static_cast<std::size_t>(note)] = true;
  }
  // Must run after the last use() and before label(), which indexes the vector filled here. Uses
  // of {true, false, true} give "1", "" and "2".
  void number() {
    std::size_t n = 0;
    labels_.assign(used_.size(), {});
    for (std::size_t i = 0; i < used_.size(); ++i)
      if (used_[i]) labels_[i] = label_text(n++);
  }
  bool used(std::size_t note) const { return used_[note]; }
  // The label of a referenced note, empty otherwise.
  const std::string& label(long note) const {
    // Static because a reference to it is returned.
    static const std::string NONE;
    return note < 0 ? NONE : labels_[static_cast<std::size_t>(note)];
  }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<bool> used_;
  std::vector<std::string> labels_;
};

}  // namespace

bool has_token(const GumboNode* node, const char* attribute, std::string_view token) {
  const char* value = attribute_of(node, attribute);
  if (!value) return false;
  std::string_view s(value);
  for (std::size_t pos = 0; pos < s.size();) {
    while (pos < s.size() && is_space(s[pos])) ++pos;
    // Whole tokens are compared, so "footnotes" does not match "footnote", which keeps note lists
    // apart from single notes.
    std::size_t end = pos;
    while (end < s.size() && !is_space(s[end])) ++end;
    if (end > pos && equal_ignoring_case(s.substr(pos, end - pos), token)) return true;
    pos = end;
  }
  return false;
}

bool is_marked_note_ref(const GumboNode* a) {
  return has_token(a, "epub:type", "noteref") || has_token(a, "role", "doc-noteref") ||
         has_any(a, "class", {"footnote-ref", "footnoteref", "noteref", "fnref", "footnote-reference"});
}

bool looks_like_note_ref(const GumboNode* a, bool in_sup) {
  std::string label = short_text(a, 12);
  if (!is_note_label(label)) return false;
  // A plain "1" needs a <sup> inside or around it; "[1]" is accepted without one.
  return in_sup || contains_sup(a) || label.front() == '[';
}

bool is_marked_note(const GumboNode* node) {
  if (has_any(node, "epub:type", {"footnote", "endnote", "rearnote", "note"}) ||
      has_any(node, "role", {"doc-footnote", "doc-endnote"}))
    return true;
  const GumboTag tag = node->v.element.tag;
  // Class names count on these four tags alone, whereas epub:type and role count on whichever
  // element carries them.
  return (tag == GUMBO_TAG_ASIDE || tag == GUMBO_TAG_DIV || tag == GUMBO_TAG_LI || tag == GUMBO_TAG_P) &&
         has_any(node, "class", {"footnote", "endnote"});
}

bool is_note_list(const GumboNode* node) {
  return has_any(node, "epub:type", {"footnotes", "endnotes", "rearnotes"}) ||
         has_any(node, "role", {"doc-endnotes", "doc-footnotes"}) ||
         has_any(node, "class", {"footnotes", "endnotes", "references", "reflist", "mw-references-wrap"});
}

bool is_marked_back_link(const GumboNode* a) {
  if (has_token(a, "role", "doc-backlink") ||
      has_any(a, "class",
              {"footnote-back", "footnote-backref", "backlink", "backref", "fn-backref", "reversefootnote",
               "footnote-return"}))
    return true;
  return is_arrow(short_text(a, 8));
}

bool is_note_decoration(const GumboNode* node) {
  return has_any(node, "class", {"mw-cite-backlink", "cite-backlink"});
}

std::vector<Footnote> resolve_notes(std::span<Blocks> parts, std::vector<Footnote> notes,
                                    Blocks& unreferenced) {
  Numbering numbering(notes);
  auto count = [&](long owner) {
    // `owner` is captured by value, since the outer lambda's parameter is gone by the time the
    // visitor runs.
    return [&, owner](Inlines& ins, std::size_t i) {
      numbering.use(numbering.find(ins[i].text), owner);
      return i;
    };
  };
  for (Blocks& part : parts) for_each_ref(part, count(-1));
  // References inside a note count even if that note turns out to be unreferenced: if note 0 is
  // cited nowhere but cites note 1, note 1 is still numbered.
  for (std::size_t n = 0; n < notes.size(); ++n) for_each_ref(notes[n].blocks, count(static_cast<long>(n)));
  numbering.number();
  auto rewrite = [&](Inlines& ins, std::size_t i) {
    const std::string& label = numbering.label(numbering.find(ins[i].text));
    if (label.empty()) return restore_link(ins, i);
    ins[i].text = label;
    ins[i].children.clear();
    return i;
  };
  for (Blocks& part : parts) for_each_ref(part, rewrite);
  std::vector<Footnote> out;
  for (std::size_t n = 0; n < notes.size(); ++n) {
    // Rewritten before the blocks are moved out below, for referenced and unreferenced notes
    // alike.
    for_each_ref(notes[n].blocks, rewrite);
    if (numbering.used(n)) {
      // out.size() is the number of referenced notes before this one, so the label equals the one
      // number() gave it.
      out.push_back(Footnote{label_text(out.size()), std::move(notes[n].blocks)});
    } else {
      for (Block& b : notes[n].blocks) unreferenced.push_back(std::move(b));
    }
  }
  return out;
}

// A mark is "\x01" and the reference's index in the place of a label: the writer puts
// it as "[^\x01N]", which no escaped text can hold.
void StreamedNotes::_mark(Blocks& blocks, std::size_t owner) {
  for_each_ref(blocks, [&](Inlines& ins, std::size_t i) {
    Document alone;
    // The link is rendered now, as a paragraph of its own, because finish() works on Markdown text
    // and can no longer reach the inlines. The trailing newlines go, as the result is put into
    // running text.
    alone.blocks.push_back(Block::paragraph(std::move(ins[i].children)));
    std::string fallback = markdown::render(alone);
    while (!fallback.empty() && fallback.back() == '\n') fallback.pop_back();
    refs_.push_back(Ref{std::move(ins[i].text), std::move(fallback), owner});
    // refs_ grows across calls, so an index stays unique over the whole page; the first mark holds
    // "0".
    ins[i].text = '\x01' + std::to_string(refs_.size() - 1);
    ins[i].children.clear();
    return i;
  });
}

std::string StreamedNotes::finish(std::string markdown, std::vector<Footnote> notes) {
  // The notes' own references need entries in refs_ before the uses are counted, and marks before
  // the notes are rendered.
  for (std::size_t n = 0; n < notes.size(); ++n) _mark(notes[n].blocks, n);
  // With references but no notes the work goes on, as the marks must still be replaced by their
  // links.
  if (refs_.empty() && notes.empty()) return markdown;
  Numbering numbering(notes);
  std::vector<long> target(refs_.size());
  for (std::size_t r = 0; r < refs_.size(); ++r) {
    target[r] = numbering.find(refs_[r].key);
    numbering.use(target[r], refs_[r].owner == NONE ? -1 : static_cast<long>(refs_[r].owner));
  }
  numbering.number();
  Document tail;
  for (std::size_t n = 0; n < notes.size(); ++n) {
    if (numbering.used(n)) {
      tail.footnotes.push_back(Footnote{numbering.label(static_cast<long>(n)), std::move(notes[n].blocks)});
    } else {
      for (Block& b : notes[n].blocks) tail.blocks.push_back(std::move(b));
    }
  }
  // The rendered notes still hold marks, so they join the page text before the replacement pass.
  std::string rest = markdown::render(tail);
  if (!rest.empty()) {
    if (!markdown.empty()) markdown += '\n';
    markdown += rest;
  }
  // Marks to labels, in one pass.
  std::string out;
  out.reserve(markdown.size());
  for (std::size_t i = 0; i < markdown.size();) {
    std::size_t at = markdown.find("[^\x01", i);
    if (at == std::string::npos) {
      out.append(markdown, i, std::string::npos);
      break;
    }
    out.append(markdown, i, at - i);
    std::size_t p = at + 3, r = 0;
    // Stopping once r exceeds the number of references keeps a long run of digits from
    // overflowing; such a run then fails the test below.
    while (p < markdown.size() && markdown[p] >= '0' && markdown[p] <= '9' && r <= refs_.size())
      r = r * 10 + static_cast<std::size_t>(markdown[p++] - '0');
    // Without digits, a closing bracket or a known index this is no mark: its three opening bytes
    // are copied and the scan resumes after them.
    if (p == at + 3 || p >= markdown.size() || markdown[p] != ']' || r >= refs_.size()) {
      out.append(markdown, at, 3);
      i = at + 3;
      continue;
    }
    const std::string& label = numbering.label(target[r]);
    // Empty when the key leads to no note or to one cited by itself alone. Replacements go to
    // `out` and are not scanned again.
    if (label.empty())
      out += refs_[r].fallback;
    else
      out += "[^" + label + "]";
    i = p + 1;
  }
  return out;
}

}  // namespace vellumo::readers
