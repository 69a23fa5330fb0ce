// The three information windows opened from the Help menu: Help, About, and
// "License & Credits". Each returns as soon as its window is built.
#pragma once

class QWidget;

namespace vellumo::info_windows {

void _show_help(QWidget* root);
void _show_about(QWidget* root);
void _show_license(QWidget* root);

}  // namespace vellumo::info_windows
