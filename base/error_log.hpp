// The error log: one UTF-8 file, only ever appended to, one time-stamped entry per call.
// Writing never fails loudly: a log that cannot be written is silently skipped.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vellumo {

// Where the log lies, fixed when the program starts: {base}/Vellumo/vellumo_error.log;
// empty (no log is written) when no per-user data folder can be found.
extern const std::string LOG;

// The log's place below a given base folder (the per-user data folder), a relative one
// taken from the current folder; empty when the base is empty.
std::string _log_location(std::string_view base_folder);

// "YYYY-MM-DD HH:MM:SS.ffffff" in local time; the dot and digits go when they are zero.
std::string _format_timestamp(std::chrono::system_clock::time_point when);

// Appends "[{timestamp}] {msg}\n" to LOG (nothing when LOG is empty).
void _log(std::string_view msg);
// The same, to any file; what _log uses, and what tests use.
void _log_to(const std::string& log_path, std::string_view msg);

}  // namespace vellumo
