// Windows implementation of the platform layer.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/new_file.hpp"
#include "platform/platform.hpp"
#include "platform/win32/wide_text.hpp"

namespace vellumo::platform {
namespace {

using win32::narrow;
using win32::widen;

std::string env(const wchar_t* name) {
  const wchar_t* v = _wgetenv(name);
  return v ? narrow(v) : std::string();
}

[[noreturn]] void raise_last(const std::string& what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

}  // namespace

std::string_view path_separators() { return "\\/"; }
char preferred_separator() { return '\\'; }
std::string_view line_end() { return "\r\n"; }

std::string path_key(std::string_view resolved_path) {
  std::wstring w = widen(resolved_path);
  CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
  return narrow(w);
}

std::string user_data_folder() {
  std::string appdata = env(L"APPDATA");
  if (!appdata.empty()) return appdata;
  std::string home = env(L"USERPROFILE");
  if (home.empty()) return {};
  return home + "\\AppData\\Roaming";
}

std::FILE* open_regular_file(const std::string& path) {
  // Opening a named pipe or device by name does not wait here the way a FIFO does on
  // POSIX, but only disk files are sources.
  HANDLE h =
      CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) raise_last("cannot open " + path);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool is_disk = GetFileType(h) == FILE_TYPE_DISK;
  if (!is_disk || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    throw NotRegularFile(path + " is not a regular file");
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    throw std::system_error(EMFILE, std::generic_category(), "cannot open " + path);
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (!file) {
    const int err = errno;
    _close(fd);
    throw std::system_error(err, std::generic_category(), "cannot open " + path);
  }
  return file;
}

void write_new_file(const std::string& path, std::string_view data) {
  // A write that fails takes its half-written file with it (NewFile's destructor).
  NewFile file(path);
  file.write(data);
  file.close();
}

void rename_no_replace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) throw AlreadyExists(to + " already exists");
    throw std::system_error(static_cast<int>(err), std::system_category(),
                            "cannot rename " + from + " to " + to);
  }
}

std::string make_temp_folder() {
  wchar_t base[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, base);
  if (n == 0) raise_last("cannot find the folder for temporary files");
  std::wstring root(base, n);
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::wstring candidate = root + L"vellumo-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) return narrow(candidate);
    if (GetLastError() != ERROR_ALREADY_EXISTS) raise_last("cannot create a temporary folder");
  }
  throw std::runtime_error("cannot create a temporary folder");
}

void cache_time_zone() {}

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

std::string backtrace_text() { return {}; }

void* open_library(const std::string& path) {
  return reinterpret_cast<void*>(LoadLibraryW(widen(path).c_str()));
}

void* library_symbol(void* library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string module_file_name(std::string_view base) { return std::string(base) + ".dll"; }

const char* null_device() { return "NUL"; }

void release_free_memory() { _heapmin(); }

void keep_heap_top() {}  // the system heap keeps its own

}  // namespace vellumo::platform
