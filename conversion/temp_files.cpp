#include "conversion/temp_files.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_names.hpp"
#include "platform/platform.hpp"

namespace vellumo {
namespace fs = std::filesystem;

namespace {

// The temporary folders and ".part" files alive right now, for a signal that ends the program.
std::mutex live_mutex;
std::vector<std::string>& live_folders() {
  static std::vector<std::string> folders;
  return folders;
}
std::vector<std::string>& live_parts() {
  static std::vector<std::string> parts;
  return parts;
}
void forget(std::vector<std::string>& paths, const std::string& path) {
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

// The first `bytes` bytes of a UTF-8 text, not cutting a character in two.
std::string utf8_prefix(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return std::string(text);
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return std::string(text.substr(0, bytes));
}

}  // namespace

PartFile::PartFile(const std::string& dest) {
  const std::string folder = parent_folder(dest);
  std::string base(file_name(dest));
  for (unsigned long long n = 1;;) {
    const std::string part =
        join_path(folder, n == 1 ? base + ".part" : base + "." + std::to_string(n) + ".part");
    try {
      std::lock_guard lock(live_mutex);
      file_.emplace(part);
      live_parts().push_back(part);
      return;
    } catch (const platform::AlreadyExists&) {
      ++n;
    } catch (const platform::NameTooLong&) {
      // The destination's name fits but its ".part" name does not: a shorter one will
      // do, since the rename gives the file its real name.
      if (base.size() < 16) throw;
      base = utf8_prefix(base, base.size() / 2);
    }
  }
}

PartFile::~PartFile() {
  std::lock_guard lock(live_mutex);
  forget(live_parts(), file_->path());
  if (closed_ && !kept_) {
    std::error_code ec;
    fs::remove(fs_path(file_->path()), ec);
  }
}

void PartFile::write(std::string_view text) {
  const std::string_view line_end = platform::line_end();
  if (line_end == "\n") {
    file_->write(text);
    return;
  }
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n')
      converted += line_end;
    else
      converted += c;
  }
  file_->write(converted);
}

void PartFile::write_raw(std::string_view bytes) { file_->write(bytes); }

void PartFile::close() {
  if (closed_) return;
  file_->close();  // a failure removes the file
  closed_ = true;
}

std::string PartFile::commit(const std::string& dest, const NextDest& next) {
  close();
  if (rename_to(dest)) return dest;
  // Someone else created the destination after our claim: the next free name will do.
  if (next) {
    const std::string other = next();
    if (rename_to(other)) return other;
  }
  std::lock_guard lock(live_mutex);
  forget(live_parts(), file_->path());  // kept for the user: a signal must not take it now
  kept_ = true;
  throw std::runtime_error(dest +
                           " was created by another program during the conversion; the output was kept in " +
                           file_->path());
}

// False when `dest` exists. Under the lock, so that a signal's clean-up sees the file
// either as ours or as the finished output, never in between.
bool PartFile::rename_to(const std::string& dest) {
  std::lock_guard lock(live_mutex);
  try {
    platform::rename_no_replace(file_->path(), dest);
  } catch (const platform::AlreadyExists&) {
    return false;
  }
  forget(live_parts(), file_->path());
  kept_ = true;
  return true;
}

TempFolder::TempFolder() : path_(platform::make_temp_folder()) {
  std::lock_guard lock(live_mutex);
  live_folders().push_back(path_);
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  {
    std::lock_guard lock(live_mutex);
    forget(live_folders(), path_);
  }
  std::error_code ec;
  fs::remove_all(fs_path(path_), ec);
}

void TempFolder::remove() {
  const std::string path = std::exchange(path_, std::string());
  {
    std::lock_guard lock(live_mutex);
    forget(live_folders(), path);
  }
  fs::remove_all(fs_path(path));
}

void _remove_live_temp_files() {
  std::lock_guard lock(live_mutex);
  for (const std::string& folder : live_folders()) {
    std::error_code ec;
    fs::remove_all(fs_path(folder), ec);
  }
  for (const std::string& part : live_parts()) {
    std::error_code ec;
    fs::remove(fs_path(part), ec);
  }
}

}  // namespace vellumo
