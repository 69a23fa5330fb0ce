// Placeholder until the information windows land.
#include "widgets/info_windows.hpp"

namespace vellumo::info_windows {

void _show_help(QWidget*) {}
void _show_about(QWidget*) {}
void _show_license(QWidget*) {}

}  // namespace vellumo::info_windows
