// Windows side of NewFile.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <system_error>

#include "platform/new_file.hpp"
#include "platform/platform.hpp"
#include "platform/win32/wide_text.hpp"

namespace vellumo::platform {

struct NewFile::Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
};

NewFile::NewFile(const std::string& path) : path_(path), handle_(std::make_unique<Handle>()) {
  handle_->h = CreateFileW(win32::widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_->h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS)
      throw AlreadyExists(path + " already exists");
    if (err == ERROR_FILENAME_EXCED_RANGE)
      throw NameTooLong(static_cast<int>(err), std::system_category(), "cannot create " + path);
    throw std::system_error(static_cast<int>(err), std::system_category(), "cannot create " + path);
  }
}

NewFile::~NewFile() {
  if (handle_->h == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle_->h);
  DeleteFileW(win32::widen(path_).c_str());
}

void NewFile::write(std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    DWORD chunk = static_cast<DWORD>(left > 0x40000000u ? 0x40000000u : left);
    DWORD written = 0;
    if (!WriteFile(handle_->h, p, chunk, &written, nullptr))
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "cannot write " + path_);
    p += written;
    left -= written;
  }
}

void NewFile::close() {
  HANDLE h = handle_->h;
  if (h == INVALID_HANDLE_VALUE) return;
  handle_->h = INVALID_HANDLE_VALUE;
  if (!CloseHandle(h)) {
    DWORD err = GetLastError();
    DeleteFileW(win32::widen(path_).c_str());
    throw std::system_error(static_cast<int>(err), std::system_category(), "cannot write " + path_);
  }
}

}  // namespace vellumo::platform
