// The Windows platform layer, linked and run (under Wine in CI): what works without a
// desktop. Prints one line per check and exits non-zero when any fails.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/error_log.hpp"
#include "platform/file_dialog.hpp"
#include "platform/new_file.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/window_frame.hpp"

namespace {

using namespace vellumo;
using platform::win32::narrow;
using platform::win32::widen;

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

template <class F>
bool throws_already_exists(F&& f) {
  try {
    f();
  } catch (const platform::AlreadyExists&) {
    return true;
  } catch (...) {
    return false;
  }
  return false;
}

bool exists_wide(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string read_wide(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(h);
  return out;
}

void wide_text() {
  // "Ünïcødé ✓ 日本 😀": Latin-1, a BMP symbol, CJK and a character beyond the BMP.
  const std::string utf8 =
      "\xC3\x9Cn\xC3\xAF"
      "c\xC3\xB8"
      "d\xC3\xA9 \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
  const std::wstring wide = L"\u00DCn\u00EFc\u00F8d\u00E9 \u2713 \u65E5\u672C \U0001F600";
  check(widen(utf8) == wide, "UTF-8 to UTF-16, surrogate pair included");
  check(narrow(wide) == utf8, "UTF-16 back to UTF-8");
  check(widen("").empty() && narrow(L"").empty(), "empty text both ways");

  const std::string folder = platform::make_temp_folder();
  const std::string path = folder + "\\" + utf8 + ".md";
  platform::write_new_file(path, "# Title\r\n");
  check(exists_wide(widen(folder) + L"\\" + wide + L".md"),
        "a file with a non-ASCII name has that name on disk");
  check(read_wide(widen(path)) == "# Title\r\n", "its content as written");
  check(platform::path_key(folder + "\\\xC3\xA9t\xC3\xA9") ==
            platform::path_key(folder + "\\\xC3\x89T\xC3\x89"),
        "path keys ignore letter case beyond ASCII");
}

void never_replacing_rename() {
  const std::string folder = platform::make_temp_folder();
  const std::string a = folder + "\\a.md.part", b = folder + "\\b.md", c = folder + "\\c.md";
  platform::write_new_file(a, "new");
  platform::write_new_file(b, "kept");
  check(throws_already_exists([&] { platform::write_new_file(b, "other"); }),
        "creating a file that exists is refused");
  check(throws_already_exists([&] { platform::rename_no_replace(a, b); }), "a rename onto a file is refused");
  check(read_wide(widen(b)) == "kept" && read_wide(widen(a)) == "new",
        "both files unchanged after the refusal");
  platform::rename_no_replace(a, c);
  check(!exists_wide(widen(a)) && read_wide(widen(c)) == "new", "a rename to a free name moves the file");
}

void file_in_pieces() {
  const std::string folder = platform::make_temp_folder();
  const std::string a = folder + "\\a.md.part", b = folder + "\\b.md.part";
  {
    platform::NewFile file(a);
    file.write("one ");
    file.write("two");
    file.close();
  }
  check(read_wide(widen(a)) == "one two", "a file written in pieces stays once closed");
  check(throws_already_exists([&] { platform::NewFile again(a); }),
        "a file in pieces is never made over another");
  {
    platform::NewFile file(b);
    file.write("half");
  }
  check(!exists_wide(widen(b)), "a file in pieces that was not closed goes again");
}

// The worker side of the process check: echoes what it reads, until its input ends.
int echo_main() {
  std::FILE* out = platform::claim_standard_output();
  for (int c; (c = std::fgetc(stdin)) != EOF;) {
    std::fputc(c, out);
    std::fflush(out);
    if (c == '!') break;
  }
  return 0;
}

void worker_process(const std::string& self) {
  check(!platform::executable_folder().empty() &&
            platform::executable_name("vellumo-worker") == "vellumo-worker.exe",
        "the worker is looked for beside the executable, with its .exe");
  check(platform::physical_memory() > 0, "physical memory is known");
  try {
    platform::ChildProcess child(self, {"--echo"}, std::uint64_t{256} << 20);
    char back[6] = {};
    check(child.write_all("hello") && child.read_exact(back, 5) && std::string(back, 5) == "hello",
          "a child answers over its pipes");
    // Asked while the child still waits for input: "!" ends it, and an ended
    // process has no working set to report.
    check(child.resident_bytes() > 0, "a child's memory can be read");
    check(child.write_all("!") && child.read_exact(back, 1) && back[0] == '!',
          "the child echoes its last byte");
    char more = 0;
    check(!child.read_exact(&more, 1), "the end of a child is the end of its output");
    platform::ChildProcess hung(self, {"--echo"}, 0);
    hung.kill();
    check(!hung.read_exact(&more, 1), "a killed child's output ends");
  } catch (const std::exception& e) {
    check(false, std::string("a child process: ") + e.what());
  }
}

void log_folder() {
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  check(appdata && *appdata, "APPDATA is set");
  if (appdata)
    check(LOG == narrow(appdata) + "\\Vellumo\\vellumo_error.log",
          "the log lies in Vellumo under APPDATA: " + LOG);

  const std::string base = platform::make_temp_folder() + "\\Roaming \xC3\xA9";
  _wputenv_s(L"APPDATA", widen(base).c_str());
  check(platform::user_data_folder() == base, "the data folder follows APPDATA");
  const std::string log = _log_location(platform::user_data_folder());
  check(log == base + "\\Vellumo\\vellumo_error.log", "log location " + log);
  _log_to(log, "FATAL: first line\nsecond line");
  const std::string text = read_wide(widen(log));
  check(text.size() > 2 && text.front() == '[' &&
            text.find("] FATAL: first line\r\nsecond line\r\n") != std::string::npos,
        "the log entry is written there with CR LF line ends");

  _wputenv_s(L"APPDATA", L"");
  const wchar_t* profile = _wgetenv(L"USERPROFILE");
  if (profile && *profile)
    check(platform::user_data_folder() == narrow(profile) + "\\AppData\\Roaming",
          "without APPDATA, the roaming folder of the user's profile");
  if (appdata) _wputenv_s(L"APPDATA", appdata);
}

void process_identity() {
  const std::string identity = "Orrinwade.Vellumo.1.1";
  platform::set_app_identity(identity);
  using GetId = HRESULT(WINAPI*)(PWSTR*);
  auto get_id = reinterpret_cast<GetId>(reinterpret_cast<void*>(
      GetProcAddress(LoadLibraryW(L"shell32.dll"), "GetCurrentProcessExplicitAppUserModelID")));
  PWSTR seen = nullptr;
  const HRESULT hr = get_id ? get_id(&seen) : E_NOTIMPL;
  if (hr == S_OK) {
    check(seen && narrow(seen) == identity, "the shell reports the identity that was set");
    CoTaskMemFree(seen);
  } else {
    // Wine sets the identity but cannot report it back.
    check(hr == E_NOTIMPL, "the identity call ran; this system cannot report it back");
  }
}

std::vector<std::wstring> titles_searched;
HWND const FRAME = reinterpret_cast<HWND>(0x100);
HWND const OWN = reinterpret_cast<HWND>(0x200);
HWND const OTHER_COPY = reinterpret_cast<HWND>(0x300);

void frame_lookup() {
  using platform::win32::frame_of;
  using platform::win32::FrameLookups;
  const auto by_title = [](const wchar_t* title) {
    titles_searched.emplace_back(title);
    return OTHER_COPY;  // another running copy with the same title
  };
  const FrameLookups framed{[](HWND) { return FRAME; }, by_title};
  const FrameLookups unframed{[](HWND) { return HWND(nullptr); }, by_title};
  check(frame_of(OWN, "Vellumo  by Orrinwade", framed) == FRAME, "the parent of the window's own handle");
  check(frame_of(OWN, "Vellumo  by Orrinwade", unframed) == OWN, "no parent: the window's own handle");
  check(titles_searched.empty(), "a window with a handle is never looked up by title");
  check(frame_of(nullptr, "Vellumo  by Orrinwade", unframed) == OTHER_COPY && titles_searched.size() == 1 &&
            titles_searched[0] == L"Vellumo  by Orrinwade",
        "only a window without a handle is looked up by its title");
  // The real calls with no window at all: nothing to do, nothing breaks.
  platform::set_dark_title_bar(0, "no such window \xE2\x9C\x93");
  check(!platform::set_frame_icon_from_file(0, "no such window", "C:\\no\\such\\vellumo.ico"),
        "no icon file: nothing is sent");
  check(platform::folder_dialog_owner(0) == 0, "no main window: the folder picker has no owner");
}

void constants() {
  check(platform::preferred_separator() == '\\' && platform::path_separators() == "\\/" &&
            platform::line_end() == "\r\n",
        "separators and line end");
  check(platform::all_files_pattern() == "*.*", "All Files matches *.*");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--echo") return echo_main();
  wide_text();
  file_in_pieces();
  worker_process(argv[0]);
  never_replacing_rename();
  log_folder();
  process_identity();
  frame_lookup();
  constants();
  std::printf("%s: %d failed\n", failures ? "FAILED" : "passed", failures);
  return failures ? 1 : 0;
}
