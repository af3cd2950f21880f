// The registry of named images: decoded pictures kept under a name, each with
// a texture made for the 3D device.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/gfx_local.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/tga.h"

namespace {

struct ImageEntry {
  ImageEntry *next = nullptr;
  std::array<char, 260> name{};
  std::array<char, 260> file{};
  uint32_t width = 0, height = 0;
  uint32_t stage = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t flags = 0;
  bool hasAlpha = false;
  Surface *surface = nullptr;
  BitmapPtr bitmap;
  std::vector<uint32_t> pixels;  // RGBA words (red in the top byte)
};

// Every named image, newest first; emptied at process exit if entries are
// left.
struct ImageRegistry {
  ImageEntry *first = nullptr;
  ~ImageRegistry();
};

ImageRegistry registry;

bool SameName(std::string_view a, const char *b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

void CopyText(std::array<char, 260> &to, std::string_view from) {
  const size_t n = std::min(from.size(), to.size() - 1);
  std::memcpy(to.data(), from.data(), n);
  to[n] = '\0';
}

ImageEntry *Find(std::string_view name) {
  for (ImageEntry *e = registry.first; e; e = e->next)
    if (SameName(name, e->name.data())) return e;
  return nullptr;
}

bool EndsWithNoCase(std::string_view ext, std::string_view want) { return SameName(ext, std::string(want).c_str()); }

HRESULT LoadImageData(ImageEntry *e) {
  const std::string_view file = e->file.data();
  if ((e->bitmap = LoadBitmapResource(file))) return S_OK;
  const std::string path = ExistingPath(file);
  if (path.empty()) return DDERR_NOTFOUND;
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return E_NOTIMPL;
  const std::string_view ext = file.substr(dot);
  if (EndsWithNoCase(ext, ".bmp")) {
    e->bitmap = LoadBmpFile(path);
    return e->bitmap ? S_OK : DDERR_NOTFOUND;
  }
  if (EndsWithNoCase(ext, ".tga")) {
    std::string data;
    if (!ReadWholeFile(path, data, kMaxPictureFileBytes)) return E_FAIL;
    TgaImage tga;
    const HRESULT hr = DecodeTga(reinterpret_cast<const uint8_t *>(data.data()), data.size(), &tga);
    if (Failed(hr)) return hr;
    e->width = tga.width;
    e->height = tga.height;
    e->bitsPerPixel = tga.bitsPerPixel;
    e->pixels = std::move(tga.pixels);
    return S_OK;
  }
  std::string plugin;
  if (FindImagePlugin(ProgramFolderOrCurrent(), path, &plugin)) e->bitmap = LoadImageWithPlugin(plugin, path);
  return e->bitmap ? S_OK : DDERR_NOTFOUND;
}

// A texture still bound to the device is unbound first, so the device never
// reads a released surface.
void ReleaseTexture(ImageEntry *e) {
  if (!e->surface) return;
  if (device3D && device3D->Texture() == e->surface) {
    device3D->SetTexture(0, nullptr);
    ResetCurrentTexture();
  }
  ReleaseSurface(e->surface);
}

void FreeEntry(ImageEntry *e) {
  ReleaseTexture(e);
  delete e;
}

// Bits to move an 8-bit channel into a mask: right = zero bits below the
// mask, left = 8 - the mask's width.
struct MaskShift {
  int left = 8, right = 0;
};
MaskShift ShiftsOf(uint32_t mask) {
  MaskShift s;
  if (!mask) return s;
  int low = 0;
  while (!(mask & (1u << low))) ++low;
  int high = 31;
  while (!(mask & (1u << high))) --high;
  s.right = low;
  s.left = 8 - (high - low + 1);
  return s;
}

uint32_t Pack(uint32_t c, uint32_t mask, MaskShift s) {
  const uint32_t v = s.left >= 0 ? c >> s.left : c << -s.left;
  return (v << s.right) & mask;
}

// A screen pixel 0x00RRGGBB in a texture format; alpha 0, as the window
// system's bitmap copy leaves it.
uint32_t PackXrgb(const PixelFormat &f, uint32_t p) {
  return Pack((p >> 16) & 0xFF, f.redMask, ShiftsOf(f.redMask)) |
         Pack((p >> 8) & 0xFF, f.greenMask, ShiftsOf(f.greenMask)) | Pack(p & 0xFF, f.blueMask, ShiftsOf(f.blueMask));
}

HRESULT CopyBitmapToTexture(ImageEntry *e, Surface *texture) {
  const Bitmap &bmp = *e->bitmap;
  const PixelFormat &f = texture->Format();
  Surface *temp = Surface::Create(bmp.width, bmp.height, f);
  if (!temp) return E_OUTOFMEMORY;
  for (int32_t y = 0; y < bmp.height; ++y) {
    uint32_t *row = temp->Row(y);
    for (int32_t x = 0; x < bmp.width; ++x) row[x] = PackXrgb(f, bmp.Pixel(x, y));
  }
  texture->Blt(nullptr, temp, nullptr, DDBLT_WAIT);
  temp->Release();
  if (f.alphaMask && (e->flags & (kImageTransparentWhite | kImageTransparentBlack))) {
    SurfaceLock lock;
    if (!Failed(texture->Lock(&lock))) {
      const uint32_t rgb = f.redMask | f.greenMask | f.blueMask;
      const uint32_t key = (e->flags & kImageTransparentWhite) ? rgb : 0;
      for (int32_t y = 0; y < lock.height; ++y) {
        uint32_t *row = lock.pixels + static_cast<size_t>(y) * lock.pitch;
        for (int32_t x = 0; x < lock.width; ++x)
          if ((row[x] & rgb) != key) row[x] |= f.alphaMask;
      }
      texture->Unlock();
    }
  }
  texture->SetColorKey(0, 0);
  return S_OK;
}

HRESULT CopyPixelsToTexture(ImageEntry *e, Surface *texture) {
  const PixelFormat &f = texture->Format();
  Surface *temp = Surface::Create(static_cast<int32_t>(e->width), static_cast<int32_t>(e->height), f);
  if (!temp) return S_OK;
  const MaskShift r = ShiftsOf(f.redMask), g = ShiftsOf(f.greenMask), b = ShiftsOf(f.blueMask),
                  a = ShiftsOf(f.alphaMask);
  const uint32_t wordMask = f.bitCount >= 32 ? 0xFFFFFFFFu : 0xFFFFu;
  for (uint32_t y = 0; y < e->height; ++y) {
    uint32_t *row = temp->Row(static_cast<int32_t>(y));
    for (uint32_t x = 0; x < e->width; ++x) {
      const uint32_t w = e->pixels[static_cast<size_t>(y) * e->width + x];
      row[x] = (Pack(w >> 24, f.redMask, r) + Pack((w >> 16) & 0xFF, f.greenMask, g) +
                Pack((w >> 8) & 0xFF, f.blueMask, b) + Pack(w & 0xFF, f.alphaMask, a)) &
               wordMask;
    }
  }
  texture->Blt(nullptr, temp, nullptr, DDBLT_WAIT);
  temp->Release();
  return S_OK;
}

uint32_t NextPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

const TextureFormat *ChooseFormat(const std::vector<TextureFormat> &formats, bool palette, bool alpha,
                                  uint32_t bits) {
  for (const TextureFormat &t : formats) {
    if (t.flags & (DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV)) continue;
    if (palette) {
      if (t.flags & DDPF_PALETTEINDEXED8) return &t;
      continue;
    }
    if (t.format.bitCount < 16 || (t.flags & DDPF_FOURCC) || t.format.alphaMask == 0xF000) continue;
    if (((t.flags & DDPF_ALPHAPIXELS) != 0) != alpha) continue;
    if (t.format.bitCount == bits) return &t;
  }
  return nullptr;
}

}  // namespace

HRESULT CreateImage(std::string_view name, std::string_view file, uint32_t stage, uint32_t flags) {
  if (file.empty()) return E_INVALIDARG;
  if (Find(name)) return S_OK;
  auto *e = new (std::nothrow) ImageEntry;
  if (!e) return E_OUTOFMEMORY;
  CopyText(e->name, name);
  CopyText(e->file, file);
  e->stage = stage;
  e->flags = flags;
  e->next = registry.first;
  registry.first = e;
  if (Failed(LoadImageData(e))) {
    DestroyImage(name);
    return E_FAIL;
  }
  if (e->bitmap) {
    e->width = static_cast<uint32_t>(e->bitmap->width);
    e->height = static_cast<uint32_t>(e->bitmap->height);
    e->bitsPerPixel = static_cast<uint32_t>(e->bitmap->bitsPerPixel);
  }
  return S_OK;
}

HRESULT RestoreImage(std::string_view name, Device3D *device) {
  ImageEntry *e = Find(name);
  if (!e) return DDERR_NOTFOUND;
  ReleaseTexture(e);
  if (!device) return E_INVALIDARG;
  DeviceCaps caps;
  if (Failed(device->GetCaps(&caps))) return E_FAIL;
  uint32_t w = e->width, h = e->height;
  if (caps.textureCaps & D3DPTEXTURECAPS_POW2) {
    w = NextPow2(w);
    h = NextPow2(h);
  }
  const uint32_t maxW = caps.maxTextureWidth ? caps.maxTextureWidth : 256;
  const uint32_t maxH = caps.maxTextureHeight ? caps.maxTextureHeight : 256;
  if (w >= maxW) w = maxW;
  if (h >= maxH) h = maxH;
  if (caps.textureCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = std::max(w, h);

  uint32_t bits = e->bitsPerPixel;
  bool palette = bits <= 8;
  bool alpha = e->hasAlpha;
  if (e->flags & kImagePrefer16)
    bits = 16;
  else if (e->flags & kImagePrefer32)
    bits = 32;
  if ((e->flags & (kImageTransparentWhite | kImageTransparentBlack)) && palette) {
    alpha = true;
    palette = (caps.textureCaps & D3DPTEXTURECAPS_ALPHAPALETTE) != 0;
  }
  const TextureFormat *format = ChooseFormat(device->textureFormats, palette, alpha, bits);
  if (!format) format = ChooseFormat(device->textureFormats, false, alpha, 16);
  // Palette textures are not drawn by this device: treat as no fit.
  if (!format || (format->flags & DDPF_PALETTEINDEXED8)) return E_FAIL;

  Surface *texture = Surface::Create(static_cast<int32_t>(w), static_cast<int32_t>(h), format->format);
  if (!texture) return E_OUTOFMEMORY;
  e->surface = texture;
  if (e->bitmap) return CopyBitmapToTexture(e, texture);
  if (!e->pixels.empty()) return CopyPixelsToTexture(e, texture);
  return S_OK;
}

HRESULT RestoreAllImages(Device3D *device) {
  for (ImageEntry *e = registry.first; e; e = e->next) RestoreImage(e->name.data(), device);
  return S_OK;
}

HRESULT ReleaseImageSurface(std::string_view name) {
  ImageEntry *e = Find(name);
  if (!e) return DDERR_NOTFOUND;
  ReleaseTexture(e);
  return S_OK;
}

HRESULT ReleaseAllImageSurfaces() {
  for (ImageEntry *e = registry.first; e; e = e->next) ReleaseTexture(e);
  return S_OK;
}

HRESULT DestroyImage(std::string_view name) {
  for (ImageEntry **link = &registry.first; *link; link = &(*link)->next) {
    if (SameName(name, (*link)->name.data())) {
      ImageEntry *e = *link;
      *link = e->next;
      FreeEntry(e);
      break;
    }
  }
  return S_OK;
}

ImageRegistry::~ImageRegistry() { DestroyAllImages(); }

void DestroyAllImages() {
  while (registry.first) {
    ImageEntry *e = registry.first;
    registry.first = e->next;
    FreeEntry(e);
  }
}

Surface *GetImageSurface(std::string_view name) {
  ImageEntry *e = Find(name);
  return e ? e->surface : nullptr;
}

uint32_t GetImageWidth(std::string_view name) {
  ImageEntry *e = Find(name);
  return e ? e->width : 0;
}

uint32_t GetImageHeight(std::string_view name) {
  ImageEntry *e = Find(name);
  return e ? e->height : 0;
}

uint32_t GetImageBitsPerPixel(std::string_view name) {
  ImageEntry *e = Find(name);
  return e ? e->bitsPerPixel : 0;
}
