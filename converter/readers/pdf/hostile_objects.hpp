// What the engine would choke on, made harmless in one opened document before it reads a
// page: each change is to that document's own copy of the objects (every thread holds its
// own), so it holds for any arrangement of threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class PDFDoc;

namespace vellumo::pdf {

// A page with more annotations than this keeps its first ones only. The engine refuses a
// page of more than 10 000 outright, and every page after it, and costs grow with their
// square below that; the reader reads at most 2000 links and 2000 fields of a page.
constexpr std::size_t MAX_ANNOTATIONS = 2000;

// Bounds the annotations of every page of the page tree; at most `max_nodes` of its nodes
// are looked at. Returns how many pages had theirs cut.
int bound_annotations(PDFDoc& doc, std::size_t max_nodes);

// A page's streams whose cost no time budget reaches: JBIG2 and JPEG 2000 images, which
// the engine decodes whole and at once, declaring more pixels than the page can show (or
// more than their data can hold); content or forms given in an image encoding, holding
// more than any page's content, or drawing such an image inline. Each is replaced in `doc` by an empty
// stream, so that neither the text pass nor drawing the page decodes it. Returns one line for each stream
// left out; empty when none was.
std::vector<std::string> leave_out_costly_streams(PDFDoc& doc, int index);

// Why the content the engine's page itself holds is not to be drawn, after the above
// ("" when it may be): when the file's table of objects was rebuilt after the engine made
// the page, the page holds what the table gave before, which may not be what was judged.
std::string costly_page_contents(PDFDoc& doc, int index);

}  // namespace vellumo::pdf
