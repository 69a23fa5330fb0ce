// Turning one folder into the list of supported source files it holds: flat, or three
// levels deep in case-insensitive name order, capped at FOLDER_MAX_FILES; links skipped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vellumo {

// `recursive` is the window's "Include subfolders" option, read once by the caller.
// Flat mode lets every failure through; recursive mode swallows refused permissions
// folder by folder and lets any other failure through (std::filesystem::filesystem_error).
// Supported files past FOLDER_MAX_FILES are left out; how many is logged once and, when
// asked, stored in `left_out`.
std::vector<std::string> _collect_from_folder(const std::string& folder, bool recursive, int max_depth = 3,
                                              std::size_t* left_out = nullptr);

}  // namespace vellumo
