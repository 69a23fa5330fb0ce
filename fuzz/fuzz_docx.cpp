// The DOCX reader on arbitrary input. Input that starts with "PK" is taken as the whole
// file; any other input is split at "\n====\n" into the document part, styles,
// numbering, footnotes and the main part's relationships, and packed into a stored ZIP,
// so that the fuzzer works on the XML instead of on compressed bytes. The reader may
// refuse the input, but only with a ConversionError, and its Markdown is valid UTF-8.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter.hpp"
#include "converter/readers/readers.hpp"
#include "converter/text_decode.hpp"

namespace {

std::uint32_t crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A ZIP archive with every entry stored (no compression).
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out, directory;
  for (const auto& [name, data] : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    const auto name_size = static_cast<std::uint32_t>(name.size());
    put32(out, 0x04034b50);
    put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
    put32(out, crc), put32(out, size), put32(out, size);
    put16(out, name_size), put16(out, 0);
    out += name;
    out += data;
    put32(directory, 0x02014b50);
    put16(directory, 20), put16(directory, 20), put16(directory, 0), put16(directory, 0);
    put16(directory, 0), put16(directory, 0);
    put32(directory, crc), put32(directory, size), put32(directory, size);
    put16(directory, name_size), put16(directory, 0), put16(directory, 0), put16(directory, 0),
        put16(directory, 0);
    put32(directory, 0), put32(directory, offset);
    directory += name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0), put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size())),
      put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size())), put32(out, directory_offset);
  put16(out, 0);
  return out;
}

constexpr std::string_view REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string package(std::string_view input) {
  std::vector<std::string> pieces;
  while (pieces.size() < 4) {
    const std::size_t cut = input.find("\n====\n");
    if (cut == std::string_view::npos) break;
    pieces.emplace_back(input.substr(0, cut));
    input.remove_prefix(cut + 6);
  }
  pieces.emplace_back(input);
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
  return stored_zip({
      {"_rels/.rels", std::string("<Relationships><Relationship Id=\"r\" Type=\"") + std::string(REL) +
                          "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml", pieces[0]},
      {"word/styles.xml", pieces[1]},
      {"word/numbering.xml", pieces[2]},
      {"word/footnotes.xml", pieces[3]},
      {"word/_rels/document.xml.rels", rels},
      {"word/media/image1.png", "\x89PNG"},
  });
}

// The reader takes a path, so each input goes through a scratch file, removed after use
// (libFuzzer ends without running destructors).
const std::string& scratch_path() {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/vellumo-fuzz-docx-" + std::to_string(getpid()) + ".docx";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string bytes = input.starts_with("PK") ? std::string(input) : package(input);
  std::FILE* f = std::fopen(scratch_path().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  for (bool keep : {false, true}) {
    vellumo::ConverterOptions options;
    options.keep_data_uris = keep;
    options.table_infer_header = !keep;
    try {
      std::string md = vellumo::readers::read_docx(scratch_path(), options);
      if (!vellumo::is_valid_utf8(md) || (!md.empty() && md.back() != '\n')) __builtin_trap();
    } catch (const vellumo::ConversionError&) {
    }
  }
  std::remove(scratch_path().c_str());
  return 0;
}
