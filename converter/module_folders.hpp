// Where the programs look for a module of ours (the OCR and the PDF reader), in order:
// beside the program, where the installed tree keeps it relative to the program (an install
// moved under another prefix), where it was to be installed, in the build tree.
#pragma once

#include <string>
#include <vector>

#include "base/file_names.hpp"
#include "platform/process.hpp"

namespace vellumo {

inline std::vector<std::string> module_folders(const char* from_bin, const char* install_dir,
                                               const char* build_dir) {
  std::vector<std::string> folders;
  if (std::string own = platform::executable_folder(); !own.empty()) {
    folders.push_back(own);
    folders.push_back(join_path(own, from_bin));
  }
  folders.emplace_back(install_dir);
  folders.emplace_back(build_dir);
  return folders;
}

}  // namespace vellumo
