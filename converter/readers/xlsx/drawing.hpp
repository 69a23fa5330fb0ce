// The text of text boxes and shapes anchored on a worksheet (its drawing part), which
// sits over the cells and would otherwise be lost: "Start typing below…".
#pragma once

#include <string>
#include <string_view>

#include "converter/zip_reader.hpp"

namespace vellumo::readers::xlsx {

// Appends "### Text boxes" and the shapes' text, top to bottom, left to right, when the
// sheet's drawing holds any. A drawing that cannot be read is left out with a line in the
// log; the sheet's table stands.
void append_drawing_text(ContainerReader& package, const std::string& sheet_part, std::string_view sheet_name,
                         std::string& out);

}  // namespace vellumo::readers::xlsx
