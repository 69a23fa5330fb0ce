// POSIX side of on_termination_request: the signals are blocked in every thread and taken
// by one thread with sigwait, where anything may be done, not just what is async-signal-safe.
#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

#include "platform/signals.hpp"

namespace vellumo::platform {

void on_termination_request(std::function<void()> tidy) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  // Inherited by every thread started from here on (and reset in the worker processes).
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, tidy = std::move(tidy)] {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return;
    if (tidy) tidy();
    // End the way the signal would have ended the program, so the caller sees its status.
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
  }).detach();
}

}  // namespace vellumo::platform
