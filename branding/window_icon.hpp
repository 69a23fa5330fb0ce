// The application icon on every window and the dark title bar, and the lookup of the
// asset files (icon, logo) that the program reads at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace vellumo {

// The path of the first candidate location holding `name`, or nothing.
std::optional<std::string> _find_asset(std::string_view name);

// Gives a top-level window the application icon and a dark title bar; absorbs every failure.
void _apply_window_icon(QWidget* window);

}  // namespace vellumo
