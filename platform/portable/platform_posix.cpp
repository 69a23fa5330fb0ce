// POSIX implementation of the platform layer (Linux and other Unix-like systems).
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/new_file.hpp"
#include "platform/platform.hpp"

namespace vellumo::platform {

std::string_view path_separators() { return "/"; }
char preferred_separator() { return '/'; }
std::string_view line_end() { return "\n"; }

std::string path_key(std::string_view resolved_path) { return std::string(resolved_path); }

std::string user_data_folder() {
  if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata) return appdata;
  // A relative XDG_DATA_HOME is invalid by its specification and ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share";
  // Started without an environment (a service, `env -i`): the password database still knows.
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
    return std::string(user->pw_dir) + "/.local/share";
  return {};
}

std::FILE* open_regular_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), "cannot test " + path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw NotRegularFile(path + " is not a regular file");
  }
  // Reads of a regular file never wait, but the flag would still show in errno paths.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int err = errno;
    ::close(fd);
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
  // A hard link fails with EEXIST instead of replacing; then the old name goes.
  // This works on every POSIX file system that has links; renameat2 would need a
  // newer libc wrapper and is not supported everywhere either.
  if (::link(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    if (err == EEXIST) throw AlreadyExists(to + " already exists");
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EXDEV)
      throw std::system_error(err, std::generic_category(), "cannot rename " + from + " to " + to);
    // File systems without hard links (FAT, some network shares): check, then rename.
    if (::access(to.c_str(), F_OK) == 0) throw AlreadyExists(to + " already exists");
    if (::rename(from.c_str(), to.c_str()) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot rename " + from + " to " + to);
    return;
  }
  ::unlink(from.c_str());
}

std::string make_temp_folder() {
  std::error_code ec;
  std::string base = std::filesystem::temp_directory_path(ec).string();
  if (ec || base.empty()) base = "/tmp";
  std::string templ = base + "/vellumo-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data()))
    throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder in " + base);
  return std::string(buf.data());
}

void cache_time_zone() {
  // ":/etc/localtime" names the zone the system uses anyway when TZ is unset.
  if (!std::getenv("TZ") && ::access("/etc/localtime", R_OK) == 0) ::setenv("TZ", ":/etc/localtime", 0);
}

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

std::string backtrace_text() {
  void* frames[48];
  int n = ::backtrace(frames, 48);
  char** names = ::backtrace_symbols(frames, n);
  if (!names) return {};
  std::string out;
  for (int i = 1; i < n; ++i) {  // frame 0 is this function
    out += "  at ";
    out += names[i];
    out += '\n';
  }
  std::free(names);
  return out;
}

void* open_library(const std::string& path) {
  // Its symbols stay its own: the libraries it brings must not stand in for the program's.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* library_symbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

std::string module_file_name(std::string_view base) { return std::string(base) + ".so"; }

const char* null_device() { return "/dev/null"; }

void release_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void keep_heap_top() {
#if defined(__GLIBC__)
  // 4 MiB: a few pages in the making; past that, freed memory goes back as before.
  ::mallopt(M_TOP_PAD, 4 << 20);
#endif
}

}  // namespace vellumo::platform
