#include "branding/window_icon.hpp"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <filesystem>

#include "base/error_log.hpp"
#include "branding/app_icon.hpp"
#include "platform/platform.hpp"

namespace vellumo {

namespace {

constexpr std::string_view ICON_FILE = "vellumo.ico";
constexpr int TASKBAR_ICON_DELAY_MS = 200;

std::string program_dir() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

}  // namespace

std::vector<std::string> _asset_candidates(std::string_view name, const std::string& program_dir) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(program_dir);
  const fs::path file = fs::path(std::string(name));
  return {(dir / file).string(), (dir.parent_path() / "share" / "vellumo" / file).string(),
          (dir.parent_path() / "graphics" / file).string()};
}

std::optional<std::string> _find_asset_from(std::string_view name, const std::string& program_dir) {
  for (const std::string& candidate : _asset_candidates(name, program_dir)) {
    std::error_code ec;
    // Any kind of entry counts, a dangling link included.
    if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> _find_asset(std::string_view name) {
  return _find_asset_from(name, program_dir());
}

void _force_taskbar_icon(QWidget* window) {
  try {
    const std::optional<std::string> ico = _find_asset(ICON_FILE);
    if (!ico) return;
    const std::string path = std::filesystem::absolute(*ico).string();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    platform::set_frame_icon_from_file(static_cast<std::uintptr_t>(window->winId()),
                                       window->windowTitle().toStdString(), path);
  } catch (const std::exception& e) {
    _log(std::string("WM_SETICON: ") + e.what());
  }
}

void _apply_window_icon(QWidget* window) {
  if (!window) return;
  try {
    // QIcon keeps its own copies of the three images for as long as the window holds it.
    QIcon icon;
    for (int size : {64, 32, 16}) {
      QPixmap pixmap = QPixmap::fromImage(_render_icon_frame(size));
      if (pixmap.isNull())
        throw std::runtime_error("cannot make a " + std::to_string(size) + " pixel icon image");
      icon.addPixmap(pixmap);
    }
    window->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);  // the default of every window created later
  } catch (const std::exception& e) {
    _log(std::string("iconphoto: ") + e.what());
  }
  try {
    // The native frame must exist before the window manager can be asked about it.
    const WId handle = window->winId();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    platform::set_dark_title_bar(static_cast<std::uintptr_t>(handle), window->windowTitle().toStdString());
  } catch (...) {
    // A title bar that stays light is no failure worth a log line.
  }
  QTimer::singleShot(TASKBAR_ICON_DELAY_MS, window, [window] { _force_taskbar_icon(window); });
}

}  // namespace vellumo
