// What the PDF reader knows about one page once Poppler has been asked: glyphs with
// their boxes and fonts (RawPage), then words gathered into lines (PageText). Coordinates
// are points with the origin at the page's top left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellumo::pdf {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

struct FontStyle {
  float size = 0;
  bool bold = false;
  bool italic = false;
  bool mono = false;  // fixed pitch
};

// A straight ruling line the page draws: a stroked segment or a thin filled rectangle.
struct Rule {
  bool horizontal = true;
  float pos = 0;           // y of a horizontal rule, x of a vertical one
  float from = 0, to = 0;  // its extent along the other axis
};

// A shape drawn that is no rule: a fill (a chart's bar, a cell's shading) or a slanted or
// curved stroke (a chart's series), by its bounding box.
struct Shape {
  Rect box;
  bool filled = true;
};

struct Glyph {
  char32_t code = 0;  // '\n' ends one of Poppler's lines
  Rect box;
  std::uint32_t font = 0;  // index into RawPage::fonts
};

struct LinkArea {
  Rect box;
  std::string uri;
};

// Text that sits on the page outside its content: a form field's value, a free-text
// annotation's contents. Lines are split at '\n'.
struct PlacedText {
  Rect box;
  std::string text;  // UTF-8
  float size = 0;    // 0: from the box
};

struct RawPage {
  float width = 0, height = 0;
  std::vector<Glyph> glyphs;  // in Poppler's reading order
  std::vector<FontStyle> fonts;
  std::vector<LinkArea> links;
  std::vector<Rule> rules;
  std::vector<Shape> shapes;
  bool paths_capped = false;          // too many paths to read: the page is read as text only
  bool over_budget = false;           // drawing it took too long: left out, and not worth rendering either
  bool missing = false;               // the page tree does not lead to it: the tree is damaged
  std::string skipped;                // why the whole page was left out ("drawing it took more than 10 s")
  std::vector<std::string> left_out;  // what of it was left out, and why ("an image was left out: ...")
  std::vector<PlacedText> placed;
  std::vector<Rect> fields;  // the boxes of the page's form fields, filled in or empty
  // Read by OCR: the glyphs come in reading order, right-to-left words too, not in the
  // order they are drawn (no line is reordered), and their sizes are measured, not set.
  bool scanned = false;
  // Text turned another way than the page's (a table set sideways), each in its own frame.
  std::vector<RawPage> turned;
};

struct Word {
  std::string text;  // UTF-8, ligatures expanded
  Rect box;
  float size = 0;
  bool bold = false;
  bool italic = false;
  bool mono = false;
  bool superscript = false;  // smaller and raised above its line
  int link = -1;             // index into PageText::links
  float gap_before = -1;     // blank space before the word on its line; -1 at the line start
  bool spaced = false;       // a space character stood before it
  bool field = false;        // the value of a form's field
};

struct Line {
  std::vector<Word> words;
  Rect box;
  float size = 0;    // the size most of its characters have
  bool rtl = false;  // reads right to left: its words are in logical order, its start is at the right

  // Far taller than its type: set upright along the page's edge (a label in the margin).
  bool upright() const { return box.height() > 2.5f * (size > 1 ? size : 1.0f); }
};

struct PageText {
  float width = 0, height = 0;
  bool scanned = false;  // read by OCR
  std::vector<Line> lines;
  std::vector<std::string> links;
  std::vector<Rule> rules;
  std::vector<Shape> shapes;
  std::vector<Rect> fields;  // the boxes of the page's form fields, filled in or empty
};

// A title of the document outline, its depth from 1, and its page from 0 (-1: unknown).
struct OutlineEntry {
  std::string title;
  int level = 1;
  int page = -1;
};

}  // namespace vellumo::pdf
