// Reading a page's charset the way browsers do, and transcoding it to UTF-8.
#include <optional>
#include <string>
#include <string_view>

#include "base/file_names.hpp"
#include "converter/converter.hpp"
#include "converter/readers/html/html_reader.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {
namespace {

constexpr std::size_t META_SCAN_BYTES = 1024;

bool has_bom(std::string_view b) {
  return b.starts_with("\xEF\xBB\xBF") || b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF");
}

// The charset named by a <meta charset> or <meta http-equiv content="...; charset=...">
// within the first bytes; both forms carry "charset=".
std::string declared_charset(std::string_view bytes) {
  const std::string head = lower_ascii(bytes.substr(0, META_SCAN_BYTES));
  for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const std::size_t end = head.find('>', at);
    const std::string_view tag =
        std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::size_t pos = tag.find("charset");
    if (pos == std::string_view::npos) continue;
    pos = tag.find_first_not_of(" \t\r\n\f", pos + 7);
    if (pos == std::string_view::npos || tag[pos] != '=') continue;
    pos = tag.find_first_not_of(" \t\r\n\f\"'", pos + 1);
    if (pos == std::string_view::npos) continue;
    const std::size_t stop = tag.find_first_of(" \t\r\n\f\"';/>", pos);
    std::string name(tag.substr(pos, stop == std::string_view::npos ? std::string_view::npos : stop - pos));
    if (!name.empty() && name.size() <= 40) return name;
  }
  return {};
}

// Legacy text almost never forms valid multi-byte UTF-8 by chance: a lead byte must be
// followed by exactly the right number of continuation bytes, every time. So a page
// whose bytes are valid UTF-8 with non-ASCII content was saved as UTF-8 whatever its
// declaration says (a copied template's meta tag, an editor that re-saved the file).
bool is_utf8_text(std::string_view bytes) {
  bool non_ascii = false;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) {
      non_ascii = true;
      break;
    }
  return non_ascii && is_valid_utf8(bytes);
}

}  // namespace

std::string decode_html(std::string bytes) {
  if (has_bom(bytes)) return decode_to_utf8(std::move(bytes));
  std::string charset = declared_charset(bytes);
  // Browsers read these labels as UTF-8 and Windows-1252 respectively.
  if (charset.starts_with("utf-16") || charset == "utf8" || charset == "unicode") charset = "utf-8";
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "ascii" ||
      charset == "x-user-defined")
    charset = "windows-1252";
  if (charset == "utf-8") {
    if (is_valid_utf8(bytes)) return bytes;
    if (std::optional<std::string> text = charset_to_utf8(bytes, "UTF-8")) return std::move(*text);
  } else if (!charset.empty()) {
    if (is_utf8_text(bytes)) return bytes;
    if (std::optional<std::string> text = charset_to_utf8(bytes, charset.c_str())) return std::move(*text);
  }
  try {
    return decode_to_utf8(bytes);
  } catch (const ConversionError&) {
    // Nothing detected: the browsers' fallback for Western pages.
    std::optional<std::string> text = charset_to_utf8(bytes, "windows-1252");
    return text ? std::move(*text) : std::string();
  }
}

}  // namespace vellumo::readers
