// The Windows multi-folder picker: the shell's file-open dialog object switched to
// picking folders, several at once. A cancel and a failed call both give an empty list.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "platform/win32/wide_text.hpp"

namespace vellumo::platform {
namespace {

constexpr std::string_view CLSID_FILE_OPEN_DIALOG = "{DC1C5A9C-E88A-4dde-A5A1-60F82A20AEF7}";
constexpr std::string_view IID_FILE_OPEN_DIALOG = "{D57C7288-D4AD-4768-BE02-9D969532D960}";
constexpr DWORD PICK_FOLDERS = 0x20;   // FOS_PICKFOLDERS
constexpr DWORD MULTI_SELECT = 0x200;  // FOS_ALLOWMULTISELECT

unsigned hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  throw std::invalid_argument("not a GUID");
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into the structure in Windows' memory layout.
GUID _guid(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != '{' && c != '}' && c != '-') digits += c;
  if (digits.size() != 32) throw std::invalid_argument("not a GUID");
  auto field = [&](std::size_t from, std::size_t count) {
    std::uint64_t v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = v * 16 + hex_value(digits[i]);
    return v;
  };
  GUID g{};
  g.Data1 = static_cast<unsigned long>(field(0, 8));
  g.Data2 = static_cast<unsigned short>(field(8, 4));
  g.Data3 = static_cast<unsigned short>(field(12, 4));
  for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = static_cast<unsigned char>(field(16 + 2 * i, 2));
  return g;
}

// Releases a COM object exactly once, on whatever way the scope is left.
template <class T>
struct Released {
  T* p = nullptr;
  Released() = default;
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  ~Released() {
    if (p) p->Release();
  }
};

std::vector<std::string> _pick_folders_dialog(HWND owner, const GUID& clsid, const GUID& iid,
                                              std::string& failure) {
  std::vector<std::string> result;
  Released<IFileOpenDialog> dialog;
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&dialog.p)) !=
          S_OK ||
      !dialog.p)
    return result;
  try {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog.p->GetOptions(&options);
    dialog.p->SetOptions(options | PICK_FOLDERS | MULTI_SELECT);
    if (dialog.p->Show(owner) != S_OK) return result;
    Released<IShellItemArray> items;
    if (dialog.p->GetResults(&items.p) != S_OK || !items.p) return result;
    DWORD count = 0;
    items.p->GetCount(&count);
    for (DWORD i = 0; i < count; ++i) {
      Released<IShellItem> item;
      if (items.p->GetItemAt(i, &item.p) != S_OK || !item.p) continue;
      PWSTR name = nullptr;
      if (item.p->GetDisplayName(SIGDN_FILESYSPATH, &name) == S_OK) {
        if (name && *name) result.push_back(win32::narrow(name));
        CoTaskMemFree(name);
      }
    }
  } catch (const std::exception& e) {
    failure = e.what();
    return {};
  }
  return result;
}

std::vector<std::string> _com_pick_folders(HWND owner, std::string& failure) {
  const GUID clsid = _guid(CLSID_FILE_OPEN_DIALOG);
  const GUID iid = _guid(IID_FILE_OPEN_DIALOG);
  const HRESULT init = CoInitializeEx(nullptr, 0);  // COINIT_MULTITHREADED
  // A thread already in another apartment answers RPC_E_CHANGED_MODE; COM works anyway,
  // but only a successful initialisation is balanced.
  struct Balance {
    bool owed;
    ~Balance() {
      if (owed) CoUninitialize();
    }
  } balance{init == S_OK || init == S_FALSE};
  return _pick_folders_dialog(owner, clsid, iid, failure);
}

}  // namespace

std::vector<std::string> pick_folders(std::uintptr_t owner, std::string& failure) {
  return _com_pick_folders(reinterpret_cast<HWND>(owner), failure);
}

}  // namespace vellumo::platform
