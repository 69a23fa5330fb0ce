// vellumo-measure: runs one command and prints its wall time and peak resident memory,
// so that the benchmark script can compare our tools and their peers the same way.
// Output, one line on stdout: wall=SECONDS peak_mib=MIB status=STATUS runs=N

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int runs = 1;
  double timeout_s = 0;  // 0: none
  double max_mib = 0;    // 0: none
  std::string stdin_path;
  std::string stdout_path;
  std::vector<char*> argv;  // null-terminated
};

// How a run ended; `code` is the exit status or the signal number.
enum class Outcome { EXITED, SIGNALED, TIMEOUT, MEMLIMIT };

struct RunResult {
  double wall_s = 0;
  double peak_mib = 0;
  Outcome outcome = Outcome::EXITED;
  int code = 0;
  bool ok() const { return outcome == Outcome::EXITED && code == 0; }
};

// Polling interval for the memory guard; short enough to catch a runaway allocator.
constexpr long MEM_POLL_NS = 20'000'000;

[[noreturn]] void usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "vellumo-measure: %s\n", message);
  std::fprintf(stderr,
               "usage: vellumo-measure [--runs N] [--timeout SECONDS] [--max-mib MIB]\n"
               "                       [--stdin FILE] [--stdout FILE] [--] COMMAND [ARGS...]\n"
               "Prints: wall=SECONDS peak_mib=MIB status=CODE|sigN|timeout|memlimit runs=N\n"
               "With --runs, wall is the median and peak_mib the maximum; runs stop at the first "
               "failure.\n--timeout kills the command's process group; --max-mib watches the resident "
               "memory of the\ncommand's own process (not of its children) every 20 ms.\n");
  std::exit(2);
}

double parse_number(const char* text, const char* what) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || value < 0) {
    std::fprintf(stderr, "vellumo-measure: %s must be a non-negative number, got '%s'\n", what, text);
    std::exit(2);
  }
  return value;
}

Options parse_args(int argc, char** argv) {
  Options opt;
  int i = 1;
  auto value_of = [&](const char* flag) -> char* {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "vellumo-measure: %s needs a value\n", flag);
      usage(nullptr);
    }
    return argv[++i];
  };
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--runs") {
      const double n = parse_number(value_of("--runs"), "--runs");
      if (n < 1 || n != static_cast<int>(n)) usage("--runs must be a whole number >= 1");
      opt.runs = static_cast<int>(n);
    } else if (arg == "--timeout") {
      opt.timeout_s = parse_number(value_of("--timeout"), "--timeout");
    } else if (arg == "--max-mib") {
      opt.max_mib = parse_number(value_of("--max-mib"), "--max-mib");
    } else if (arg == "--stdin") {
      opt.stdin_path = value_of("--stdin");
    } else if (arg == "--stdout") {
      opt.stdout_path = value_of("--stdout");
    } else if (arg == "-h" || arg == "--help") {
      usage(nullptr);
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "vellumo-measure: unknown option %s\n", arg.c_str());
      usage(nullptr);
    } else {
      break;
    }
  }
  if (i >= argc) usage("no command given");
  for (; i < argc; ++i) opt.argv.push_back(argv[i]);
  opt.argv.push_back(nullptr);
  return opt;
}

// Resident memory of one process now, from /proc; 0 when it cannot be read.
double current_rss_mib(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void redirect(const std::string& path, int target_fd, int flags) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0 || dup2(fd, target_fd) < 0) {
    std::fprintf(stderr, "vellumo-measure: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    _exit(127);
  }
  close(fd);
}

// The signals we wait for instead of handling: the child's end, and our own end,
// which must take the child's process group down with us.
sigset_t waited_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

void kill_group_and_reap(pid_t pid, int& status, rusage& usage) {
  kill(-pid, SIGKILL);
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
}

RunResult run_once(const Options& opt, const sigset_t& old_mask) {
  const sigset_t waited = waited_signals();
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
    std::perror("vellumo-measure: pipe");
    std::exit(1);
  }

  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("vellumo-measure: fork");
    std::exit(1);
  }
  if (pid == 0) {
    // Own process group, so that a timeout also ends whatever the command started.
    setpgid(0, 0);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    close(exec_pipe[0]);
    if (!opt.stdin_path.empty()) redirect(opt.stdin_path, STDIN_FILENO, O_RDONLY);
    if (!opt.stdout_path.empty()) redirect(opt.stdout_path, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
    execvp(opt.argv[0], opt.argv.data());
    const int err = errno;
    [[maybe_unused]] const auto written = write(exec_pipe[1], &err, sizeof err);
    _exit(127);
  }
  setpgid(pid, pid);  // also from here: no race with a kill before the child ran setpgid
  close(exec_pipe[1]);
  int exec_errno = 0;
  ssize_t got;
  while ((got = read(exec_pipe[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
  }
  close(exec_pipe[0]);

  RunResult result;
  int status = 0;
  rusage usage{};
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    waitpid(pid, &status, 0);
    std::fprintf(stderr, "vellumo-measure: cannot run %s: %s\n", opt.argv[0], std::strerror(exec_errno));
    std::exit(127);
  }

  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(opt.timeout_s > 0 ? opt.timeout_s : 0));
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      std::perror("vellumo-measure: wait4");
      std::exit(1);
    }

    long slice_ns = -1;  // -1: wait without a time limit
    if (opt.timeout_s > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
      slice_ns = std::max<long long>(left, 0);
    }
    if (opt.max_mib > 0) slice_ns = slice_ns < 0 ? MEM_POLL_NS : std::min(slice_ns, MEM_POLL_NS);

    int sig;
    if (slice_ns < 0) {
      sig = sigwaitinfo(&waited, nullptr);
    } else {
      const timespec ts{static_cast<time_t>(slice_ns / 1'000'000'000), slice_ns % 1'000'000'000};
      sig = sigtimedwait(&waited, nullptr, &ts);
    }
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
      kill_group_and_reap(pid, status, usage);
      signal(sig, SIG_DFL);
      sigprocmask(SIG_SETMASK, &old_mask, nullptr);
      raise(sig);
      std::exit(128 + sig);
    }
    if (opt.timeout_s > 0 && Clock::now() >= deadline) {
      kill_group_and_reap(pid, status, usage);
      result.outcome = Outcome::TIMEOUT;
      break;
    }
    if (opt.max_mib > 0 && current_rss_mib(pid) > opt.max_mib) {
      kill_group_and_reap(pid, status, usage);
      result.outcome = Outcome::MEMLIMIT;
      break;
    }
  }
  result.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
  result.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
  if (result.outcome == Outcome::EXITED) {
    if (WIFSIGNALED(status)) {
      result.outcome = Outcome::SIGNALED;
      result.code = WTERMSIG(status);
    } else {
      result.code = WEXITSTATUS(status);
    }
  }
  return result;
}

std::string status_text(const RunResult& r) {
  switch (r.outcome) {
    case Outcome::EXITED:
      return std::to_string(r.code);
    case Outcome::SIGNALED:
      return "sig" + std::to_string(r.code);
    case Outcome::TIMEOUT:
      return "timeout";
    case Outcome::MEMLIMIT:
      return "memlimit";
  }
  return "?";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parse_args(argc, argv);

  // An inherited SIG_IGN for SIGCHLD would reap the child behind our back.
  struct sigaction act {};
  act.sa_handler = [](int) {};
  sigemptyset(&act.sa_mask);
  sigaction(SIGCHLD, &act, nullptr);
  const sigset_t waited = waited_signals();
  sigset_t old_mask;
  sigprocmask(SIG_BLOCK, &waited, &old_mask);

  std::vector<double> walls;
  double peak = 0;
  RunResult last;
  for (int run = 0; run < opt.runs; ++run) {
    last = run_once(opt, old_mask);
    walls.push_back(last.wall_s);
    peak = std::max(peak, last.peak_mib);
    if (!last.ok()) break;
  }
  // A failed run's own time says more than a median over good ones.
  const double wall = last.ok() ? median(walls) : last.wall_s;
  std::printf("wall=%.4f peak_mib=%.1f status=%s runs=%zu\n", wall, peak, status_text(last).c_str(),
              walls.size());
  return 0;
}
