// POSIX side of NewFile.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/new_file.hpp"
#include "platform/platform.hpp"

namespace vellumo::platform {

struct NewFile::Handle {
  int fd = -1;
};

NewFile::NewFile(const std::string& path) : path_(path), handle_(std::make_unique<Handle>()) {
  handle_->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (handle_->fd < 0) {
    if (errno == EEXIST) throw AlreadyExists(path + " already exists");
    if (errno == ENAMETOOLONG) throw NameTooLong(errno, std::generic_category(), "cannot create " + path);
    throw std::system_error(errno, std::generic_category(), "cannot create " + path);
  }
}

NewFile::~NewFile() {
  if (handle_->fd < 0) return;
  ::close(handle_->fd);
  ::unlink(path_.c_str());
}

void NewFile::write(std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(handle_->fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "cannot write " + path_);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void NewFile::close() {
  const int fd = handle_->fd;
  if (fd < 0) return;
  if (::close(fd) != 0) {
    const int err = errno;
    handle_->fd = -1;
    ::unlink(path_.c_str());
    throw std::system_error(err, std::generic_category(), "cannot write " + path_);
  }
  handle_->fd = -1;
}

}  // namespace vellumo::platform
