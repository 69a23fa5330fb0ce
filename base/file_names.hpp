// The file-name rules used everywhere: a path's file name, extension and stem, and
// the conversions between UTF-8 path strings and std::filesystem paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vellumo {

// Last component of `path`, split at the platform's separators.
std::string_view file_name(std::string_view path);
// From the last dot of the file name on, unless that dot is its first or last character.
std::string_view extension(std::string_view path);
// The file name without its extension.
std::string_view stem(std::string_view path);

// The same rules for names inside ZIP archives, where "/" and "\" both separate.
std::string_view zip_entry_file_name(std::string_view entry_name);

// ASCII lower-casing, enough for extensions (every supported one is ASCII).
std::string lower_ascii(std::string_view text);

// The folder part of `path` (everything before its file name, without the trailing
// separator); empty when the path has no folder part.
std::string parent_folder(std::string_view path);
// `folder` joined with `name` by the platform's separator.
std::string join_path(std::string_view folder, std::string_view name);

std::filesystem::path fs_path(std::string_view utf8);
std::string path_string(const std::filesystem::path& path);

}  // namespace vellumo
