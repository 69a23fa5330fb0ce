#include "converter/readers/xml/xml_reader.hpp"

#include <climits>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <pugixml.hpp>

#include "base/file_names.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/readers.hpp"
#include "converter/readers/xml/feed_reader.hpp"
#include "converter/source_file.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {
namespace {

// The `encoding` pseudo-attribute of an XML declaration at the very start, if any.
std::string declared_encoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return {};
  std::string_view decl = bytes.substr(0, bytes.find("?>"));
  std::size_t pos = decl.find("encoding");
  if (pos == std::string_view::npos) return {};
  pos = decl.find_first_not_of(" \t\r\n", pos + 8);
  if (pos == std::string_view::npos || decl[pos] != '=') return {};
  pos = decl.find_first_not_of(" \t\r\n", pos + 1);
  if (pos == std::string_view::npos || (decl[pos] != '"' && decl[pos] != '\'')) return {};
  std::size_t end = decl.find(decl[pos], pos + 1);
  if (end == std::string_view::npos || end - pos > 64) return {};
  return std::string(decl.substr(pos + 1, end - pos - 1));
}

std::optional<std::string> convert_with_icu(const std::string& bytes, const std::string& encoding) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(encoding.c_str(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter, status);
  ucnv_close(converter);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool has_bom(const std::string& b) {
  auto starts = [&](std::string_view mark) {
    return b.size() >= mark.size() && b.compare(0, mark.size(), mark) == 0;
  };
  return starts("\xEF\xBB\xBF") || starts("\xFF\xFE") || starts("\xFE\xFF");
}

std::string decode(std::string bytes) {
  if (has_bom(bytes) || is_valid_utf8(bytes)) return decode_to_utf8(std::move(bytes));
  std::string encoding = lower_ascii(declared_encoding(bytes));
  if (!encoding.empty() && !encoding.starts_with("utf")) {
    // Feeds that say Latin-1 are written in Windows-1252 (curly quotes in 0x80-0x9F),
    // the same reading browsers give them.
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "us-ascii" || encoding == "ascii")
      encoding = "windows-1252";
    if (std::optional<std::string> text = convert_with_icu(bytes, encoding)) return std::move(*text);
  }
  return decode_to_utf8(std::move(bytes));
}

// The line and column (both from 1, columns in characters) of a byte offset.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r') {
      ++column;
    }
  }
  return {line, column};
}

[[noreturn]] void fail(std::string_view text, const pugi::xml_parse_result& result) {
  std::string reason = result.description();
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  auto [line, column] =
      line_and_column(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)));
  throw ConversionError(fmt::format("invalid XML at line {}, column {}: {}", line, column, reason));
}

// The source as written, with "\n" line ends and no trailing blank lines.
std::string source_block(std::string text) {
  std::string lf;
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lf += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lf += text[i];
    }
  }
  std::size_t end = lf.find_last_not_of(" \t\n");
  lf.resize(end == std::string::npos ? 0 : end + 1);
  std::string out;
  markdown::append_code_block(out, lf, "xml");
  return out;
}

}  // namespace

std::string xml_to_markdown(std::string bytes, const ConverterOptions& options) {
  if (bytes.empty()) throw ConversionError("invalid XML: the file is empty");
  std::string text = decode(std::move(bytes));
  pugi::xml_document doc;
  // Whitespace-only text is kept for the blanks between inline elements of XHTML
  // content. No DTD is read: entity references other than the predefined ones stay
  // as written, and nothing outside the file is ever opened.
  pugi::xml_parse_result result = doc.load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  if (!result) fail(text, result);
  if (std::optional<Document> feed = feed_to_document(doc, options)) {
    std::string markdown = markdown::render(*feed);
    if (!markdown.empty()) return markdown;
  }
  doc.reset();
  return source_block(std::move(text));
}

std::string read_xml(const std::string& path, const ConverterOptions& options) {
  return xml_to_markdown(read_source_file(path), options);
}

}  // namespace vellumo::readers
