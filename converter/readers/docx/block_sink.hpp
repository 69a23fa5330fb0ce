// Collects the blocks of one container of a Word document (the body, a cell, a note, a
// text box) and builds Markdown lists from numbered paragraphs as they come: nesting by
// level, a new list where the numbering restarts, continuation paragraphs in their item.
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "converter/document.hpp"
#include "converter/readers/docx/inlines.hpp"
#include "converter/readers/docx/numbering.hpp"

namespace vellumo::docx {

inline constexpr int MAX_LIST_NUMBER = 999'999'999;  // the largest start a Markdown list can have

class BlockSink {
 public:
  explicit BlockSink(Blocks& out) : out_(out) {}

  void block(Block b) {
    close_lists(0);
    if (b.type == Block::Type::code_block && last_ == Last::code) {
      out_.back().text += '\n';
      out_.back().text += b.text;
      return;
    }
    seal_code();
    if (b.type == Block::Type::block_quote && last_ == Last::quote) {
      std::move(b.children.begin(), b.children.end(), std::back_inserter(out_.back().children));
      return;
    }
    last_ = b.type == Block::Type::code_block    ? Last::code
            : b.type == Block::Type::block_quote ? Last::quote
                                                 : Last::other;
    out_.push_back(std::move(b));
  }

  // A list item; a non-empty `label` is kept as Word shows it, in a list of labelled items.
  void item(int level, const ListLevel& format, int number, const std::string& label, Block paragraph) {
    seal_code();
    last_ = Last::other;
    const bool labelled = !label.empty();
    const bool ordered = format.ordered && !labelled;
    while (!open_.empty() && open_.back().level > level) close_one();
    if (!open_.empty() && open_.back().level == level) {
      const OpenList& top = open_.back();
      const bool continues = top.labelled == labelled && top.list.ordered == ordered &&
                             (!ordered || number == top.last_number + 1);
      if (!continues) close_one();
    }
    if (open_.empty() || open_.back().level < level) {
      OpenList l;
      l.level = level;
      l.indent = format.indent;
      l.labelled = labelled;
      l.list.type = Block::Type::list;
      l.list.ordered = ordered;
      l.list.start = std::clamp(number, 0, MAX_LIST_NUMBER);
      open_.push_back(std::move(l));
    }
    open_.back().last_number = number;
    open_.back().list.items.push_back(Blocks{});
    open_.back().list.items.back().push_back(std::move(paragraph));
    if (labelled) open_.back().list.labels.push_back(label);
  }

  // A paragraph of the item at `level` (a numbered paragraph whose marker is blank).
  void continuation(int level, Block paragraph) {
    while (open_.size() > 1 && open_.back().level > level) close_one();
    if (open_.empty()) {
      block(std::move(paragraph));
      return;
    }
    open_.back().list.items.back().push_back(std::move(paragraph));
  }

  // An unnumbered paragraph indented under an open list item belongs to that item.
  bool continuation_by_indent(std::optional<int> indent, Block& paragraph) {
    if (open_.empty() || !indent || *indent <= 0) return false;
    std::size_t found = open_.size();
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i].indent && *open_[i].indent <= *indent) {
        found = i;
        break;
      }
    }
    if (found == open_.size()) return false;
    close_lists(found + 1);
    open_.back().list.items.back().push_back(std::move(paragraph));
    return true;
  }

  void finish() {
    close_lists(0);
    seal_code();
  }

  // Where the blocks go.
  const Blocks& target() const { return out_; }

 private:
  struct OpenList {
    int level = 0;
    int last_number = 0;
    bool labelled = false;
    std::optional<int> indent;
    Block list;
  };
  enum class Last { other, code, quote };

  void close_one() {
    Block list = std::move(open_.back().list);
    open_.pop_back();
    if (open_.empty()) {
      out_.push_back(std::move(list));
    } else {
      open_.back().list.items.back().push_back(std::move(list));
    }
  }
  void close_lists(std::size_t keep) {
    while (open_.size() > keep) close_one();
  }
  // A code block ends: blank lines at its end go, and a block of nothing goes entirely.
  void seal_code() {
    if (last_ != Last::code || out_.empty()) return;
    std::string& text = out_.back().text;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
      text.pop_back();
    if (is_blank_text(text)) out_.pop_back();
    last_ = Last::other;
  }

  Blocks& out_;
  std::vector<OpenList> open_;
  Last last_ = Last::other;
};

}  // namespace vellumo::docx
