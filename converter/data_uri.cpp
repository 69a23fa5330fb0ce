#include "converter/data_uri.hpp"

#include <cstdint>

namespace vellumo {

std::string base64_encode(std::string_view bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += ALPHABET[(n >> 18) & 63];
    out += ALPHABET[(n >> 12) & 63];
    out += ALPHABET[(n >> 6) & 63];
    out += ALPHABET[n & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = byte(i) << 16;
    if (rest == 2) n |= byte(i + 1) << 8;
    out += ALPHABET[(n >> 18) & 63];
    out += ALPHABET[(n >> 12) & 63];
    out += rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string image_data_uri(std::string_view mime, std::string_view bytes, bool embed) {
  std::string uri = "data:";
  uri += mime;
  if (!embed) return uri + ";base64...";
  uri += ";base64,";
  uri += base64_encode(bytes);
  return uri;
}

}  // namespace vellumo
