// The wide blit kernels give the pixels of the plain per-pixel rule: random
// pictures, keys, rectangles and sizes, on every kernel level the processor
// has, against a reference blit written out pixel by pixel here.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/surface.h"
#include "platform/surface_rows.h"

namespace {

struct Owned {
  Surface *s;
  explicit Owned(Surface *surface) : s(surface) {}
  ~Owned() { ReleaseSurface(s); }
  Surface *operator->() const { return s; }
};

// Restores the widest kernels whatever a test did.
struct AllLevels {
  int best;
  AllLevels() : best((SetRowKernelLevel(99), RowKernelLevel())) {}
  ~AllLevels() { SetRowKernelLevel(best); }
};

std::vector<uint32_t> Pixels(const Surface &s) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < s.Height(); ++y) out.insert(out.end(), s.Row(y), s.Row(y) + s.Width());
  return out;
}

// Pictures with runs of key colours and near-key colours, and top bytes set
// (the key compares colour bits only).
void Paint(Surface &s, std::mt19937 &rng, uint32_t keyLow, uint32_t keyHigh) {
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) {
      const uint32_t top = (rng() & 1) ? 0xFF000000u : 0;
      const uint32_t r = rng() % 8;
      uint32_t c = rng() & 0xFFFFFF;
      if (r < 3) c = keyLow + (keyHigh >= keyLow ? rng() % (keyHigh - keyLow + 1) : 0);
      else if (r == 3) c = (keyHigh + 1) & 0xFFFFFF;
      else if (r == 4) c = (keyLow - 1) & 0xFFFFFF;
      s.Row(y)[x] = top | c;
    }
}

bool KeyedOut(const Surface &source, uint32_t p) {
  const uint32_t c = p & 0xFFFFFF;
  return c >= source.ColorKeyLow() && c <= source.ColorKeyHigh();
}

// The rule: destination pixel (i, j) of d takes source pixel
// (s.left + (2i + 1) * sw / (2 dw), s.top + (2j + 1) * sh / (2 dh)), read
// before the blit, unless the key is on and that pixel is keyed.
void ReferenceBlit(std::vector<uint32_t> &dst, int32_t dstWidth, const std::vector<uint32_t> &src, int32_t srcWidth,
                   const Surface &source, Rect d, Rect s, bool keyed) {
  const int64_t dw = d.Width(), dh = d.Height(), sw = s.Width(), sh = s.Height();
  for (int32_t j = 0; j < dh; ++j)
    for (int32_t i = 0; i < dw; ++i) {
      const int64_t sx = s.left + (2 * i + 1) * sw / (2 * dw), sy = s.top + (2 * j + 1) * sh / (2 * dh);
      const uint32_t p = src[sy * srcWidth + sx];
      if (keyed && source.HasColorKey() && KeyedOut(source, p)) continue;
      dst[static_cast<size_t>(d.top + j) * dstWidth + d.left + i] = p;
    }
}

Rect RandomRect(std::mt19937 &rng, int32_t w, int32_t h) {
  const int32_t l = static_cast<int32_t>(rng() % w), t = static_cast<int32_t>(rng() % h);
  const int32_t r = l + 1 + static_cast<int32_t>(rng() % (w - l)), b = t + 1 + static_cast<int32_t>(rng() % (h - t));
  return Rect{l, t, r, b};
}

TEST(SurfaceRows, RandomBlitsMatchTheReferenceOnEveryKernelLevel) {
  AllLevels levels;
  for (int level = 0; level <= levels.best; ++level) {
    SetRowKernelLevel(level);
    ASSERT_EQ(RowKernelLevel(), level);
    std::mt19937 rng(1234 + level);
    for (int round = 0; round < 400; ++round) {
      const int32_t sw = 1 + static_cast<int32_t>(rng() % 70), shh = 1 + static_cast<int32_t>(rng() % 40);
      const int32_t dw = 1 + static_cast<int32_t>(rng() % 90), dhh = 1 + static_cast<int32_t>(rng() % 50);
      Owned src(Surface::Create(sw, shh)), dst(Surface::Create(dw, dhh));
      // One key colour, a range, an empty range (keys nothing) or none.
      const int keyKind = static_cast<int>(rng() % 4);
      uint32_t low = rng() % 3 == 0 ? 0 : rng() & 0xFFFFFF, high = low;
      if (keyKind == 1) high = std::min<uint32_t>(0xFFFFFF, low + rng() % 0x2000);
      if (keyKind == 2) high = low == 0 ? 0 : low - 1;
      Paint(*src.s, rng, low, high);
      Paint(*dst.s, rng, low, high);
      if (keyKind != 3) src->SetColorKey(low, high);
      const bool keyedFlag = rng() % 4 != 0;
      std::vector<uint32_t> want = Pixels(*dst.s);
      const std::vector<uint32_t> from = Pixels(*src.s);
      const Rect s = RandomRect(rng, sw, shh);
      if (rng() % 2) {
        // Same size: the fast copy.
        const int32_t w = std::min(s.Width(), dw), h = std::min(s.Height(), dhh);
        const Rect cut{s.left, s.top, s.left + w, s.top + h};
        const int32_t x = static_cast<int32_t>(rng() % (dw - w + 1)), y = static_cast<int32_t>(rng() % (dhh - h + 1));
        ReferenceBlit(want, dw, from, sw, *src.s, Rect{x, y, x + w, y + h}, cut, keyedFlag);
        ASSERT_EQ(dst->BltFast(x, y, src.s, &cut, keyedFlag ? DDBLTFAST_SRCCOLORKEY : 0), DD_OK);
      } else {
        const Rect d = RandomRect(rng, dw, dhh);
        ReferenceBlit(want, dw, from, sw, *src.s, d, s, keyedFlag);
        ASSERT_EQ(dst->Blt(&d, src.s, &s, keyedFlag ? DDBLT_KEYSRC : 0), DD_OK);
      }
      ASSERT_EQ(Pixels(*dst.s), want) << "level " << level << " round " << round << " key " << keyKind;
    }
  }
}

TEST(SurfaceRows, StretchWithinOneSurfaceReadsTheOldPixels) {
  AllLevels levels;
  for (int level = 0; level <= levels.best; ++level) {
    SetRowKernelLevel(level);
    std::mt19937 rng(99 + level);
    for (int round = 0; round < 100; ++round) {
      Owned s(Surface::Create(48, 32));
      Paint(*s.s, rng, 0, 0);
      s->SetColorKey(0, 0);
      std::vector<uint32_t> want = Pixels(*s.s);
      const std::vector<uint32_t> old = want;
      const Rect from = RandomRect(rng, 48, 32), to = RandomRect(rng, 48, 32);
      if (from.Width() == to.Width() && from.Height() == to.Height()) continue;
      ReferenceBlit(want, 48, old, 48, *s.s, to, from, true);
      ASSERT_EQ(s->Blt(&to, s.s, &from, DDBLT_KEYSRC), DD_OK);
      ASSERT_EQ(Pixels(*s.s), want) << "level " << level << " round " << round;
    }
  }
}

TEST(SurfaceRows, FillsAndDarkeningMatchThePlainRule) {
  AllLevels levels;
  std::mt19937 rng(7);
  for (int level = 0; level <= levels.best; ++level) {
    SetRowKernelLevel(level);
    for (int round = 0; round < 200; ++round) {
      const int32_t n = 1 + static_cast<int32_t>(rng() % 70);
      std::vector<uint32_t> row(n + 2);
      for (uint32_t &p : row) p = rng();
      std::vector<uint32_t> want = row;
      const uint32_t keep = round == 0 ? 256 : round == 1 ? 0 : rng() % 257;
      for (int32_t i = 1; i <= n; ++i) {
        const uint32_t p = want[i];
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) out |= ((((p >> shift) & 0xFF) * keep) >> 8) << shift;
        want[i] = out;
      }
      DarkenRow(row.data() + 1, n, keep);
      ASSERT_EQ(row, want) << "darken, level " << level << " n " << n << " keep " << keep;

      // A fill of a rectangle inside a wider picture, with a byte-repeating
      // pixel (the memset path) now and then.
      Owned s(Surface::Create(n + 3, 5));
      Paint(*s.s, rng, 0, 0);
      std::vector<uint32_t> fill = Pixels(*s.s);
      const uint32_t pixel = round % 3 == 0 ? 0x3C3C3C3Cu : rng();
      const Rect r = RandomRect(rng, n + 3, 5);
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) fill[static_cast<size_t>(y) * (n + 3) + x] = pixel;
      ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, pixel), DD_OK);
      ASSERT_EQ(Pixels(*s.s), fill) << "fill, level " << level;
    }
  }
}

}  // namespace
