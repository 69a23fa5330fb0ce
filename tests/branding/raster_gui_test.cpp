// Lanczos-3 resampling against values worked out from the kernel's definition, and the
// hard-edged fills.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "branding/raster.hpp"

namespace vellumo::raster {
namespace {

// Each value goes into all three colour channels with full alpha, so reading one channel is enough
// later. qRgba keeps only the low 8 bits of a channel, so values must stay within 0 to 255.
QImage gray_row(const std::vector<int>& values) {
  QImage img(static_cast<int>(values.size()), 1, QImage::Format_ARGB32);
  for (int x = 0; x < img.width(); ++x) img.setPixel(x, 0, qRgba(values[x], values[x], values[x], 255));
  return img;
}

void expect_gray(const QImage& img, int x, int y, double expected) {
  const QRgb p = img.pixel(x, y);
  EXPECT_NEAR(qRed(p), expected, 0.51) << "at " << x << "," << y;
  EXPECT_EQ(qRed(p), qGreen(p));
  EXPECT_EQ(qAlpha(p), 255);
}

TEST(Lanczos, KernelValues) {
  EXPECT_DOUBLE_EQ(lanczos3(0), 1.0);
  EXPECT_NEAR(lanczos3(1), 0.0, 1e-12);
  // sinc(0.5) * sinc(0.5 / 3) = 0.63662 * 0.95493 = 0.60793.
  EXPECT_NEAR(lanczos3(0.5), 0.6079271018540267, 1e-12);
  // The negative argument also checks that the kernel is even: sinc(1.5) * sinc(0.5) = -0.21221 *
  // 0.63662.
  EXPECT_NEAR(lanczos3(-1.5), -0.13509491152311703, 1e-12);
  // Exact equality needs a cut-off at 3, because the sine of 3 pi in floating point is tiny but
  // not zero.
  EXPECT_EQ(lanczos3(3), 0.0);
  EXPECT_EQ(lanczos3(-4.2), 0.0);
}

// Expected values: sum over source pixels of value * L((x + 0.5 - c) / s), normalised,
// with c = (j + 0.5) * s and s = in / out (the kernel stretched by the reduction).
TEST(Lanczos, ImpulseShrunkEightfoldSpreadsOverTheWideKernel) {
  // Here s = 8 and the bright pixel's centre is 10.5. The output centres 4, 12 and 20 lie 0.8125,
  // 0.1875 and 1.1875 kernel units away, and the last of these falls in the negative lobe.
  std::vector<int> row(24, 100);
  row[10] = 200;
  const QImage out = resize_lanczos(gray_row(row), 3, 1);
  ASSERT_EQ(out.size(), QSize(3, 1));
  expect_gray(out, 0, 0, 102.598);
  expect_gray(out, 1, 0, 111.354);
  expect_gray(out, 2, 0, 98.468);  // the negative lobe reaches this far only with the stretched kernel
}

TEST(Lanczos, StepRingsAndClamps) {
  std::vector<int> row(32, 0);
  // The step at 16 lies midway between the output centres 12 and 20, so results mirror around 120:
  // 14.898 + 225.102 = 240. The overshoot 244.473 still fits in a byte and is kept.
  for (int x = 16; x < 32; ++x) row[x] = 240;
  const QImage out = resize_lanczos(gray_row(row), 4, 1);
  expect_gray(out, 0, 0, 0);  // -4.47, clamped
  expect_gray(out, 1, 0, 14.898);
  expect_gray(out, 2, 0, 225.102);
  expect_gray(out, 3, 0, 244.473);
}

TEST(Lanczos, EnlargingKeepsTheUnstretchedKernel) {
  const QImage out = resize_lanczos(gray_row({0, 0, 200, 200}), 8, 1);
  // Mirrored outputs add up to 200 before clamping, so the two zeros stand for -10.990 and
  // -19.453, the partners of 210.990 and 219.453.
  const double expected[8] = {7.627, 0, 0, 42.184, 157.816, 219.453, 210.990, 192.373};
  for (int x = 0; x < 8; ++x) expect_gray(out, x, 0, expected[x]);
}

TEST(Lanczos, TwoDimensionalImpulseIsTheProductOfBothAxes) {
  QImage img(8, 6, QImage::Format_ARGB32);
  img.fill(qRgba(60, 60, 60, 255));
  img.setPixel(2, 4, qRgba(250, 250, 250, 255));
  const QImage out = resize_lanczos(img, 2, 3);
  // The excess over 60 keeps one ratio between the columns in every row, about 0.124: 0.793 /
  // 6.392 and 2.855 / 23.019.
  const double expected[3][2] = {{58.247, 59.783}, {66.392, 60.793}, {83.019, 62.855}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) expect_gray(out, x, y, expected[y][x]);
}

TEST(Lanczos, SameSizeIsIdentityAndConstantsStayConstant) {
  QImage img(7, 5, QImage::Format_ARGB32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) img.setPixel(x, y, qRgba(x * 30, y * 40, 99, 200 + y));
  EXPECT_EQ(resize_lanczos(img, 7, 5), img);

  // One axis shrinks by 33 / 5 while the other grows, so the weights fall differently from pixel
  // to pixel. The colour survives only if each set of weights is normalised to 1.
  QImage flat(33, 17, QImage::Format_ARGB32);
  flat.fill(qRgba(12, 200, 77, 255));
  const QImage out = resize_lanczos(flat, 5, 40);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) ASSERT_EQ(out.pixel(x, y), qRgba(12, 200, 77, 255));
}

TEST(Lanczos, TransparentPixelsDoNotDarkenTheEdge) {
  QImage img(32, 8, QImage::Format_ARGB32);
  img.fill(qRgba(0, 0, 0, 0));
  for (int y = 0; y < 8; ++y)
    for (int x = 16; x < 32; ++x) img.setPixel(x, y, qRgba(255, 255, 255, 255));
  const QImage out = resize_lanczos(img, 4, 1);
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
  // Alpha follows the step of StepRingsAndClamps, scaled from 240 to 255, which gives about 15.8.
  EXPECT_NEAR(qAlpha(out.pixel(1, 0)), 255 * 14.898 / 240, 0.51);
  // Colour has to be weighted by alpha, or the black of the transparent half would darken x = 1.
  // Column 0 is left out because its alpha is 0.
  for (int x = 1; x < 4; ++x) EXPECT_EQ(qRed(out.pixel(x, 0)), 255) << x;
}

TEST(Lanczos, RejectsEmptyInput) {
  EXPECT_THROW(resize_lanczos(QImage(), 4, 4), std::invalid_argument);
  EXPECT_THROW(resize_lanczos(gray_row({1, 2}), 0, 1), std::invalid_argument);
}

TEST(Fill, RoundedRectCoversInclusiveCornersAtPixelCentres) {
  QImage img = transparent_canvas(10, 10);
  fill_rounded_rect(img, 2, 3, 6, 8, 0, 0xff112233);
  int filled = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) filled += qAlpha(img.pixel(x, y)) != 0;
  // Both corners belong to the box: columns 2 to 6 are five, rows 3 to 8 are six.
  EXPECT_EQ(filled, 5 * 6);
  EXPECT_NE(qAlpha(img.pixel(2, 3)), 0);
  EXPECT_NE(qAlpha(img.pixel(6, 8)), 0);
  EXPECT_EQ(qAlpha(img.pixel(7, 8)), 0);

  // Radius 4 on an 8-pixel box: a disc; its corner pixel stays empty, its edge centre is set.
  QImage disc = transparent_canvas(8, 8);
  // The disc's centre is (4, 4). Pixel (1, 0) has its centre at (1.5, 0.5), 4.30 away and so
  // outside, while (3, 0) is 3.54 away and inside.
  fill_rounded_rect(disc, 0, 0, 7, 7, 4, 0xffffffff);
  EXPECT_EQ(qAlpha(disc.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(disc.pixel(1, 0)), 0);
  EXPECT_NE(qAlpha(disc.pixel(3, 0)), 0);
  EXPECT_NE(qAlpha(disc.pixel(0, 4)), 0);
}

TEST(Fill, PolygonSamplesPixelCentres) {
  QImage img = transparent_canvas(10, 10);
  // Pixels with x + y = 9 have their centres exactly on the long side, for example 9.5 + 0.5 = 10.
  // They must stay empty; counting them would give 55.
  fill_polygon(img, {QPointF(0, 0), QPointF(10, 0), QPointF(0, 10)}, 0xffffffff);  // lower-left triangle
  int filled = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) filled += qAlpha(img.pixel(x, y)) != 0;
  EXPECT_EQ(filled, 45);  // centres strictly below the diagonal: 9 + 8 + ... + 1
  EXPECT_NE(qAlpha(img.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(img.pixel(9, 9)), 0);
}

}  // namespace
}  // namespace vellumo::raster
