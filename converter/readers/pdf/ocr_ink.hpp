// Measures taken on a page's thresholded ink (1 bit a pixel, 1 for ink) in the OCR module:
// how heavy and how slanted the type of a word is, which the engine does not say, and the
// ink that no word the engine read covers (text its layout analysis missed).
#pragma once

#include <vector>

struct Pix;

namespace vellumo::pdf::ink {

struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels; x1 and y1 exclusive
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

// The strokes' mean width in pixels on a grey image (8 bits, 0 black): twice the ink's area
// over the length of its outline, the ink taken darker than halfway from the box's paper
// to its darkest ink, so that a word printed light (a heading in colour) measures as wide
// as it is drawn.
float stroke_width(const Pix* grey, PixelBox box);

// The height in pixels of the band of rows around the densest one that hold at least
// `share` of its ink, over the boxes of a line's words each aligned on its densest row
// (so that a line turned a little keeps its band).
int core_height(const Pix* bin, const std::vector<PixelBox>& words, float share);

// The share of `box` that is ink.
float coverage(const Pix* bin, PixelBox box);

// The shear (the tangent of the angle, 0 to 0.35) that stands the strokes in `box` most
// upright: 0 for roman type, about 0.2 for italics.
float slant(const Pix* bin, PixelBox box);

// The pieces of ink (8-connected) within `area`, each as its box on the page.
std::vector<PixelBox> pieces(const Pix* bin, PixelBox area);

// What two marks one above the other in `mark` are, on a line `line_height` pixels tall:
// ';' when the lower one has a comma's tail, ':' when both are dots, 0 when the ink says
// neither (a speck, a letter beside them).
char colon_or_semicolon(const Pix* bin, PixelBox mark, int line_height);

// Whether a thin bar of ink lies in `gap` across most of its width, clear of its top (a
// dash crossing it there stands too high), and no more than a `cell` of pixels beyond it:
// an underscore between two words.
bool low_bar(const Pix* bin, PixelBox gap, int line_height, int cell);

// The ink of pictures on a page: pieces of ink taller and wider than `line_height` pixels
// many times over that fill a good share of their box (the hatching of an engraving, a
// photograph's grain), where frames, a table's rules and diagrams are thin lines.
class PictureInk {
 public:
  PictureInk(const Pix* bin, int line_height);
  ~PictureInk();
  PictureInk(const PictureInk&) = delete;
  PictureInk& operator=(const PictureInk&) = delete;
  bool empty() const { return pieces_.empty(); }
  // The share of the ink in `box` (a word's) that is a picture's, not counting a piece the
  // box holds whole (a letter of display type).
  float share(PixelBox box) const;
  // Whether the middle of `box` lies within a picture (one of less than half the page: a
  // frame joined to a drawing holds the whole page).
  bool within(PixelBox box) const;

 private:
  struct Piece {
    PixelBox box;
    Pix* ink;
  };
  const Pix* bin_;
  std::vector<Piece> pieces_;
};

// Whether a full stop stands beside figures in `figures`, within `beside` (the blank between
// them and the next word): a small round dot of ink on their baseline, that the engine took
// for a speck.
bool full_stop(const Pix* bin, PixelBox figures, PixelBox beside);

// Ink outside every box of `read`: pieces of about the height of a line of text
// (`line_height` pixels) side by side gathered into line-shaped boxes, at most `most`,
// the widest first; and round marks alone, smaller than letters (bullets). Specks, rules
// and drawings are left out.
struct Unread {
  std::vector<PixelBox> lines;
  std::vector<PixelBox> marks;
};
Unread unread_ink(const Pix* bin, const std::vector<PixelBox>& read, int line_height, std::size_t most);

}  // namespace vellumo::pdf::ink
