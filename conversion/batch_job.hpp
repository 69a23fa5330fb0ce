// The batch job: turns a list of sources, ZIP archives included, into Markdown files
// beside the sources or in an output folder. Runs on whatever thread calls it and
// reports through a sink; it knows nothing about any GUI.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "conversion/conversion_service.hpp"
#include "conversion/temp_files.hpp"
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
  // Something the user should hear of that is no failure (entries left out of an
  // archive); it is in the log as well. Ignored unless a sink shows it.
  virtual void on_note(const std::string& /*note*/) {}
};

// What one batch has claimed: the resolved destination paths, keyed by the platform's path
// equality, and for each wanted name the number its next " (n)" candidate starts from, so
// that a name wanted thousands of times is not tried again from " (2)" every time.
struct TakenSet {
  std::unordered_set<std::string> keys;
  std::unordered_map<std::string, unsigned long long> next_number;
  std::size_t size() const { return keys.size(); }
};

struct ZipResult {
  std::optional<std::string> dest;  // the combined file, or none when nothing was written
  int failed = 0;                   // failed and skipped entries
  int selected = 0;                 // entries selected for conversion
};

// What the conversion of an archive's entries amounts to.
struct ZipCounts {
  int failed = 0;
  int selected = 0;
  int left_out = 0;      // supported entries past ZIP_MAX_ENTRIES
  bool readable = true;  // false: not a ZIP archive (logged as "Bad ZIP ...")
};

// Receives a combined file's text in pieces; `converted` says whether the piece belongs to
// the section of an entry that was converted (rather than a note of a skip or failure).
using ZipEmit = std::function<void(std::string_view piece, bool converted)>;

class BatchJob {
 public:
  // Conversions run in this process, one at a time.
  BatchJob(Converter& converter, BatchSink& sink, std::atomic<bool>& converting);
  // Conversions run in `service` (a worker pool), which may run ahead of the job.
  BatchJob(ConversionService& service, BatchSink& sink, std::atomic<bool>& converting);
  ~BatchJob();

  // The whole batch; `out` empty or absent means beside each source.
  void _run(const std::vector<std::string>& files, const std::optional<std::string>& out,
            const ConverterOptions& options);

  // `source` is the archive's place in the batch's list.
  ZipResult _run_zip(const std::string& archive, const std::optional<std::string>& out,
                     const ConverterOptions& options, TakenSet& taken_dests, int source = 0);

  // Converts every selected entry of an archive into its section (steps 1-7 of the
  // archive procedure), handing the combined text to `emit` piece by piece as soon as
  // each section is done, in order, separators included.
  ZipCounts _convert_zip_entries(const std::string& archive, const ConverterOptions& options,
                                 const ZipEmit& emit, int source = 0);

  static std::string _claim_dest(const std::string& dest, const std::string& src, TakenSet& taken);
  // Writes through a ".part" file and a rename that never replaces; returns where the
  // text went: `dest`, or the name `next` gives when `dest` was taken meanwhile.
  static std::string _atomic_write_text(const std::string& dest, std::string_view text,
                                        const NextDest& next = {});

 private:
  std::unique_ptr<InProcessService> own_service_;
  ConversionService& service_;
  BatchSink& sink_;
  std::atomic<bool>& converting_;
};

// The separator between the sections of a combined file.
inline constexpr std::string_view SECTION_SEPARATOR = "\n\n---\n\n";

// Multi-line description of the exception in flight: its type, its message (and those
// of nested exceptions) and where it was caught; ends with a line break.
std::string _trace(std::string_view where);

}  // namespace vellumo
