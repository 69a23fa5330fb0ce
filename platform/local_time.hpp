// The local calendar time of a moment, thread-safe (the C library's call differs by system).
#pragma once

#include <ctime>

namespace vellumo::platform {

std::tm local_time(std::time_t when);

}  // namespace vellumo::platform
