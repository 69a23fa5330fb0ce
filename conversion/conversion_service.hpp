// Where the batch job's conversions run: in this process, one at a time, or in a pool of
// worker processes that runs ahead of the job. Either way the job asks in list order and
// takes the results in the same order, so nothing a user sees depends on which it is.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "converter/converter.hpp"

namespace vellumo {

class HeldText;

struct ConversionRequest {
  std::string path;
  ConverterOptions options;
  std::string suffix;  // the source's extension as written: steers the clean-up
  // The output the text is meant for: a long text may wait beside it on disk until it is
  // taken. Empty: it waits in memory.
  std::string hold_near;
  // Where the job takes the result: the source's place in the list, and for an archive's
  // entry its place among the archive's (-1 for a plain source).
  int source = 0;
  int entry = -1;
};

struct ConversionResult {
  bool ok = false;
  std::string text;                // the cleaned Markdown when ok (empty when it is held)
  std::string message;             // the user-facing reason otherwise
  std::string trace;               // for the log, ending with a line break
  std::vector<std::string> notes;  // what the reader noted, for the log, in order
  std::shared_ptr<HeldText> held;  // the cleaned Markdown when ok and waiting on disk
};

// Converts and cleans one file; throws what the converter throws.
std::string _convert_and_clean(Converter& converter, const ConversionRequest& request);

// The result of _convert_and_clean with any failure turned into a message and a trace,
// and the reader's notes collected instead of logged.
ConversionResult _convert_guarded(Converter& converter, const ConversionRequest& request);

class ConversionService {
 public:
  virtual ~ConversionService() = default;
  // How many requests beyond the one being waited for are worth handing over early.
  virtual int lookahead() const = 0;
  // Hands a request over; the returned ticket is taken exactly once, in the order of the
  // requests' places.
  virtual std::uint64_t submit(ConversionRequest request) = 0;
  // Says that a run of submissions is over, so that what starts first can be chosen from
  // all of them.
  virtual void submitted() {}
  virtual ConversionResult take(std::uint64_t ticket) = 0;
};

// Runs each conversion when it is taken, on the caller's thread.
class InProcessService final : public ConversionService {
 public:
  explicit InProcessService(Converter& converter) : converter_(converter) {}
  int lookahead() const override { return 0; }
  std::uint64_t submit(ConversionRequest request) override;
  ConversionResult take(std::uint64_t ticket) override;

 private:
  Converter& converter_;
  std::deque<std::pair<std::uint64_t, ConversionRequest>> queued_;
  std::uint64_t next_ = 0;
};

}  // namespace vellumo
