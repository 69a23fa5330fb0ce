// Finding the decorated frame of a toolkit window, shared by the dark title bar and the
// frame icon. The lookups are parameters so that the order can be checked without a desktop.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>

namespace vellumo::platform::win32 {

struct FrameLookups {
  HWND (*parent)(HWND window);
  HWND (*top_level_by_title)(const wchar_t* title);
};

// GetParent and FindWindowW.
FrameLookups system_frame_lookups();

// The frame of a window: the parent of its own handle, else that handle itself (a toolkit
// whose handle already is the frame). Only a window without a handle is looked up by its
// title, so that a second running copy, whose window has the same title, is never touched.
HWND frame_of(HWND own, std::string_view title, const FrameLookups& lookups = system_frame_lookups());

}  // namespace vellumo::platform::win32
