// Notes a reader leaves in the error log about the source it is converting (a page
// skipped, cells left empty): one entry under the "Conversion error" label, naming the
// source, like the entries of conversions that fail.
#pragma once

#include <string>
#include <string_view>

namespace vellumo {

// Names the source converted on this thread while the scope lives.
class ConversionNoteScope {
 public:
  explicit ConversionNoteScope(std::string source_name);
  ~ConversionNoteScope();
  ConversionNoteScope(const ConversionNoteScope&) = delete;
  ConversionNoteScope& operator=(const ConversionNoteScope&) = delete;

 private:
  std::string _previous;
};

// "Conversion error {source}: {message}" in the error log.
void log_conversion_note(std::string_view message);

}  // namespace vellumo
