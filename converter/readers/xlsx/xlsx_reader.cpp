// XLSX workbooks to Markdown: one "## {sheet name}" section per sheet, in workbook order,
// each with the table of its used range.
#include <fmt/format.h>

#include "app/error_log.hpp"
#include "converter/document.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/readers/readers.hpp"
#include "converter/readers/xlsx/drawing.hpp"
#include "converter/readers/xlsx/parts.hpp"
#include "converter/readers/xlsx/sheet.hpp"

namespace vellumo::readers {

namespace {

// The most Markdown one workbook may produce: a sparse sheet that spans the whole grid
// would otherwise ask for tens of gigabytes of empty cells.
constexpr std::size_t MAX_MARKDOWN_BYTES = std::size_t{1} << 30;

std::string sheet_heading(const xlsx::SheetEntry& sheet) {
  Document doc;
  doc.blocks.push_back(
      Block::heading(2, {Inline::plain(sheet.hidden ? sheet.name + " (hidden)" : sheet.name)}));
  return markdown::render(doc);
}

}  // namespace

std::string read_xlsx(const std::string& path, const ConverterOptions& options) {
  ContainerReader package(path, "XLSX");
  const xlsx::Workbook book = xlsx::read_workbook(package);
  xlsx::CellStyles styles;
  styles.load(package, book.styles_part);
  xlsx::SharedStrings strings;
  strings.load(package, book.strings_part);

  std::string out;
  std::size_t budget = MAX_MARKDOWN_BYTES;
  xlsx::MissingStrings missing;
  for (const xlsx::SheetEntry& sheet : book.sheets) {
    if (!out.empty()) out += '\n';
    out += sheet_heading(sheet);
    out += '\n';
    const xlsx::SheetContext context{styles, strings, book.dates, sheet.name, missing};
    xlsx::append_sheet(package, sheet.part, context, options, out, budget);
    if (!sheet.part.empty()) xlsx::append_drawing_text(package, sheet.part, sheet.name, out);
  }
  // Excel opens such a workbook with the cells empty; so do we, and say so once.
  if (missing.cells > 0)
    _log(
        fmt::format("XLSX: {} cell(s) refer to shared strings the workbook does not have (first in the sheet "
                    "\"{}\", string {}); they are left empty: {}",
                    missing.cells, missing.first_sheet, missing.first_index, path));
  return out;
}

}  // namespace vellumo::readers
