#include "converter/picture_description.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/file_names.hpp"

namespace vellumo {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "%20" and the like, as a file: address writes them.
std::string percent_decoded(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool is_picture_name(std::string_view name) {
  static constexpr std::array<std::string_view, 14> KINDS = {".jpg",  ".jpeg", ".png",  ".gif", ".bmp",
                                                             ".tif",  ".tiff", ".emf",  ".wmf", ".svg",
                                                             ".webp", ".heic", ".jfif", ".pcx"};
  const std::string ext = lower_ascii(extension(name));
  return std::find(KINDS.begin(), KINDS.end(), ext) != KINDS.end();
}

}  // namespace

std::string picture_description(std::string_view description) {
  std::string_view d = description;
  while (!d.empty() && (d.front() == ' ' || d.front() == '\t')) d.remove_prefix(1);
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.remove_suffix(1);
  if (d.find_first_of("\r\n") != std::string_view::npos) return std::string(description);
  std::string path(d);
  if (lower_ascii(path.substr(0, 5)) == "file:") {
    path = percent_decoded(path.substr(5));
    while (path.size() > 1 && is_separator(path[0]) && is_separator(path[1])) path.erase(0, 1);
  }
  const bool drive = path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     is_separator(path[2]);
  const bool rooted = !path.empty() && (is_separator(path[0]) || path.starts_with("~/"));
  const std::size_t last = path.find_last_of("/\\");
  if (last == std::string::npos || last + 1 == path.size()) return std::string(description);
  const std::string name = path.substr(last + 1);
  // Folders in front of a picture's file name are a path, wherever they start; a slash in
  // a sentence ("sales and/or costs") is none.
  if (drive || rooted || is_picture_name(name)) return name;
  return std::string(description);
}

}  // namespace vellumo
