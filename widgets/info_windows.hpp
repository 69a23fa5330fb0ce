// The three information windows opened from the Help menu: Help, About, and
// "License & Credits". Each returns as soon as its window is built.
#pragma once

#include <QPoint>
#include <string>
#include <string_view>
#include <vector>

class QWidget;
class QScrollArea;

namespace vellumo::info_windows {

void _show_help(QWidget* root);
void _show_about(QWidget* root);
void _show_license(QWidget* root);

// The frame shared by the three windows: a fixed-size, application-modal top-level window
// with the background and the accent strip, placed over `root`; the caller adds its rows
// and shows it. It belongs to `root` (destroyed with it) but is not transient for it.
QWidget* _dialog(QWidget* root, const std::string& title, int width = 480, int height = 300);

// Where a window of that size goes for a main window at (root_x, root_y): centred on the
// 700 pixels of its width, 40 pixels above centre on its height (placed as if 600 high).
QPoint _placement(int root_x, int root_y, int width, int height);

// The lines of the Help text, in order, and the colour of each.
std::vector<std::string> _help_steps();
std::string_view _help_line_colour(std::string_view line);

// Scrolls the Help text for one wheel event: -(delta / 120) units, truncated toward zero,
// a unit being a tenth of the visible height.
void _on_mousewheel(QScrollArea* area, int delta);

// Whether the application-wide wheel binding of the Help window exists.
bool _help_wheel_bound();

}  // namespace vellumo::info_windows
