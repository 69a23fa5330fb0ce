// The thin operating-system layer: the few things that differ between Windows and
// everything else. platform/win32 implements it on Windows, platform/portable elsewhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vellumo::platform {

// Characters that separate components of a file-system path ("/" here, "\" and "/" on Windows).
std::string_view path_separators();
// The separator used when joining paths.
char preferred_separator();
// How a line feed is written to text files ("\r\n" on Windows, "\n" elsewhere).
std::string_view line_end();

// The text under which two resolved paths compare equal (letter case ignored on Windows).
std::string path_key(std::string_view resolved_path);

// Base folder of the per-user application data (APPDATA wins everywhere when set and
// non-empty; otherwise %USERPROFILE%\AppData\Roaming on Windows, XDG_DATA_HOME or
// ~/.local/share elsewhere). Empty when nothing can be found.
std::string user_data_folder();

// Raised when a file that must be created anew, or a rename target, already exists.
class AlreadyExists : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by NewFile when the file system refuses the file name as too long.
class NameTooLong : public std::system_error {
 public:
  using std::system_error::system_error;
};

// Creates `path` exclusively and writes `data` to it. Throws AlreadyExists when
// something is already there, std::system_error for any other failure.
void write_new_file(const std::string& path, std::string_view data);

// Renames `from` to `to` in one step without ever replacing `to`. Throws AlreadyExists
// when `to` exists, std::system_error for any other failure.
void rename_no_replace(const std::string& from, const std::string& to);

// Raised by open_regular_file when the path names a FIFO, device, folder or socket.
class NotRegularFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens an existing file for reading in binary mode. The open never blocks (a FIFO with
// no writer would hang a plain open), and the type is tested on the open handle, so a
// file swapped after a test cannot slip through. Throws NotRegularFile for anything but
// a regular file, std::system_error (errno's text) when the open fails.
std::FILE* open_regular_file(const std::string& path);

// Creates a fresh, empty folder in the system's location for temporary files.
std::string make_temp_folder();

// Lets the C library load the local time zone once instead of checking the zone file
// on every local-time call (libzip makes two per archive entry). Call first in main().
void cache_time_zone();

// Whether the stream is an interactive terminal (for progress bars).
bool is_terminal(std::FILE* stream);

// Best-effort backtrace of the calling thread, one frame a line; may be empty.
std::string backtrace_text();

// Loadable modules, for parts of the program that only some conversions use.
// Loads the shared library at `path` for the rest of the process; nullptr when it cannot
// be loaded (missing, not a library, or a library it needs is missing).
void* open_library(const std::string& path);
// The address of `name` in a library from open_library, or in a library it brought along
// where the system looks there too; nullptr when there is none.
void* library_symbol(void* library, const char* name);
// The file name a loadable module built as `base` carries ("base.so", "base.dll").
std::string module_file_name(std::string_view base);
// The device that discards what is written to it ("/dev/null", "NUL").
const char* null_device();
// Hands the memory the allocator keeps free back to the system: what one stage of a long
// conversion freed would otherwise stay resident beside what the next stage takes.
void release_free_memory();
// Lets the allocator keep a few megabytes it freed at the top of its heap rather than hand
// them back at once: a loop that frees and takes again a few hundred kilobytes each time
// (a PDF's page in the making) would otherwise have the system fault those pages in anew
// every time. Called once at start; release_free_memory still hands everything back.
void keep_heap_top();

// Native window frame (GUI only; no-ops outside Windows). `window_handle` is the toolkit's
// native handle of a top-level window, `title` its current title (UTF-8), used to find the
// frame when the handle has no parent. Both absorb every failure.
// Asks for a dark title bar (DWMWA_USE_IMMERSIVE_DARK_MODE).
void set_dark_title_bar(std::uintptr_t window_handle, std::string_view title);
// Loads the icon file at the system's default icon size and sends it to the frame as its
// small and big icon. Returns false when nothing was sent (no icon loaded, no frame).
bool set_frame_icon_from_file(std::uintptr_t window_handle, std::string_view title,
                              const std::string& ico_path);

// ---- GUI side (implemented in platform/*/gui, linked into the desktop application) ----

// Gives the process its identity for the shell (taskbar grouping); failures are ignored.
void set_app_identity(std::string_view identity);

// Opens `path` with the program the system associates with its type; false when that fails.
bool open_with_default_program(const std::string& path);

// The handle that owns the folder picker, given the main window's own native handle.
std::uintptr_t folder_dialog_owner(std::uintptr_t native_window);

// The system's folder dialog with several folders selectable at once; the chosen paths in
// the dialog's order, empty on cancel or when the dialog fails (then `failure` says why,
// for the caller to log: this layer writes no log of its own).
std::vector<std::string> pick_folders(std::uintptr_t owner, std::string& failure);

}  // namespace vellumo::platform
