// The XML reader on bytes already in memory: decoding, parsing, feeds as documents and
// any other XML as a fenced block. `read_xml` adds only the file reading.
#pragma once

#include <string>

#include "converter/converter.hpp"

namespace vellumo::readers {

std::string xml_to_markdown(std::string bytes, const ConverterOptions& options);

}  // namespace vellumo::readers
