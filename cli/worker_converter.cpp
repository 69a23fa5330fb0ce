#include "cli/worker_converter.hpp"

#include "converter/document_converter.hpp"

namespace vellumo::cli {

std::unique_ptr<Converter> worker_converter() { return std::make_unique<DocumentConverter>(); }

}  // namespace vellumo::cli
