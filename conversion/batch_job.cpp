#include "conversion/batch_job.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/constants.hpp"
#include "app/error_log.hpp"
#include "app/file_names.hpp"
#include "conversion/markdown_cleanup.hpp"
#include "conversion/zip_limits.hpp"
#include "converter/zip_reader.hpp"
#include "platform/platform.hpp"

namespace vellumo {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view SECTION_SEPARATOR = "\n\n---\n\n";
constexpr std::string_view SKIP_NOTE = "*Skipped: entry too large or suspicious compression ratio.*";

// The message of the exception in flight (call inside a catch block).
std::string current_message() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The folder an output goes into: the chosen one, else the source's own.
std::string output_folder(const std::optional<std::string>& out, const std::string& src) {
  if (out && !out->empty()) return *out;
  return parent_folder(src);
}

std::string wanted_destination(const std::optional<std::string>& out, const std::string& src) {
  return join_path(output_folder(out, src), std::string(stem(src)) + ".md");
}

// Absolute, links followed as far as the path exists. Throws on anything but "not found".
std::string resolve(const std::string& path) {
  return path_string(fs::weakly_canonical(fs::absolute(fs_path(path))));
}

// A fresh temporary folder that goes with everything in it on every way out. The normal
// path calls remove() so that a failure to remove is reported; the destructor is the
// fallback for exceptions and stays quiet.
class TempFolder {
 public:
  TempFolder() : path_(platform::make_temp_folder()) {}
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(fs_path(path_), ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  void remove() {
    const std::string path = std::exchange(path_, std::string());
    fs::remove_all(fs_path(path));
  }

 private:
  std::string path_;
};

std::string section(std::string_view name, std::string_view body) {
  std::string out = "# Source: ";
  out += name;
  out += "\n\n";
  out += body;
  return out;
}

}  // namespace

std::string ZipSections::joined() const {
  std::size_t size = 0;
  for (const std::string& s : sections) size += s.size() + SECTION_SEPARATOR.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) out += SECTION_SEPARATOR;
    out += sections[i];
  }
  return out;
}

void BatchJob::_run(const std::vector<std::string>& files, const std::optional<std::string>& out,
                    const ConverterOptions& options) {
  std::vector<std::string> ok_files;
  std::vector<std::string> fail;
  TakenSet taken_dests;
  const int total = static_cast<int>(files.size());

  try {
    for (int idx = 0; idx < total; ++idx) {
      const std::string& src = files[static_cast<std::size_t>(idx)];
      const std::string source_name(file_name(src));
      sink_.on_progress(idx, total, source_name);
      const std::string ext = lower_ascii(extension(src));

      if (ext == ".zip") {
        std::optional<ZipResult> result;
        try {
          result = _run_zip(src, out, options, taken_dests);
        } catch (const ZipAccessError& e) {
          // An archive that cannot be reached fails alone, like any other source.
          fail.push_back(source_name + ": cannot open the archive: " + e.what());
          _log("Conversion error " + source_name + ": " + _trace("BatchJob::_run"));
        }
        if (result) {
          if (result->dest) {
            ok_files.push_back(*result->dest);
            if (result->failed != 0)
              fail.push_back(source_name + ": " + std::to_string(result->failed) + "/" +
                             std::to_string(result->selected) + " entries inside the ZIP failed");
          } else {
            fail.push_back(source_name + ": no supported files converted successfully inside ZIP");
          }
        }
      } else if (!is_supported(ext)) {
        fail.push_back(source_name + ": unsupported file type");
      } else {
        // Claimed before converting, and kept even if the conversion fails.
        const std::string dest = _claim_dest(wanted_destination(out, src), src, taken_dests);
        try {
          std::string text = converter_.convert(src, options);
          text = _clean_markdown_output(std::move(text), options.keep_data_uris, extension(src));
          _atomic_write_text(dest, text);
          ok_files.push_back(dest);
        } catch (...) {
          fail.push_back(source_name + ": " + current_message());
          _log("Conversion error " + source_name + ": " + _trace("BatchJob::_run"));
        }
      }

      sink_.on_progress(idx + 1, total, source_name);
    }
  } catch (...) {
    _log("Worker crashed: " + _trace("BatchJob::_run"));
    fail.push_back("Unexpected error, conversion stopped early.");
  }

  converting_ = false;
  try {
    sink_.on_done(std::move(ok_files), std::move(fail));
  } catch (...) {
    // Nobody is left to tell: the receiver is gone (the program is closing).
  }
}

ZipResult BatchJob::_run_zip(const std::string& archive, const std::optional<std::string>& out,
                             const ConverterOptions& options, TakenSet& taken_dests) {
  ZipSections sections = _convert_zip_entries(archive, options);
  ZipResult result;
  result.failed = sections.failed;
  result.selected = sections.selected;
  if (sections.selected - sections.failed <= 0) return result;

  // Claimed only now, after the entries, and only because at least one succeeded.
  const std::string dest = _claim_dest(wanted_destination(out, archive), archive, taken_dests);
  _atomic_write_text(dest, sections.joined());
  result.dest = dest;
  return result;
}

ZipSections BatchJob::_convert_zip_entries(const std::string& archive, const ConverterOptions& options) {
  ZipSections result;
  const std::string archive_name(file_name(archive));
  TempFolder temp;  // declared before the reader, so the archive is closed first

  std::optional<ZipReader> zip;
  try {
    zip.emplace(archive);
  } catch (const ZipFormatError& e) {
    _log("Bad ZIP " + archive_name + ": " + e.what());
    temp.remove();
    result.readable = false;
    return result;
  }

  std::vector<const ZipEntry*> selected;
  for (const ZipEntry& entry : zip->entries()) {
    if (entry.is_directory()) continue;
    const std::string_view name = zip_entry_file_name(entry.name);
    if (!is_supported_in_zip(lower_ascii(extension(name)))) continue;
    const std::string_view first = std::string_view(entry.name).substr(0, entry.name.find_first_of("/\\"));
    if (first.starts_with("__MACOSX")) continue;
    if (selected.size() == static_cast<std::size_t>(ZIP_MAX_ENTRIES)) break;
    selected.push_back(&entry);
  }
  result.selected = static_cast<int>(selected.size());

  std::uint64_t running_total = 0;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const ZipEntry& entry = *selected[i];
    const std::string name(zip_entry_file_name(entry.name));
    if (!_zip_entry_allowed(entry.size, entry.compressed_size, running_total)) {
      ++result.failed;
      result.sections.push_back(section(name, SKIP_NOTE));
      continue;
    }
    try {
      // Only "{i}_{name}" directly in the fresh folder: no entry name can reach outside it.
      const std::string extracted = join_path(temp.path(), std::to_string(i) + "_" + name);
      platform::write_new_file(extracted, zip->read(entry));
      std::string text = converter_.convert(extracted, options);
      std::string body = _clean_markdown_output(std::move(text), options.keep_data_uris, extension(name));
      // The clean-up already stripped both ends and added one line feed; the body has none.
      if (!body.empty() && body.back() == '\n') body.pop_back();
      result.sections.push_back(section(name, body));
    } catch (...) {
      ++result.failed;
      const std::string message = current_message();
      _log("ZIP entry " + entry.name + ": " + _trace("BatchJob::_convert_zip_entries"));
      result.sections.push_back(section(name, "*Conversion failed: " + message + "*"));
    }
  }

  zip->close();
  temp.remove();
  return result;
}

std::string BatchJob::_claim_dest(const std::string& dest, const std::string& src, TakenSet& taken) {
  const std::string source_key = platform::path_key(resolve(src));
  const std::string folder = parent_folder(dest);
  const std::string wanted_stem(stem(dest));
  const std::string wanted_ext(extension(dest));

  std::string candidate = dest;
  for (unsigned long long n = 2;; ++n) {
    std::string key = platform::path_key(resolve(candidate));
    // A dangling link counts as something that exists: writing through it would land elsewhere.
    if (!taken.contains(key) && key != source_key && !fs::exists(fs::symlink_status(fs_path(candidate)))) {
      taken.insert(std::move(key));
      return candidate;
    }
    candidate = join_path(folder, wanted_stem + " (" + std::to_string(n) + ")" + wanted_ext);
  }
}

void BatchJob::_atomic_write_text(const std::string& dest, const std::string& text) {
  const std::string_view line_end = platform::line_end();
  std::string converted;
  if (line_end != "\n") {
    converted.reserve(text.size() + text.size() / 16);
    for (char c : text) {
      if (c == '\n')
        converted += line_end;
      else
        converted += c;
    }
  }
  const std::string& data = line_end == "\n" ? text : converted;

  // An existing ".part" file may be someone's work: never touch it, take the next name.
  std::string part = dest + ".part";
  for (unsigned long long n = 2;; ++n) {
    try {
      platform::write_new_file(part, data);
      break;
    } catch (const platform::AlreadyExists&) {
      part = dest + "." + std::to_string(n) + ".part";
    }
  }
  try {
    platform::rename_no_replace(part, dest);
  } catch (const platform::AlreadyExists&) {
    throw std::runtime_error(
        dest + " was created by another program during the conversion; the output was kept in " + part);
  }
}

}  // namespace vellumo
