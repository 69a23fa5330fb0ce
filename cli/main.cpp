// vellumo-convert: the batch conversion of the window, without a window.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "base/constants.hpp"
#include "base/error_log.hpp"
#include "base/file_names.hpp"
#include "base/folder_scan.hpp"
#include "cli/cli_sink.hpp"
#include "cli/worker_converter.hpp"
#include "conversion/batch_job.hpp"
#include "conversion/markdown_cleanup.hpp"
#include "conversion/outcome.hpp"
#include "conversion/worker_pool.hpp"
#include "converter/conversion_note.hpp"
#include "converter/document_converter.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"

namespace vellumo::cli {
namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct Settings {
  std::vector<std::string> paths;
  std::string out;
  bool embed_images = false;
  bool no_recursive = false;
  bool to_stdout = false;
  bool quiet = false;
  int jobs = 0;             // 0: as many as the machine allows
  bool in_process = false;  // --no-isolate
  std::string files_from;
};

// One source a line; an empty line is no source. "-" reads standard input.
bool read_list(const std::string& from, std::vector<std::string>& paths) {
  // Binary mode leaves carriage returns in on every platform; they are stripped by hand below, so
  // lists with either line ending read alike.
  std::FILE* in = from == "-" ? stdin : std::fopen(from.c_str(), "rb");
  if (!in) return false;
  std::string line;
  // c is an int so that EOF stays distinct from the byte 0xFF.
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(std::move(line));
    // A moved-from string has unspecified contents, so it is cleared before the next line is
    // gathered.
    line.clear();
  }
  // The last line may lack a newline and would otherwise be lost.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) paths.push_back(std::move(line));
  // Asked before fclose, after which the stream must not be touched. It tells a read error from a
  // normal end of file; paths read before an error stay in the list.
  const bool ok = !std::ferror(in);
  if (in != stdin) std::fclose(in);
  return ok;
}

int usage_error(const CLI::App& app, const std::string& message) {
  fmt::print(stderr, "vellumo-convert: {}\n\n{}", message, app.help());
  return EXIT_USAGE;
}

bool is_folder(const std::string& path) {
  // With an error code the call does not throw: a missing path counts as no folder, and gather
  // then passes it on as a file.
  std::error_code ec;
  return std::filesystem::is_directory(fs_path(path), ec);
}

// Like a drop onto the window: folders expand in place, anything else is taken as given.
std::vector<std::string> gather(const Settings& s, bool& scan_failed) {
  std::vector<std::string> files;
  for (const std::string& path : s.paths) {
    if (!is_folder(path)) {
      files.push_back(path);
      continue;
    }
    try {
      LeftOut left_out;
      auto found = _collect_from_folder(path, !s.no_recursive, 3, &left_out);
      files.insert(files.end(), found.begin(), found.end());
      if (left_out.any())
        fmt::print(stderr, "vellumo-convert: note: {}: {}\n", path, _left_out_text(left_out));
    } catch (const std::exception& e) {
      fmt::print(stderr, "vellumo-convert: cannot scan {}: {}\n", path, e.what());
      scan_failed = true;
    }
  }
  return files;
}

// BatchJob needs a sink; print_one reports through its own messages and return value, so progress
// and results are dropped here.
class NullSink final : public BatchSink {
 public:
  void on_progress(int, int, const std::string&) override {}
  void on_done(std::vector<std::string>, std::vector<std::string>) override {}
};

void print_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// --stdout: one source, cleaned Markdown on standard output, nothing written.
int print_one(const std::string& path, const ConverterOptions& options, ConversionService& service) {
  NullSink sink;
  std::atomic<bool> converting{true};
  BatchJob job(service, sink, converting);
  const std::string name(file_name(path));
  const std::string ext = lower_ascii(extension(path));
  try {
    if (ext == ".zip") {
      // Printed as the sections come, but only once something succeeded, as a file would
      // only then be written: the notes of the entries that failed before wait till then.
      std::string waiting;
      bool printing = false;
      ZipCounts zip = job._convert_zip_entries(path, options, [&](std::string_view piece, bool converted) {
        if (!printing && !converted) {
          waiting += piece;
          return;
        }
        if (!printing) print_text(std::exchange(waiting, std::string()));
        printing = true;
        print_text(piece);
      });
      if (!zip.readable || zip.selected - zip.failed <= 0) {
        fmt::print(stderr, "{}: no supported files converted successfully inside ZIP\n", name);
        return EXIT_FAILED;
      }
      if (zip.failed > 0)
        fmt::print(stderr, "{}: {}/{} entries inside the ZIP failed\n", name, zip.failed, zip.selected);
      return zip.failed > 0 ? EXIT_FAILED : EXIT_OK;
    }
    if (!is_supported(ext)) {
      fmt::print(stderr, "{}: unsupported file type\n", name);
      return EXIT_FAILED;
    }
    ConversionResult result = service.take(service.submit({path, options, std::string(extension(path))}));
    for (const std::string& note : result.notes) _log(note_entry(name, note));
    if (!result.ok) {
      fmt::print(stderr, "{}: {}\n", name, result.message);
      return EXIT_FAILED;
    }
    print_text(result.text);
    return EXIT_OK;
  } catch (const std::exception& e) {
    fmt::print(stderr, "{}: {}\n", name, e.what());
    return EXIT_FAILED;
  }
}

// An interrupted archive leaves neither its temporary folder nor its unfinished combined
// file behind (either can be hundreds of MB). Its thread starts only after the first worker
// is copied from this process.
void watch_termination() {
  platform::on_termination_request([] { _remove_live_temp_files(); });
}

// Runs `body` with the service the conversions of this run go to: isolated worker
// processes with their time and memory budgets, or this process with --no-isolate (or
// when the worker program is missing).
template <typename Body>
int with_service(const Settings& s, const std::vector<std::string>& files, ConverterOptions& options,
                 Body&& body) {
  const int jobs = s.jobs > 0 ? s.jobs : _default_worker_count();
  const std::string worker = s.in_process ? std::string() : _default_worker_program();
  if (!worker.empty()) {
    PoolSettings settings;
    settings.program = worker;
    settings.workers = _workers_for(files, jobs);
    settings.threads = jobs;
    // The first worker is a copy of this process, made while it has one thread: it
    // converts at once instead of first loading and linking a program of its own (as
    // long as a 100-page document takes to convert). Any further one is started anew.
    std::unique_ptr<platform::ChildProcess> first = platform::ChildProcess::copy_of_this(serve_requests);
    watch_termination();
    WorkerPool pool(settings, std::move(first));
    return body(static_cast<ConversionService&>(pool));
  }
  watch_termination();
  options.page_threads = jobs;
  DocumentConverter converter;
  InProcessService here(converter);
  return body(static_cast<ConversionService&>(here));
}

int run(int argc, char** argv) {
  Settings s;
  CLI::App app{"Converts documents to Markdown on this machine.", "vellumo-convert"};
  app.set_version_flag("--version", fmt::format("{} {}", PRODUCT_NAME, PRODUCT_VERSION));
  app.add_option("-o,--out", s.out,
                 "write every output into DIR (it must exist); default: beside each source")
      ->option_text("DIR");
  app.add_flag("--embed-images", s.embed_images, "keep images inline as data URIs");
  app.add_flag("--no-recursive", s.no_recursive, "scan folders without their subfolders");
  app.add_flag("--stdout", s.to_stdout,
               "print the cleaned Markdown of one source to standard output instead of writing");
  app.add_flag("-q,--quiet", s.quiet, "no progress display");
  app.add_option("-j,--jobs", s.jobs,
                 "convert N files at a time, each in a worker process of its own that is stopped past "
                 "5 minutes or its share of memory (default: one per core, fewer when memory is short)")
      ->option_text("N")
      ->check(CLI::Range(1, 1024));
  app.add_flag("--no-isolate", s.in_process,
               "convert one file at a time in this process, with no time or memory budget");
  bool isolate = false;  // what every run does now; still accepted from older scripts
  app.add_flag("--isolate", isolate)->group("");
  app.add_option("--files-from", s.files_from,
                 "read the sources from FILE, one per line ('-': standard input)")
      ->option_text("FILE");
  app.add_option("PATH", s.paths, "files and folders to convert");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usage_error(app, e.what());
  }

  if (!s.files_from.empty() && !read_list(s.files_from, s.paths)) {
    fmt::print(stderr, "vellumo-convert: cannot read the list {}\n", s.files_from);
    return EXIT_FAILED;
  }
  if (s.paths.empty()) return usage_error(app, "no paths given");
  if (!s.out.empty() && !is_folder(s.out)) return usage_error(app, "output folder does not exist: " + s.out);
  ConverterOptions options{true, s.embed_images};
  options.page_threads = s.jobs;  // --jobs N: at most N threads busy; none said: the converter decides

  if (s.to_stdout) {
    if (s.paths.size() != 1 || is_folder(s.paths[0]))
      return usage_error(app, "--stdout takes exactly one file");
    return with_service(s, s.paths, options,
                        [&](ConversionService& service) { return print_one(s.paths[0], options, service); });
  }

  bool scan_failed = false;
  std::vector<std::string> files = gather(s, scan_failed);
  if (files.empty()) {
    fmt::print(stderr, "No supported files found{}.\n", s.no_recursive ? "" : " (including subfolders)");
    return EXIT_FAILED;
  }

  // Progress only for a person at a terminal: a batch run by another program (a
  // scheduler, GNU parallel) keeps standard error to the outcome and the failure lines.
  const CliSink::Display display =
      !s.quiet && platform::is_terminal(stderr) ? CliSink::Display::bar : CliSink::Display::none;
  CliSink sink(display, stderr);
  std::atomic<bool> converting{true};
  std::optional<std::string> out;
  if (!s.out.empty()) out = s.out;
  with_service(s, files, options, [&](ConversionService& service) {
    BatchJob job(service, sink, converting);
    job._run(files, out, options);
    return 0;
  });

  BatchOutcome outcome = batch_outcome(sink.ok_files, sink.fail);
  fmt::print(stderr, "{}\n", outcome.status);
  for (const std::string& line : sink.fail) fmt::print(stderr, "{}\n", line);
  for (const std::string& path : sink.ok_files) fmt::print("{}\n", path);
  return sink.fail.empty() && !scan_failed ? EXIT_OK : EXIT_FAILED;
}

}  // namespace
}  // namespace vellumo::cli

int main(int argc, char** argv) {
  vellumo::platform::cache_time_zone();
  vellumo::platform::keep_heap_top();  // for --no-isolate, and the worker copied from this program
  try {
    return vellumo::cli::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vellumo-convert: %s\n", e.what());
    return 1;
  }
}
