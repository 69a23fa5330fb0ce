// The files a batch keeps only while it works: the ".part" file every output is written
// through, and the temporary folder an archive's entries are extracted into. Both go on
// every way out, and a signal that ends the program takes those alive with it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/new_file.hpp"

namespace vellumo {

// The next free destination when the claimed one was taken by someone else meanwhile.
using NextDest = std::function<std::string()>;

// A ".part" file next to a destination, written in pieces. An existing ".part" file may
// be someone's work: it is never touched, the next name is taken (and a shorter one when
// the file system refuses the long one). Ours goes again unless it ends up at its
// destination or must be kept because the destination was taken.
class PartFile {
 public:
  explicit PartFile(const std::string& dest);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  const std::string& path() const { return file_->path(); }
  // The text with every line feed as the platform's line end.
  void write(std::string_view text);
  // Bytes as they are.
  void write_raw(std::string_view bytes);
  void close();  // std::system_error; the file stays ours
  // Renames the file to `dest`, never replacing anything, or to what `next` gives when
  // `dest` was taken meanwhile; returns the name it got. Throws when both are taken,
  // keeping the file for the user.
  std::string commit(const std::string& dest, const NextDest& next);

 private:
  bool rename_to(const std::string& dest);

  std::optional<platform::NewFile> file_;
  bool closed_ = false;
  bool kept_ = false;
};

// A fresh temporary folder that goes with everything in it on every way out. The normal
// path calls remove() so that a failure to remove is reported; the destructor is the
// fallback for exceptions and stays quiet.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  void remove();

 private:
  std::string path_;
};

// Removes the temporary folders of archives being converted right now and the ".part"
// files being written: for a program that is being ended by a signal. Safe to call from
// any thread.
void _remove_live_temp_files();

}  // namespace vellumo
