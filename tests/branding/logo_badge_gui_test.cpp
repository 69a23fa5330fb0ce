// The header badge built around small logos made here.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>

#include "base/constants.hpp"
#include "base/error_log.hpp"
#include "branding/logo_badge.hpp"
#include "tests/test_support.hpp"

namespace vellumo {
namespace {

QColor hex(std::string_view s) { return QColor(QString::fromLatin1(s.data(), static_cast<int>(s.size()))); }

void expect_colour(const QImage& img, int x, int y, const QColor& c, int tolerance) {
  const QColor p = img.pixelColor(x, y);
  EXPECT_NEAR(p.red(), c.red(), tolerance) << x << "," << y;
  EXPECT_NEAR(p.green(), c.green(), tolerance) << x << "," << y;
  EXPECT_NEAR(p.blue(), c.blue(), tolerance) << x << "," << y;
  EXPECT_EQ(p.alpha(), 255) << x << "," << y;
}

QImage solid(int w, int h, QRgb c) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(c);
  return img;
}

std::string read_log() { return test::read_file(LOG); }

// The "Logo: " lines added to the log since `before` that mention `needle`. Other
// test processes append to the same log at the same time, so only own lines count.
int logo_lines(const std::string& before, std::string_view needle) {
  std::string added = read_log().substr(before.size());
  int count = 0;
  std::size_t pos = 0;
  while (pos < added.size()) {
    std::size_t eol = added.find('\n', pos);
    std::string_view line(added.data() + pos, (eol == std::string::npos ? added.size() : eol) - pos);
    if (line.find("] Logo: ") != std::string_view::npos && line.find(needle) != std::string_view::npos)
      ++count;
    if (eol == std::string::npos) break;
    pos = eol + 1;
  }
  return count;
}

TEST(LogoBadge, OpaqueLogoInsideGapInsideRim) {
  const QImage badge = _compose_badge(solid(40, 40, qRgba(200, 30, 30, 255)));
  ASSERT_EQ(badge.size(), QSize(68, 68));
  expect_colour(badge, 34, 34, QColor(200, 30, 30), 0);  // the logo, 58 x 58 from (5, 5)
  expect_colour(badge, 34, 7, QColor(200, 30, 30), 2);
  expect_colour(badge, 34, 0, hex(ACCENT), 12);  // 2-pixel rim
  expect_colour(badge, 0, 34, hex(ACCENT), 12);
  expect_colour(badge, 34, 3, hex(CARD), 12);  // 3-pixel gap
  expect_colour(badge, 64, 34, hex(CARD), 12);
  // Rounded outer corners (radius 17): the very corner is transparent, the edge centre opaque.
  EXPECT_EQ(qAlpha(badge.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(badge.pixel(67, 67)), 0);
  EXPECT_EQ(qAlpha(badge.pixel(2, 2)), 0);
  EXPECT_EQ(qAlpha(badge.pixel(34, 67)), 255);
}

TEST(LogoBadge, TransparentLogoShowsThePlate) {
  const QImage badge = _compose_badge(solid(16, 16, qRgba(255, 255, 255, 0)));
  expect_colour(badge, 34, 34, hex(CARD), 0);
  expect_colour(badge, 10, 50, hex(CARD), 0);

  // A logo with a transparent background: its opaque centre shows, the plate around it.
  QImage ring = solid(60, 60, qRgba(0, 0, 0, 0));
  for (int y = 20; y < 40; ++y)
    for (int x = 20; x < 40; ++x) ring.setPixel(x, y, qRgba(255, 255, 255, 255));
  const QImage b2 = _compose_badge(ring);
  expect_colour(b2, 34, 34, QColor(255, 255, 255), 0);
  expect_colour(b2, 10, 34, hex(CARD), 1);
}

TEST(LogoBadge, WideLogoIsStretchedNotCropped) {
  QImage wide(300, 100, QImage::Format_ARGB32);
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 100; ++y)
      wide.setPixel(x, y,
                    x < 100   ? qRgba(255, 0, 0, 255)
                    : x < 200 ? qRgba(0, 255, 0, 255)
                              : qRgba(0, 0, 255, 255));
  const QImage badge = _compose_badge(wide);
  // Thirds of the 58-pixel logo area from x = 5: red, green, blue, each over the full height.
  for (int y : {7, 34, 60}) {
    expect_colour(badge, 10, y, QColor(255, 0, 0), 3);
    expect_colour(badge, 34, y, QColor(0, 255, 0), 3);
    expect_colour(badge, 57, y, QColor(0, 0, 255), 3);
  }
}

TEST(LogoBadge, NotAnImageIsLoggedOnceAndGivesNoBadge) {
  test::TempDir dir;
  const std::string path = dir.file("orrinwade-logo.png");
  test::write_file(path, "this is not a picture");
  const std::string before = read_log();
  EXPECT_TRUE(_make_logo_badge_from(path).isNull());
  EXPECT_EQ(logo_lines(before, path), 1) << read_log().substr(before.size());
}

TEST(LogoBadge, AbsentLogoGivesNoBadgeAndNoLogLine) {
  const std::string before = read_log();
  EXPECT_TRUE(_make_logo_badge_from(std::nullopt).isNull());
  EXPECT_TRUE(_make_logo_badge().isNull());  // no logo in any candidate folder of the test program
  // Lines of the parallel not-an-image test name its temporary folder; none may be ours.
  const std::string added = read_log().substr(before.size());
  EXPECT_EQ(logo_lines(before, "] Logo: "), logo_lines(before, "/vellumo-")) << added;
}

TEST(LogoBadge, LogoFileOnDiskIsRead) {
  test::TempDir dir;
  const std::string path = dir.file("logo.png");
  ASSERT_TRUE(solid(30, 30, qRgba(10, 200, 10, 255)).save(QString::fromStdString(path), "PNG"));
  const QImage badge = _make_logo_badge_from(path);
  ASSERT_EQ(badge.size(), QSize(68, 68));
  expect_colour(badge, 34, 34, QColor(10, 200, 10), 0);
}

}  // namespace
}  // namespace vellumo
