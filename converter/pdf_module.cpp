#include "converter/pdf_module.hpp"

#include <mutex>
#include <vector>

#include "base/file_names.hpp"
#include "converter/conversion_note.hpp"
#include "converter/module_folders.hpp"
#include "converter/readers.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

namespace vellumo {
namespace readers {
// Defined only where the reader is linked in.
std::string read_pdf(const std::string& path, const ConverterOptions& options) __attribute__((weak));
}  // namespace readers

namespace {

const PdfModuleEntries* load_module() {
  const std::string name = platform::module_file_name(PDF_MODULE_NAME);
  for (const std::string& folder :
       module_folders(VELLUMO_MODULE_FROM_BIN, VELLUMO_MODULE_INSTALL_DIR, VELLUMO_MODULE_BUILD_DIR)) {
    void* library = platform::open_library(join_path(folder, name));
    if (!library) continue;
    auto entry = reinterpret_cast<PdfModuleEntryPoint>(platform::library_symbol(library, PDF_MODULE_ENTRY));
    const PdfModuleEntries* entries = entry ? entry() : nullptr;
    if (!entries || entries->version != PDF_MODULE_VERSION ||
        entries->options_size != sizeof(ConverterOptions) || !entries->read || !entries->set_note_sink)
      continue;  // another build's module
    entries->set_note_sink([](std::string_view message) { log_conversion_note(message); });
    return entries;
  }
  return nullptr;
}

}  // namespace

std::string read_pdf_here_or_loaded(const std::string& path, const ConverterOptions& options) {
  if (readers::read_pdf) return readers::read_pdf(path, options);
  static const PdfModuleEntries* entries = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { entries = load_module(); });
  if (!entries)
    throw ConversionError("the PDF reader is missing from this installation (" +
                          platform::module_file_name(PDF_MODULE_NAME) + " was not found)");
  return entries->read(path, options);
}

}  // namespace vellumo
