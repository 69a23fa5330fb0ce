// PDF to Markdown: pages are read through Poppler (a batch at a time, side by side on
// several threads), laid out one after the other, and only their compact blocks kept; a
// few pages stay open at once to spot running headers.
#pragma once

#include <string>

#include "converter/converter.hpp"

namespace vellumo::readers {

// The Markdown of a PDF given as bytes; throws ConversionError.
std::string pdf_to_markdown(std::string bytes, const ConverterOptions& options);

}  // namespace vellumo::readers
