// The type of a scanned page's lines, which the engine does not give: each line's size from
// the heights of letters whose shape says how tall they are (sizes of one page gathered
// into a few, as set), weight and slant from the strokes measured on the ink, fixed pitch
// where the characters stand on a regular grid.
#pragma once

#include <vector>

#include "converter/readers/pdf/ocr_module.hpp"
#include "converter/readers/pdf/text_block.hpp"

namespace vellumo::pdf {

struct WordType {
  bool bold = false;
  bool italic = false;
};

struct LineType {
  float size = 0;
  bool mono = false;
  float pitch = 0;  // of a fixed-pitch line: the advance of one character, in points
  std::vector<WordType> words;
};

// One type per line of `lines`, each with one WordType per word.
std::vector<LineType> type_lines(const std::vector<OcrLine>& lines);

// A line's size in points from its letters (0 when none tells it).
float letter_size(const OcrLine& line);

// Sizes measured on scanned pages vary from page to page a little: a size of a scanned
// block near a size used more often is taken for that one, so that headings set alike
// rank alike. `body` (the document's body size) is settled with them.
void settle_scanned_sizes(TextBlocks& blocks, float& body);

// The pitch of a line whose characters stand on a regular grid, 0 for proportional type
// (or too few characters to tell).
float fixed_pitch(const OcrLine& line);

}  // namespace vellumo::pdf
