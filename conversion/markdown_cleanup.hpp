// Normalises the converter's Markdown before it is written: replacement characters,
// unusable image references, slide-number comments and runs of empty lines.
#pragma once

#include <string>
#include <string_view>

namespace vellumo {

// `embed_images` is the keep_data_uris option; `source_suffix` the source's extension
// in any letter case (empty when unknown). Never throws on its own account.
std::string _clean_markdown_output(std::string text, bool embed_images, std::string_view source_suffix = {});

}  // namespace vellumo
