// Windows side of on_termination_request: the console's control handler, which the
// system calls on a thread of its own.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>

#include "platform/signals.hpp"

namespace vellumo::platform {
namespace {

std::function<void()>& tidy_action() {
  static std::function<void()> action;
  return action;
}

BOOL WINAPI on_console_event(DWORD) {
  if (tidy_action()) tidy_action()();
  return FALSE;  // the default handler ends the process
}

}  // namespace

void on_termination_request(std::function<void()> tidy) {
  tidy_action() = std::move(tidy);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace vellumo::platform
