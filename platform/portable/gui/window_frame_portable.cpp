// Outside Windows the window manager owns the title bar and takes the icon from the
// toolkit's icon images, so these steps do nothing.
#include "platform/platform.hpp"

namespace vellumo::platform {

void set_dark_title_bar(std::uintptr_t, std::string_view) {}

bool set_frame_icon_from_file(std::uintptr_t, std::string_view, const std::string&) { return false; }

}  // namespace vellumo::platform
