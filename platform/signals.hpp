// What a command-line program does when it is asked to end (Ctrl+C, SIGTERM, the console
// closing): tidy up what must not be left behind, then end as it would have anyway.
#pragma once

#include <functional>

namespace vellumo::platform {

// Call once, early in main() and before any other thread starts. `tidy` runs on a thread
// of its own when such a request comes; then the program ends with the request's status.
void on_termination_request(std::function<void()> tidy);

}  // namespace vellumo::platform
