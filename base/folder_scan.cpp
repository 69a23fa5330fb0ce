#include "base/folder_scan.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include "base/constants.hpp"
#include "base/error_log.hpp"
#include "base/file_names.hpp"

namespace vellumo {
namespace {

namespace fs = std::filesystem;

bool _is_access_denied(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// An entry that is gone by the time it is tested, or a link that leads nowhere, is
// neither a file nor a folder; any other failure is real.
bool _is_missing(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
         ec == std::errc::too_many_symbolic_link_levels;
}

bool _qualifies(std::string_view name) { return is_supported(lower_ascii(extension(name))); }

std::string _name_of(const fs::directory_entry& entry) { return path_string(entry.path().filename()); }

// Full Unicode lower-casing; most names are ASCII and never need ICU.
std::string _sort_key(const std::string& name) {
  bool ascii =
      std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return lower_ascii(name);
  std::string key;
  icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(key);
  return key;
}

[[noreturn]] void _fail(const char* what, const std::string& path, const std::error_code& ec) {
  throw fs::filesystem_error(what, fs_path(path), ec);
}

class _FolderWalk {
 public:
  explicit _FolderWalk(int max_depth) : _max_depth(max_depth) {}

  std::vector<std::string> take() { return std::move(_found); }
  const LeftOut& left_out() const { return _left_out; }

  void walk(const std::string& folder, int level) {
    if (level > _max_depth || _stopped()) return;
    if (_full()) return _count(folder, level);

    struct Item {
      std::string key;
      std::string name;
      fs::directory_entry entry;
    };
    std::vector<Item> items;
    std::error_code ec;
    fs::directory_iterator it(fs_path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name = _name_of(*it);
      std::string key = _sort_key(name);
      items.push_back({std::move(key), std::move(name), *it});
    }
    if (ec) {
      if (_is_access_denied(ec)) return;
      _fail("cannot list folder", folder, ec);
    }
    // UTF-8 byte order is code-point order, so plain string comparison of the keys will do.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });

    for (const Item& item : items) {
      if (_full() && !_look_at_one_more()) return;
      if (!_take(item.entry, join_path(folder, item.name), item.name, level)) return;
    }
  }

 private:
  bool _full() const { return _found.size() >= static_cast<std::size_t>(FOLDER_MAX_FILES); }
  bool _stopped() const { return !_left_out.counted_all; }

  // Past the cap every entry looked at counts against the look-ahead; false once it is spent.
  bool _look_at_one_more() {
    if (_looked_ahead == LEFT_OUT_LOOK_AHEAD) {
      _left_out.counted_all = false;
      return false;
    }
    ++_looked_ahead;
    return true;
  }

  // Past the cap a folder is only counted: listed in any order, nothing kept, and only as
  // far as the look-ahead goes. Nothing can fail the scan any more.
  void _count(const std::string& folder, int level) {
    std::error_code ec;
    fs::directory_iterator it(fs_path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (!_look_at_one_more()) return;
      const fs::directory_entry entry = *it;
      const std::string name = _name_of(entry);
      if (!_take(entry, join_path(folder, name), name, level)) return;
    }
  }

  // One entry of a folder on `level`; false when the rest of that folder is to be given up.
  bool _take(const fs::directory_entry& entry, const std::string& path, const std::string& name, int level) {
    std::error_code ec;
    // The cached entry type answers these without a system call wherever the file
    // system reports types while listing.
    bool link = entry.is_symlink(ec);
    if (_check(ec, path)) return false;
    if (ec || link) return true;
    bool file = entry.is_regular_file(ec);
    if (_check(ec, path)) return false;
    if (ec) return true;
    if (file) {
      if (!_qualifies(name)) return true;
      if (_full())
        ++_left_out.files;
      else
        _found.push_back(path);
      return true;
    }
    bool folder_entry = entry.is_directory(ec);
    if (_check(ec, path)) return false;
    if (!ec && folder_entry) walk(path, level + 1);
    return !_stopped();
  }

  // True when the rest of the folder is to be given up; throws on a real failure.
  bool _check(const std::error_code& ec, const std::string& path) const {
    if (!ec || _is_missing(ec)) return false;
    if (_is_access_denied(ec) || _full()) return true;
    _fail("cannot test entry", path, ec);
  }

  int _max_depth;
  std::vector<std::string> _found;
  LeftOut _left_out;
  std::size_t _looked_ahead = 0;
};

// The whole folder is listed, as flat mode always has; past the cap only counted.
std::vector<std::string> _collect_flat(const std::string& folder, LeftOut& left_out) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs_path(folder))) {
    std::error_code ec;
    // Links never contribute, so they are not followed: a target that cannot be tested
    // must not cost the scan of the whole folder.
    bool link = entry.is_symlink(ec);
    if (ec && !_is_missing(ec)) _fail("cannot test entry", path_string(entry.path()), ec);
    if (ec || link) continue;
    bool file = entry.is_regular_file(ec);
    if (ec && !_is_missing(ec)) _fail("cannot test entry", path_string(entry.path()), ec);
    if (!file) continue;
    std::string name = _name_of(entry);
    if (!_qualifies(name)) continue;
    if (found.size() < static_cast<std::size_t>(FOLDER_MAX_FILES))
      found.push_back(join_path(folder, name));
    else
      ++left_out.files;
  }
  return found;
}

}  // namespace

std::string _left_out_text(const LeftOut& left_out) {
  const std::string limit = fmt::format("(a folder gives at most {})", FOLDER_MAX_FILES);
  if (left_out.counted_all)
    return fmt::format("{} more supported {} left out {}", left_out.files,
                       left_out.files == 1 ? "file was" : "files were", limit);
  if (left_out.files == 0) return "more supported files may have been left out " + limit;
  return fmt::format("at least {} more supported {} left out {}", left_out.files,
                     left_out.files == 1 ? "file was" : "files were", limit);
}

std::vector<std::string> _collect_from_folder(const std::string& folder, bool recursive, int max_depth,
                                              LeftOut* left_out) {
  LeftOut more;
  std::vector<std::string> found;
  if (recursive) {
    _FolderWalk walk(max_depth);
    walk.walk(folder, 1);
    more = walk.left_out();
    found = walk.take();
  } else {
    found = _collect_flat(folder, more);
  }
  if (more.any()) _log("Note " + folder + ": " + _left_out_text(more));
  if (left_out) *left_out = more;
  return found;
}

}  // namespace vellumo
