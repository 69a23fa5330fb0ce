// What a JBIG2 or JPEG 2000 image declares about itself, read from its headers without
// decoding it. The engine decodes these two whole and at once, before any check of a page's
// time budget can run, so a few changed bytes (a region 12 million pixels high, 18 000
// symbols in 263 bytes, a code table that never ends) cost minutes and gigabytes: such an
// image is judged from its headers first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellumo::pdf {

struct DeclaredImage {
  std::uint64_t pixels = 0;  // the largest bitmap it declares (a page, region, symbol set or grid)
  std::string damage;        // non-empty: what it declares that its data cannot hold
};

// JBIG2 as a PDF embeds it: the segments without the file header, and the segments of its
// JBIG2Globals stream (empty when there is none).
DeclaredImage jbig2_declared(std::string_view globals, std::string_view data);

// A JP2 file or a bare JPEG 2000 codestream.
DeclaredImage jpx_declared(std::string_view data);

}  // namespace vellumo::pdf
