// Embedded images as data URIs: the full form when images are kept inline, and the
// shortened form ("data:MIME;base64...") that the clean-up turns into a text marker.
#pragma once

#include <string>
#include <string_view>

namespace vellumo {

std::string base64_encode(std::string_view bytes);

// "data:{mime};base64,{data}" when `embed`, else "data:{mime};base64...".
std::string image_data_uri(std::string_view mime, std::string_view bytes, bool embed);

}  // namespace vellumo
