// Portable GUI side of the platform layer: identity, opening files, owner handles.
#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/platform.hpp"

namespace vellumo::platform {

void set_app_identity(std::string_view) {
  // Wayland and X11 shells group windows by their desktop entry, which start-up names.
}

bool open_with_default_program(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::uintptr_t folder_dialog_owner(std::uintptr_t native_window) { return native_window; }

}  // namespace vellumo::platform
