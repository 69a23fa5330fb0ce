// Headings made by direct formatting: a document that uses no heading styles may still
// set its headings apart by size alone ("Quarterly Operations Review" in 20 pt bold above
// 11 pt text). Short standalone paragraphs of the body whose text is all clearly larger
// than the body text's become headings, the largest size level 1. The body reader tells
// what it meets as it goes; the levels are known once the whole body has been read.
#pragma once

#include <cstddef>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumo::docx {

class DirectHeadings {
 public:
  // A paragraph of the body with a heading style or outline level: the document says
  // what its headings are, and none are made here (the Title style alone does not count).
  void styled(bool title);
  // A paragraph of the body: `smallest` is the least size of its text (half-points),
  // `text` what it shows. `standalone` says it is a plain paragraph of one line (no list
  // item, no line break, no row of links) written as the block at `block`.
  void paragraph(std::size_t block, int smallest, std::string_view text, bool standalone);
  // Text elsewhere (a table cell, a text box): it counts for the size of the body text.
  void other_text(int smallest, std::size_t chars);
  // The blocks that are headings, with their levels (1-6).
  std::vector<std::pair<std::size_t, int>> levels() const;

 private:
  struct Candidate {
    std::size_t block;
    int size;
    std::size_t ordinal;  // of the body paragraph: neighbours of one size are lines of prose
  };
  std::map<int, std::size_t> chars_by_size_;
  std::vector<Candidate> candidates_;
  std::size_t paragraphs_ = 0;
  bool styled_ = false;
  bool title_ = false;
};

}  // namespace vellumo::docx
