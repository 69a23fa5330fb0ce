#include "converter/document_converter.hpp"

#include <fmt/format.h>

#include "app/file_names.hpp"
#include "converter/readers/readers.hpp"

namespace vellumo {

std::string DocumentConverter::convert(const std::string& path, const ConverterOptions& options) {
  const std::string ext = lower_ascii(extension(path));
  if (ext == ".txt") return readers::read_plain_text(path, options);
  if (ext == ".csv") return readers::read_csv(path, options);
  if (ext == ".json") return readers::read_json(path, options);
  if (ext == ".xml") return readers::read_xml(path, options);
  if (ext == ".html" || ext == ".htm") return readers::read_html(path, options);
  if (ext == ".epub") return readers::read_epub(path, options);
  if (ext == ".pptx") return readers::read_pptx(path, options);
  if (ext == ".xlsx") return readers::read_xlsx(path, options);
  if (ext == ".docx") return readers::read_docx(path, options);
  if (ext == ".pdf") return readers::read_pdf(path, options);
  throw ConversionError(ext.empty() ? "unsupported file type" : fmt::format("unsupported file type {}", ext));
}

}  // namespace vellumo
