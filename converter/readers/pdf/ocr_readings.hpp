// A page read more than once: by models of other languages where the first reading is
// unsure, and again line by line where the engine's layout analysis went wrong. These
// pure steps are compiled into both the OCR module, which uses them between readings, and
// the program, whose tests check them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "converter/readers/pdf/ocr_module.hpp"

namespace vellumo::pdf {

// A line's first short word read with less confidence may be a misread list label.
inline constexpr float UNSURE_LABEL = 60;

// The mean confidence of a line's words, each counted by its length.
float mean_confidence(const OcrLine& line);
std::size_t char_count(const OcrLine& line);

// A second reading of the same page (or of some of its lines) merged into the first: each
// stretch of a line that both read goes to the reading whose words there are surer, by
// `margin` at least for `other` to win. Only lines with `open[i]` true take words from
// `other` (all of them when `open` is empty).
void merge_readings(std::vector<OcrLine>& lines, const std::vector<OcrLine>& other, float margin,
                    const std::vector<bool>& open = {});

// Words set one below the other in one line: a column of labels or figures that the engine
// took for a line of its own.
bool stacked(const OcrLine& line);

// The line's box made the union of its words' boxes.
void fit_line_box(OcrLine& line);

// Whether most letters of a line are of a right-to-left script.
bool right_to_left(const OcrLine& line);

// Right-to-left lines whose words came in drawing order (a reading merged in took the line
// for a left-to-right one) put in logical order: from the right, a run of left-to-right
// words (Latin, figures among them) kept in its own order.
void logical_order(std::vector<OcrLine>& lines);

// Whether a word is a number label with its mark, "12." or "3)", or one read in drawing
// order beside right-to-left text (".12").
bool number_label(const std::string& text);

// List labels the engine misread, mended from the list they stand in: a right-to-left
// line's number label read in drawing order (".1" for "1."), and a label that lost its
// full stop or was misread ("2" or "22ء" for "2.") where it stands in line with the
// labels before and after it and fits their count.
void mend_labels(std::vector<OcrLine>& lines);

// Puts `line` among `lines` in reading order. On the band of a line, within its width or
// within the width of a line just above or below (a word the engine left out of it, a
// table's last cell), its words join that line in the line's order; otherwise it goes
// before the first line lower on the page that shares some of its width. The boxes are
// compared as they stand once the page is turned by `skew` degrees.
void insert_in_reading_order(std::vector<OcrLine>& lines, OcrLine line, float skew = 0);

// Boxes turned by `degrees` about (cx, cy), as the image would be to stand the lines level.
void straighten(std::vector<OcrLine>& lines, float degrees, float cx, float cy);

}  // namespace vellumo::pdf
