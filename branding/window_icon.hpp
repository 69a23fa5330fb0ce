// The application icon on every window and the dark title bar, and the lookup of the
// asset files (icon, logo) that the program reads at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace vellumo {

// The desktop-entry id (share/applications/{id}.desktop, the hicolor icon name, the
// AppStream id); Linux desktops match a window to its entry and icon through it.
inline constexpr std::string_view APP_DESKTOP_ID = "com.orrinwade.Vellumo";

// The path of the first candidate location holding `name`, or nothing.
std::optional<std::string> _find_asset(std::string_view name);

// Gives a top-level window the application icon and a dark title bar; absorbs every failure.
void _apply_window_icon(QWidget* window);

// The delayed step of _apply_window_icon: the native frame icon from "vellumo.ico".
void _force_taskbar_icon(QWidget* window);

// The candidates _find_asset tries, in order, for a program whose executable lies in
// `program_dir`: beside the executable, the installed data folder (../share/vellumo),
// then "graphics" in the parent of the program's folder.
std::vector<std::string> _asset_candidates(std::string_view name, const std::string& program_dir);
// The first existing candidate for `program_dir`, or nothing.
std::optional<std::string> _find_asset_from(std::string_view name, const std::string& program_dir);

}  // namespace vellumo
