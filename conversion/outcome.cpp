#include "conversion/outcome.hpp"

#include <fmt/format.h>

#include "base/constants.hpp"
#include "base/file_names.hpp"

namespace vellumo {
namespace {

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace

BatchOutcome batch_outcome(const std::vector<std::string>& ok_files, const std::vector<std::string>& fail) {
  const std::size_t converted = ok_files.size();
  if (!fail.empty() && converted == 0)
    return {fmt::format("{} error(s).", fail.size()), RED, "Error", join_lines(fail), "error"};
  if (!fail.empty())
    return {fmt::format("{} OK, {} error(s).", converted, fail.size()), RED, "Partial Success",
            fmt::format("{} file(s) converted.\n\nErrors:\n{}", converted, join_lines(fail)), "warning"};
  std::string status = fmt::format("{} file(s) converted.", converted);
  if (converted == 0) return {status, GREEN, "Done", "Done.", "info"};
  const std::string& first = ok_files.front();
  if (converted == 1)
    return {status, GREEN, "Done",
            fmt::format("Done.\n\nSaved as:\n{}\n\nin: {}", file_name(first), parent_folder(first)), "info"};
  return {status, GREEN, "Done",
          fmt::format("{} files converted.\n\nFolder: {}", converted, parent_folder(first)), "info"};
}

}  // namespace vellumo
