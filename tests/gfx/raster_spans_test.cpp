// The span rasteriser draws exactly the pixels of the per-pixel rule: random
// quads (upright and turned, on pixel centres and texel edges or between them,
// flat and graded, every texture format, keys, alpha test and blending) give
// identical targets on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/raster.h"

namespace {

constexpr int kW = 48, kH = 40;

struct Pair {
  Surface *fast = Surface::Create(kW, kH);
  Surface *plain = Surface::Create(kW, kH);
  Device3D f{fast}, p{plain};
  Pair() { p.referenceRaster = true; }
  ~Pair() {
    fast->Release();
    plain->Release();
  }
};

// Values on the grids where rounding decides: whole and half pixels, texel
// edges and centres; otherwise anywhere in the range.
float Pick(std::mt19937 &rng, float lo, float hi, float grid) {
  std::uniform_real_distribution<float> any(lo, hi);
  const float v = any(rng);
  switch (rng() % 3) {
    case 0: return std::round(v / grid) * grid;
    case 1: return (std::floor(v / grid) + 0.5f) * grid;
    default: return v;
  }
}

TEST(RasterSpans, RandomQuadsMatchThePerPixelRule) {
  std::mt19937 rng(20261218);
  const std::vector<TextureFormat> formats = DefaultTextureFormats();
  for (int round = 0; round < 40; ++round) {
    Pair d;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) d.fast->Row(y)[x] = d.plain->Row(y)[x] = rng();  // high byte too: drawn pixels clear it

    // A texture of random texels in one of the device's formats, keyed or not.
    const PixelFormat format = formats[round % formats.size()].format;
    const int32_t tw = 1 + static_cast<int32_t>(rng() % 40), th = 1 + static_cast<int32_t>(rng() % 30);
    Surface *tex = Surface::Create(tw, th, format);
    const uint32_t bits = format.bitCount == 16 ? 0xFFFF : 0xFFFFFFFF;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) tex->Row(y)[x] = (rng() % 4 == 0) ? 0 : rng() & bits;
    const uint32_t colourBits = format.redMask | format.greenMask | format.blueMask;
    if (round % 3 != 2) {
      const uint32_t k0 = rng() & colourBits, k1 = rng() & colourBits;
      tex->SetColorKey(std::min(k0, k1) / (round % 2 ? 1 : 4), std::max(k0, k1) / (round % 2 ? 1 : 4));
    }
    for (Device3D *dev : {&d.f, &d.p}) {
      dev->alphaBlend = round % 4 != 3;
      dev->alphaTest = round % 5 != 4;
      dev->alphaReference = round % 2 ? 0 : 0x40;
      dev->colourKey = round % 6 != 5;
    }

    for (int q = 0; q < 120; ++q) {
      Surface *bound = rng() % 5 == 0 ? nullptr : tex;
      d.f.SetTexture(0, bound);
      d.p.SetTexture(0, bound);
      const float l = Pick(rng, -20, kW + 10, 1), r = Pick(rng, l, l + 60, 1);
      const float t = Pick(rng, -20, kH + 10, 1), b = Pick(rng, t, t + 50, 1);
      float u0 = Pick(rng, -0.5f, 1.0f, 1.0f / tw), u1 = Pick(rng, -0.2f, 1.5f, 1.0f / tw);
      float v0 = Pick(rng, -0.5f, 1.0f, 1.0f / th), v1 = Pick(rng, -0.2f, 1.5f, 1.0f / th);
      if (rng() % 3 == 0) {  // one texel a pixel, from a texel's edge or half a texel in
        const float offU = static_cast<float>(rng() % 4) / 2, offV = static_cast<float>(rng() % 4) / 2;
        u0 = offU / tw;
        v0 = offV / th;
        u1 = (offU + (r - l)) / tw;
        v1 = (offV + (b - t)) / th;
      }
      uint32_t top = rng() | 0x01000000, bottom = top;
      if (rng() % 3 == 0) top = 0xFFFFFFFF, bottom = top;
      if (rng() % 4 == 0) bottom = rng();
      QuadVertex quad[4] = {{l, t, 0, 1, top, 0, u0, v0},
                            {r, t, 0, 1, top, 0, u1, v0},
                            {l, b, 0, 1, bottom, 0, u0, v1},
                            {r, b, 0, 1, bottom, 0, u1, v1}};
      if (rng() % 3 == 0) {  // turned or skewed: corners moved independently
        for (QuadVertex &v : quad) {
          v.x += Pick(rng, -8, 8, 0.5f);
          v.y += Pick(rng, -8, 8, 0.5f);
        }
      }
      if (rng() % 6 == 0) quad[3].diffuse = rng();  // a corner of its own colour
      d.f.DrawQuad(quad);
      d.p.DrawQuad(quad);
    }
    d.f.SetTexture(0, nullptr);
    d.p.SetTexture(0, nullptr);
    tex->Release();

    int differing = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (d.fast->Pixel(x, y) != d.plain->Pixel(x, y)) {
          if (++differing <= 5)
            ADD_FAILURE() << "round " << round << " pixel " << x << "," << y << ": " << std::hex << d.fast->Pixel(x, y)
                          << " vs " << d.plain->Pixel(x, y);
        }
    EXPECT_EQ(differing, 0) << "round " << round;
  }
}

// The flares of the play screen: a texture drawn one texel a pixel from half a
// texel in, many times over one spot, partly off the target's edge.
TEST(RasterSpans, AdditiveFlaresMatchThePerPixelRule) {
  Pair d;
  PixelFormat rgb565;
  rgb565.bitCount = 16;
  rgb565.redMask = 0xF800;
  rgb565.greenMask = 0x07E0;
  rgb565.blueMask = 0x001F;
  Surface *tex = Surface::Create(40, 20, rgb565);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint32_t v = static_cast<uint32_t>(x * 977 + y * 131) & 0xFFFF;
      tex->Row(y)[x] = v % 5 ? v : 0;  // every fifth texel keyed out
    }
  tex->SetColorKey(0, 0);
  d.f.SetTexture(0, tex);
  d.p.SetTexture(0, tex);
  for (int i = 0; i < 4; ++i) {
    const float l = -3, t = kH - 15, r = l + 25, b = t + 25;
    const float u0 = 0.5f / 40, v0 = 0.5f / 20, u1 = u0 + 25.0f / 40, v1 = v0 + 25.0f / 20;
    const uint32_t c = 0xFF000000u | (0x404040u * (i + 1));
    const QuadVertex quad[4] = {
        {l, t, 0, 1, c, 0, u0, v0}, {r, t, 0, 1, c, 0, u1, v0}, {l, b, 0, 1, c, 0, u0, v1}, {r, b, 0, 1, c, 0, u1, v1}};
    d.f.DrawQuad(quad);
    d.p.DrawQuad(quad);
  }
  int drawn = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      ASSERT_EQ(d.fast->Pixel(x, y), d.plain->Pixel(x, y)) << x << "," << y;
      drawn += d.fast->Pixel(x, y) != 0;
    }
  EXPECT_GT(drawn, 200);  // the flares did land
  d.f.SetTexture(0, nullptr);
  d.p.SetTexture(0, nullptr);
  tex->Release();
}

}  // namespace
