// A page's text once laid out: paragraphs, list items, tables and footnotes, holding
// styled runs instead of word boxes, so that a finished page costs little to keep.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace vellumo::pdf {

struct Run {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool note_ref = false;  // `text` is a footnote label
  std::string link;
};
using Runs = std::vector<Run>;

struct TextBlock {
  // `lines`: visual lines kept apart, one Runs each in `rows`; `code`: a listing in `text`.
  enum class Kind { paragraph, list_item, table, footnote, lines, code };
  Kind kind = Kind::paragraph;
  Runs runs;
  float size = 0;         // the size most of its characters have
  bool all_bold = false;  // every word bold (a heading set in body size)
  bool all_italic = false;
  int lines = 0;
  std::size_t chars = 0;
  // A paragraph cut by the end of a column or page may go on in the next block.
  bool starts_flow = false;
  bool ends_flow = false;
  bool last_line_full = false;  // its last line reaches the column's right edge
  // List items.
  bool ordered = false;
  int number = 1;
  float marker_x = 0;         // the marker's indentation from the line's start side
  std::string marker_label;   // an ordered item's label as printed
  bool marker_plain = false;  // "3." or "3)"
  bool rtl = false;           // its lines read right to left
  bool upright = false;       // set along the page's edge (a label in the margin): no heading
  bool scanned = false;       // read by OCR: its size is measured, not set
  bool by_hand = false;       // `lines` broken by hand (an address, a title block), not aligned in columns
  bool run_in = false;        // a bold head that opened the paragraph after it ("Setup." ...)
  // Tables: rows of cells.
  std::vector<std::vector<Runs>> rows;
  int header_rows = -1;                          // -1: not known from the page
  std::vector<std::pair<float, float>> columns;  // extents, to join a table's next page
  std::string text;
  // Footnotes.
  std::string label;
  int page = 0;
};

// A document's blocks: a deque grows without copying itself, and holds no spare room.
using TextBlocks = std::deque<TextBlock>;

// Plain text of runs, as joined.
std::string runs_text(const Runs& runs);

}  // namespace vellumo::pdf
