// The Markdown of a finished conversion that waits on disk for its turn. A long result is
// written to a ".part" file beside its output as it comes from the worker, so that results
// waiting for a slower earlier file cost no memory; its turn renames it into place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "conversion/temp_files.hpp"

namespace vellumo {

class HeldText {
 public:
  // Begins the ".part" file beside `near`, the output the text is meant for.
  explicit HeldText(const std::string& near);

  void append(std::string_view bytes);  // std::system_error
  void finish();                        // std::system_error
  std::uint64_t size() const { return size_; }
  bool ends_with_line_feed() const { return last_ == '\n'; }

  // Hands the finished text over in pieces, in order; without its final line feed when
  // `trim_line_feed` (a section of a combined file ends without one).
  void read(const std::function<void(std::string_view)>& piece, bool trim_line_feed = false) const;
  // Puts the text at `dest` as _atomic_write_text would write it there (or at what `next`
  // gives when `dest` was taken meanwhile); returns where it went.
  std::string commit(const std::string& dest, const NextDest& next);

 private:
  PartFile part_;
  std::uint64_t size_ = 0;
  char last_ = '\0';
};

}  // namespace vellumo
