#include "converter/document_converter.hpp"

#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "base/file_names.hpp"
#include "converter/conversion_note.hpp"
#include "converter/output_limit.hpp"
#include "converter/pdf_module.hpp"
#include "converter/readers.hpp"
#include "converter/source_file.hpp"

namespace vellumo {

namespace {

using Reader = std::string (*)(const std::string&, const ConverterOptions&);

Reader reader_for(const std::string& ext) {
  if (ext == ".txt") return readers::read_plain_text;
  if (ext == ".csv") return readers::read_csv;
  if (ext == ".json") return readers::read_json;
  if (ext == ".xml") return readers::read_xml;
  if (ext == ".html" || ext == ".htm") return readers::read_html;
  if (ext == ".epub") return readers::read_epub;
  if (ext == ".pptx") return readers::read_pptx;
  if (ext == ".xlsx") return readers::read_xlsx;
  if (ext == ".docx") return readers::read_docx;
  if (ext == ".pdf") return read_pdf_here_or_loaded;
  return nullptr;
}

}  // namespace

std::string DocumentConverter::convert(const std::string& path, const ConverterOptions& options) {
  const std::string ext = lower_ascii(extension(path));
  const Reader reader = reader_for(ext);
  if (!reader)
    throw ConversionError(ext.empty() ? "unsupported file type"
                                      : fmt::format("unsupported file type {}", ext));

  // Every reader opens by name, and some (Poppler) through their own code: a FIFO or a
  // device must be turned away here, before anything could wait on it.
  std::uint64_t source_bytes = 0;
  {
    std::FILE* file = open_source_file(path);
    if (std::fseek(file, 0, SEEK_END) == 0)
      if (const long end = std::ftell(file); end > 0) source_bytes = static_cast<std::uint64_t>(end);
    std::fclose(file);
  }

  std::string markdown;
  {
    ConversionNoteScope named{std::string(file_name(path))};
    markdown = reader(path, options);
  }
  const std::uint64_t budget = output_budget(source_bytes);
  if (markdown.size() > budget) throw ConversionError(output_too_large_message(budget));
  // A NUL ends the text for many Markdown tools; whatever a reader let through is shown
  // as the replacement character instead.
  if (std::memchr(markdown.data(), '\0', markdown.size())) {
    std::string clean;
    clean.reserve(markdown.size() + 16);
    for (char c : markdown) {
      if (c == '\0')
        clean += "\xEF\xBF\xBD";
      else
        clean += c;
    }
    markdown = std::move(clean);
  }
  return markdown;
}

}  // namespace vellumo
