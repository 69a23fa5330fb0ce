// Turning one folder into the list of supported source files it holds: flat, or three
// levels deep in case-insensitive name order, capped at FOLDER_MAX_FILES; links skipped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vellumo {

// What a scan left out past FOLDER_MAX_FILES. The recursive walk looks at no more than
// LEFT_OUT_LOOK_AHEAD further entries just to count them, so that the scan stays bounded;
// when it stopped there, `files` is a lower bound.
struct LeftOut {
  std::size_t files = 0;
  bool counted_all = true;

  bool any() const { return files > 0 || !counted_all; }
};
inline constexpr std::size_t LEFT_OUT_LOOK_AHEAD = 5000;

// "3 more supported files were left out (a folder gives at most 5000)", "at least 3 ...".
std::string _left_out_text(const LeftOut& left_out);

// `recursive` is the window's "Include subfolders" option, read once by the caller.
// Flat mode lets every failure through; recursive mode swallows refused permissions
// folder by folder and lets any other failure through (std::filesystem::filesystem_error).
// Supported files past FOLDER_MAX_FILES are left out; that is noted once in the log and,
// when asked, told in `left_out`.
std::vector<std::string> _collect_from_folder(const std::string& folder, bool recursive, int max_depth = 3,
                                              LeftOut* left_out = nullptr);

}  // namespace vellumo
