#include "conversion/zip_limits.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <numeric>

#include "base/constants.hpp"
#include "base/file_names.hpp"

namespace vellumo {

bool _zip_entry_allowed(std::uint64_t size, std::uint64_t compressed_size, std::uint64_t& running_total) {
  const double ratio =
      static_cast<double>(size) / static_cast<double>(std::max<std::uint64_t>(compressed_size, 1));
  // Saturate rather than wrap: a forged directory can declare sizes near 2^64.
  running_total = size > UINT64_MAX - running_total ? UINT64_MAX : running_total + size;
  return size <= ZIP_MAX_ENTRY_BYTES && ratio <= ZIP_MAX_RATIO && running_total <= ZIP_MAX_TOTAL_BYTES;
}

namespace {

std::uint64_t le(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

class File {
 public:
  explicit File(const std::string& path) : in_(fs_path(path), std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<std::uint64_t>(in_.tellg());
    }
  }
  bool ok() const { return static_cast<bool>(in_); }
  std::uint64_t size() const { return size_; }
  bool read(std::uint64_t at, std::size_t n, std::string& out) {
    if (at > size_ || n > size_ - at) return false;
    out.resize(n);
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(out.data(), static_cast<std::streamsize>(n));
    return static_cast<bool>(in_);
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

struct Span {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

}  // namespace

std::vector<bool> _zip_overlapping_entries(const std::string& archive) {
  File file(archive);
  if (!file.ok() || file.size() < 22) return {};

  // The end record lies within the last 64 KiB + 22 bytes (its comment is at most 65535).
  const std::uint64_t tail_size = std::min<std::uint64_t>(file.size(), 65535 + 22);
  std::string tail;
  if (!file.read(file.size() - tail_size, static_cast<std::size_t>(tail_size), tail)) return {};
  std::size_t eocd = std::string::npos;
  for (std::size_t i = tail.size() - 22 + 1; i-- > 0;)
    if (std::memcmp(tail.data() + i, "PK\x05\x06", 4) == 0) {
      eocd = i;
      break;
    }
  if (eocd == std::string::npos) return {};
  const char* e = tail.data() + eocd;
  std::uint64_t count = le(e + 10, 2);
  std::uint64_t cd_size = le(e + 12, 4);
  std::uint64_t cd_offset = le(e + 16, 4);
  if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
    if (eocd < 20 || std::memcmp(e - 20, "PK\x06\x07", 4) != 0) return {};
    std::string z64;
    if (!file.read(le(e - 20 + 8, 8), 56, z64) || z64.compare(0, 4, "PK\x06\x06") != 0) return {};
    count = le(z64.data() + 32, 8);
    cd_size = le(z64.data() + 40, 8);
    cd_offset = le(z64.data() + 48, 8);
  }
  // Each directory record takes at least 46 bytes: a count beyond that is a lie.
  if (cd_size > file.size() || count > cd_size / 46) return {};
  std::string cd;
  if (!file.read(cd_offset, static_cast<std::size_t>(cd_size), cd)) return {};

  std::vector<Span> spans;
  spans.reserve(static_cast<std::size_t>(count));
  std::size_t at = 0;
  for (std::uint64_t n = 0; n < count; ++n) {
    if (cd.size() - at < 46 || cd.compare(at, 4, "PK\x01\x02") != 0) return {};
    const char* r = cd.data() + at;
    std::uint64_t compressed = le(r + 20, 4);
    const std::uint64_t uncompressed = le(r + 24, 4);
    const std::size_t name_len = le(r + 28, 2), extra_len = le(r + 30, 2), comment_len = le(r + 32, 2);
    std::uint64_t offset = le(r + 42, 4);
    if (cd.size() - at - 46 < name_len + extra_len + comment_len) return {};
    // ZIP64 sizes and offset stand in the extra field, in this order, for each that is saturated.
    const char* x = r + 46 + name_len;
    for (std::size_t i = 0; i + 4 <= extra_len;) {
      const std::uint64_t id = le(x + i, 2), len = le(x + i + 2, 2);
      if (i + 4 + len > extra_len) break;
      if (id == 0x0001) {
        const char* v = x + i + 4;
        std::uint64_t left = len;
        auto take = [&](std::uint64_t& field) {
          if (field != 0xFFFFFFFF || left < 8) return;
          field = le(v, 8);
          v += 8;
          left -= 8;
        };
        std::uint64_t u = uncompressed;
        take(u);
        take(compressed);
        take(offset);
      }
      i += 4 + len;
    }
    std::uint64_t header = 30 + name_len;
    std::string local;
    if (file.read(offset, 30, local) && local.compare(0, 4, "PK\x03\x04") == 0)
      header = 30 + le(local.data() + 26, 2) + le(local.data() + 28, 2);
    const std::uint64_t end =
        offset > UINT64_MAX - header - compressed ? UINT64_MAX : offset + header + compressed;
    spans.push_back({offset, end});
    at += 46 + name_len + extra_len + comment_len;
  }

  std::vector<std::size_t> order(spans.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return spans[a].begin < spans[b].begin; });
  std::vector<bool> overlapping(spans.size(), false);
  std::size_t reach = 0;  // the entry whose span reaches furthest so far
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    if (k > 0 && spans[i].begin < spans[reach].end) {
      overlapping[i] = true;
      overlapping[reach] = true;
    }
    if (k == 0 || spans[i].end > spans[reach].end) reach = i;
  }
  return overlapping;
}

}  // namespace vellumo
