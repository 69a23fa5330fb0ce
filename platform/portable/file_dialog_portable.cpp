#include "platform/file_dialog.hpp"

namespace vellumo::platform {

std::string_view all_files_pattern() { return "*"; }

}  // namespace vellumo::platform
