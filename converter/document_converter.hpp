// The document converter: picks the reader for a file's extension and returns Markdown.
#pragma once

#include "converter/converter.hpp"

namespace vellumo {

class DocumentConverter final : public Converter {
 public:
  DocumentConverter() = default;
  std::string convert(const std::string& path, const ConverterOptions& options) override;
};

}  // namespace vellumo
