// The ink measures of the OCR module, on shapes drawn into a 1-bit image as a 200 dpi scan
// of 10-point type holds them (a line about 30 pixels tall, cells of 17): the marks of
// program code, and the pieces of pictures.
#include <gtest/gtest.h>

#include <memory>

#include <leptonica/allheaders.h>

#include "converter/readers/pdf/ocr_ink.hpp"

namespace vellumo {
namespace {

using pdf::ink::PixelBox;

struct PixRelease {
  void operator()(Pix* p) const { pixDestroy(&p); }
};

struct Page {
  std::unique_ptr<Pix, PixRelease> pix;
  explicit Page(int width = 400, int height = 120) : pix(pixCreate(width, height, 1)) {}
  void ink(int x, int y, int w, int h) { pixRasterop(pix.get(), x, y, w, h, PIX_SET, nullptr, 0, 0); }
};

TEST(OcrInk, ColonAndSemicolonByTheLowerMark) {
  const int line = 30;
  struct Case {
    const char* name;
    int lower_height;   // the lower mark's, under a dot 5 pixels tall
    bool letter_below;  // the next line's letter just under the box
    char want;
  };
  const Case cases[] = {
      {"colon", 5, false, ':'},
      {"semicolon", 9, false, ';'},
      {"semicolon over the next line", 9, true, ';'},
      {"neither", 7, false, 0},
  };
  for (const Case& c : cases) {
    Page page;
    page.ink(20, 40, 4, 5);
    page.ink(20, 52, 4, c.lower_height);
    if (c.letter_below) page.ink(14, 52 + c.lower_height + 3, 14, 20);
    // The engine's box reaches over the blank before the mark.
    EXPECT_EQ(pdf::ink::colon_or_semicolon(page.pix.get(), {12, 40, 24, 52 + c.lower_height}, line), c.want)
        << c.name;
  }
  // A speck and a letter the box holds leave the two marks to tell; a third mark leaves it open.
  Page page;
  page.ink(40, 36, 10, 20);  // a letter
  page.ink(60, 40, 4, 5);
  page.ink(60, 52, 4, 9);
  page.ink(56, 38, 1, 1);
  EXPECT_EQ(pdf::ink::colon_or_semicolon(page.pix.get(), {40, 36, 64, 61}, line), ';');
  page.ink(61, 47, 2, 2);
  EXPECT_EQ(pdf::ink::colon_or_semicolon(page.pix.get(), {40, 36, 64, 61}, line), 0);
}

TEST(OcrInk, UnderscoreIsAThinBarLowBetweenWords) {
  const int line = 30, cell = 17;
  const PixelBox gap{100, 60, 117, 80};  // from below the words' middle to below the baseline
  struct Case {
    const char* name;
    PixelBox bar;
    bool want;
  };
  const Case cases[] = {
      {"underscore", {99, 72, 118, 74}, true},
      {"nothing", {0, 0, 0, 0}, false},
      {"a dash across the top", {99, 58, 118, 62}, false},
      {"a rule under the words around", {40, 72, 180, 74}, false},
      {"a letter's foot", {100, 66, 106, 80}, false},
  };
  for (const Case& c : cases) {
    Page page;
    if (c.bar.width() > 0) page.ink(c.bar.x0, c.bar.y0, c.bar.width(), c.bar.height());
    EXPECT_EQ(pdf::ink::low_bar(page.pix.get(), gap, line, cell), c.want) << c.name;
  }
}

// Pieces of ink many lines tall and wide: a drawing's hatching is a picture, a frame or a
// letter of display type is not.
TEST(OcrInk, PicturesAreLargeDensePieces) {
  const int line = 30;
  Page page(1200, 1200);
  // Hatching joined by a stroke down its side: 300 x 300, a third of it ink.
  for (int y = 100; y < 400; y += 6) page.ink(100, y, 300, 2);
  page.ink(100, 100, 3, 300);
  page.ink(600, 100, 400, 3);  // a frame: thin lines about a box
  page.ink(600, 397, 400, 3);
  page.ink(600, 100, 3, 300);
  page.ink(997, 100, 3, 300);
  page.ink(100, 700, 100, 100);  // a letter of display type, 100 pixels tall
  page.ink(650, 200, 40, 20);    // a word inside the frame
  const pdf::ink::PictureInk pictures(page.pix.get(), line);
  EXPECT_GT(pictures.share({150, 200, 250, 230}), 0.9f);  // a word read off the hatching
  EXPECT_TRUE(pictures.within({150, 200, 250, 230}));
  EXPECT_EQ(pictures.share({640, 190, 700, 230}), 0.0f);  // the word in the frame
  EXPECT_FALSE(pictures.within({640, 190, 700, 230}));
  EXPECT_EQ(pictures.share({90, 690, 210, 810}), 0.0f);   // the letter, held whole by its box
  EXPECT_EQ(pictures.share({420, 200, 500, 230}), 0.0f);  // blank paper beside the picture
  // One picture over most of the page holds no word within it.
  Page full(1200, 1200);
  for (int y = 10; y < 1190; y += 6) full.ink(10, y, 1180, 2);
  full.ink(10, 10, 3, 1180);
  const pdf::ink::PictureInk everywhere(full.pix.get(), line);
  EXPECT_FALSE(everywhere.within({500, 500, 560, 530}));
}

}  // namespace
}  // namespace vellumo
