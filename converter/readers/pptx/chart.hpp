// Charts of a slide deck as text: "### Chart: {title}" and a table of the data cached in
// the chart part, categories down and one column per series.
#pragma once

#include <pugixml.hpp>

#include "converter/document.hpp"

namespace vellumo::pptx {

// The blocks for a parsed chart part (c:chartSpace). Values are written as cached.
Blocks chart_blocks(const pugi::xml_document& chart);

}  // namespace vellumo::pptx
