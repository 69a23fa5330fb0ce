// Windows GUI side of the platform layer: the process's application identity, the
// shell's "open" action, and the owner of the folder picker.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include "platform/platform.hpp"
#include "platform/win32/wide_text.hpp"

namespace vellumo::platform {

void set_app_identity(std::string_view identity) {
  // Looked up at run time: older systems lack the call, and then nothing is done.
  using SetId = HRESULT(WINAPI*)(PCWSTR);
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return;
  auto set_id = reinterpret_cast<SetId>(
      reinterpret_cast<void*>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
  if (set_id) set_id(win32::widen(identity).c_str());
}

bool open_with_default_program(const std::string& path) {
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", win32::widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

std::uintptr_t folder_dialog_owner(std::uintptr_t native_window) {
  // A frame around the window's own handle owns the dialog; a top-level window that has
  // no such parent is the frame itself.
  HWND own = reinterpret_cast<HWND>(native_window);
  if (!own) return 0;
  HWND parent = GetParent(own);
  return reinterpret_cast<std::uintptr_t>(parent ? parent : own);
}

}  // namespace vellumo::platform
