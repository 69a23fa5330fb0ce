// Embedded images as data URIs: the full form when images are kept inline, and the
// shortened form ("data:MIME;base64...") that the clean-up turns into a text marker.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumo {

// The most picture data one document writes inline, every showing counted: one large
// picture shown on every page of a book would otherwise make gigabytes of Markdown.
// Pictures past it are written in the shortened form.
inline constexpr std::size_t MAX_EMBEDDED_PICTURE_BYTES = std::size_t{256} << 20;

std::string base64_encode(std::string_view bytes);

// "data:{mime};base64,{data}" when `embed`, else "data:{mime};base64...".
std::string image_data_uri(std::string_view mime, std::string_view bytes, bool embed);

}  // namespace vellumo
