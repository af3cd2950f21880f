// Surfaces: 32-bit pixel pictures with synchronous blits.
#include "platform/surface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kMaxSurfaceSide = 16384;

bool RectInside(const Rect &r, int32_t width, int32_t height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right &&
         r.top < r.bottom;
}

}  // namespace

Surface::Surface(int32_t w, int32_t h, const PixelFormat &f)
    : width_(w), height_(h), format_(f), pixels_(static_cast<size_t>(w) * h, 0u) {}

Surface *Surface::Create(int32_t width, int32_t height, const PixelFormat &format) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return nullptr;
  // Memory running out is a failed creation, as the callers expect.
  try {
    return new Surface(width, height, format);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

HRESULT Surface::BltFast(int32_t x, int32_t y, Surface *source, const Rect *sourceRect, uint32_t flags) {
  if (!source) return DDERR_INVALIDPARAMS;
  if (lost_ || source->lost_) return DDERR_SURFACELOST;
  if (locked_ || source->locked_) return DDERR_SURFACEBUSY;
  Rect s = sourceRect ? *sourceRect : Rect{0, 0, source->width_, source->height_};
  if (!RectInside(s, source->width_, source->height_)) return DDERR_INVALIDRECT;
  Rect d{x, y, x + s.Width(), y + s.Height()};
  if (!RectInside(d, width_, height_)) return DDERR_INVALIDRECT;
  // A source without a key is copied whole.
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0 && source->hasKey_;
  const int32_t w = s.Width();
  for (int32_t row = 0; row < s.Height(); ++row) {
    const uint32_t *from = source->Row(s.top + row) + s.left;
    uint32_t *to = Row(y + row) + x;
    if (!keyed) {
      std::memmove(to, from, static_cast<size_t>(w) * sizeof(uint32_t));
      continue;
    }
    if (source->keyLow_ == source->keyHigh_) {
      // One key colour (the usual black): a select the compiler vectorises.
      const uint32_t key = source->keyLow_, mask = source->ColourBits();
      for (int32_t i = 0; i < w; ++i) {
        const uint32_t p = from[i], d = to[i];
        to[i] = (p & mask) == key ? d : p;
      }
      continue;
    }
    for (int32_t i = 0; i < w; ++i) {
      const uint32_t p = from[i];
      if (!source->KeyedOut(p)) to[i] = p;
    }
  }
  ++blitCount;
  return DD_OK;
}

HRESULT Surface::Blt(const Rect *destRect, Surface *source, const Rect *sourceRect, uint32_t flags,
                     uint32_t fillPixel) {
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  Rect d = destRect ? *destRect : Rect{0, 0, width_, height_};
  if (!RectInside(d, width_, height_)) return DDERR_INVALIDRECT;
  if (flags & DDBLT_COLORFILL) {
    for (int32_t y = d.top; y < d.bottom; ++y) {
      uint32_t *row = Row(y);
      for (int32_t x = d.left; x < d.right; ++x) row[x] = fillPixel;
    }
    ++blitCount;
    return DD_OK;
  }
  if (!source) return DDERR_INVALIDPARAMS;
  if (source->lost_) return DDERR_SURFACELOST;
  if (source->locked_) return DDERR_SURFACEBUSY;
  Rect s = sourceRect ? *sourceRect : Rect{0, 0, source->width_, source->height_};
  if (!RectInside(s, source->width_, source->height_)) return DDERR_INVALIDRECT;
  const bool keyed = (flags & DDBLT_KEYSRC) != 0 && source->hasKey_;
  const int32_t dw = d.Width(), dh = d.Height(), sw = s.Width(), sh = s.Height();
  if (dw == sw && dh == sh && source != this) return BltFast(d.left, d.top, source, &s, keyed ? 1 : 0);
  // Nearest pixel, sampled at destination pixel centres. A blit within one
  // surface reads from a copy so overlapping rectangles stay sound.
  std::vector<uint32_t> copy;
  const uint32_t *base = source->pixels_.data();
  int32_t pitch = source->width_;
  if (source == this) {
    copy.assign(pixels_.begin(), pixels_.end());
    base = copy.data();
  }
  std::vector<int32_t> columns(dw);
  for (int32_t i = 0; i < dw; ++i)
    columns[i] = s.left + static_cast<int32_t>((static_cast<int64_t>(2 * i + 1) * sw) / (2 * dw));
  for (int32_t j = 0; j < dh; ++j) {
    const int32_t sy = s.top + static_cast<int32_t>((static_cast<int64_t>(2 * j + 1) * sh) / (2 * dh));
    const uint32_t *from = base + static_cast<size_t>(sy) * pitch;
    uint32_t *to = Row(d.top + j) + d.left;
    if (!keyed) {
      for (int32_t i = 0; i < dw; ++i) to[i] = from[columns[i]];
    } else if (source->keyLow_ == source->keyHigh_) {
      const uint32_t key = source->keyLow_, mask = source->ColourBits();
      for (int32_t i = 0; i < dw; ++i) {
        const uint32_t p = from[columns[i]], q = to[i];
        to[i] = (p & mask) == key ? q : p;
      }
    } else {
      for (int32_t i = 0; i < dw; ++i) {
        const uint32_t p = from[columns[i]];
        if (!source->KeyedOut(p)) to[i] = p;
      }
    }
  }
  ++blitCount;
  return DD_OK;
}

HRESULT Surface::SetColorKey(uint32_t low, uint32_t high) {
  if (lost_) return DDERR_SURFACELOST;
  hasKey_ = true;
  keyLow_ = low & ColourBits();
  keyHigh_ = high & ColourBits();
  return DD_OK;
}

HRESULT Surface::ClearColorKey() {
  hasKey_ = false;
  return DD_OK;
}

HRESULT Surface::Lock(SurfaceLock *lock) {
  if (!lock) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  locked_ = true;
  lock->pixels = pixels_.data();
  lock->pitch = width_;
  lock->width = width_;
  lock->height = height_;
  return DD_OK;
}

HRESULT Surface::Unlock() {
  if (!locked_) return DDERR_INVALIDPARAMS;
  locked_ = false;
  return DD_OK;
}

HRESULT Surface::Restore() {
  if (lost_) {
    std::fill(pixels_.begin(), pixels_.end(), 0u);
    lost_ = false;
    locked_ = false;
  }
  return DD_OK;
}
