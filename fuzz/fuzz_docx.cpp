// The DOCX reader on arbitrary input. Input that starts with "PK" is taken as the whole
// file; any other input is split at "\n====\n" into the document part, styles,
// numbering, footnotes and the main part's relationships, and packed into a stored ZIP,
// so that the fuzzer works on the XML instead of on compressed bytes. The reader may
// refuse the input, but only with a ConversionError, and its Markdown is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter.hpp"
#include "converter/readers.hpp"
#include "converter/text_decode.hpp"
#include "fuzz_package.hpp"

namespace {

constexpr std::string_view REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

bool write_package(const std::string& path, std::string_view input) {
  std::vector<std::string_view> pieces = vellumo::fuzz::split_input(input, "\n====\n", 5);
  pieces.resize(5);
  std::string rels = "<Relationships>";
  auto rel = [&](std::string_view type, std::string_view target) {
    rels += "<Relationship Id=\"x";
    rels += type;
    rels += "\" Type=\"";
    rels += REL;
    rels += type;
    rels += "\" Target=\"";
    rels += target;
    rels += "\"/>";
  };
  rel("styles", "styles.xml");
  rel("numbering", "numbering.xml");
  rel("footnotes", "footnotes.xml");
  rel("endnotes", "footnotes.xml");  // one part read both ways
  rels += pieces[4];
  rels += "</Relationships>";
  const std::string package_rels = std::string("<Relationships><Relationship Id=\"r\" Type=\"") +
                                   std::string(REL) +
                                   "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
  return vellumo::fuzz::write_stored_zip(path, {
                                                   {"_rels/.rels", package_rels},
                                                   {"word/document.xml", pieces[0]},
                                                   {"word/styles.xml", pieces[1]},
                                                   {"word/numbering.xml", pieces[2]},
                                                   {"word/footnotes.xml", pieces[3]},
                                                   {"word/_rels/document.xml.rels", rels},
                                                   {"word/media/image1.png", "\x89PNG"},
                                               });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const vellumo::fuzz::ScratchFile scratch(".docx");
  const std::string& path = scratch.path;
  if (!(input.starts_with("PK") ? vellumo::fuzz::write_file(path, input) : write_package(path, input)))
    return 0;
  for (bool keep : {false, true}) {
    vellumo::ConverterOptions options;
    options.keep_data_uris = keep;
    options.table_infer_header = !keep;
    try {
      std::string md = vellumo::readers::read_docx(path, options);
      if (!vellumo::is_valid_utf8(md) || (!md.empty() && md.back() != '\n')) __builtin_trap();
    } catch (const vellumo::ConversionError&) {
    }
  }
  return 0;
}
