// The Markdown clean-up on arbitrary text. It never throws on its own account, so any
// exception is a finding. The first byte chooses the options.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/markdown_cleanup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view SUFFIXES[] = {"",      ".pptx", ".PDF",  ".docx",
                                                  ".html", ".xlsx", ".epub", ".csv"};
  bool embed_images = (data[0] & 1) != 0;
  std::string_view suffix = SUFFIXES[(data[0] >> 1) % std::size(SUFFIXES)];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  vellumo::_clean_markdown_output(std::move(text), embed_images, suffix);
  return 0;
}
