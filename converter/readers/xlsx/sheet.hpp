// One worksheet to one GitHub table. The sheet XML is streamed through a scanner, never
// held as a tree; each cell keeps only its displayed text (shared strings by index), and
// the rows go out through the writer's row function once the used range is known.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/converter.hpp"
#include "converter/readers/xlsx/parts.hpp"

namespace vellumo::readers::xlsx {

// Cells that refer to shared strings the workbook does not have: they stay empty.
struct MissingStrings {
  std::size_t cells = 0;
  std::string first_sheet;
  std::string first_index;
};

struct SheetContext {
  const CellStyles& styles;
  const SharedStrings& strings;
  ooxml::DateSystem dates;
  std::string_view name;    // for messages
  MissingStrings& missing;  // counted across the workbook
};

// Appends the table of the sheet's used range, or "*(empty sheet)*", ending in "\n".
// `budget` is the number of Markdown bytes still allowed; a sheet that would need more
// fails with a ConversionError.
void append_sheet(ContainerReader& package, const std::string& part, const SheetContext& context,
                  const ConverterOptions& options, std::string& out, std::size_t& budget);

}  // namespace vellumo::readers::xlsx
