#include "widgets/command_guard.hpp"

#include <QtGlobal>
#include <exception>

namespace vellumo {

void run_guarded(const std::function<void()>& command) {
  if (!command) return;
  try {
    command();
  } catch (const std::exception& e) {
    qWarning("command failed: %s", e.what());
  } catch (...) {
    qWarning("command failed");
  }
}

}  // namespace vellumo
