// Software rasteriser for pre-transformed quads. Pixel centres sit on integer
// coordinates and edges follow the top-left rule, so a quad from x 0 to 640
// covers columns 0 to 639 exactly once.
#include "platform/raster.h"

#include <algorithm>
#include <cmath>

namespace {

int LowestBit(uint32_t mask) {
  int n = 0;
  while (mask && !(mask & 1u)) {
    mask >>= 1;
    ++n;
  }
  return n;
}

int BitWidth(uint32_t mask) {
  int n = 0;
  mask >>= LowestBit(mask);
  while (mask & 1u) {
    mask >>= 1;
    ++n;
  }
  return n;
}

// Widens a channel of `width` bits to 8 bits.
uint32_t Channel(uint32_t texel, uint32_t mask) {
  if (!mask) return 0;
  const int width = BitWidth(mask);
  uint32_t v = (texel & mask) >> LowestBit(mask);
  if (width >= 8) return v >> (width - 8);
  uint32_t out = 0;
  for (int shift = 8 - width; shift > -width; shift -= width)
    out |= shift >= 0 ? v << shift : v >> -shift;
  return out & 0xFF;
}

struct Edge {
  double a, b, c;
  bool topLeft;
  double At(double x, double y) const { return a * x + b * y + c; }
  bool Inside(double x, double y) const {
    const double w = At(x, y);
    return w > 0 || (w == 0 && topLeft);
  }
};

// Edge from p to q of a triangle wound so that inside points give positive
// values (clockwise on a y-down screen).
Edge MakeEdge(const QuadVertex &p, const QuadVertex &q) {
  Edge e;
  e.a = p.y - q.y;
  e.b = q.x - p.x;
  e.c = p.x * q.y - p.y * q.x;
  // Top edge: horizontal with the inside below; left edge: going up.
  e.topLeft = (e.a == 0 && e.b > 0) || e.a > 0;
  return e;
}

uint32_t Lerp8(double w0, double w1, double w2, uint32_t c0, uint32_t c1, uint32_t c2, int shift) {
  const double v = w0 * ((c0 >> shift) & 0xFF) + w1 * ((c1 >> shift) & 0xFF) + w2 * ((c2 >> shift) & 0xFF);
  const long r = std::lround(v);
  return static_cast<uint32_t>(std::clamp(r, 0L, 255L));
}

}  // namespace

std::vector<TextureFormat> DefaultTextureFormats() {
  std::vector<TextureFormat> formats;
  auto add = [&](uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    TextureFormat f;
    f.flags = flags;
    f.format.bitCount = bits;
    f.format.redMask = r;
    f.format.greenMask = g;
    f.format.blueMask = b;
    f.format.alphaMask = a;
    formats.push_back(f);
  };
  add(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0);
  add(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
  add(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  add(DDPF_RGB, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
  add(DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
  return formats;
}

uint32_t TexelToArgb(const PixelFormat &f, uint32_t texel) {
  const uint32_t a = f.alphaMask ? Channel(texel, f.alphaMask) : 0xFF;
  return a << 24 | Channel(texel, f.redMask) << 16 | Channel(texel, f.greenMask) << 8 |
         Channel(texel, f.blueMask);
}

Device3DFactory device3DFactory;

Device3D::Device3D(Surface *renderTarget) : target_(renderTarget) {}

HRESULT Device3D::GetCaps(DeviceCaps *out) const {
  if (failGetCaps || !out) return E_FAIL;
  *out = caps;
  return DD_OK;
}

HRESULT Device3D::SetTexture(int stage, Surface *texture) {
  if (stage != 0) return E_INVALIDARG;
  if (texture != texture_) ++textureBinds;
  texture_ = texture;
  return DD_OK;
}

HRESULT Device3D::BeginScene() {
  inScene_ = true;
  return DD_OK;
}

HRESULT Device3D::EndScene() {
  inScene_ = false;
  return DD_OK;
}

HRESULT Device3D::DrawQuad(const QuadVertex v[4]) {
  if (!target_) return E_FAIL;
  if (target_->IsLost()) return DDERR_SURFACELOST;
  if (texture_ && texture_->IsLost()) return DDERR_SURFACELOST;
  DrawTriangle(v[0], v[1], v[2]);
  DrawTriangle(v[1], v[3], v[2]);
  ++quadsDrawn;
  return DD_OK;
}

void Device3D::DrawTriangle(const QuadVertex &a, const QuadVertex &b0, const QuadVertex &c0) {
  const QuadVertex *pb = &b0, *pc = &c0;
  double area = (pb->x - a.x) * (pc->y - a.y) - (pb->y - a.y) * (pc->x - a.x);
  if (area == 0 || !std::isfinite(area)) return;
  if (area < 0) {
    std::swap(pb, pc);
    area = -area;
  }
  const QuadVertex &b = *pb, &c = *pc;
  const Edge e0 = MakeEdge(b, c), e1 = MakeEdge(c, a), e2 = MakeEdge(a, b);
  const int32_t tw = target_->Width(), th = target_->Height();
  const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  const int32_t x0 = static_cast<int32_t>(std::max(0.0, std::ceil(minX)));
  const int32_t x1 = static_cast<int32_t>(std::min(static_cast<double>(tw - 1), std::floor(maxX)));
  const int32_t y0 = static_cast<int32_t>(std::max(0.0, std::ceil(minY)));
  const int32_t y1 = static_cast<int32_t>(std::min(static_cast<double>(th - 1), std::floor(maxY)));
  if (x0 > x1 || y0 > y1) return;

  Surface *tex = texture_;
  const PixelFormat *tf = tex ? &tex->Format() : nullptr;
  const uint32_t keyMask = tf ? (tf->redMask | tf->greenMask | tf->blueMask) : 0;
  const bool keyOn = tex && colourKey && tex->HasColorKey();
  const bool flat = a.diffuse == b.diffuse && a.diffuse == c.diffuse;

  for (int32_t y = y0; y <= y1; ++y) {
    uint32_t *row = target_->Row(y);
    for (int32_t x = x0; x <= x1; ++x) {
      if (!e0.Inside(x, y) || !e1.Inside(x, y) || !e2.Inside(x, y)) continue;
      const double w0 = e0.At(x, y) / area, w1 = e1.At(x, y) / area, w2 = 1.0 - w0 - w1;
      uint32_t diffuse = a.diffuse;
      if (!flat) {
        diffuse = Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 24) << 24 |
                  Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 16) << 16 |
                  Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 8) << 8 |
                  Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 0);
      }
      uint32_t texel = 0xFFFFFFFFu;
      if (tex) {
        const double u = w0 * a.u + w1 * b.u + w2 * c.u;
        const double v = w0 * a.v + w1 * b.v + w2 * c.v;
        const int32_t tx = std::clamp(static_cast<int32_t>(std::floor(u * tex->Width())), 0, tex->Width() - 1);
        const int32_t ty = std::clamp(static_cast<int32_t>(std::floor(v * tex->Height())), 0, tex->Height() - 1);
        const uint32_t raw = tex->Pixel(tx, ty);
        if (keyOn) {
          const uint32_t k = raw & keyMask;
          if (k >= tex->ColorKeyLow() && k <= tex->ColorKeyHigh()) continue;
        }
        texel = TexelToArgb(*tf, raw);
      }
      // Modulate texture by vertex colour, channel by channel.
      const uint32_t alpha = ((texel >> 24) * (diffuse >> 24) + 127) / 255;
      if (alphaTest && !(alpha > alphaReference)) continue;
      uint32_t out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (((texel >> shift) & 0xFF) * ((diffuse >> shift) & 0xFF) + 127) / 255;
        uint32_t d = s;
        if (alphaBlend) d = std::min<uint32_t>(255, s + ((row[x] >> shift) & 0xFF));
        out |= d << shift;
      }
      row[x] = out;
    }
  }
}
