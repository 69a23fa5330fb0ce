// Placeholder until the branding lands: no asset is found and windows keep the toolkit's icon.
#include "branding/window_icon.hpp"

namespace vellumo {

std::optional<std::string> _find_asset(std::string_view) { return std::nullopt; }

void _apply_window_icon(QWidget*) {}

}  // namespace vellumo
