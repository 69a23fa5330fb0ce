#include "branding/app_icon.hpp"

#include <QBuffer>
#include <QByteArray>
#include <fstream>
#include <map>
#include <stdexcept>

#include "branding/icon_design.hpp"

namespace vellumo {

namespace {

std::map<int, QImage>& cache() {
  static std::map<int, QImage> images;  // lives as long as the program, never emptied
  return images;
}

void put_u16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

const QImage& _render_icon_frame(int size) {
  auto& images = cache();
  auto it = images.find(size);
  if (it == images.end()) it = images.emplace(size, icon_design::render_icon_frame(size)).first;
  return it->second;
}

std::size_t _icon_frame_cache_size() { return cache().size(); }

std::string _app_ico_bytes() {
  std::vector<QByteArray> pngs;
  for (int size : ICON_FILE_SIZES) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!_render_icon_frame(size).save(&buffer, "PNG"))
      throw std::runtime_error("cannot encode the " + std::to_string(size) + " pixel icon as PNG");
    pngs.push_back(png);
  }
  // ICONDIR, then one 16-byte ICONDIRENTRY per image, then the images themselves.
  std::string out;
  put_u16(out, 0);
  put_u16(out, 1);
  put_u16(out, static_cast<unsigned>(pngs.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pngs.size());
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    const int size = ICON_FILE_SIZES[i];
    out.push_back(static_cast<char>(size >= 256 ? 0 : size));  // 0 stands for 256
    out.push_back(static_cast<char>(size >= 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);
    put_u16(out, 1);   // colour planes
    put_u16(out, 32);  // bits per pixel
    put_u32(out, static_cast<std::uint32_t>(pngs[i].size()));
    put_u32(out, offset);
    offset += static_cast<std::uint32_t>(pngs[i].size());
  }
  for (const QByteArray& png : pngs) out.append(png.constData(), static_cast<std::size_t>(png.size()));
  return out;
}

void _make_app_ico(const std::string& path) {
  const std::string bytes = _app_ico_bytes();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace vellumo
