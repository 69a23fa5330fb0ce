#include "conversion/worker_protocol.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "conversion/conversion_service.hpp"

namespace vellumo {
namespace {

constexpr std::uint64_t MAX_FIELDS = 16;
constexpr std::uint64_t MAX_FIELD_BYTES = std::uint64_t{1} << 40;
constexpr std::uint64_t READ_PIECE = std::uint64_t{1} << 20;  // a field handed to a sink comes in these

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool get_u64(const std::function<bool(char*, std::size_t)>& read, std::uint64_t& v) {
  char b[8];
  if (!read(b, 8)) return false;
  v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return true;
}

// A count the batch job wrote; anything else gives one thread.
int page_threads(const std::string& field) {
  int n = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), n);
  return error == std::errc() && end == field.data() + field.size() && n > 0 ? std::min(n, 1024) : 1;
}

}  // namespace

std::string _encode_message(const Message& message) {
  std::string out;
  put_u64(out, message.size());
  for (const std::string& field : message) {
    put_u64(out, field.size());
    out += field;
  }
  return out;
}

std::optional<Message> _decode_message(const std::function<bool(char*, std::size_t)>& read) {
  return _decode_message(read, {});
}

std::optional<Message> _decode_message(const std::function<bool(char*, std::size_t)>& read,
                                       const FieldTaker& taker) {
  std::uint64_t count = 0;
  if (!get_u64(read, count) || count > MAX_FIELDS) return std::nullopt;
  Message message;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t size = 0;
    if (!get_u64(read, size) || size > MAX_FIELD_BYTES) return std::nullopt;
    if (const FieldSink sink = taker ? taker(static_cast<std::size_t>(i), size, message) : FieldSink{}) {
      std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, READ_PIECE)), '\0');
      for (std::uint64_t left = size; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        if (!read(piece.data(), n)) return std::nullopt;
        sink(std::string_view(piece.data(), n));
        left -= n;
      }
      message.emplace_back();
      continue;
    }
    std::string field(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !read(field.data(), field.size())) return std::nullopt;
    message.push_back(std::move(field));
  }
  return message;
}

std::string _encode_notes(const std::vector<std::string>& notes) {
  std::string out;
  for (const std::string& note : notes) {
    put_u64(out, note.size());
    out += note;
  }
  return out;
}

std::optional<std::vector<std::string>> _decode_notes(std::string_view field) {
  std::vector<std::string> notes;
  std::size_t at = 0;
  auto read = [&](char* buffer, std::size_t n) {
    if (field.size() - at < n) return false;
    std::memcpy(buffer, field.data() + at, n);
    at += n;
    return true;
  };
  while (at < field.size()) {
    std::uint64_t size = 0;
    if (!get_u64(read, size) || size > field.size() - at) return std::nullopt;
    notes.emplace_back(field.substr(at, static_cast<std::size_t>(size)));
    at += static_cast<std::size_t>(size);
  }
  return notes;
}

int _worker_main(std::FILE* in, std::FILE* out, Converter& converter) {
  auto read = [in](char* buffer, std::size_t size) { return std::fread(buffer, 1, size, in) == size; };
  for (;;) {
    std::optional<Message> request = _decode_message(read);
    if (!request) return 0;  // the batch is over (or gone)
    if (request->size() != 5) return 2;
    ConversionRequest r;
    r.path = (*request)[0];
    r.options.table_infer_header = (*request)[1] == "1";
    r.options.keep_data_uris = (*request)[2] == "1";
    r.suffix = (*request)[3];
    r.options.page_threads = page_threads((*request)[4]);
    ConversionResult result = _convert_guarded(converter, r);
    // Moved in one by one: a braced list would copy the text.
    Message reply;
    reply.emplace_back(result.ok ? "ok" : "error");
    if (result.ok) {
      reply.push_back(std::move(result.text));
    } else {
      reply.push_back(std::move(result.message));
      reply.push_back(std::move(result.trace));
    }
    reply.push_back(_encode_notes(result.notes));
    if (!_write_message(out, reply)) return 3;
  }
}

bool _write_message(std::FILE* out, const Message& message) {
  std::string size;
  put_u64(size, message.size());
  if (std::fwrite(size.data(), 1, size.size(), out) != size.size()) return false;
  for (const std::string& field : message) {
    size.clear();
    put_u64(size, field.size());
    if (std::fwrite(size.data(), 1, size.size(), out) != size.size() ||
        std::fwrite(field.data(), 1, field.size(), out) != field.size())
      return false;
  }
  return std::fflush(out) == 0;
}

}  // namespace vellumo
