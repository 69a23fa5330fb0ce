#include "conversion/batch_job.hpp"

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "base/constants.hpp"
#include "base/error_log.hpp"
#include "base/file_names.hpp"
#include "conversion/held_text.hpp"
#include "conversion/markdown_cleanup.hpp"
#include "conversion/zip_limits.hpp"
#include "converter/conversion_note.hpp"
#include "converter/output_limit.hpp"
#include "converter/zip_reader.hpp"
#include "platform/platform.hpp"

namespace vellumo {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view SKIP_NOTE = "*Skipped: entry too large or suspicious compression ratio.*";

// The message of the exception in flight (call inside a catch block).
std::string current_message() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "there was not enough memory to convert this file";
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

// Control characters would break the heading line (a line feed in an entry name would
// end it): they are written as spaces. C1 controls are two bytes in UTF-8.
std::string heading_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      out += ' ';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string section_heading(std::string_view name) { return "# Source: " + heading_name(name) + "\n\n"; }

// The note of an entry left out because the combined file has no room for it.
std::string full_note(std::uint64_t budget) {
  return "*Skipped: the combined file would be larger than " + std::to_string(budget >> 20) + " MB.*";
}

}  // namespace

BatchJob::BatchJob(Converter& converter, BatchSink& sink, std::atomic<bool>& converting)
    : own_service_(std::make_unique<InProcessService>(converter)),
      service_(*own_service_),
      sink_(sink),
      converting_(converting) {}

BatchJob::BatchJob(ConversionService& service, BatchSink& sink, std::atomic<bool>& converting)
    : service_(service), sink_(sink), converting_(converting) {}

BatchJob::~BatchJob() = default;

void BatchJob::_run(const std::vector<std::string>& files, const std::optional<std::string>& out,
                    const ConverterOptions& options) {
  std::vector<std::string> ok_files;
  std::vector<std::string> fail;
  TakenSet taken_dests;
  const int total = static_cast<int>(files.size());

  // Plain sources are handed to the service ahead of the job, in list order; the job
  // itself still claims, writes and reports one source after the other.
  std::unordered_map<int, std::uint64_t> tickets;
  int next_ahead = 0;
  auto plain = [&](int i) {
    const std::string& src = files[static_cast<std::size_t>(i)];
    const std::string ext = lower_ascii(extension(src));
    return ext != ".zip" && is_supported(ext);
  };
  auto run_ahead = [&](int idx) {
    const int limit = static_cast<int>(std::min<long long>(total, 1LL + idx + service_.lookahead()));
    if (next_ahead >= limit) return;
    for (; next_ahead < limit; ++next_ahead) {
      if (!plain(next_ahead)) continue;
      const std::string& src = files[static_cast<std::size_t>(next_ahead)];
      ConversionRequest request{src, options, std::string(extension(src)), wanted_destination(out, src)};
      request.source = next_ahead;
      tickets.emplace(next_ahead, service_.submit(std::move(request)));
    }
    service_.submitted();
  };
  // A submitted conversion is always taken, even when its source failed before it.
  auto take = [&](int idx) -> std::optional<ConversionResult> {
    auto it = tickets.find(idx);
    if (it == tickets.end()) return std::nullopt;
    const std::uint64_t ticket = it->second;
    tickets.erase(it);
    return service_.take(ticket);
  };

  try {
    for (int idx = 0; idx < total; ++idx) {
      const std::string& src = files[static_cast<std::size_t>(idx)];
      const std::string source_name(file_name(src));
      sink_.on_progress(idx, total, source_name);
      const std::string ext = lower_ascii(extension(src));

      // Whatever goes wrong with one source costs that source only.
      try {
        if (ext == ".zip") {
          ZipResult result;
          try {
            result = _run_zip(src, out, options, taken_dests, idx);
          } catch (const ZipAccessError& e) {
            throw std::runtime_error(std::string("cannot open the archive: ") + e.what());
          }
          if (result.dest) {
            ok_files.push_back(*result.dest);
            if (result.failed != 0)
              fail.push_back(source_name + ": " + std::to_string(result.failed) + "/" +
                             std::to_string(result.selected) + " entries inside the ZIP failed");
          } else {
            fail.push_back(source_name + ": no supported files converted successfully inside ZIP");
          }
        } else if (!is_supported(ext)) {
          fail.push_back(source_name + ": unsupported file type");
        } else {
          run_ahead(idx);
          std::optional<std::string> dest;
          try {
            // Claimed before converting, and kept even if the conversion fails.
            dest = _claim_dest(wanted_destination(out, src), src, taken_dests);
          } catch (...) {
            take(idx);
            throw;
          }
          ConversionResult result = *take(idx);
          for (const std::string& note : result.notes) _log(note_entry(source_name, note));
          if (result.ok) {
            const std::string wanted = wanted_destination(out, src);
            const NextDest next = [&] { return _claim_dest(wanted, src, taken_dests); };
            // A long text that waited on disk beside its output is moved into place.
            ok_files.push_back(result.held ? result.held->commit(*dest, next)
                                           : _atomic_write_text(*dest, result.text, next));
          } else {
            fail.push_back(source_name + ": " + result.message);
            _log("Conversion error " + source_name + ": " + result.trace);
          }
        }
      } catch (...) {
        fail.push_back(source_name + ": " + current_message());
        _log("Conversion error " + source_name + ": " + _trace("BatchJob::_run"));
      }

      sink_.on_progress(idx + 1, total, source_name);
    }
  } catch (...) {
    _log("Worker crashed: " + _trace("BatchJob::_run"));
    fail.push_back("Unexpected error, conversion stopped early.");
  }
  // Conversions handed over ahead of an early stop are collected and dropped.
  for (int i = 0; i < next_ahead; ++i) {
    try {
      take(i);
    } catch (...) {
    }
  }

  converting_ = false;
  try {
    sink_.on_done(std::move(ok_files), std::move(fail));
  } catch (...) {
    // Nobody is left to tell: the receiver is gone (the program is closing).
  }
}

ZipResult BatchJob::_run_zip(const std::string& archive, const std::optional<std::string>& out,
                             const ConverterOptions& options, TakenSet& taken_dests, int source) {
  const std::string wanted = wanted_destination(out, archive);
  // Each section goes to disk as soon as it is done: an archive of large documents
  // never sits in memory whole. The ".part" file is made at the first section and goes
  // again when no entry succeeded.
  std::optional<PartFile> part;
  ZipCounts counts = _convert_zip_entries(
      archive, options,
      [&](std::string_view piece, bool) {
        if (!part) part.emplace(wanted);
        part->write(piece);
      },
      source);
  ZipResult result;
  result.failed = counts.failed;
  result.selected = counts.selected;
  if (counts.selected - counts.failed <= 0) return result;

  // Claimed only now, after the entries, and only because at least one succeeded.
  const std::string dest = _claim_dest(wanted, archive, taken_dests);
  result.dest = part->commit(dest, [&] { return _claim_dest(wanted, archive, taken_dests); });
  return result;
}

ZipCounts BatchJob::_convert_zip_entries(const std::string& archive, const ConverterOptions& options,
                                         const ZipEmit& emit, int source) {
  ZipCounts result;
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
    if (selected.size() == static_cast<std::size_t>(ZIP_MAX_ENTRIES)) {
      ++result.left_out;
      continue;
    }
    selected.push_back(&entry);
  }
  result.selected = static_cast<int>(selected.size());
  if (result.left_out > 0) {
    const std::string note =
        archive_name + ": " + std::to_string(result.left_out) +
        (result.left_out == 1 ? " more supported entry was" : " more supported entries were") +
        " left out (only the first " + std::to_string(ZIP_MAX_ENTRIES) + " of an archive are converted)";
    _log("Note " + note);
    sink_.on_note(note);
  }
  const std::vector<bool> overlapping = _zip_overlapping_entries(archive);
  const bool overlap_known = overlapping.size() == zip->entries().size();

  // The combined file has the output budget of one source, the archive: a few kilobytes
  // of workbooks can expand to gigabytes. Sections go in while they fit; from the first
  // that does not, the entries are left out with a note (and no longer converted).
  std::error_code size_error;
  const std::uint64_t archive_bytes = fs::file_size(fs_path(archive), size_error);
  const std::uint64_t budget = output_budget(size_error ? 0 : archive_bytes);
  std::uint64_t written = 0;
  bool full = false;
  // A section: its heading, then the body that `body` hands to its argument in pieces.
  auto add_section = [&](std::string_view name, bool converted, const auto& body) {
    auto put = [&](std::string_view piece) {
      emit(piece, converted);
      written += piece.size();
    };
    if (written > 0) put(SECTION_SEPARATOR);
    put(section_heading(name));
    body(put);
  };
  auto add_note = [&](std::string_view name, std::string_view note) {
    add_section(name, false, [&](const auto& put) { put(note); });
  };
  auto fits = [&](std::string_view name, std::uint64_t body_bytes) {
    const std::uint64_t size =
        (written > 0 ? SECTION_SEPARATOR.size() : 0) + section_heading(name).size() + body_bytes;
    if (!full && written + size > budget) full = true;
    return !full;
  };

  // Entries are extracted and handed to the service a few ahead of the one being
  // finished, so that they convert side by side; sections still come out in order.
  struct Plan {
    bool skipped = false;
    std::optional<std::uint64_t> ticket;
    std::exception_ptr error;  // extraction failed
    std::string trace;
  };
  std::vector<Plan> plans(selected.size());
  // Whatever leaves this function early, conversions handed over are collected.
  struct Drain {
    ConversionService& service;
    std::vector<Plan>& plans;
    ~Drain() {
      for (Plan& plan : plans) {
        if (!plan.ticket) continue;
        try {
          service.take(*std::exchange(plan.ticket, std::nullopt));
        } catch (...) {
        }
      }
    }
  } drain{service_, plans};
  std::uint64_t running_total = 0;
  std::size_t next = 0;
  auto prepare = [&](std::size_t i) {
    const ZipEntry& entry = *selected[i];
    const std::string name(zip_entry_file_name(entry.name));
    Plan& plan = plans[i];
    const bool allowed = _zip_entry_allowed(entry.size, entry.compressed_size, running_total);
    if (!allowed || (overlap_known && overlapping[static_cast<std::size_t>(entry.index)])) {
      plan.skipped = true;
      return;
    }
    if (full) return;  // left out with the note; nothing to convert
    try {
      // Only "{i}_{name}" directly in the fresh folder: no entry name can reach outside it.
      const std::string extracted = join_path(temp.path(), std::to_string(i) + "_" + name);
      std::string data = zip->read(entry);
      try {
        platform::write_new_file(extracted, data);
      } catch (const std::system_error& e) {
        // The message names the entry, not our temporary folder.
        throw std::runtime_error("cannot extract " + entry.name + ": " + e.code().message());
      }
      // A long text waits in the temporary folder too, till its section is written.
      ConversionRequest request{extracted, options, std::string(extension(name)), extracted + ".md"};
      request.source = source;
      request.entry = static_cast<int>(i);
      plan.ticket = service_.submit(std::move(request));
    } catch (...) {
      plan.error = std::current_exception();
      plan.trace = _trace("BatchJob::_convert_zip_entries");
    }
  };

  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (next < selected.size() && next <= i + static_cast<std::size_t>(service_.lookahead())) {
      for (; next < selected.size() && next <= i + static_cast<std::size_t>(service_.lookahead()); ++next)
        prepare(next);
      service_.submitted();
    }
    const ZipEntry& entry = *selected[i];
    const std::string name(zip_entry_file_name(entry.name));
    Plan& plan = plans[i];
    if (plan.skipped) {
      ++result.failed;
      add_note(name, SKIP_NOTE);
      continue;
    }
    std::string message;
    std::string trace;
    if (plan.ticket) {
      ConversionResult converted = service_.take(*std::exchange(plan.ticket, std::nullopt));
      for (const std::string& note : converted.notes)
        _log(note_entry(entry.name + " in " + archive_name, note));
      if (converted.ok) {
        // The clean-up already stripped both ends and added one line feed; the body has none.
        std::string& text = converted.text;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const HeldText* held = converted.held.get();
        const std::uint64_t size = held ? held->size() - (held->ends_with_line_feed() ? 1 : 0) : text.size();
        if (fits(name, size)) {
          add_section(name, true, [&](const auto& put) {
            if (held)
              held->read(put, true);
            else
              put(text);
          });
          continue;
        }
      }
      if (full) {
        ++result.failed;
        add_note(name, full_note(budget));
        continue;
      }
      message = std::move(converted.message);
      trace = std::move(converted.trace);
    } else if (full) {
      ++result.failed;
      add_note(name, full_note(budget));
      continue;
    } else {
      try {
        std::rethrow_exception(plan.error);
      } catch (...) {
        message = current_message();
      }
      trace = std::move(plan.trace);
    }
    ++result.failed;
    _log("ZIP entry " + entry.name + ": " + trace);
    add_note(name, "*Conversion failed: " + message + "*");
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

  // Numbers below the remembered one were refused earlier in this batch (taken, the
  // source itself, or something on disk) and stay refused; the disk is still asked about
  // every candidate from there on.
  unsigned long long& next = taken.next_number[platform::path_key(dest)];
  for (unsigned long long n = std::max(next, 1ULL);; ++n) {
    const std::string candidate =
        n == 1 ? dest : join_path(folder, wanted_stem + " (" + std::to_string(n) + ")" + wanted_ext);
    // Anything there is taken, links included: a dangling link, since writing through it
    // would land elsewhere, and one that loops, which cannot even be resolved.
    if (fs::exists(fs::symlink_status(fs_path(candidate)))) continue;
    std::string key = platform::path_key(resolve(candidate));
    if (taken.keys.contains(key) || key == source_key) continue;
    taken.keys.insert(std::move(key));
    next = n + 1;
    return candidate;
  }
}

std::string BatchJob::_atomic_write_text(const std::string& dest, std::string_view text,
                                         const NextDest& next) {
  PartFile part(dest);
  part.write(text);
  return part.commit(dest, next);
}

}  // namespace vellumo
