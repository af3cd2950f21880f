// The software 3D device: quads cover exactly their pixels, textures are
// point-sampled and modulated by the vertex colour, blending adds, the alpha
// test drops alpha 0 and the texture's colour key drops keyed texels.
#include <gtest/gtest.h>

#include "platform/raster.h"

namespace {

QuadVertex V(float x, float y, uint32_t c, float u, float v) { return QuadVertex{x, y, 0, 1, c, 0, u, v}; }

void Quad(Device3D &d, float l, float t, float r, float b, uint32_t colour, float u0 = 0, float v0 = 0, float u1 = 1,
          float v1 = 1, uint32_t bottom = 0) {
  if (!bottom) bottom = colour;
  const QuadVertex q[4] = {V(l, t, colour, u0, v0), V(r, t, colour, u1, v0), V(l, b, bottom, u0, v1),
                           V(r, b, bottom, u1, v1)};
  d.DrawQuad(q);
}

struct Target {
  Surface *s = Surface::Create(32, 32);
  Device3D d{s};
  ~Target() { s->Release(); }
  int Count() const {
    int n = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) n += s->Pixel(x, y) != 0;
    return n;
  }
};

TEST(Raster, QuadsCoverTheirPixelsOnceWithAdditiveBlending) {
  Target t;
  Quad(t.d, 4, 4, 12, 10, 0xFF101010);
  EXPECT_EQ(t.Count(), 8 * 6);
  EXPECT_EQ(t.s->Pixel(4, 4), 0x101010u);
  EXPECT_EQ(t.s->Pixel(11, 9), 0x101010u);  // the shared diagonal is drawn once
  EXPECT_EQ(t.s->Pixel(12, 9), 0u);
  Quad(t.d, 0, 0, 32, 32, 0xFFF0F0F0);  // adds, saturating at 255
  EXPECT_EQ(t.s->Pixel(5, 5), 0xFFFFFFu);
  EXPECT_EQ(t.s->Pixel(20, 20), 0xF0F0F0u);
  // Quads reaching outside the target are cut to it.
  Target u;
  Quad(u.d, -100, -100, 500, 3, 0xFF010203);
  EXPECT_EQ(u.Count(), 32 * 3);
}

TEST(Raster, TexturesArePointSampledModulatedKeyedAndAlphaTested) {
  Target t;
  PixelFormat argb;
  argb.alphaMask = 0xFF000000;
  Surface *tex = Surface::Create(2, 2, argb);
  tex->Row(0)[0] = 0xFFFF0000;  // red
  tex->Row(0)[1] = 0xFF000000;  // black: keyed out
  tex->Row(1)[0] = 0x00FFFFFF;  // alpha 0: fails the alpha test
  tex->Row(1)[1] = 0xFF8080FF;
  tex->SetColorKey(0, 0);
  t.d.SetTexture(0, tex);
  // Vertex colour halves green and blue and keeps red.
  Quad(t.d, 0, 0, 16, 16, 0xFFFF8080, 0.25f / 2, 0.25f / 2, 2.25f / 2, 2.25f / 2);
  EXPECT_EQ(t.s->Pixel(2, 2), 0xFF0000u);
  EXPECT_EQ(t.s->Pixel(12, 2), 0u);
  EXPECT_EQ(t.s->Pixel(2, 12), 0u);
  EXPECT_EQ(t.s->Pixel(12, 12), 0x804080u);
  // Vertex alpha 0 fails the test too, whatever the texture holds.
  Target u;
  u.d.SetTexture(0, tex);
  Quad(u.d, 0, 0, 16, 16, 0x00FFFFFF);
  EXPECT_EQ(u.Count(), 0);
  // With the colour key state off, black texels draw (adding nothing).
  Target w;
  w.d.colourKey = false;
  w.d.alphaBlend = false;
  w.s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x123456);
  w.d.SetTexture(0, tex);
  Quad(w.d, 0, 0, 16, 16, 0xFFFFFFFF);
  EXPECT_EQ(w.s->Pixel(12, 2), 0u);
  tex->Release();
}

TEST(Raster, GradientColoursRunFromTopToBottom) {
  Target t;
  Quad(t.d, 0, 0, 1, 32, 0xFF000000, 0, 0, 1, 1, 0xFFFC0000);
  const uint32_t top = t.s->Pixel(0, 0) >> 16, bottom = t.s->Pixel(0, 31) >> 16, mid = t.s->Pixel(0, 16) >> 16;
  EXPECT_LT(top, 10u);
  EXPECT_GT(bottom, 235u);
  EXPECT_NEAR(static_cast<int>(mid), 126, 6);
}

TEST(Raster, SixteenBitTexelsWidenToEightBits) {
  PixelFormat f565;
  f565.bitCount = 16;
  f565.redMask = 0xF800, f565.greenMask = 0x07E0, f565.blueMask = 0x001F;
  EXPECT_EQ(TexelToArgb(f565, 0xFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(TexelToArgb(f565, 0xF800), 0xFFFF0000u);
  PixelFormat f1555;
  f1555.bitCount = 16;
  f1555.redMask = 0x7C00, f1555.greenMask = 0x03E0, f1555.blueMask = 0x001F, f1555.alphaMask = 0x8000;
  EXPECT_EQ(TexelToArgb(f1555, 0x001F), 0x000000FFu);
  EXPECT_EQ(TexelToArgb(f1555, 0x801F), 0xFF0000FFu);
}

}  // namespace
