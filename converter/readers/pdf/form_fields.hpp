// Form field values and free-text notes become words on the page's lines, each after
// its label: at the end of the line it stands beside, after the label over its box (a
// box's label set at its top), or before the word right of a tick box; otherwise as a
// line of its own where it sits in the reading order. The pieces of a form's row are
// then one line, read left to right.
#pragma once

#include <vector>

#include "converter/readers/pdf/page_text.hpp"
#include "converter/readers/pdf/tables.hpp"

namespace vellumo::pdf {

void place_texts(PageText& page, const std::vector<PlacedText>& placed);

// What the form's field boxes across the band from `top` to `bottom` of a page make of the
// table found there: none lie there, or they hold a grid of values (three rows of boxes or
// more, most rows with two or more, as a list of dependents has), or they are the boxes of a form's lines,
// one or so a row (a label then its box), which are no table. A page of a form (a few field boxes at least,
// no right-to-left text) is read row by row, as it is filled in: the words that share a baseline make one
// line, left to right, top to bottom; text set upright in the margin stays a line of its own where its top
// is.
bool form_page(const PageText& page);
PageText form_rows(const PageText& page);

enum class FieldBand { none, grid, boxes };
FieldBand field_band(const std::vector<Rect>& fields, float top, float bottom);

}  // namespace vellumo::pdf
