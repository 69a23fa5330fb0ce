// Base64 (RFC 4648, with padding) for the data URIs of embedded images.
#pragma once

#include <string>
#include <string_view>

namespace vellumo {

std::string base64_encode(std::string_view bytes);

}  // namespace vellumo
