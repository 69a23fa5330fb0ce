// Footnotes of pages and books. While a page is walked, links that look like note
// references become footnote_ref inlines (text: the key of the place they point at,
// children: the link as written) and the notes they point at leave the flow. Once the
// whole page or book is read, the notes that are referenced are numbered in the order
// they stand, references to anything else get their link back, and notes nobody points
// at stay as ordinary text.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "converter/document.hpp"

namespace vellumo::readers {

// Keys of the places note references point at and of the references themselves, kept
// across the chapters of a book, whose notes often stand in a chapter of their own.
struct NoteMarks {
  std::unordered_set<std::string> targets;
  std::unordered_set<std::string> references;
  // Elements that may still be searched for a back-link: the search runs once per
  // candidate note, and a hostile page holds any number of those.
  std::size_t search_budget = std::size_t{1} << 22;
};

// Whether a whitespace-separated attribute value holds `token` (ASCII case ignored).
bool has_token(const GumboNode* node, const char* attribute, std::string_view token);

// A link marked as a note reference (EPUB's noteref, the ARIA role, the usual classes).
bool is_marked_note_ref(const GumboNode* a);
// A link shaped like one: a short label ("1", "[2]", "*", "iv") in or around a <sup>.
bool looks_like_note_ref(const GumboNode* a, bool in_sup);
// An element marked as a note itself (EPUB's footnote and endnote, the ARIA roles).
bool is_marked_note(const GumboNode* node);
// A container of notes: its items with ids are notes.
bool is_note_list(const GumboNode* node);
// Inside a note: a link back to its reference (marked as such, or just an arrow).
bool is_marked_back_link(const GumboNode* a);
// Inside a note: decoration around its back-links (a wiki's "^ a b" links).
bool is_note_decoration(const GumboNode* node);
// Whether `node` holds, within the budget, a link whose `href` leads to a reference.
// `key_of_href` maps an href to the key space of `marks`.
template <class KeyOfHref>
bool holds_back_link(const GumboNode* node, NoteMarks& marks, const KeyOfHref& key_of_href);

// Notes of a book or page, numbered and with their references rewritten in `parts` (and
// in the notes themselves). Returns the referenced notes labelled "1", "2", ... in the
// order they stand; the blocks of the notes nobody points at go to `unreferenced`.
std::vector<Footnote> resolve_notes(std::span<Blocks> parts, std::vector<Footnote> notes,
                                    Blocks& unreferenced);

// The same for a page written block by block: each block's references are marked before
// it is rendered, and `finish` completes the Markdown once the notes are known.
class StreamedNotes {
 public:
  void mark(Blocks& blocks) { _mark(blocks, NONE); }
  // Appends the unreferenced notes and the definitions to `markdown` and puts the
  // labels (or the links as written) where the marks stand.
  std::string finish(std::string markdown, std::vector<Footnote> notes);

 private:
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  struct Ref {
    std::string key;
    std::string fallback;  // the link as Markdown
    std::size_t owner;     // the note it stands in, or NONE
  };
  void _mark(Blocks& blocks, std::size_t owner);
  std::vector<Ref> refs_;
};

// --- template definition

template <class KeyOfHref>
bool holds_back_link(const GumboNode* node, NoteMarks& marks, const KeyOfHref& key_of_href) {
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty() && marks.search_budget > 0) {
    --marks.search_budget;
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    if (n->v.element.tag == GUMBO_TAG_A && n != node) {
      if (is_marked_back_link(n)) return true;
      for (unsigned i = 0; i < n->v.element.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(n->v.element.attributes.data[i]);
        if (std::string_view(a->name) == "href" && marks.references.count(key_of_href(a->value))) return true;
      }
    }
    const GumboVector& kids = n->v.element.children;
    for (unsigned k = kids.length; k-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids.data[k]));
  }
  return false;
}

}  // namespace vellumo::readers
