// Surfaces service: off-screen pictures of 32-bit pixels with the blits the
// drawing code relies on (fast and stretched blits with a source colour key,
// colour fill, pixel access by lock, lost and restored memory). Every call
// answers with a status code of the platform's HRESULT form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

using HRESULT = int32_t;

constexpr HRESULT DD_OK = 0;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096u);
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FFu);
constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AEu);
constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
constexpr HRESULT DDERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);
constexpr HRESULT DDERR_NOCOLORKEY = static_cast<HRESULT>(0x887600D7u);

inline bool Failed(HRESULT hr) { return hr < 0; }

// Blit flags, as the callers pass them through.
constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0x00;
constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 0x01;
constexpr uint32_t DDBLTFAST_WAIT = 0x10;
constexpr uint32_t DDBLT_COLORFILL = 0x00000400;
constexpr uint32_t DDBLT_KEYSRC = 0x00008000;
constexpr uint32_t DDBLT_WAIT = 0x01000000;

// Left, top, right, bottom; right and bottom exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// How a pixel word is laid out. Screen and picture surfaces are 32-bit XRGB
// (red 0x00FF0000); texture surfaces may take any of the 3D device's formats,
// whose 16-bit values sit in the low half of each word.
struct PixelFormat {
  uint32_t bitCount = 32;
  uint32_t redMask = 0x00FF0000, greenMask = 0x0000FF00, blueMask = 0x000000FF;
  uint32_t alphaMask = 0;
  bool HasAlpha() const { return alphaMask != 0; }
  bool operator==(const PixelFormat &) const = default;
};

// What Lock hands out: the top-left pixel of the surface and the distance
// between rows, in pixels (one 32-bit word each).
struct SurfaceLock {
  uint32_t *pixels = nullptr;
  int32_t pitch = 0;
  int32_t width = 0, height = 0;
};

class Surface {
 public:
  // A new surface with every pixel 0. Sizes of 0 or below, or above 16384,
  // give nullptr. The caller owns it and gives it back with Release().
  static Surface *Create(int32_t width, int32_t height, const PixelFormat &format = PixelFormat());
  // One more holder (picture slots naming one file share one surface); each
  // holder calls Release once, the last one frees it.
  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const PixelFormat &Format() const { return format_; }

  // Copies the source rectangle to (x, y). Both rectangles must lie inside
  // their surfaces and be non-empty, else DDERR_INVALIDRECT and nothing is
  // drawn. flags: DDBLTFAST_SRCCOLORKEY skips source pixels inside the
  // source's key range.
  HRESULT BltFast(int32_t x, int32_t y, Surface *source, const Rect *sourceRect, uint32_t flags);
  // Copies, stretching by nearest pixel when the sizes differ; or fills the
  // destination rectangle with fillPixel under DDBLT_COLORFILL. A null
  // rectangle means the whole surface. Rectangles reaching outside their
  // surfaces are refused with DDERR_INVALIDRECT.
  HRESULT Blt(const Rect *destRect, Surface *source, const Rect *sourceRect, uint32_t flags,
              uint32_t fillPixel = 0);

  // Source colour key: pixels whose colour bits lie in [low, high] are
  // transparent in keyed blits.
  HRESULT SetColorKey(uint32_t low, uint32_t high);
  HRESULT ClearColorKey();
  bool HasColorKey() const { return hasKey_; }
  uint32_t ColorKeyLow() const { return keyLow_; }
  uint32_t ColorKeyHigh() const { return keyHigh_; }

  HRESULT Lock(SurfaceLock *lock);
  HRESULT Unlock();
  bool IsLocked() const { return locked_; }
  // The state of an earlier blit: always done (blits here are synchronous).
  HRESULT GetBltStatus() const { return lost_ ? DDERR_SURFACELOST : DD_OK; }

  // Lost memory (as after a switch away from full screen): every call but
  // Restore answers DDERR_SURFACELOST. Restore brings back the memory, not
  // the pixels: they read 0 afterwards.
  void MarkLost() { lost_ = true; }
  bool IsLost() const { return lost_; }
  HRESULT Restore();

  // Direct pixel access for code that owns the surface (decoders, tests).
  // Taking a writable row counts as changing the pixels: write through it
  // before the surface is next blitted from.
  uint32_t *Row(int32_t y) {
    ++version_;
    return pixels_.data() + static_cast<size_t>(y) * width_;
  }
  const uint32_t *Row(int32_t y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  uint32_t Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }

  // Changes whenever the pixels may have changed (writable rows, locks,
  // blits and fills onto the surface, restoring): equal values mean equal
  // pixels.
  uint64_t ContentVersion() const { return version_; }
  // Unique to this surface among all made in the process (an address may be
  // used again by a later one).
  uint64_t Serial() const { return serial_; }
  // True when a pixel of r (inside the surface) lies in the key range.
  bool AnyKeyed(const Rect &r) const;

  // Counts of blits that were drawn (for the tests of bind and draw counts).
  uint64_t blitCount = 0;

 private:
  Surface(int32_t w, int32_t h, const PixelFormat &f);
  ~Surface() = default;
  uint32_t ColourBits() const { return format_.redMask | format_.greenMask | format_.blueMask; }
  bool KeyedOut(uint32_t pixel) const {
    uint32_t c = pixel & ColourBits();
    return c >= keyLow_ && c <= keyHigh_;
  }
  // Keyed pixels of row y counted from its left end: entry x is how many of
  // columns [0, x) are keyed (width + 1 entries a row). nullptr while the
  // map is not worth making: it is made once keyed blits from unchanged
  // pixels have read twice the surface's area, and dropped when few of the
  // rows it was asked about (under half) turned out wholly keyed or unkeyed.
  const uint16_t *KeyMap(int64_t pixelsRead);
  // What the map told a blit: `rows` rows, `uniform` of them not mixed.
  void KeyMapAnswered(int64_t rows, int64_t uniform);

  uint64_t serial_;
  uint64_t version_ = 0;  // changes whenever the pixels may have changed
  std::vector<uint16_t> keyMap_;
  uint64_t keyMapVersion_ = ~uint64_t{0};
  uint32_t keyMapLow_ = 0, keyMapHigh_ = 0;
  uint64_t keyUseVersion_ = ~uint64_t{0};
  int64_t keyUsePixels_ = 0;
  int64_t keyMapRows_ = 0, keyMapUniform_ = 0;
  uint64_t keyMapUselessVersion_ = ~uint64_t{0};

  int32_t width_, height_;
  PixelFormat format_;
  std::vector<uint32_t> pixels_;
  bool hasKey_ = false;
  uint32_t keyLow_ = 0, keyHigh_ = 0;
  bool locked_ = false;
  bool lost_ = false;
  int refs_ = 1;
};

// Releases a surface held in a process-wide reference and clears it.
inline void ReleaseSurface(Surface *&surface) {
  if (surface) surface->Release();
  surface = nullptr;
}

// A plain off-screen surface in the screen's format.
inline Surface *CreateOffscreenSurface(int32_t width, int32_t height) {
  return Surface::Create(width, height);
}

// GDI colour (0x00BBGGRR) to a screen pixel (0x00RRGGBB) and back.
constexpr uint32_t GdiToPixel(uint32_t colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
constexpr uint32_t PixelToGdi(uint32_t pixel) { return GdiToPixel(pixel); }
