// Runs a command of a control so that an error inside it ends only that command: the
// event loop (and the toolkit's frames below it) never sees an exception.
#pragma once

#include <functional>

namespace vellumo {

void run_guarded(const std::function<void()>& command);

}  // namespace vellumo
