// Drawing onto the back buffer: clipped and stretched blits cut their source
// rectangles at the screen's edges, the bitmap font lays glyphs out by style,
// level icons spread by count, and fills, lines and colour matching hit the
// pixels they name.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "fixtures.h"
#include "gfx/gfx.h"
#include "platform/headless/headless.h"

namespace {

class Blit : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenTestDisplay(false);
    ASSERT_NE(backBuffer, nullptr);
    FontSurface = PositionSurface(640, 480);
    SelectSurface = PositionSurface(640, 480);
  }
  void TearDown() override { CloseTestDisplay(); }

  // The source position drawn at back-buffer pixel (x, y); false for black.
  static bool SourceAt(int32_t x, int32_t y, int32_t *sx, int32_t *sy) {
    return DecodePosition(backBuffer->Pixel(x, y), sx, sy);
  }
  // Leftmost and topmost drawn pixel.
  static bool FirstDrawn(int32_t *x, int32_t *y) {
    for (int32_t row = 0; row < kScreenHeight; ++row)
      for (int32_t col = 0; col < kScreenWidth; ++col)
        if (backBuffer->Pixel(col, row)) {
          *x = col;
          *y = row;
          return true;
        }
    return false;
  }
  static int CountDrawn() {
    int n = 0;
    for (int32_t row = 0; row < kScreenHeight; ++row)
      for (int32_t col = 0; col < kScreenWidth; ++col) n += backBuffer->Pixel(col, row) != 0;
    return n;
  }
};

TEST_F(Blit, NegativeOriginDrawsTheBottomRightPartAtTheCorner) {
  ASSERT_EQ(DrawRect(-10, -5, FontSurface, 100, 200, 120, 220, kBlitKeyed), DD_OK);
  int32_t sx, sy;
  ASSERT_TRUE(SourceAt(0, 0, &sx, &sy));
  EXPECT_EQ(sx, 110);
  EXPECT_EQ(sy, 205);
  ASSERT_TRUE(SourceAt(9, 14, &sx, &sy));
  EXPECT_EQ(sx, 119);
  EXPECT_EQ(sy, 219);
  EXPECT_EQ(backBuffer->Pixel(10, 0), 0u);
  EXPECT_EQ(backBuffer->Pixel(0, 15), 0u);
  EXPECT_EQ(CountDrawn(), 10 * 15);
}

TEST_F(Blit, RightAndBottomEdgesCutTheSourceAndFarOriginsDrawNothing) {
  ASSERT_EQ(DrawRect(630, 475, FontSurface, 0, 0, 20, 20, kBlitKeyed), DD_OK);
  EXPECT_EQ(CountDrawn(), 10 * 5);
  int32_t sx, sy;
  ASSERT_TRUE(SourceAt(639, 479, &sx, &sy));
  EXPECT_EQ(sx, 9);
  EXPECT_EQ(sy, 4);
  FillSurface(backBuffer, 0);
  EXPECT_EQ(DrawRect(641, 0, FontSurface, 0, 0, 20, 20, kBlitKeyed), 0);
  EXPECT_EQ(DrawRect(0, 481, FontSurface, 0, 0, 20, 20, kBlitKeyed), 0);
  EXPECT_EQ(CountDrawn(), 0);
}

TEST_F(Blit, SourceRectanglesPastTheirPictureAreRefused) {
  Surface *small = PositionSurface(32, 32);
  EXPECT_LT(DrawRect(0, 0, small, 16, 16, 48, 48, kBlitKeyed), 0);
  EXPECT_EQ(CountDrawn(), 0);
  small->Release();
}

TEST_F(Blit, StretchBelowTheScreenKeepsOnlyTheSourceAboveRow480) {
  // 100 source rows onto 200 rows from y 380: the lower 100 rows fall off,
  // so about half the source remains.
  Rect d{0, 380, 100, 580};
  ASSERT_EQ(StretchBlitClipped(backBuffer, &d, FontSurface, Rect{0, 0, 100, 100}, DDBLT_KEYSRC), DD_OK);
  EXPECT_EQ(d.bottom, 480);
  int32_t sx, sy;
  ASSERT_TRUE(SourceAt(0, 479, &sx, &sy));
  EXPECT_EQ(sy, 50);  // 100 - 99 * 100 / 200 = 51 rows kept: 0-50
  ASSERT_TRUE(SourceAt(0, 380, &sx, &sy));
  EXPECT_EQ(sy, 0);
  // Above the top and left of the screen the source is cut in proportion.
  FillSurface(backBuffer, 0);
  Rect e{-50, -50, 50, 50};
  ASSERT_EQ(StretchBlitClipped(backBuffer, &e, FontSurface, Rect{0, 0, 200, 200}, 0), DD_OK);
  EXPECT_EQ(e.left, 0);
  EXPECT_EQ(e.top, 0);
  // The kept source is (100, 100, 200, 200) shrunk by half: the first
  // destination pixel samples the first source pair.
  ASSERT_TRUE(SourceAt(0, 0, &sx, &sy));
  EXPECT_GE(sx, 100);
  EXPECT_LE(sx, 101);
  EXPECT_GE(sy, 100);
  EXPECT_LE(sy, 101);
  ASSERT_TRUE(SourceAt(49, 49, &sx, &sy));
  EXPECT_GE(sx, 198);
}

TEST_F(Blit, TextStyleZeroStepsSevenAndLineFeedsSixteenDown) {
  DrawText(100, 50, "A\nB", 0);
  int32_t sx, sy;
  // 'A' is 0x41: left 7 * 65 - 447 = 8, top 203.
  ASSERT_TRUE(SourceAt(100, 50, &sx, &sy));
  EXPECT_EQ(sx, 8);
  EXPECT_EQ(sy, 203);
  ASSERT_TRUE(SourceAt(100, 66, &sx, &sy));
  EXPECT_EQ(sx, 15);
  EXPECT_EQ(sy, 203);
  EXPECT_EQ(backBuffer->Pixel(107, 66), 0u);  // B's cell is 6 wide
  FillSurface(backBuffer, 0);
  DrawText(0, 0, "!a", 0);
  ASSERT_TRUE(SourceAt(7, 0, &sx, &sy));  // 'a' 0x61 at pen 7: 7 * 97 - 671 = 8, top 216
  EXPECT_EQ(sx, 8);
  EXPECT_EQ(sy, 216);
}

TEST_F(Blit, TextStylesPickTheirGlyphGrids) {
  struct Case {
    int style;
    const char *text;
    int32_t penOfSecond;  // where the second character is drawn
    int32_t left, top;    // source of the second character
  } cases[] = {
      {1, "AB", 7, 7 * 66 - 447 + 224, 203},
      {3, " 5", 6, 6 * '5' + 203, 183},
      {4, "12", 12, 13 * '2' - 623, 438},
      {5, "34", 18, 17 * '4' - 367, 191},
      {6, "AM", 29, 29 * 'M' - 2232, 258},
      {6, " Z", 29, 29 * 'Z' - 2580, 287},
      {6, "A7", 29, 29 * '7' - 1333, 287},
      {7, "Ab", 10, 10 * 'b' - 959, 420},
  };
  for (const Case &c : cases) {
    FillSurface(backBuffer, 0);
    DrawText(200, 100, c.text, c.style);
    int32_t sx, sy;
    ASSERT_TRUE(SourceAt(200 + c.penOfSecond, 100, &sx, &sy)) << c.style << " " << c.text;
    EXPECT_EQ(sx, c.left) << c.style << " " << c.text;
    EXPECT_EQ(sy, c.top) << c.style << " " << c.text;
  }
  // Style 6 draws a space glyph; styles 3-5 only advance over one.
  FillSurface(backBuffer, 0);
  DrawText(0, 0, " ", 6);
  int32_t sx, sy;
  ASSERT_TRUE(SourceAt(0, 0, &sx, &sy));
  EXPECT_EQ(sx, 350);
  FillSurface(backBuffer, 0);
  DrawText(0, 0, " ", 5);
  EXPECT_EQ(CountDrawn(), 0);
}

TEST_F(Blit, GlyphsPastTheFontPictureDrawNothing) {
  // Style 3 maps high codes far right of a 640-wide picture.
  DrawText(0, 0, "\xF0\xFF", 3);
  DrawText(0, 20, "\x01", 4);  // left below 0
  EXPECT_EQ(CountDrawn(), 0);
}

TEST_F(Blit, LevelIconsOfTwelveStandTwoThirdsOfTheSpacingApart) {
  DrawLevelIcons(10, 100, 30, 12);
  int32_t sx, sy;
  for (int i = 0; i < 12; ++i) {
    const int32_t x = 10 + (2 * i * 30) / 3;
    ASSERT_TRUE(SourceAt(x, 100, &sx, &sy)) << i;
    EXPECT_EQ(sx, i <= 13 ? 435 + 22 * (i / 2) : 589) << i;
    EXPECT_EQ(sy, 315);
  }
  FillSurface(backBuffer, 0);
  DrawLevelIcons(10, 100, 30, 3);
  ASSERT_TRUE(SourceAt(70, 100, &sx, &sy));
  EXPECT_EQ(sx, 435 + 22);
}

TEST_F(Blit, LevelIconSpreadSwingsBetweenZeroAndTwentyOne) {
  HeadlessSetClockReadStep(0);
  int lo = 100, hi = -100;
  for (int frame = 0; frame < 120; ++frame) {
    HeadlessAdvanceClock(16);
    FillSurface(backBuffer, 0);
    DrawLevelIcons(0, 0, 0, 0);
    // Icon 1 stands at the spread.
    int32_t s = -1;
    for (int32_t x = 0; x < 40; ++x) {
      int32_t sx, sy;
      if (SourceAt(x, 0, &sx, &sy) && sx == 435 && x > 0) {
        s = x;
        break;
      }
    }
    if (s < 0) s = 0;
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 21);
}

TEST_F(Blit, LevelMarksAndTitlesDrawFromTheFont) {
  struct Case {
    int level;
    int32_t left;
  } cases[] = {{0, 393}, {1, 325}, {4, 342}, {6, 359}, {8, 376}, {9, 410}, {-3, 410}};
  for (const Case &c : cases) {
    FillSurface(backBuffer, 0);
    DrawLevelMark(50, 60, c.level);
    int32_t sx, sy;
    ASSERT_TRUE(SourceAt(50, 60, &sx, &sy));
    EXPECT_EQ(sx, c.left) << c.level;
    EXPECT_EQ(sy, 386);
  }
}

TEST_F(Blit, FillsLinesAndColourMatching) {
  EXPECT_EQ(MatchColour(backBuffer, 0x00FF0000), 0x000000FFu);  // GDI blue
  EXPECT_EQ(MatchColour(backBuffer, 0x000080FF), 0x00FF8000u);
  backBuffer->Row(0)[0] = 0x123456;
  EXPECT_EQ(MatchColour(backBuffer, 0xFFFFFFFF), 0x123456u);
  EXPECT_EQ(backBuffer->Pixel(0, 0), 0x123456u);  // put back
  FillSurface(backBuffer, 0);
  FillRectClipped(backBuffer, -5, -5, 2, 3, 0x0000FF);  // inclusive corners
  EXPECT_EQ(CountDrawn(), 3 * 4);
  EXPECT_EQ(backBuffer->Pixel(2, 3), 0xFF0000u);
  FillSurface(backBuffer, 0);
  FillRectClipped(backBuffer, 630, 470, 700, 900, 0xFFFFFF);
  EXPECT_EQ(CountDrawn(), 10 * 10);
  FillSurface(backBuffer, 0);
  DrawLine(backBuffer, 10, 10, 20, 10, 0xFFFFFF);
  EXPECT_EQ(CountDrawn(), 11);
  FillSurface(backBuffer, 0);
  DrawLine(backBuffer, 0, 0, 9, 3, 0xFFFFFF);  // longer along x: 10 points
  EXPECT_EQ(CountDrawn(), 10);
  EXPECT_NE(backBuffer->Pixel(0, 0), 0u);
  EXPECT_NE(backBuffer->Pixel(9, 3), 0u);
  FillSurface(backBuffer, 0);
  DrawLine(backBuffer, 5, 20, 2, 0, 0xFFFFFF);  // longer along y: 21 points
  EXPECT_EQ(CountDrawn(), 21);
  EXPECT_NE(backBuffer->Pixel(2, 0), 0u);
  // A line running off the screen draws its on-screen points only.
  FillSurface(backBuffer, 0);
  DrawLine(backBuffer, 630, 0, 650, 20, 0xFFFFFF);
  EXPECT_EQ(CountDrawn(), 10);
}

TEST_F(Blit, DrawingByNameWithoutEffectsUsesThePlainSlots) {
  PlaySurface = PositionSurface(640, 480);
  int32_t sx, sy;
  ASSERT_EQ(DrawNamed(5, 5, "bufGameBMP", 40, 40, 50, 50, 0xFFFFFFFF), DD_OK);
  ASSERT_TRUE(SourceAt(5, 5, &sx, &sy));
  EXPECT_EQ(sx, 40);
  FillSurface(backBuffer, 0);
  DrawNamed(5, 5, "bufFlare", 0, 0, 10, 10, 0xFFFFFFFF);
  DrawNamed(5, 5, "bufgamebmp", 0, 0, 10, 10, 0xFFFFFFFF);  // the names compare exactly
  StretchNamed(Rect{0, 0, 50, 50}, "bufFlare", Rect{0, 0, 10, 10}, 0xFFFFFFFF);
  EXPECT_EQ(CountDrawn(), 0);
  StretchNamed(Rect{0, 0, 20, 20}, "bufGameFNT", Rect{0, 0, 10, 10}, 0);
  EXPECT_EQ(CountDrawn(), 400);
}

}  // namespace
