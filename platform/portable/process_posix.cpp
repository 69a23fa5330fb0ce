// POSIX side of ChildProcess: fork and exec with two pipes. On Linux the child asks to
// be killed when its parent dies, so no worker outlives the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/process.hpp"

namespace vellumo::platform {

struct ChildProcess::Impl {
  pid_t pid = -1;
  int to_child = -1;
  int from_child = -1;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           std::uint64_t /*memory_limit: watched by the owner*/)
    : impl_(std::make_unique<Impl>()) {
  // A worker that died must show as a failed write, not end us.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot create a pipe");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(in[0]), ::close(in[1]);
    throw std::system_error(err, std::generic_category(), "cannot create a pipe");
  }
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    throw std::system_error(err, std::generic_category(), "cannot start " + program);
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
#endif
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  impl_->pid = pid;
  impl_->to_child = in[1];
  impl_->from_child = out[0];
}

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<ChildProcess> ChildProcess::copy_of_this(int (*body)(std::FILE*, std::FILE*)) {
  ::signal(SIGPIPE, SIG_IGN);  // as for a started worker
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]);
    return nullptr;
  }
  const pid_t parent = ::getpid();
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    return nullptr;
  }
  if (pid == 0) {
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
#endif
    ::close(in[1]);
    ::close(out[0]);
    // What a library prints goes where the worker's would; the parent's output (a pipe
    // another program reads to its end) is not held open.
    ::dup2(2, 1);
    std::FILE* requests = ::fdopen(in[0], "rb");
    std::FILE* replies = ::fdopen(out[1], "wb");
    if (!requests || !replies) ::_exit(127);
    const int status = body(requests, replies);
    std::fflush(replies);
    ::_exit(status);  // as a worker ends: its reader thread may still wait on the input
  }
  ::close(in[0]);
  ::close(out[1]);
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  child->impl_->pid = pid;
  child->impl_->to_child = in[1];
  child->impl_->from_child = out[0];
  return child;
}

ChildProcess::~ChildProcess() {
  if (impl_->to_child >= 0) ::close(impl_->to_child);
  if (impl_->from_child >= 0) ::close(impl_->from_child);
  if (impl_->pid > 0) {
    ::kill(impl_->pid, SIGKILL);
    while (::waitpid(impl_->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool ChildProcess::write_all(std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    // MSG_NOSIGNAL needs a socket; a closed pipe is told by EPIPE once SIGPIPE is ignored.
    ssize_t n = ::write(impl_->to_child, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ChildProcess::read_exact(char* buffer, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(impl_->from_child, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void ChildProcess::kill() {
  if (impl_->pid > 0) ::kill(impl_->pid, SIGKILL);
}

std::uint64_t ChildProcess::resident_bytes() const {
  std::ifstream statm("/proc/" + std::to_string(impl_->pid) + "/statm");
  std::uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::string executable_folder() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path().string();
}

std::string executable_name(std::string_view base) { return std::string(base); }

std::uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
}

std::uint64_t available_memory() {
  // Linux counts what page caches can give back; elsewhere the free pages will do.
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);)
    if (line.rfind("MemAvailable:", 0) == 0) return std::stoull(line.substr(13)) << 10;
#if defined(_SC_AVPHYS_PAGES)
  const long pages = ::sysconf(_SC_AVPHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
#endif
  return 0;
}

std::FILE* claim_standard_output() {
  std::fflush(stdout);
  const int fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return stdout;
  ::dup2(2, 1);
  std::FILE* out = ::fdopen(fd, "wb");
  return out ? out : stdout;
}

}  // namespace vellumo::platform
