// Surface blits never read or write outside a surface: rectangles reaching out
// are refused; keyed blits skip key-coloured pixels; stretching, fills, locks
// and lost memory behave as the drawing code relies on.
#include <gtest/gtest.h>

#include "platform/surface.h"

namespace {

// Each test builds small surfaces, fills or writes them with known colours, runs one operation and
// compares the result code and single pixels with values worked out by hand. A fill before a blit
// gives the destination a background that differs from the source, so skipped, refused and copied
// pixels can be told apart. Owned releases its surface when it leaves scope, also when a failed
// ASSERT returns from the test early.
struct Owned {
  Surface *s;
  explicit Owned(Surface *surface) : s(surface) {}
  ~Owned() { ReleaseSurface(s); }
  Surface *operator->() const { return s; }
};

TEST(Surface, BlitsReachingOutsideAreRefusedAndDrawNothing) {
  Owned dst(Surface::Create(16, 16)), src(Surface::Create(8, 8));
  src->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x123456);
  struct Case {
    int32_t x, y;
    Rect r;
    HRESULT want;
  } cases[] = {
      {0, 0, {0, 0, 8, 8}, DD_OK},
      {8, 8, {0, 0, 8, 8}, DD_OK},
      {9, 0, {0, 0, 8, 8}, DDERR_INVALIDRECT},   // past the right edge
      {0, -1, {0, 0, 8, 8}, DDERR_INVALIDRECT},  // above the top
      {0, 0, {0, 0, 9, 8}, DDERR_INVALIDRECT},   // source wider than its picture
      {0, 0, {-1, 0, 4, 4}, DDERR_INVALIDRECT},  // source left of its picture
      {0, 0, {4, 4, 4, 8}, DDERR_INVALIDRECT},   // empty
      {0, 0, {5, 4, 4, 8}, DDERR_INVALIDRECT},   // inverted
  };
  for (const Case &c : cases) {
    // Cleared for each case, because an accepted blit before it leaves 0x123456 behind; after a
    // refusal any nonzero pixel would be a stray write.
    dst->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0);
    EXPECT_EQ(dst->BltFast(c.x, c.y, src.s, &c.r, 0), c.want) << c.x << "," << c.y;
    if (c.want != DD_OK) {
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(dst->Pixel(x, y), 0u);
    }
    // Blt takes a rectangle where BltFast takes a corner, so one is built with the source's size:
    // corner (9, 0) and 8x8 give {9, 0, 17, 8}, one past the 16-pixel edge. An empty or inverted
    // source makes the destination empty or inverted too.
    Rect d{c.x, c.y, c.x + c.r.Width(), c.y + c.r.Height()};
    EXPECT_EQ(dst->Blt(&d, src.s, &c.r, 0), c.want);
  }
}

TEST(Surface, SourceColourKeySkipsKeyedPixelsOnlyWhenAsked) {
  Owned dst(Surface::Create(4, 1)), src(Surface::Create(4, 1));
  // 0x010101 lies just above the key range 0 to 0, so it must be copied although it is nearly
  // black.
  const uint32_t pixels[4] = {0x000000, 0xFF0000, 0x010101, 0x000000};
  for (int i = 0; i < 4; ++i) src->Row(0)[i] = pixels[i];
  src->SetColorKey(0, 0);
  dst->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x777777);
  ASSERT_EQ(dst->BltFast(0, 0, src.s, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(dst->Pixel(0, 0), 0x777777u);
  EXPECT_EQ(dst->Pixel(1, 0), 0xFF0000u);
  EXPECT_EQ(dst->Pixel(2, 0), 0x010101u);
  EXPECT_EQ(dst->Pixel(3, 0), 0x777777u);
  // The key stays set on the source; without the flag its black pixel now replaces the background.
  ASSERT_EQ(dst->BltFast(0, 0, src.s, nullptr, DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(dst->Pixel(0, 0), 0u);
  // The stretched form keys on DDBLT_KEYSRC.
  dst->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x777777);
  Rect wide{0, 0, 4, 1};
  ASSERT_EQ(dst->Blt(&wide, src.s, nullptr, DDBLT_KEYSRC), DD_OK);
  EXPECT_EQ(dst->Pixel(0, 0), 0x777777u);
  EXPECT_EQ(dst->Pixel(1, 0), 0xFF0000u);
}

// A destination pixel i takes source column (2i + 1) * sw / (2 * dw), rounded down. Going from 2
// to 8, i = 3 gives 14 / 16 = 0 and i = 4 gives 18 / 16 = 1, so the colour changes at x = 4.
TEST(Surface, StretchPicksNearestSourcePixels) {
  Owned dst(Surface::Create(8, 2)), src(Surface::Create(2, 1));
  src->Row(0)[0] = 0x111111;
  src->Row(0)[1] = 0x222222;
  ASSERT_EQ(dst->Blt(nullptr, src.s, nullptr, 0), DD_OK);
  for (int32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(dst->Pixel(x, 0), x < 4 ? 0x111111u : 0x222222u) << x;
    EXPECT_EQ(dst->Pixel(x, 1), dst->Pixel(x, 0));
  }
  // Shrinking 8 -> 2 samples the centres of each half.
  Owned back(Surface::Create(2, 1));
  // Each pixel holds its own column number, so the shrunk picture tells which columns were
  // sampled: 1 * 8 / 4 = 2 and 3 * 8 / 4 = 6.
  for (int32_t x = 0; x < 8; ++x) dst->Row(0)[x] = static_cast<uint32_t>(x);
  // Limits the source to the row just written. With both rows as source, the one-row result would
  // sample row 1 * 2 / 2 = 1, which still holds the stretched colours.
  Rect top{0, 0, 8, 1};
  ASSERT_EQ(back->Blt(nullptr, dst.s, &top, 0), DD_OK);
  EXPECT_EQ(back->Pixel(0, 0), 2u);
  EXPECT_EQ(back->Pixel(1, 0), 6u);
}

TEST(Surface, LockGivesRowsAndBlocksBlitsUntilUnlocked) {
  Owned s(Surface::Create(3, 2));
  SurfaceLock lock;
  ASSERT_EQ(s->Lock(&lock), DD_OK);
  EXPECT_EQ(lock.pitch, 3);
  // The pitch counts pixels, not bytes: 1 * 3 + 2 = 5 is the last pixel of the 3x2 surface.
  lock.pixels[lock.pitch * 1 + 2] = 0xABCDEF;
  EXPECT_EQ(s->Lock(&lock), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 1), DDERR_SURFACEBUSY);
  ASSERT_EQ(s->Unlock(), DD_OK);
  EXPECT_EQ(s->Pixel(2, 1), 0xABCDEFu);
}

TEST(Surface, LostSurfacesAnswerLostUntilRestoredWithoutTheirPixels) {
  Owned s(Surface::Create(2, 2)), src(Surface::Create(2, 2));
  s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x445566);
  s->MarkLost();
  SurfaceLock lock;
  EXPECT_EQ(s->Lock(&lock), DDERR_SURFACELOST);
  EXPECT_EQ(s->BltFast(0, 0, src.s, nullptr, 0), DDERR_SURFACELOST);
  // A lost source is refused as well, although the destination is intact.
  EXPECT_EQ(src->BltFast(0, 0, s.s, nullptr, 0), DDERR_SURFACELOST);
  EXPECT_EQ(s->Restore(), DD_OK);
  EXPECT_FALSE(s->IsLost());
  EXPECT_EQ(s->Pixel(1, 1), 0u);
}

TEST(Surface, CreationRefusesUnusableSizes) {
  // Callers must check for null: a zero, negative or too large size gives no surface.
  EXPECT_EQ(Surface::Create(0, 10), nullptr);
  EXPECT_EQ(Surface::Create(10, -1), nullptr);
  EXPECT_EQ(Surface::Create(100000, 1), nullptr);
}

}  // namespace
