// XLSX workbooks to Markdown: one "## {sheet name}" section per sheet, in workbook order,
// each with the table of its used range.
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "base/file_names.hpp"
#include "converter/conversion_note.hpp"
#include "converter/document.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/output_limit.hpp"
#include "converter/readers.hpp"
#include "converter/readers/xlsx/drawing.hpp"
#include "converter/readers/xlsx/parts.hpp"
#include "converter/readers/xlsx/sheet.hpp"

namespace vellumo::readers {

namespace {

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
  // Shared strings make the Markdown of a small workbook arbitrarily long: the budget
  // is counted while the sheets are written, not after.
  std::error_code ec;
  const auto source_bytes = std::filesystem::file_size(fs_path(path), ec);
  std::size_t budget = static_cast<std::size_t>(output_budget(ec ? 0 : source_bytes));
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
    log_conversion_note(
        fmt::format("{} cell(s) refer to shared strings the workbook does not have (first in the sheet "
                    "\"{}\", string {}); they are left empty",
                    missing.cells, missing.first_sheet, missing.first_index));
  return out;
}

}  // namespace vellumo::readers
