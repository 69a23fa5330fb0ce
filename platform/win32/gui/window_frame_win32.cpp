// Windows: the dark title bar through the desktop window manager, and the frame's icon
// loaded from the ICO file, which replaces the one the taskbar took at first show.
#include <dwmapi.h>
#include <windows.h>

#include <string>

#include "platform/platform.hpp"

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20  // missing from older SDK headers
#endif

namespace vellumo::platform {

namespace {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The decorated frame: the parent of the window's own handle, else the top-level window
// with that title. A toolkit whose handle already is the frame ends up there as well.
HWND frame_of(std::uintptr_t window_handle, std::string_view title) {
  HWND own = reinterpret_cast<HWND>(window_handle);
  HWND frame = own ? GetParent(own) : nullptr;
  if (!frame) frame = FindWindowW(nullptr, widen(title).c_str());
  if (!frame) frame = own;
  return frame;
}

}  // namespace

void set_dark_title_bar(std::uintptr_t window_handle, std::string_view title) {
  // Whatever the result, a system without the attribute keeps its own colours.
  HWND frame = frame_of(window_handle, title);
  if (!frame) return;
  const int on = 1;
  (void)DwmSetWindowAttribute(frame, DWMWA_USE_IMMERSIVE_DARK_MODE, &on, sizeof on);
}

bool set_frame_icon_from_file(std::uintptr_t window_handle, std::string_view title,
                              const std::string& ico_path) {
  // IMAGE_ICON, width and height 0 with LR_DEFAULTSIZE: one icon at the system's default size.
  // The handle is never destroyed: the frame uses it for the rest of the program's life.
  HANDLE icon =
      LoadImageW(nullptr, widen(ico_path).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE);
  if (!icon) return false;
  HWND frame = frame_of(window_handle, title);
  if (!frame) return false;
  SendMessageW(frame, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SendMessageW(frame, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  return true;
}

}  // namespace vellumo::platform
