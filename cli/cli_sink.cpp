/*
 * Turns batch events into terminal output and stores the final result lists for the caller. Once a
 * bar has been drawn, notes and the end of the batch first erase its line.
 */
#include "cli/cli_sink.hpp"

#include <fmt/format.h>

namespace vellumo::cli {

void CliSink::on_progress(int done, int total, const std::string& name) {
  // The flag flips before any early return, so the pairing holds in each display mode: the first
  // call reads false, the second true.
  const bool finished = finishing_;
  finishing_ = !finishing_;
  if (display_ == Display::none) return;
  if (display_ == Display::lines) {
    if (finished) fmt::print(stream_, "[{}/{}] {}\n", done, total, name);
    std::fflush(stream_);
    return;
  }
  constexpr int WIDTH = 30;
  // 3 of 12 fills 7 of the 30 cells and shows 25%; a total of 0 would divide by zero.
  int filled = total > 0 ? done * WIDTH / total : 0;
  int percent = total > 0 ? done * 100 / total : 0;
  std::string shown = name.size() > 40 ? name.substr(0, 37) + "..." : name;
  fmt::print(stream_, "\r\033[2K[{}{}] {:3}% {}/{} {}", std::string(filled, '#'),
             std::string(WIDTH - filled, '.'), percent, done, total, shown);
  std::fflush(stream_);
  bar_shown_ = true;
}

void CliSink::on_note(const std::string& note) {
  // Shown even when quiet: something was left out, and nothing else would say so.
  if (bar_shown_) fmt::print(stream_, "\r\033[2K");
  fmt::print(stream_, "vellumo-convert: note: {}\n", note);
  std::fflush(stream_);
}

void CliSink::on_done(std::vector<std::string> ok, std::vector<std::string> failed) {
  if (bar_shown_) fmt::print(stream_, "\r\033[2K");
  ok_files = std::move(ok);
  fail = std::move(failed);
}

}  // namespace vellumo::cli
