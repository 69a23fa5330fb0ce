// How a finished batch is presented: the status line, its colour, and the summary
// message with its title and kind. Shared by the window and the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

struct BatchOutcome {
  std::string status;      // "3 file(s) converted.", "1 OK, 2 error(s).", ...
  std::string_view color;  // GREEN or RED
  std::string title;       // "Done", "Partial Success", "Error"
  std::string message;
  std::string_view kind;  // "info", "warning" or "error"
};

// Needs at least one entry in one of the lists, as every finished batch has.
BatchOutcome batch_outcome(const std::vector<std::string>& ok_files, const std::vector<std::string>& fail);

}  // namespace vellumo
