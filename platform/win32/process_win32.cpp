// Windows side of ChildProcess: CreateProcess with two anonymous pipes, inside a job
// object that holds the memory budget and ends the child with the last handle to it,
// that is with our own process.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <psapi.h>

#include <cstdio>
#include <system_error>

#include "platform/process.hpp"
#include "platform/win32/wide_text.hpp"

namespace vellumo::platform {
namespace {

[[noreturn]] void raise_last(const std::string& what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// Command-line quoting as the C runtime's argument parser reads it back.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

struct ChildProcess::Impl {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  HANDLE to_child = nullptr;
  HANDLE from_child = nullptr;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           std::uint64_t memory_limit)
    : impl_(std::make_unique<Impl>()) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_in = nullptr, child_out = nullptr;
  if (!CreatePipe(&child_in, &impl_->to_child, &inherit, 0)) raise_last("cannot create a pipe");
  if (!CreatePipe(&impl_->from_child, &child_out, &inherit, 0)) {
    CloseHandle(child_in);
    raise_last("cannot create a pipe");
  }
  // Our ends stay ours.
  SetHandleInformation(impl_->to_child, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(impl_->from_child, HANDLE_FLAG_INHERIT, 0);

  impl_->job = CreateJobObjectW(nullptr, nullptr);
  if (impl_->job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (memory_limit > 0) {
      limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
      limits.ProcessMemoryLimit = static_cast<SIZE_T>(memory_limit);
    }
    SetInformationJobObject(impl_->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }

  std::wstring command = quoted(win32::widen(program));
  for (const std::string& a : args) command += L" " + quoted(win32::widen(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(win32::widen(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
  const DWORD err = GetLastError();
  CloseHandle(child_in);
  CloseHandle(child_out);
  if (!started) {
    SetLastError(err);
    raise_last("cannot start " + program);
  }
  if (impl_->job) AssignProcessToJobObject(impl_->job, info.hProcess);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  impl_->process = info.hProcess;
}

// Windows has no fork: every worker is a program started anew.
std::unique_ptr<ChildProcess> ChildProcess::copy_of_this(int (*)(std::FILE*, std::FILE*)) { return nullptr; }

ChildProcess::~ChildProcess() {
  if (impl_->to_child) CloseHandle(impl_->to_child);
  if (impl_->from_child) CloseHandle(impl_->from_child);
  if (impl_->process) {
    TerminateProcess(impl_->process, 1);
    WaitForSingleObject(impl_->process, INFINITE);
    CloseHandle(impl_->process);
  }
  if (impl_->job) CloseHandle(impl_->job);
}

bool ChildProcess::write_all(std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    DWORD chunk = static_cast<DWORD>(left > 0x10000000u ? 0x10000000u : left);
    DWORD written = 0;
    if (!WriteFile(impl_->to_child, p, chunk, &written, nullptr)) return false;
    p += written;
    left -= written;
  }
  return true;
}

bool ChildProcess::read_exact(char* buffer, std::size_t size) {
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(size > 0x10000000u ? 0x10000000u : size);
    DWORD got = 0;
    if (!ReadFile(impl_->from_child, buffer, chunk, &got, nullptr) || got == 0) return false;
    buffer += got;
    size -= got;
  }
  return true;
}

void ChildProcess::kill() {
  if (impl_->process) TerminateProcess(impl_->process, 1);
}

std::uint64_t ChildProcess::resident_bytes() const {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!K32GetProcessMemoryInfo(impl_->process, &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

std::string executable_folder() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : win32::narrow(path.substr(0, slash));
}

std::string executable_name(std::string_view base) { return std::string(base) + ".exe"; }

std::uint64_t physical_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

std::uint64_t available_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

std::FILE* claim_standard_output() {
  _setmode(_fileno(stdin), _O_BINARY);
  std::fflush(stdout);
  const int fd = _dup(_fileno(stdout));
  if (fd < 0) return stdout;
  _dup2(_fileno(stderr), _fileno(stdout));
  std::FILE* out = _fdopen(fd, "wb");
  if (!out) return stdout;
  _setmode(fd, _O_BINARY);
  return out;
}

}  // namespace vellumo::platform
