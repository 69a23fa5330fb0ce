// What the file dialog's "All Files" choice matches: "*.*" matches every file on Windows,
// but elsewhere only names with a dot, hiding files such as README.
#pragma once

#include <string_view>

namespace vellumo::platform {

std::string_view all_files_pattern();

}  // namespace vellumo::platform
