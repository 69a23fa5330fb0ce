// The drawn controls: the smoothed outline, button states and pointer events, and the
// drop zone's border and items.
#include <gtest/gtest.h>

#include <QPainterPath>

#include "base/constants.hpp"
#include "gui_support.hpp"
#include "widgets/drop_zone.hpp"
#include "widgets/outline_button.hpp"
#include "widgets/rounded_button.hpp"
#include "widgets/rounded_outline.hpp"

namespace vellumo::test {
namespace {

using Seg = QuadSegment;
bool same(const Seg& a, const Seg& b) { return a.from == b.from && a.control == b.control && a.to == b.to; }

TEST(RoundedOutline, ButtonCornersFollowTheWorkedExample) {
  const std::vector<Seg> s = smoothed_segments(button_outline_points(160, 38, 10));
  ASSERT_EQ(s.size(), 12u);
  // The top edge runs straight from (5, 0) to (155, 0) in two pieces.
  EXPECT_TRUE(same(s[0], {{5, 0}, {10, 0}, {80, 0}}));
  EXPECT_TRUE(same(s[1], {{80, 0}, {150, 0}, {155, 0}}));
  EXPECT_TRUE(same(s[2], {{155, 0}, {160, 0}, {160, 5}}));  // the top-right corner
  EXPECT_TRUE(same(s[4], {{160, 19}, {160, 28}, {160, 33}}));
  EXPECT_TRUE(same(s[11], {{0, 5}, {0, 0}, {5, 0}}));  // the top-left corner closes the shape
  EXPECT_EQ(smoothed_polygon(button_outline_points(160, 38, 10)).boundingRect(), QRectF(0, 0, 160, 38));
}

TEST(RoundedOutline, DropZoneBorderAtTheWindowsSize) {
  const std::vector<Seg> s = smoothed_segments(drop_zone_outline_points(652, 148));
  ASSERT_EQ(s.size(), 12u);
  EXPECT_EQ(s[0].from, QPointF(6.5, 1));
  EXPECT_EQ(s[1].to, QPointF(644, 1));
  EXPECT_TRUE(same(s[2], {{644, 1}, {650, 1}, {650, 6.5}}));
  EXPECT_TRUE(same(s[5], {{650, 140}, {650, 146}, {644, 146}}));
  EXPECT_TRUE(same(s[8], {{6.5, 146}, {1, 146}, {1, 140}}));
  EXPECT_TRUE(same(s[11], {{1, 6.5}, {1, 1}, {6.5, 1}}));
}

struct Counted {
  int runs = 0;
  std::function<void()> command() {
    return [this] { ++runs; };
  }
};

TEST(RoundedButton, PressesRunTheCommandOnceAnywhereOnTheButton) {
  Counted c;
  RoundedButton b(nullptr, "Select Files", c.command());
  press(&b);  // on the label
  EXPECT_EQ(c.runs, 1);
  press(&b, {0, 0});  // a corner pixel outside the rounded shape
  EXPECT_EQ(c.runs, 2);
  QTest::mousePress(&b, Qt::RightButton, Qt::NoModifier, b.rect().center());
  EXPECT_EQ(c.runs, 2);
  EXPECT_EQ(b.size(), QSize(160, 38));
  EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(b.focusPolicy(), Qt::TabFocus);  // Tab reaches it; a press does not take the focus
}

TEST(RoundedButton, DisabledIgnoresPressesAndPointer) {
  Counted c;
  RoundedButton b(nullptr, "Go", c.command());
  b.set_state("disabled");
  EXPECT_EQ(b.fill(), qcolor(BORDER));
  EXPECT_EQ(b.label_color(), qcolor(DIM));
  press(&b);
  enter(&b);
  EXPECT_EQ(c.runs, 0);
  EXPECT_EQ(b.fill(), qcolor(BORDER));
  leave(&b);
  EXPECT_EQ(b.fill(), qcolor(BORDER));
  EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
  b.set_state("anything but disabled");
  press(&b);
  EXPECT_EQ(c.runs, 1);
}

TEST(RoundedButton, EnablingWhileHoveredShowsTheNormalFill) {
  RoundedButton b(nullptr, "Go", [] {}, {.bg_color = qcolor(ACCENT), .hover_color = qcolor(GOLD2)});
  enter(&b);
  b.set_state("disabled");
  b.set_state("normal");
  EXPECT_EQ(b.fill(), qcolor(ACCENT));
  EXPECT_EQ(b.label_color(), qcolor(TEXT));
  leave(&b);
  enter(&b);
  EXPECT_EQ(b.fill(), qcolor(GOLD2));
}

TEST(RoundedButton, HoverHoldsOverTheLabelAndGoesOnLeavingTheButton) {
  RoundedButton b(nullptr, "Start Conversion", [] {},
                  {.bg_color = qcolor(ACCENT), .hover_color = qcolor(GOLD2)});
  b.show();
  enter(&b, {3, 3});
  EXPECT_EQ(b.fill(), qcolor(GOLD2));
  QTest::mouseMove(&b, b.rect().center());  // onto the label
  EXPECT_EQ(b.fill(), qcolor(GOLD2));
  QTest::mouseMove(&b, {4, 4});  // back onto the plain surface
  EXPECT_EQ(b.fill(), qcolor(GOLD2));
  EXPECT_EQ(pixel(&b, 20, 20), qcolor(GOLD2));
  leave(&b);
  EXPECT_EQ(b.fill(), qcolor(ACCENT));
  EXPECT_EQ(pixel(&b, 20, 20), qcolor(ACCENT));
}

TEST(RoundedButton, DefaultHoverAndDisabledFillsAgreeButLabelsDiffer) {
  RoundedButton hovered(nullptr, "a", [] {});
  RoundedButton disabled(nullptr, "a", [] {});
  enter(&hovered);
  disabled.set_state("disabled");
  EXPECT_EQ(hovered.fill(), disabled.fill());
  EXPECT_NE(hovered.label_color(), disabled.label_color());
}

TEST(RoundedButton, PaintsCornersInTheParentBackground) {
  RoundedButton b(nullptr, "x", [] {}, {.parent_bg = qcolor(CARD)});
  EXPECT_EQ(pixel(&b, 0, 0), qcolor(CARD));  // outside the rounded corner
  EXPECT_EQ(pixel(&b, 20, 19), qcolor(SURF));
  b.set_text("a much longer label than the button can hold");
  EXPECT_EQ(b.size(), QSize(160, 38));
}

TEST(OutlineButton, HoverColoursBothAndEveryPressRuns) {
  Counted c;
  OutlineButton b(nullptr, "Clear List", c.command(), {.color = qcolor(DIM), .hover_color = qcolor(RED)});
  EXPECT_EQ(b.current_color(), qcolor(DIM));
  enter(&b);
  EXPECT_EQ(b.current_color(), qcolor(RED));
  QTest::mouseMove(&b, b.rect().center());
  EXPECT_EQ(b.current_color(), qcolor(RED));
  leave(&b);
  EXPECT_EQ(b.current_color(), qcolor(DIM));
  press(&b);
  press(&b, {1, 1});
  EXPECT_EQ(c.runs, 2);
  EXPECT_EQ(b.size(), QSize(90, 38));
}

TEST(DropZone, OneBorderWhateverTheHighlights) {
  DropZone zone(nullptr, 652, 148);
  auto border_color = [&] { return zone.item(zone.find_withtag("border").front())->color; };
  EXPECT_EQ(zone.find_withtag("border").size(), 1u);
  EXPECT_EQ(border_color(), qcolor(BORDER));
  const int text = zone.create_text({326, 98}, "Drop files here", QFont(), qcolor(DIM));
  for (bool on : {true, true, false, true}) zone.highlight(on);
  EXPECT_EQ(zone.find_withtag("border").size(), 1u);
  EXPECT_EQ(border_color(), qcolor(ACCENT));
  zone.highlight(false);
  EXPECT_EQ(border_color(), qcolor(BORDER));
  EXPECT_EQ(zone.item(text)->text, "Drop files here");
  EXPECT_EQ(zone.item(text)->color, qcolor(DIM));
  // The card itself, and the dashed border on its left edge.
  EXPECT_EQ(pixel(&zone, 326, 20), qcolor(CARD));
  zone.highlight(true);
  // A line 1.5 wide on x = 1 covers most of pixel column 1: dashes show gold there.
  const QImage image = zone.grab().toImage();
  int gold = 0;
  for (int y = 20; y < 128; ++y) gold += image.pixelColor(1, y).red() > qcolor(CARD).red() + 100;
  EXPECT_GT(gold, 50);
  EXPECT_LT(gold, 100);  // dashed: gaps between the dashes
}

}  // namespace
}  // namespace vellumo::test
