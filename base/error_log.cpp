#include "base/error_log.hpp"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "base/constants.hpp"
#include "base/file_names.hpp"
#include "platform/local_time.hpp"
#include "platform/platform.hpp"

namespace vellumo {

std::string _log_location(std::string_view base_folder) {
  if (base_folder.empty()) return {};
  // A relative base is taken as given, from the folder the program started in; made
  // absolute once, so that the log stays put when the current folder changes later.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::absolute(fs_path(base_folder), ec);
  if (ec) return {};
  return join_path(join_path(path_string(base), PRODUCT_SHORT), "vellumo_error.log");
}

const std::string LOG = _log_location(platform::user_data_folder());

std::string _format_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto secs = time_point_cast<seconds>(when);
  if (secs > when) secs -= seconds(1);  // floor for times before the epoch
  auto micros = duration_cast<microseconds>(when - secs).count();
  const std::tm local = platform::local_time(system_clock::to_time_t(secs));
  std::string out = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (micros != 0) out += fmt::format(".{:06}", micros);
  return out;
}

void _log_to(const std::string& log_path, std::string_view msg) {
  // One lock keeps entries of the UI thread and a worker from interleaving.
  static std::mutex lock;
  if (log_path.empty()) return;
  try {
    std::string entry = "[" + _format_timestamp(std::chrono::system_clock::now()) + "] ";
    entry += msg;
    entry += '\n';
    std::string_view eol = platform::line_end();
    if (eol != "\n") {
      std::string converted;
      for (char c : entry) {
        if (c == '\n')
          converted += eol;
        else
          converted += c;
      }
      entry = std::move(converted);
    }
    std::lock_guard<std::mutex> guard(lock);
    std::error_code ec;
    std::filesystem::create_directories(fs_path(parent_folder(log_path)), ec);
    if (ec) return;
    std::ofstream f(fs_path(log_path), std::ios::binary | std::ios::app);
    if (!f) return;
    f.write(entry.data(), static_cast<std::streamsize>(entry.size()));
  } catch (...) {
    // The log is best effort by design: its failure must never reach the caller.
  }
}

void _log(std::string_view msg) { _log_to(LOG, msg); }

}  // namespace vellumo
