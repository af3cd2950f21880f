// Clipped blits, drawing by image name, colour matching, fills and lines.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "gfx/gfx.h"
#include "platform/program.h"

namespace {

// The named image bound to the device, with its source size. Plain values
// only: it is still used while the registry empties itself at process exit.
struct BoundTexture {
  // Zero-terminated name of the bound image; empty means none is bound.
  std::array<char, 260> currentTexture{};
  // Divisors for the texture coordinates, kept at 1 when the size is unknown so that they are
  // never zero.
  float currentWidth = 1, currentHeight = 1;
};

BoundTexture bound;

bool IsCurrent(std::string_view name) { return name == std::string_view(bound.currentTexture.data()); }

Surface *PlainSurfaceFor(std::string_view name) {
  if (name == "bufGameFNT") return FontSurface;
  if (name == "bufGameBMP") return PlaySurface;
  return nullptr;
}

void BindNamed(std::string_view name) {
  // Compares names only, so an image replaced under the same name is not bound again until
  // ResetCurrentTexture clears the record.
  if (IsCurrent(name) && !name.empty()) return;
  if (name.empty()) {
    device3D->SetTexture(0, nullptr);
    bound.currentTexture[0] = '\0';
    return;
  }
  const uint32_t w = GetImageWidth(name), h = GetImageHeight(name);
  bound.currentWidth = w ? static_cast<float>(w) : 1.0f;
  bound.currentHeight = h ? static_cast<float>(h) : 1.0f;
  device3D->SetTexture(0, GetImageSurface(name));
  // Names are cut to 259 bytes. A longer one never equals its stored copy and is simply bound
  // again on each call.
  const size_t n = std::min(name.size(), bound.currentTexture.size() - 1);
  std::copy_n(name.data(), n, bound.currentTexture.data());
  bound.currentTexture[n] = '\0';
}

QuadVertex Vertex(float x, float y, uint32_t colour, float u, float v) {
  return QuadVertex{x, y, 0.0f, 1.0f, colour, 0, u, v};
}

HRESULT DrawNamedQuad(float l, float t, float r, float b, float u0, float v0, float u1, float v1, uint32_t top,
                      uint32_t bottom) {
  // Corners go top-left, top-right, bottom-left, bottom-right. The upper two take the top colour
  // and the lower two the bottom colour, which makes the vertical gradient.
  const QuadVertex quad[4] = {Vertex(l, t, top, u0, v0), Vertex(r, t, top, u1, v0), Vertex(l, b, bottom, u0, v1),
                              Vertex(r, b, bottom, u1, v1)};
  return device3D->DrawQuad(quad);
}

bool UseDevice() { return hwEffects && device3D; }

}  // namespace

void ResetCurrentTexture() {
  bound.currentTexture[0] = '\0';
  bound.currentWidth = bound.currentHeight = 1;
}

HRESULT FastBlitClipped(Surface *destination, int32_t x, int32_t y, Surface *source, Rect r, uint32_t flags) {
  // A position beyond the right or bottom edge counts as success with nothing drawn, even before
  // the null check.
  if (x > kScreenWidth || y > kScreenHeight) return 0;
  if (!destination || !source) return E_INVALIDARG;
  // The limits are the screen's, whatever the destination. For y 470 and a height of 33, bottom
  // becomes top + 10, so ten rows remain.
  if (y + (r.bottom - r.top) > kScreenHeight) r.bottom = r.top - y + kScreenHeight;
  // Rows above the screen are skipped in the source as well: y -5 moves r.top down by 5 and draws
  // from y 0.
  if (y < 0) {
    r.top -= y;
    y = 0;
  }
  if (x + (r.right - r.left) > kScreenWidth) r.right = r.left - x + kScreenWidth;
  if (x < 0) {
    r.left -= x;
    x = 0;
  }
  const HRESULT hr = destination->BltFast(x, y, source, &r, flags);
  // The lost surface is restored but this blit is not repeated; the caller still receives the
  // error.
  if (hr == DDERR_SURFACELOST) destination->Restore();
  return hr;
}

HRESULT DrawRect(int32_t x, int32_t y, Surface *source, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint32_t flags) {
  return FastBlitClipped(backBuffer, x, y, source, Rect{left, top, right, bottom}, flags);
}

HRESULT StretchBlitClipped(Surface *destination, Rect *d, Surface *source, Rect s, uint32_t flags) {
  if (!destination || !source || !d) return E_INVALIDARG;
  // Products in 64 bits: the cuts are integer and truncate towards zero.
  auto cut = [](int64_t a, int64_t b, int64_t c) { return c ? static_cast<int32_t>(a * b / c) : 0; };
  if (d->top < 0) {
    // The source is cut while d still has its old extent. For d from -20 to 80 and a source 50
    // high, the cut is 50 * -20 / 100 = -10, so s.top moves down 10. Each later cut works on the
    // rectangles already shortened.
    s.top = s.top - cut(s.bottom - s.top, d->top, d->bottom - d->top);
    d->top = 0;
  }
  if (d->left < 0) {
    s.left = s.left - cut(s.right - s.left, d->left, d->right - d->left);
    d->left = 0;
  }
  if (d->bottom > kScreenHeight) {
    s.bottom = s.bottom - cut(s.bottom - s.top - 1, d->bottom - kScreenHeight, d->bottom - d->top);
    d->bottom = kScreenHeight;
  }
  if (d->right > kScreenWidth) {
    s.right = s.right - cut(s.right - s.left - 1, d->right - kScreenWidth, d->right - d->left);
    d->right = kScreenWidth;
  }
  return destination->Blt(d, source, &s, flags);
}

HRESULT DrawNamed(int32_t x, int32_t y, std::string_view name, int32_t l, int32_t t, int32_t r, int32_t b,
                  uint32_t colour) {
  // Without the device the colour is ignored, and a name that has no plain surface returns 0 as if
  // drawn.
  if (!UseDevice()) {
    Surface *s = PlainSurfaceFor(name);
    return s ? DrawRect(x, y, s, l, t, r, b, kBlitKeyed) : 0;
  }
  BindNamed(name);
  const float W = bound.currentWidth, H = bound.currentHeight;
  // The quad is as large as the source, and the half-texel shift at both ends keeps one texel per
  // pixel: i pixels from the left edge the coordinate is (l + i + 0.5) / W, the centre of texel l
  // + i.
  return DrawNamedQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + r - l),
                       static_cast<float>(y + b - t), (l + 0.5f) / W, (t + 0.5f) / H, (r + 0.5f) / W, (b + 0.5f) / H,
                       colour, colour);
}

HRESULT StretchNamed(Rect d, std::string_view name, Rect s, uint32_t colour) {
  if (!UseDevice()) {
    Surface *surface = PlainSurfaceFor(name);
    // d was passed by value, so the clipping done in place does not reach the caller's rectangle.
    return surface ? StretchBlitClipped(backBuffer, &d, surface, s, DDBLT_KEYSRC) : 0;
  }
  BindNamed(name);
  const float W = bound.currentWidth, H = bound.currentHeight;
  // Both ends lie half a texel inside the source, so stretching does not sample past its edges
  // into neighbouring pictures of the same image.
  return DrawNamedQuad(static_cast<float>(d.left), static_cast<float>(d.top), static_cast<float>(d.right),
                       static_cast<float>(d.bottom), (s.left + 0.5f) / W, (s.top + 0.5f) / H, (s.right - 0.5f) / W,
                       (s.bottom - 0.5f) / H, colour, colour);
}

HRESULT StretchNamedGradient(Rect d, std::string_view name, Rect s, uint32_t topColour, uint32_t bottomColour) {
  if (!UseDevice()) {
    Surface *surface = PlainSurfaceFor(name);
    // The plain path ignores both colours and hands the rectangles to Blt without the clipping
    // StretchNamed gets.
    return surface && backBuffer ? backBuffer->Blt(&d, surface, &s, DDBLT_KEYSRC) : 0;
  }
  BindNamed(name);
  const float W = bound.currentWidth, H = bound.currentHeight;
  return DrawNamedQuad(static_cast<float>(d.left), static_cast<float>(d.top), static_cast<float>(d.right),
                       static_cast<float>(d.bottom), (s.left + 0.5f) / W, (s.top + 0.5f) / H, (s.right - 0.5f) / W,
                       (s.bottom - 0.5f) / H, topColour, bottomColour);
}

uint32_t MatchColour(Surface *surface, uint32_t colour) {
  if (!surface) return 0xFFFFFFFFu;
  SurfaceLock lock;
  if (Failed(surface->Lock(&lock))) return 0xFFFFFFFFu;
  const PixelFormat &f = surface->Format();
  // Pixel (0, 0) serves as scratch space, so its old value must go back before Unlock.
  const uint32_t saved = lock.pixels[0];
  if (colour != 0xFFFFFFFFu) {
    // The colour written at (0, 0) in the surface's format, read back, and
    // the old pixel put back: the value a fill of that colour must use.
    const uint32_t p = GdiToPixel(colour);
    // Fits an 8-bit component into a contiguous channel mask. For 0xF800 the bits run from 11 to
    // 15, so 255 becomes 255 >> 3 = 31, then 31 << 11 = 0xF800. A zero mask returns early because
    // the bit searches would never find an end.
    auto pack = [](uint32_t c, uint32_t mask) {
      if (!mask) return 0u;
      int low = 0, high = 31;
      while (!(mask & (1u << low))) ++low;
      while (!(mask & (1u << high))) --high;
      const int width = high - low + 1;
      return ((width >= 8 ? c << (width - 8) : c >> (8 - width)) << low) & mask;
    };
    lock.pixels[0] = pack((p >> 16) & 0xFF, f.redMask) | pack((p >> 8) & 0xFF, f.greenMask) | pack(p & 0xFF, f.blueMask);
  }
  uint32_t result = lock.pixels[0];
  // Drops bits beyond the pixel size, for example & 0xFFFF at 16 bits. At 32 bits the shift would
  // be undefined, so it is skipped.
  if (f.bitCount < 32) result &= (1u << f.bitCount) - 1;
  lock.pixels[0] = saved;
  surface->Unlock();
  return result;
}

void SetColourKey(Surface *surface, uint32_t colour) {
  if (!surface) return;
  const uint32_t key = MatchColour(surface, colour);
  // Low and high key are equal, so exactly one pixel value is transparent.
  surface->SetColorKey(key, key);
}

// The value is written as it is; a GDI colour has to go through MatchColour first.
HRESULT FillSurface(Surface *surface, uint32_t pixel) {
  if (!surface) return E_INVALIDARG;
  return surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, pixel);
}

void FillRectClipped(Surface *surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
  if (!surface) return;
  // Turns the inclusive right and bottom into exclusive ones, held to the screen: 639 becomes 640,
  // and 700 also becomes 640.
  Rect r{std::max(left, 0), std::max(top, 0), right >= kScreenWidth ? kScreenWidth : right + 1,
         bottom >= kScreenHeight ? kScreenHeight : bottom + 1};
  surface->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, MatchColour(surface, colour));
}

void PlotPixel(Surface *surface, int32_t x, int32_t y, uint32_t pixel) {
  if (!surface) return;
  Rect r{x, y, x + 1, y + 1};
  surface->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, pixel);
}

void DrawLine(Surface *surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  if (!surface) return;
  // Matched once for the whole line, since each match locks the surface.
  const uint32_t pixel = MatchColour(surface, colour);
  // A horizontal or vertical line is a single fill. The + 1 includes the end point, so equal ends
  // give one pixel.
  if (y1 == y2 || x1 == x2) {
    Rect r{x1, y1, x2 + 1, y2 + 1};
    surface->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, pixel);
    return;
  }
  const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int32_t sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
  int32_t x = x1, y = y1;
  if (dx >= dy) {
    // Integer error stepping along the longer axis, both ends included. From (0, 0) to (4, 2) err
    // starts at 0 and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2).
    int32_t err = 2 * dy - dx;
    for (int32_t i = 0; i <= dx; ++i, x += sx) {
      PlotPixel(surface, x, y, pixel);
      if (err > 0) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
    }
  } else {
    // The same stepping with the axes exchanged, so a steep line has one pixel in every row and no
    // gaps.
    int32_t err = 2 * dx - dy;
    for (int32_t i = 0; i <= dy; ++i, y += sy) {
      PlotPixel(surface, x, y, pixel);
      if (err > 0) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
    }
  }
}
