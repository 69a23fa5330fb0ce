// What the batch job needs from a document converter: one call that turns a local
// file into Markdown text, or throws an error whose message is fit to show a user.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace vellumo {

class ThreadBudget;

struct ConverterOptions {
  bool table_infer_header = true;  // first table row is the header; false: an empty header row
  bool keep_data_uris = false;     // embedded images stay inline as data URIs
  // Threads one conversion may keep busy (a PDF's pages, its scans); 0: the machine's cores.
  int page_threads = 0;
  // When set, the number of threads as it changes while the conversion runs (a worker of
  // the pool); `page_threads` is then not looked at.
  std::shared_ptr<ThreadBudget> thread_budget;
};

// A failure of one conversion; `what()` is the user-facing message.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Converter {
 public:
  virtual ~Converter() = default;
  virtual std::string convert(const std::string& path, const ConverterOptions& options) = 0;
};

}  // namespace vellumo
