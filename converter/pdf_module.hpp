// The PDF reader outside the programs: Poppler and the libraries it loads in turn (NSS,
// FreeType, Little CMS, the image codecs) cost a process about 4 ms of loading and linking
// when it starts, so the programs load the reader as a module of their own (vellumo-pdf)
// with the first PDF, and a process that converts none never pays for it. The tests,
// fuzzers and benchmarks link the reader in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/converter.hpp"

namespace vellumo {

// What the module gives, checked against this build before use.
struct PdfModuleEntries {
  int version = 0;
  std::size_t options_size = 0;  // sizeof(ConverterOptions) where the module was built
  // Where the notes it writes go: the program's own collector on the converting thread.
  void (*set_note_sink)(void (*sink)(std::string_view message)) = nullptr;
  std::string (*read)(const std::string& path, const ConverterOptions& options) = nullptr;
};
inline constexpr int PDF_MODULE_VERSION = 1;
inline constexpr const char* PDF_MODULE_NAME = "vellumo-pdf";
inline constexpr const char* PDF_MODULE_ENTRY = "vellumo_pdf_entries";
using PdfModuleEntryPoint = const PdfModuleEntries* (*)();

// readers::read_pdf where it is linked in, else the module's, loaded once; a
// ConversionError when there is neither.
std::string read_pdf_here_or_loaded(const std::string& path, const ConverterOptions& options);

}  // namespace vellumo
