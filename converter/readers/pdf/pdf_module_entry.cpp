// The entry point of the PDF reader as a module (built into vellumo-pdf only): the reader,
// and the notes it writes handed to the program that loaded it.
#include "converter/conversion_note.hpp"
#include "converter/pdf_module.hpp"
#include "converter/readers.hpp"

namespace vellumo {
namespace {

void (*note_sink)(std::string_view) = nullptr;

void set_note_sink(void (*sink)(std::string_view)) { note_sink = sink; }

}  // namespace

// The module's own: the program's collector is thread-local to the program.
void log_conversion_note(std::string_view message) {
  if (note_sink) note_sink(message);
}

}  // namespace vellumo

extern "C" __attribute__((visibility("default"))) const vellumo::PdfModuleEntries* vellumo_pdf_entries() {
  static const vellumo::PdfModuleEntries entries{vellumo::PDF_MODULE_VERSION,
                                                 sizeof(vellumo::ConverterOptions), vellumo::set_note_sink,
                                                 vellumo::readers::read_pdf};
  return &entries;
}
