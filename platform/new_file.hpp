// A file created anew, never replacing anything, and written in pieces: what a ".part"
// file is written through, so that a long output never has to sit in memory whole.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vellumo::platform {

class NewFile {
 public:
  // Creates `path` exclusively: AlreadyExists when something is there, NameTooLong when
  // the file system refuses the name's length, std::system_error for any other failure.
  explicit NewFile(const std::string& path);
  // A file that was not closed successfully is removed: it was ours, and it is incomplete.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  const std::string& path() const { return path_; }
  void write(std::string_view data);  // std::system_error
  void close();                       // std::system_error; the file stays

 private:
  struct Handle;
  std::string path_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace vellumo::platform
