// Child processes of our own, talked to over pipes: the conversion workers. A child ends
// when its parent does, whichever way the parent ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::platform {

class ChildProcess {
 public:
  // Starts `program` with `args`; its standard input and output are pipes to us, its
  // standard error is ours. `memory_limit` (bytes, 0 for none) is enforced by the system
  // where it can be (a job object on Windows); everywhere the owner also watches
  // resident_bytes(). Throws std::system_error when the program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args, std::uint64_t memory_limit);
  // A child that is a copy of this process: it runs `body` on the two pipes (requests in,
  // replies out) and ends with what `body` returns; its standard output goes to standard
  // error. It starts converting at once, where a program would first have to be loaded and
  // linked. Only one thread is copied: call it before any other thread starts. None where
  // processes cannot be copied (Windows) or the copy fails.
  static std::unique_ptr<ChildProcess> copy_of_this(int (*body)(std::FILE* requests, std::FILE* replies));
  // Kills the child if it still runs, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False when the child is gone (its end of the pipe is closed).
  bool write_all(std::string_view data);
  // Exactly `size` bytes; false at the end of the stream (the child is gone).
  bool read_exact(char* buffer, std::size_t size);
  // Ends the child at once; callable from any thread while the object lives.
  void kill();
  // The child's resident memory, 0 when it cannot be told.
  std::uint64_t resident_bytes() const;

 private:
  ChildProcess();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The folder of the running executable, empty when it cannot be found.
std::string executable_folder();
// The name an executable file of ours carries on this system ("vellumo-worker.exe" on Windows).
std::string executable_name(std::string_view base);
// Installed physical memory in bytes, 0 when unknown.
std::uint64_t physical_memory();
// Memory that can be had now without swapping (free, and caches that can be dropped), in
// bytes; 0 when unknown.
std::uint64_t available_memory();
// For a worker: standard input made binary, and a binary stream on what was standard
// output, which from now on goes to standard error, so that nothing a library prints
// can get into the replies.
std::FILE* claim_standard_output();

}  // namespace vellumo::platform
