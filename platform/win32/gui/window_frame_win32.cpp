// Windows: the dark title bar through the desktop window manager, and the frame's icon
// loaded from the ICO file, which replaces the one the taskbar took at first show.
#include <dwmapi.h>
#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/window_frame.hpp"

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20  // missing from older SDK headers
#endif

namespace vellumo::platform {

namespace win32 {

FrameLookups system_frame_lookups() {
  return {[](HWND window) { return GetParent(window); },
          [](const wchar_t* title) { return FindWindowW(nullptr, title); }};
}

HWND frame_of(HWND own, std::string_view title, const FrameLookups& lookups) {
  if (own) {
    HWND parent = lookups.parent(own);
    return parent ? parent : own;
  }
  return lookups.top_level_by_title(widen(title).c_str());
}

}  // namespace win32

namespace {

HWND frame_of(std::uintptr_t window_handle, std::string_view title) {
  return win32::frame_of(reinterpret_cast<HWND>(window_handle), title);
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
      LoadImageW(nullptr, win32::widen(ico_path).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE);
  if (!icon) return false;
  HWND frame = frame_of(window_handle, title);
  if (!frame) return false;
  SendMessageW(frame, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SendMessageW(frame, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  return true;
}

}  // namespace vellumo::platform
