#include "base/file_names.hpp"

#include "platform/platform.hpp"

namespace vellumo {
namespace {

std::string_view last_component(std::string_view path, std::string_view separators) {
  auto pos = path.find_last_of(separators);
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string_view extension_of_name(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot);
}

}  // namespace

std::string_view file_name(std::string_view path) {
  std::string_view name = last_component(path, platform::path_separators());
  // A Windows drive ("C:name") is no part of the file name either.
  if (platform::preferred_separator() == '\\' && name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  return name;
}

std::string_view extension(std::string_view path) { return extension_of_name(file_name(path)); }

std::string_view stem(std::string_view path) {
  std::string_view name = file_name(path);
  return name.substr(0, name.size() - extension_of_name(name).size());
}

std::string_view zip_entry_file_name(std::string_view entry_name) {
  return last_component(entry_name, "/\\");
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string parent_folder(std::string_view path) {
  std::string_view name = file_name(path);
  std::string_view folder = path.substr(0, path.size() - name.size());
  // Keep a lone root ("/") intact; strip the separator otherwise.
  if (folder.size() > 1 && platform::path_separators().find(folder.back()) != std::string_view::npos)
    folder.remove_suffix(1);
  return std::string(folder);
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && platform::path_separators().find(out.back()) == std::string_view::npos)
    out += platform::preferred_separator();
  out += name;
  return out;
}

std::filesystem::path fs_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_string(const std::filesystem::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace vellumo
