#include "converter/conversion_note.hpp"

#include <utility>

#include "base/error_log.hpp"

namespace vellumo {

namespace {
thread_local std::string current_source;
}  // namespace

ConversionNoteScope::ConversionNoteScope(std::string source_name)
    : _previous(std::exchange(current_source, std::move(source_name))) {}

ConversionNoteScope::~ConversionNoteScope() { current_source = std::move(_previous); }

void log_conversion_note(std::string_view message) {
  const std::string_view name = current_source.empty() ? std::string_view("document") : current_source;
  _log("Conversion error " + std::string(name) + ": " + std::string(message));
}

}  // namespace vellumo
