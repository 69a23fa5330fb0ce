// A page read more than once: by models of other languages where the first reading is
// unsure, and again line by line where the engine's layout analysis went wrong. These
// pure steps are compiled into both the OCR module, which uses them between readings, and
// the program, whose tests check them.
#pragma once

#include <cstddef>
#include <vector>

#include "converter/readers/pdf/ocr_module.hpp"

namespace vellumo::pdf {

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

// Puts `line` among `lines` in reading order: before the first line lower on the page that
// shares some of its width.
void insert_in_reading_order(std::vector<OcrLine>& lines, OcrLine line);

}  // namespace vellumo::pdf
