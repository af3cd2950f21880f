// Surfaces: 32-bit pixel pictures with synchronous blits.
#include "platform/surface.h"

#include "platform/surface_rows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kMaxSurfaceSide = 16384;

// Work rows of the stretched blits, kept between calls so a blit allocates
// nothing once they have grown.
struct StretchScratch {
  std::vector<int32_t> columns;
  std::vector<uint32_t> row, copy;
};
StretchScratch &Scratch() {
  thread_local StretchScratch scratch;
  return scratch;
}

// out[i] = first + (2i + 1) * from / (2 * to), by steps of the numerator.
void NearestSteps(int32_t *out, int32_t to, int32_t from, int32_t first) {
  const int64_t den = 2 * static_cast<int64_t>(to), step = 2 * static_cast<int64_t>(from);
  int64_t q = from / den, r = from % den;
  const int64_t qStep = step / den, rStep = step % den;
  for (int32_t i = 0; i < to; ++i) {
    out[i] = first + static_cast<int32_t>(q);
    q += qStep;
    r += rStep;
    if (r >= den) {
      r -= den;
      ++q;
    }
  }
}

bool RectInside(const Rect &r, int32_t width, int32_t height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right &&
         r.top < r.bottom;
}

}  // namespace

static std::atomic<uint64_t> surfacesMade{0};

Surface::Surface(int32_t w, int32_t h, const PixelFormat &f)
    : width_(w), height_(h), format_(f), pixels_(static_cast<size_t>(w) * h, 0u) {
  serial_ = surfacesMade.fetch_add(1, std::memory_order_relaxed) + 1;
}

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
  // A keyed copy within one surface whose rectangles overlap reads pixels it
  // has just written, in this order; the wide rows would read them earlier.
  const bool inPlace = keyed && source == this && s.left < d.right && d.left < s.right && s.top < d.bottom &&
                       d.top < s.bottom;
  const uint32_t mask = source->ColourBits(), low = source->keyLow_, high = source->keyHigh_;
  const Surface *from0 = source;
  const uint16_t *map = keyed && !inPlace ? source->KeyMap(static_cast<int64_t>(w) * s.Height()) : nullptr;
  ++version_;
  if (map) {
    // Rows without a keyed pixel are plain copies; wholly keyed rows are
    // skipped.
    const size_t mapPitch = static_cast<size_t>(source->width_) + 1;
    const int32_t h = s.Height();
    auto keyedIn = [&](int32_t row) {
      const uint16_t *counts = map + static_cast<size_t>(s.top + row) * mapPitch;
      return counts[s.right] - counts[s.left];
    };
    int64_t uniform = 0;
    for (int32_t row = 0; row < h;) {
      const int32_t keyedCount = keyedIn(row);
      uniform += keyedCount == w || keyedCount == 0;
      const uint32_t *from = from0->Row(s.top + row) + s.left;
      uint32_t *to = pixels_.data() + static_cast<size_t>(y + row) * width_ + x;
      if (keyedCount == w) {
        ++row;
      } else if (keyedCount == 0) {
        std::memcpy(to, from, static_cast<size_t>(w) * sizeof(uint32_t));
        ++row;
      } else {
        // A run of partly keyed rows goes to the wide kernel in one call.
        int32_t end = row + 1;
        while (end < h && keyedIn(end) != 0 && keyedIn(end) != w) ++end;
        KeyedCopyRows(to, width_, from, source->width_, w, end - row, mask, low, high);
        row = end;
      }
    }
    source->KeyMapAnswered(h, uniform);
  } else if (keyed && !inPlace) {
    KeyedCopyRows(pixels_.data() + static_cast<size_t>(y) * width_ + x, width_, from0->Row(s.top) + s.left,
                  source->width_, w, s.Height(), mask, low, high);
  } else {
    for (int32_t row = 0; row < s.Height(); ++row) {
      const uint32_t *from = from0->Row(s.top + row) + s.left;
      uint32_t *to = pixels_.data() + static_cast<size_t>(y + row) * width_ + x;
      if (!keyed) {
        std::memmove(to, from, static_cast<size_t>(w) * sizeof(uint32_t));
        continue;
      }
      for (int32_t i = 0; i < w; ++i) {
        const uint32_t p = from[i];
        if (!source->KeyedOut(p)) to[i] = p;
      }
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
    FillRows(Row(d.top) + d.left, width_, d.Width(), d.Height(), fillPixel);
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
  // Nearest pixel, sampled at destination pixel centres: source column
  // s.left + (2i + 1) * sw / (2 * dw) for destination column i, and likewise
  // for rows. A blit within one surface reads from a copy of the source rows
  // so overlapping rectangles stay sound.
  StretchScratch &scratch = Scratch();
  const int32_t pitch = source->width_;
  const uint32_t *base = source->pixels_.data() + static_cast<size_t>(s.top) * pitch;
  if (source == this) {
    const size_t count = static_cast<size_t>(sh) * pitch;
    if (scratch.copy.size() < count) scratch.copy.resize(count);
    std::memcpy(scratch.copy.data(), base, count * sizeof(uint32_t));
    base = scratch.copy.data();
  }
  const bool sameWidth = dw == sw;
  if (!sameWidth) {
    if (scratch.columns.size() < static_cast<size_t>(dw)) scratch.columns.resize(dw);
    if (scratch.row.size() < static_cast<size_t>(dw)) scratch.row.resize(dw);
    NearestSteps(scratch.columns.data(), dw, sw, s.left);
  }
  const uint32_t mask = source->ColourBits(), low = source->keyLow_, high = source->keyHigh_;
  // The key map speaks of the source's pixels as they are, so not of a copy
  // being drawn over.
  const uint16_t *map = keyed && source != this ? source->KeyMap(static_cast<int64_t>(dw) * dh) : nullptr;
  const size_t mapPitch = static_cast<size_t>(source->width_) + 1;
  int64_t mapRows = 0, mapUniform = 0;
  ++version_;
  // Source rows by the same rule; a run of rows from one source row gathers
  // it once.
  const int64_t den = 2 * static_cast<int64_t>(dh), step = 2 * static_cast<int64_t>(sh);
  const int64_t qStep = step / den, rStep = step % den;
  int64_t q = sh / den, rem = sh % den;
  int32_t lastRow = -1;
  for (int32_t j = 0; j < dh; ++j) {
    const int32_t sy = static_cast<int32_t>(q);
    q += qStep;
    rem += rStep;
    if (rem >= den) {
      rem -= den;
      ++q;
    }
    const uint32_t *from = base + static_cast<size_t>(sy) * pitch + s.left;
    bool plain = !keyed;
    if (map) {
      // Every destination pixel of the row samples the source row within
      // [s.left, s.right).
      const uint16_t *counts = map + static_cast<size_t>(s.top + sy) * mapPitch;
      const int32_t keyedCount = counts[s.right] - counts[s.left];
      ++mapRows;
      mapUniform += keyedCount == sw || keyedCount == 0;
      if (keyedCount == sw) continue;
      plain = keyedCount == 0;
    }
    if (!sameWidth) {
      if (sy != lastRow) GatherRow(scratch.row.data(), base + static_cast<size_t>(sy) * pitch, scratch.columns.data(), dw);
      lastRow = sy;
      from = scratch.row.data();
    }
    uint32_t *to = pixels_.data() + static_cast<size_t>(d.top + j) * width_ + d.left;
    if (plain)
      std::memcpy(to, from, static_cast<size_t>(dw) * sizeof(uint32_t));
    else
      KeyedCopyRow(to, from, dw, mask, low, high);
  }
  if (map) source->KeyMapAnswered(mapRows, mapUniform);
  ++blitCount;
  return DD_OK;
}

void Surface::KeyMapAnswered(int64_t rows, int64_t uniform) {
  keyMapRows_ += rows;
  keyMapUniform_ += uniform;
  // Mixed rows gain nothing from the map and pay for reading it: kept while
  // at least half the rows asked about are wholly keyed or unkeyed.
  if (keyMapRows_ >= 4096 && keyMapUniform_ * 2 < keyMapRows_) {
    keyMapUselessVersion_ = version_;
    keyMapVersion_ = ~uint64_t{0};
    keyMap_ = {};
  }
}

const uint16_t *Surface::KeyMap(int64_t pixelsRead) {
  if (!hasKey_ || keyLow_ > keyHigh_ || keyMapUselessVersion_ == version_) return nullptr;
  if (keyMapVersion_ == version_ && keyMapLow_ == keyLow_ && keyMapHigh_ == keyHigh_) return keyMap_.data();
  if (keyUseVersion_ != version_) {
    keyUseVersion_ = version_;
    keyUsePixels_ = 0;
  }
  keyUsePixels_ += pixelsRead;
  const int64_t area = static_cast<int64_t>(width_) * height_;
  if (keyUsePixels_ < 2 * area) return nullptr;
  const size_t pitch = static_cast<size_t>(width_) + 1;
  keyMap_.resize(pitch * height_);
  for (int32_t y = 0; y < height_; ++y) {
    const uint32_t *row = pixels_.data() + static_cast<size_t>(y) * width_;
    uint16_t *counts = keyMap_.data() + static_cast<size_t>(y) * pitch;
    uint16_t n = 0;
    counts[0] = 0;
    for (int32_t x = 0; x < width_; ++x) {
      n = static_cast<uint16_t>(n + (KeyedOut(row[x]) ? 1 : 0));
      counts[x + 1] = n;
    }
  }
  keyMapVersion_ = version_;
  keyMapRows_ = keyMapUniform_ = 0;
  keyMapLow_ = keyLow_;
  keyMapHigh_ = keyHigh_;
  return keyMap_.data();
}

bool Surface::AnyKeyed(const Rect &r) const {
  if (!hasKey_ || !RectInside(r, width_, height_)) return false;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t *row = Row(y);
    for (int32_t x = r.left; x < r.right; ++x)
      if (KeyedOut(row[x])) return true;
  }
  return false;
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
  ++version_;
  lock->pixels = pixels_.data();
  lock->pitch = width_;
  lock->width = width_;
  lock->height = height_;
  return DD_OK;
}

HRESULT Surface::Unlock() {
  if (!locked_) return DDERR_INVALIDPARAMS;
  locked_ = false;
  ++version_;
  return DD_OK;
}

HRESULT Surface::Restore() {
  if (lost_) {
    std::fill(pixels_.begin(), pixels_.end(), 0u);
    ++version_;
    lost_ = false;
    locked_ = false;
  }
  return DD_OK;
}
