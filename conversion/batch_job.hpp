// The batch job: turns a list of sources, ZIP archives included, into Markdown files
// beside the sources or in an output folder. Runs on whatever thread calls it and
// reports through a sink; it knows nothing about any GUI.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "converter/converter.hpp"

namespace vellumo {

class BatchSink {
 public:
  virtual ~BatchSink() = default;
  // Posted twice per source: before it (done = index) and after it (done = index + 1).
  // A throw here stops the batch early.
  virtual void on_progress(int done, int total, const std::string& name) = 0;
  // Posted exactly once, as the job's last act. A throw here simply ends the job.
  virtual void on_done(std::vector<std::string> ok_files, std::vector<std::string> fail) = 0;
};

// Resolved destination paths claimed in one batch, keyed by the platform's path equality.
using TakenSet = std::unordered_set<std::string>;

struct ZipResult {
  std::optional<std::string> dest;  // the combined file, or none when nothing was written
  int failed = 0;                   // failed and skipped entries
  int selected = 0;                 // entries selected for conversion
};

// The sections of an archive, before anything is claimed or written.
struct ZipSections {
  std::vector<std::string> sections;
  int failed = 0;
  int selected = 0;
  bool readable = true;  // false: not a ZIP archive (logged as "Bad ZIP ...")
  std::string joined() const;
};

class BatchJob {
 public:
  BatchJob(Converter& converter, BatchSink& sink, std::atomic<bool>& converting)
      : converter_(converter), sink_(sink), converting_(converting) {}

  // The whole batch; `out` empty or absent means beside each source.
  void _run(const std::vector<std::string>& files, const std::optional<std::string>& out,
            const ConverterOptions& options);

  ZipResult _run_zip(const std::string& archive, const std::optional<std::string>& out,
                     const ConverterOptions& options, TakenSet& taken_dests);

  // Converts every selected entry of an archive into its section (steps 1-7 of the
  // archive procedure); also what a caller uses to show an archive without writing.
  ZipSections _convert_zip_entries(const std::string& archive, const ConverterOptions& options);

  static std::string _claim_dest(const std::string& dest, const std::string& src, TakenSet& taken);
  static void _atomic_write_text(const std::string& dest, const std::string& text);

 private:
  Converter& converter_;
  BatchSink& sink_;
  std::atomic<bool>& converting_;
};

// Multi-line description of the exception in flight: its type, its message (and those
// of nested exceptions) and where it was caught; ends with a line break.
std::string _trace(std::string_view where);

}  // namespace vellumo
