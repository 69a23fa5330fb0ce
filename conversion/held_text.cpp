#include "conversion/held_text.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/platform.hpp"

namespace vellumo {
namespace {

constexpr std::size_t PIECE = std::size_t{1} << 20;

}  // namespace

HeldText::HeldText(const std::string& near) : part_(near) {}

void HeldText::append(std::string_view bytes) {
  if (bytes.empty()) return;
  part_.write_raw(bytes);  // as the worker wrote it: line ends are the output's business
  size_ += bytes.size();
  last_ = bytes.back();
}

void HeldText::finish() { part_.close(); }

void HeldText::read(const std::function<void(std::string_view)>& piece, bool trim_line_feed) const {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> in(platform::open_regular_file(part_.path()),
                                                        &std::fclose);
  std::uint64_t left = size_ - (trim_line_feed && last_ == '\n' ? 1 : 0);
  std::vector<char> buffer(PIECE);
  while (left > 0) {
    const std::size_t want = left < PIECE ? static_cast<std::size_t>(left) : PIECE;
    const std::size_t got = std::fread(buffer.data(), 1, want, in.get());
    if (got == 0)
      throw std::system_error(std::ferror(in.get()) ? errno : EIO, std::generic_category(),
                              "cannot read " + part_.path());
    piece(std::string_view(buffer.data(), got));
    left -= got;
  }
}

std::string HeldText::commit(const std::string& dest, const NextDest& next) {
  finish();
  if (platform::line_end() == "\n") return part_.commit(dest, next);
  // Line ends to convert: written anew, as any other output is.
  PartFile converted(dest);
  read([&](std::string_view text) { converted.write(text); });
  return converted.commit(dest, next);
}

}  // namespace vellumo
