// The icon renderer's geometry on the canvas and in the finished images, the per-size
// cache and the icon file.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <cstring>
#include <filesystem>

#include "branding/app_icon.hpp"
#include "branding/icon_design.hpp"
#include "tests/test_support.hpp"

namespace vellumo {
namespace {

using icon_design::geometry;

enum class Kind { transparent, gold, plate, other };

Kind kind(QRgb p) {
  if (qAlpha(p) == 0) return Kind::transparent;
  if (p == QColor("#e1bd68").rgba()) return Kind::gold;
  if (p == QColor("#1c2f45").rgba()) return Kind::plate;
  return Kind::other;
}

// Lengths of the runs of equal kind along a line of canvas pixels.
std::vector<std::pair<Kind, int>> runs(const QImage& img, bool column, int at) {
  std::vector<std::pair<Kind, int>> out;
  const int n = column ? img.height() : img.width();
  for (int i = 0; i < n; ++i) {
    const Kind k = kind(column ? img.pixel(at, i) : img.pixel(i, at));
    if (out.empty() || out.back().first != k)
      out.emplace_back(k, 1);
    else
      ++out.back().second;
  }
  return out;
}

TEST(IconGeometry, WorkedValues) {
  struct Case {
    int size, canvas;
    double scale, sh, gold_hi, gold_r, inner_lo, inner_hi, inner_r;
  };
  const Case cases[] = {
      {16, 128, 0.125, 19.2, 107.8, 47.2, 38.4, 88.6, 8.8},
      {64, 512, 0.5, 19.2, 491.8, 131.2, 38.4, 472.6, 92.8},
      {256, 2048, 2.0, 56.0, 1991.0, 504.0, 112.0, 1935.0, 392.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const auto g = geometry(c.size);
    EXPECT_EQ(g.canvas, c.canvas);
    EXPECT_DOUBLE_EQ(g.scale, c.scale);
    EXPECT_NEAR(g.sh, c.sh, 1e-9);
    EXPECT_NEAR(g.gold_lo, c.sh, 1e-9);
    EXPECT_NEAR(g.gold_hi, c.gold_hi, 1e-9);
    EXPECT_NEAR(g.gold_radius, c.gold_r, 1e-9);
    EXPECT_NEAR(g.inner_lo, c.inner_lo, 1e-9);
    EXPECT_NEAR(g.inner_hi, c.inner_hi, 1e-9);
    EXPECT_NEAR(g.inner_radius, c.inner_r, 1e-9);
  }
}

TEST(IconGeometry, RimFloorGovernsUpTo87Pixels) {
  EXPECT_NEAR(geometry(87).sh / 8, 2.4, 1e-9);
  EXPECT_GT(geometry(87).border_units, 28.0);
  EXPECT_DOUBLE_EQ(geometry(88).border_units, 28.0);
  EXPECT_NEAR(geometry(88).sh / 8, 28.0 * 88 / 1024, 1e-9);
  EXPECT_NEAR(geometry(256).sh / 8, 7.0, 1e-9);
}

TEST(IconCanvas, MarginAndRimAreEquallyWideAlongTheCentreColumn) {
  // Down the middle column: margin, rim, plate, then the letter's middle V.
  for (int size : {16, 64, 256}) {
    SCOPED_TRACE(size);
    const QImage canvas = icon_design::render_canvas(size);
    ASSERT_EQ(canvas.size(), QSize(size * 8, size * 8));
    const auto r = runs(canvas, true, canvas.width() / 2);
    ASSERT_GE(r.size(), 4u);
    const int expected = static_cast<int>(std::lround(geometry(size).sh));
    EXPECT_EQ(r[0], std::make_pair(Kind::transparent, expected));
    EXPECT_EQ(r[1], std::make_pair(Kind::gold, expected));
    EXPECT_EQ(r[2].first, Kind::plate);
    EXPECT_EQ(r.back().first, Kind::transparent);
    EXPECT_EQ(r.back().second, expected);
  }
}

TEST(IconCanvas, LetterMergesWithTheRimOnlyBelow24Pixels) {
  // Across the middle row: at 16 and 20 the letter's leg joins the rim with no plate between.
  for (int size : {16, 20, 24, 32, 256}) {
    SCOPED_TRACE(size);
    const QImage canvas = icon_design::render_canvas(size);
    const auto r = runs(canvas, false, canvas.height() / 2);
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0].first, Kind::transparent);
    EXPECT_EQ(r[1].first, Kind::gold);
    EXPECT_EQ(r[2].first, Kind::plate);
    const double leg_right = 364 * geometry(size).scale;
    if (size < 24)
      EXPECT_NEAR(r[0].second + r[1].second, leg_right, 1.0);  // rim and leg in one gold run
    else
      EXPECT_NEAR(r[0].second + r[1].second, 2 * geometry(size).sh, 1.0);
  }
}

// Where the alpha or red channel, going down the centre column, crosses the middle of its
// two levels, in output pixels (pixel centres at i + 0.5).
double crossing(const QImage& img, int channel_from, int channel_to, bool red, double start) {
  const int x = img.width() / 2;
  const double mid = (channel_from + channel_to) / 2.0;
  for (int y = static_cast<int>(start); y + 1 < img.height(); ++y) {
    const double a = red ? qRed(img.pixel(x, y)) : qAlpha(img.pixel(x, y));
    const double b = red ? qRed(img.pixel(x, y + 1)) : qAlpha(img.pixel(x, y + 1));
    if ((a - mid) * (b - mid) <= 0 && a != b) return y + 0.5 + (mid - a) / (b - a);
  }
  return -1;
}

TEST(IconFrame, SmoothEdgesSitWhereTheGeometryPutsThem) {
  const QImage img = icon_design::render_icon_frame(256);
  ASSERT_EQ(img.size(), QSize(256, 256));
  ASSERT_EQ(img.format(), QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(img.pixel(128, 3)), 0);
  EXPECT_NEAR(crossing(img, 0, 255, false, 0), 7.0, 0.05);      // transparent margin: 7 pixels
  EXPECT_NEAR(crossing(img, 0xe1, 0x1c, true, 8), 14.0, 0.05);  // then a rim of 7
  EXPECT_EQ(img.pixel(128, 20), QColor("#1c2f45").rgba());
  EXPECT_EQ(img.pixel(60, 128), QColor("#e1bd68").rgba());  // inside the letter's left leg

  const QImage small = icon_design::render_icon_frame(16);
  ASSERT_EQ(small.size(), QSize(16, 16));
  EXPECT_NEAR(crossing(small, 0, 255, false, 0), 2.4, 0.1);
  EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0);
}

TEST(IconCache, RendersEachSizeOnceAndSharesIt) {
  const std::size_t before = _icon_frame_cache_size();
  const QImage& first = _render_icon_frame(32);
  const std::size_t after_first = _icon_frame_cache_size();
  const QImage& second = _render_icon_frame(32);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(_icon_frame_cache_size(), after_first);
  EXPECT_LE(after_first, before + 1);
  EXPECT_EQ(first, icon_design::render_icon_frame(32));
}

std::uint32_t u32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}
unsigned u16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

TEST(IconFile, ElevenPngEntriesEachRenderedForItsOwnSize) {
  test::TempDir dir;
  const std::string path = dir.file("vellumo.ico");
  _make_app_ico(path);
  const std::string ico = test::read_file(path);
  ASSERT_GE(ico.size(), 6u + 11 * 16);
  EXPECT_EQ(u16(ico, 0), 0u);
  EXPECT_EQ(u16(ico, 2), 1u);  // icon, not cursor
  ASSERT_EQ(u16(ico, 4), 11u);
  const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 192, 256};
  std::size_t expected_offset = 6 + 11 * 16;
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::size_t e = 6 + 16 * static_cast<std::size_t>(i);
    EXPECT_EQ(static_cast<unsigned char>(ico[e]), sizes[i] % 256);
    EXPECT_EQ(static_cast<unsigned char>(ico[e + 1]), sizes[i] % 256);
    EXPECT_EQ(u16(ico, e + 4), 1u);
    EXPECT_EQ(u16(ico, e + 6), 32u);
    const std::uint32_t length = u32(ico, e + 8), offset = u32(ico, e + 12);
    EXPECT_EQ(offset, expected_offset);
    expected_offset += length;
    ASSERT_LE(offset + length, ico.size());
    const std::string png = ico.substr(offset, length);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()),
                                     "PNG"));
    EXPECT_EQ(decoded.size(), QSize(sizes[i], sizes[i]));
    EXPECT_TRUE(decoded.hasAlphaChannel());
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), _render_icon_frame(sizes[i]));
  }
  EXPECT_EQ(expected_offset, ico.size());
}

TEST(IconFile, UnwritablePathThrows) {
  EXPECT_THROW(_make_app_ico("/nonexistent-folder/vellumo.ico"), std::runtime_error);
}

}  // namespace
}  // namespace vellumo
