// One reader per format. Each takes the file's path and the options and returns the
// Markdown text, or throws ConversionError with a message fit for a user.
#pragma once

#include <string>

#include "converter/converter.hpp"

namespace vellumo::readers {

std::string read_plain_text(const std::string& path, const ConverterOptions& options);
std::string read_csv(const std::string& path, const ConverterOptions& options);
std::string read_json(const std::string& path, const ConverterOptions& options);
std::string read_xml(const std::string& path, const ConverterOptions& options);
std::string read_html(const std::string& path, const ConverterOptions& options);
std::string read_epub(const std::string& path, const ConverterOptions& options);
std::string read_pptx(const std::string& path, const ConverterOptions& options);
std::string read_xlsx(const std::string& path, const ConverterOptions& options);
std::string read_docx(const std::string& path, const ConverterOptions& options);
std::string read_pdf(const std::string& path, const ConverterOptions& options);

}  // namespace vellumo::readers
