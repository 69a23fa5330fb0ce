#include "converter/readers/pdf/image_headers.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vellumo::pdf {
namespace {

// Big-endian reads that fail past the end instead of reading on.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : _data(data) {}
  std::size_t left() const { return _data.size() - _at; }
  bool skip(std::size_t n) {
    if (n > left()) return false;
    _at += n;
    return true;
  }
  bool read(int bytes, std::uint64_t& value) {
    if (static_cast<std::size_t>(bytes) > left()) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(_data[_at++]);
    return true;
  }
  std::string_view rest() const { return _data.substr(_at); }

 private:
  std::string_view _data;
  std::size_t _at = 0;
};

// Bits from the most significant down, as JBIG2 code tables are written.
class Bits {
 public:
  explicit Bits(std::string_view data) : _data(data) {}
  bool read(unsigned n, std::uint32_t& value) {
    value = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (_bit >= _data.size() * 8) return false;
      const auto byte = static_cast<unsigned char>(_data[_bit / 8]);
      value = (value << 1) | ((byte >> (7 - _bit % 8)) & 1u);
      ++_bit;
    }
    return true;
  }

 private:
  std::string_view _data;
  std::size_t _bit = 0;
};

// The symbols, instances and table lines below each take at least one bit of data, and an
// encoder gives them far more; text-region instances get room for arithmetic coding's
// fractions of a bit on long runs of the same symbol.
constexpr std::uint64_t SYMBOLS_PER_BYTE = 8;
constexpr std::uint64_t INSTANCES_PER_BYTE = 64;
constexpr std::uint64_t SLACK = 64;

enum SegmentType : unsigned {
  SYMBOL_DICTIONARY = 0,
  TEXT_REGION_FIRST = 4,
  TEXT_REGION_LAST = 7,
  PATTERN_DICTIONARY = 16,
  HALFTONE_REGION_FIRST = 20,
  HALFTONE_REGION_LAST = 23,
  GENERIC_REGION_FIRST = 36,
  REFINEMENT_REGION_LAST = 43,
  PAGE_INFORMATION = 48,
  END_OF_STRIPE = 50,
  END_OF_FILE = 51,
  CODE_TABLE = 53,
};

struct Jbig2Walk {
  DeclaredImage out;
  std::uint64_t page_width = 0;
  std::uint64_t pattern = 0;  // pixels of the largest halftone pattern

  void declare(std::uint64_t width, std::uint64_t height) {
    out.pixels = std::max(out.pixels, width * height);
  }
  void damaged(std::string what) {
    if (out.damage.empty()) out.damage = std::move(what);
  }

  // A region segment starts with its width, height, place and flags.
  bool region(Bytes& b) {
    std::uint64_t w = 0, h = 0;
    if (!b.read(4, w) || !b.read(4, h) || !b.skip(9)) return false;
    declare(w, h);
    return true;
  }

  void symbol_dictionary(Bytes b) {
    std::uint64_t flags = 0, exported = 0, added = 0;
    if (!b.read(2, flags)) return;
    const bool huffman = flags & 1, refine = (flags >> 1) & 1;
    const unsigned at_template = (flags >> 10) & 3, refine_template = (flags >> 12) & 1;
    if (!huffman && !b.skip(at_template == 0 ? 8 : 2)) return;
    if (refine && refine_template == 0 && !b.skip(4)) return;
    if (!b.read(4, exported) || !b.read(4, added)) return;
    if (added > SYMBOLS_PER_BYTE * b.left() + SLACK)
      damaged(fmt::format("a symbol dictionary of {} symbols in {} bytes", added, b.left()));
  }

  void text_region(Bytes b) {
    if (!region(b)) return;
    std::uint64_t flags = 0, instances = 0;
    if (!b.read(2, flags)) return;
    const bool huffman = flags & 1, refine = (flags >> 1) & 1, refine_template = (flags >> 15) & 1;
    if (huffman && !b.skip(2)) return;
    if (refine && !refine_template && !b.skip(4)) return;
    if (!b.read(4, instances)) return;
    if (instances > INSTANCES_PER_BYTE * b.left() + SLACK)
      damaged(fmt::format("a text region of {} symbols in {} bytes", instances, b.left()));
  }

  void pattern_dictionary(Bytes b) {
    std::uint64_t flags = 0, width = 0, height = 0, gray_max = 0;
    if (!b.read(1, flags) || !b.read(1, width) || !b.read(1, height) || !b.read(4, gray_max)) return;
    declare((gray_max + 1) * width, height);  // all patterns side by side in one bitmap
    pattern = std::max(pattern, width * height);
  }

  // Each cell of the grid draws a pattern: the grid costs its cells times a pattern's
  // pixels (the largest one declared), which is about the region's own for a real
  // halftone, and far more for a grid of millions of cells on a small region.
  void halftone_region(Bytes b) {
    if (!region(b)) return;
    std::uint64_t flags = 0, grid_w = 0, grid_h = 0;
    if (!b.read(1, flags) || !b.read(4, grid_w) || !b.read(4, grid_h)) return;
    declare(grid_w * grid_h, std::max<std::uint64_t>(pattern, 1));
  }

  // The engine reads table lines until they cover the table's range, past the segment's
  // end and on into zeros if need be: a range that its lines cannot reach never ends.
  void code_table(std::string_view data) {
    Bytes b(data);
    std::uint64_t flags = 0, low = 0, high = 0;
    if (!b.read(1, flags) || !b.read(4, low) || !b.read(4, high)) return;
    const unsigned prefix_bits = ((flags >> 1) & 7) + 1, range_bits = ((flags >> 4) & 7) + 1;
    auto value = static_cast<std::int64_t>(static_cast<std::int32_t>(low));
    const auto end = static_cast<std::int64_t>(static_cast<std::int32_t>(high));
    // A range that runs backwards leaves only the table's open-ended lines, which read
    // values of any size (symbol sizes of two thousand million pixels).
    if (end < value) {
      damaged(fmt::format("a code table whose range runs backwards ({} to {})", value, end));
      return;
    }
    Bits bits(b.rest());
    std::uint32_t prefix = 0, range = 0;
    while (value < end) {
      if (!bits.read(prefix_bits, prefix) || !bits.read(range_bits, range)) {
        damaged(fmt::format("a code table whose lines end before its range does ({} to {})", value, end));
        return;
      }
      if (range >= 32) return;  // the engine stops at once on a range this wide
      value += std::int64_t{1} << range;
    }
  }

  // Segments until the data or the file's end; a header cut short ends the walk (the
  // engine stops there too).
  void segments(std::string_view data) {
    Bytes b(data);
    std::uint64_t number = 0, flags = 0, refs = 0, length = 0;
    while (b.read(4, number) && b.read(1, flags) && b.read(1, refs)) {
      const unsigned type = flags & 0x3f;
      std::uint64_t referred = refs >> 5;
      if (referred == 7) {
        std::uint64_t more = 0;
        if (!b.read(3, more)) return;
        referred = ((refs << 24) | more) & 0x1fffffff;
        if (!b.skip((referred + 9) >> 3)) return;
      }
      const int ref_size = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
      if (referred > b.left() || !b.skip(referred * static_cast<std::uint64_t>(ref_size))) return;
      if (!b.skip((flags & 0x40) ? 4 : 1) || !b.read(4, length)) return;
      // An immediate generic region may leave its length open: it runs to its end marker.
      const bool open = length == 0xffffffff;
      const std::string_view body =
          b.rest().substr(0, open ? b.left() : std::min<std::uint64_t>(length, b.left()));
      Bytes seg(body);
      if (type == SYMBOL_DICTIONARY) {
        symbol_dictionary(seg);
      } else if (type >= TEXT_REGION_FIRST && type <= TEXT_REGION_LAST) {
        text_region(seg);
      } else if (type == PATTERN_DICTIONARY) {
        pattern_dictionary(seg);
      } else if (type >= HALFTONE_REGION_FIRST && type <= HALFTONE_REGION_LAST) {
        halftone_region(seg);
      } else if (type >= GENERIC_REGION_FIRST && type <= REFINEMENT_REGION_LAST) {
        region(seg);
      } else if (type == PAGE_INFORMATION) {
        std::uint64_t w = 0, h = 0;
        if (seg.read(4, w) && seg.read(4, h)) {
          page_width = w;
          if (h != 0xffffffff) declare(w, h);  // else striped: the stripes' ends say how high
        }
      } else if (type == END_OF_STRIPE) {
        std::uint64_t row = 0;
        if (seg.read(4, row)) declare(page_width, row + 1);
      } else if (type == CODE_TABLE) {
        code_table(body);
      } else if (type == END_OF_FILE) {
        return;
      }
      if (open || !b.skip(body.size())) return;
    }
  }
};

// The image size of a JPEG 2000 codestream's SIZ marker, and whether it numbers more
// tiles than a codestream can (each tile part names its tile in 16 bits).
void codestream(std::string_view data, DeclaredImage& out) {
  Bytes b(data);
  std::uint64_t soc = 0, siz = 0, length = 0, caps = 0, x1 = 0, y1 = 0, x0 = 0, y0 = 0, tw = 0, th = 0,
                tx0 = 0, ty0 = 0;
  if (!b.read(2, soc) || soc != 0xff4f || !b.read(2, siz) || siz != 0xff51) return;
  if (!b.read(2, length) || !b.read(2, caps) || !b.read(4, x1) || !b.read(4, y1) || !b.read(4, x0) ||
      !b.read(4, y0) || !b.read(4, tw) || !b.read(4, th) || !b.read(4, tx0) || !b.read(4, ty0))
    return;
  if (x1 <= x0 || y1 <= y0) return;
  const std::uint64_t w = x1 - x0, h = y1 - y0;
  out.pixels = std::max(out.pixels, w * h);
  if (tw == 0 || th == 0 || tx0 > x0 || ty0 > y0) return;
  const std::uint64_t across = (x1 - tx0 + tw - 1) / tw, down = (y1 - ty0 + th - 1) / th;
  if ((across > 65535 || down > 65535 || across * down > 65535) && out.damage.empty())
    out.damage = fmt::format("a JPEG 2000 image of {} x {} pixels in {} tiles", w, h, across * down);
}

}  // namespace

DeclaredImage jbig2_declared(std::string_view globals, std::string_view data) {
  Jbig2Walk walk;
  walk.segments(globals);
  walk.segments(data);
  return walk.out;
}

DeclaredImage jpx_declared(std::string_view data) {
  DeclaredImage out;
  static constexpr char SIGNATURE[] = "\x00\x00\x00\x0cjP  \r\n\x87\n";
  if (!data.starts_with(std::string_view(SIGNATURE, 12))) {
    codestream(data, out);
    return out;
  }
  // JP2 boxes: the header's image size, and the codestream's own.
  Bytes b(data);
  std::uint64_t length = 0, type = 0;
  while (b.read(4, length) && b.read(4, type)) {
    std::uint64_t header = 8;
    if (length == 1) {
      if (!b.read(8, length)) break;
      header = 16;
    }
    const std::string_view rest = b.rest();
    const std::size_t body = length == 0 ? rest.size() : length < header ? 0 : length - header;
    const std::string_view box = rest.substr(0, std::min<std::uint64_t>(body, rest.size()));
    if (type == 0x6a703268) {  // 'jp2h': its first box is 'ihdr'
      Bytes h(box);
      std::uint64_t ilen = 0, itype = 0, height = 0, width = 0;
      if (h.read(4, ilen) && h.read(4, itype) && itype == 0x69686472 && h.read(4, height) && h.read(4, width))
        out.pixels = std::max(out.pixels, width * height);
    } else if (type == 0x6a703263) {  // 'jp2c'
      codestream(box, out);
      break;
    }
    if (length == 0 || !b.skip(box.size())) break;
  }
  return out;
}

}  // namespace vellumo::pdf
