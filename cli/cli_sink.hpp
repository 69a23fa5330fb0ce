// The command line's view of a batch: a progress bar on a terminal, one line per
// finished source otherwise, nothing when quiet; it keeps the results for the summary.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "conversion/batch_job.hpp"

namespace vellumo::cli {

class CliSink final : public BatchSink {
 public:
  enum class Display { bar, lines, none };
  CliSink(Display display, std::FILE* stream) : display_(display), stream_(stream) {}

  void on_progress(int done, int total, const std::string& name) override;
  void on_done(std::vector<std::string> ok_files, std::vector<std::string> fail) override;
  void on_note(const std::string& note) override;

  std::vector<std::string> ok_files;
  std::vector<std::string> fail;

 private:
  Display display_;
  std::FILE* stream_;
  bool finishing_ = false;  // progress comes in pairs: before and after each source
  bool bar_shown_ = false;
};

}  // namespace vellumo::cli
