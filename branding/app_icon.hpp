// The per-size cache of rendered icons and the writer of the multi-size icon file.
#pragma once

#include <QImage>
#include <array>
#include <string>

namespace vellumo {

// The sizes of the icon file, in the order they are written.
inline constexpr std::array<int, 11> ICON_FILE_SIZES = {16, 20, 24, 32, 40, 48, 64, 96, 128, 192, 256};

// The icon at `size`, rendered on the first request and shared afterwards (UI thread only;
// callers must not modify it).
const QImage& _render_icon_frame(int size);

// How many sizes the cache has rendered so far.
std::size_t _icon_frame_cache_size();

// Writes one ICO file holding every size of ICON_FILE_SIZES, each a PNG with alpha.
// Throws std::runtime_error when the file cannot be written.
void _make_app_ico(const std::string& path);

// The ICO bytes that _make_app_ico writes.
std::string _app_ico_bytes();

}  // namespace vellumo
