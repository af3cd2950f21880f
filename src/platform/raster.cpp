// Software rasteriser for pre-transformed quads. Pixel centres sit on integer
// coordinates and edges follow the top-left rule, so a quad from x 0 to 640
// covers columns 0 to 639 exactly once.
#include "platform/raster.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// --- Span rasteriser --------------------------------------------------------
// Draws the same pixels as the per-pixel rule below: the same edge and weight
// arithmetic decides coverage and texels; only its order and the work spent
// differ. That holds while the compiler keeps each double operation rounded
// on its own (no fused multiply-add contraction, no fast-math).

// Narrows [lo, hi] to the columns of row y inside edge e. The edge value
// rounds monotonically in x (each of its steps does), so those columns form
// one run: walk from where the exact line crosses the row to its true end.
void ClipToEdge(const Edge &e, int32_t y, int32_t &lo, int32_t &hi) {
  if (lo > hi) return;
  if (e.a == 0) {
    if (!e.Inside(lo, y)) hi = lo - 1;
    return;
  }
  const double cross = (-(e.b * y) - e.c) / e.a;
  if (e.a > 0) {  // inside from some column on
    int32_t g = !(cross > lo) ? lo : !(cross < hi) ? hi : static_cast<int32_t>(std::ceil(cross));
    while (g > lo && e.Inside(g - 1, y)) --g;
    while (g <= hi && !e.Inside(g, y)) ++g;
    lo = g;
  } else {  // inside up to some column
    int32_t g = !(cross < hi) ? hi : !(cross > lo) ? lo : static_cast<int32_t>(std::floor(cross));
    while (g < hi && e.Inside(g + 1, y)) ++g;
    while (g >= lo && !e.Inside(g, y)) --g;
    hi = g;
  }
}

// The per-pixel rule's weights and texel coordinate (in texels, unfloored).
inline void Weights(const Edge &e0, const Edge &e1, double area, int32_t x, int32_t y, double &w0, double &w1,
                    double &w2) {
  w0 = e0.At(x, y) / area;
  w1 = e1.At(x, y) / area;
  w2 = 1.0 - w0 - w1;
}
inline double TexelCoord(double w0, double w1, double w2, float pa, float pb, float pc, int32_t size) {
  const double u = w0 * pa + w1 * pb + w2 * pc;
  return u * size;
}
inline int32_t TexelIndex(double coord, int32_t size) {
  return std::clamp(static_cast<int32_t>(std::floor(coord)), 0, size - 1);
}

struct Channels {
  uint32_t mask[4];
  int shift[4];
  const uint8_t *wide[4];
  uint32_t placed[4][256];  // flat colour: channel bits to the modulated value, in place
  bool pass[256];           // flat colour: alpha bits that pass the alpha test
};

struct SpanJob {
  Edge e0, e1, e2;
  double area;
  const QuadVertex *a, *b, *c;
  Surface *target;
  const Surface *tex;
  int32_t texW, texH;
  int32_t x0, x1, y0, y1;
  bool keyOn;
  uint32_t keyMask, keyLow, keyHigh;
  bool alphaTest;
  uint32_t alphaReference;
  bool fastCoords;          // texel coordinates stepped in 32.32 fixed point
  int64_t marginU, marginV;  // their error bound, in the same units
  uint32_t flatSource;       // untextured flat colour after modulation
  Channels *ch;
};

constexpr double kFix = 4294967296.0;  // 2^32

// Adds the bytes of two 0x00RRGGBB pixels, each sum held at 255.
inline uint32_t AddSaturated(uint32_t a, uint32_t b) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)))));
#else
  const uint32_t low = (a & 0x7F7F7F) + (b & 0x7F7F7F);
  const uint32_t carry = ((a & b) | ((a ^ b) & low)) & 0x808080;
  return (low ^ ((a ^ b) & 0x808080)) | ((carry >> 7) * 0xFF);
#endif
}

// One row of a flat-coloured textured span whose texel row is the same for
// every pixel: the common case of upright quads. kAlpha: the format has an
// alpha channel (without one, the alpha test gives one answer for all).
template <bool kBlend, bool kAlpha>
void FlatTexturedRun(const SpanJob &j, uint32_t *row, int32_t xs, int32_t xe, int32_t y, int64_t uFix, int64_t du,
                     int32_t ty) {
  const Channels &ch = *j.ch;
  if (!kAlpha && !ch.pass[0]) return;
  const uint32_t *texRow = j.tex->Row(ty);
  const int64_t marginU = j.marginU, lastColumn = j.texW - 1;
  const uint32_t ma = ch.mask[0], mr = ch.mask[1], mg = ch.mask[2], mb = ch.mask[3];
  const int sa = ch.shift[0], sr = ch.shift[1], sg = ch.shift[2], sb = ch.shift[3];
  // Keyed when (bits - low) <= (high - low), unsigned; an empty or unused
  // key range matches nothing.
  const bool keyOn = j.keyOn && j.keyLow <= j.keyHigh;
  const uint32_t keyMask = keyOn ? j.keyMask : 0, keyLow = keyOn ? j.keyLow : 1,
                 keyRange = keyOn ? j.keyHigh - j.keyLow : 0;
  auto put = [&](uint32_t *pixel, uint32_t raw) {
    bool skip = (raw & keyMask) - keyLow <= keyRange;
    if constexpr (kAlpha) skip = skip || !ch.pass[(raw & ma) >> sa];
    if (skip) return;
    uint32_t out = ch.placed[1][(raw & mr) >> sr] | ch.placed[2][(raw & mg) >> sg] | ch.placed[3][(raw & mb) >> sb];
    if constexpr (kBlend) out = AddSaturated(out, *pixel & 0xFFFFFF);
    *pixel = out;
  };

  // One texel a pixel: when the stepped coordinate's fraction stays clear of
  // the texel edges over the whole span (its drift from a step of exactly one
  // texel included), pixel k takes texel first + k.
  const int64_t n = xe - xs, delta = du - (int64_t{1} << 32);
  if (delta > -(int64_t{1} << 20) && delta < (int64_t{1} << 20)) {
    const int64_t fraction = uFix & 0xFFFFFFFF, drift = n * (delta < 0 ? -delta : delta) + marginU;
    const int64_t first = uFix >> 32;
    if (fraction - drift >= 0 && fraction + drift < (int64_t{1} << 32) && first >= 0 && first + n <= lastColumn) {
      const uint32_t *source = texRow + first;
      uint32_t *target = row + xs;
      for (int64_t k = 0; k <= n; ++k) put(target + k, source[k]);
      return;
    }
  }

  for (int32_t x = xs; x <= xe; ++x, uFix += du) {
    const int64_t ulo = (uFix - marginU) >> 32, uhi = (uFix + marginU) >> 32;
    if (ulo == uhi) [[likely]] {
      put(row + x, texRow[std::clamp<int64_t>(ulo, 0, lastColumn)]);
    } else {
      double w0, w1, w2;
      Weights(j.e0, j.e1, j.area, x, y, w0, w1, w2);
      const int32_t tx = TexelIndex(TexelCoord(w0, w1, w2, j.a->u, j.b->u, j.c->u, j.texW), j.texW);
      const int32_t exactTy = TexelIndex(TexelCoord(w0, w1, w2, j.a->v, j.b->v, j.c->v, j.texH), j.texH);
      put(row + x, j.tex->Row(exactTy)[tx]);
    }
  }
}

template <bool kTextured, bool kFlat, bool kBlend>
void DrawSpans(const SpanJob &j) {
  const Channels &ch = *j.ch;
  const QuadVertex &a = *j.a, &b = *j.b, &c = *j.c;
  // An upright edge (b 0) has the same value on every row: clip by it once.
  // The runs of the edges meet in the same columns in any order.
  const Edge *edges[3] = {&j.e0, &j.e1, &j.e2};
  bool perRow[3];
  int32_t left = j.x0, right = j.x1;
  for (int i = 0; i < 3; ++i) {
    perRow[i] = !(edges[i]->b == 0 && edges[i]->a != 0);
    if (!perRow[i]) ClipToEdge(*edges[i], j.y0, left, right);
  }
  if (left > right) return;
  for (int32_t y = j.y0; y <= j.y1; ++y) {
    int32_t xs = left, xe = right;
    for (int i = 0; i < 3; ++i)
      if (perRow[i]) ClipToEdge(*edges[i], y, xs, xe);
    if (xs > xe) continue;
    uint32_t *row = j.target->Row(y);

    // Texel coordinates at the span's ends by the per-pixel rule, stepped
    // between; a pixel whose stepped value lies within the error bound of a
    // texel edge is worked out by the rule itself.
    bool fast = kTextured && kFlat && j.fastCoords && xe - xs >= 2;
    int64_t uFix = 0, vFix = 0, du = 0, dv = 0;
    if (fast) {
      double w0, w1, w2;
      Weights(j.e0, j.e1, j.area, xs, y, w0, w1, w2);
      const double us = TexelCoord(w0, w1, w2, a.u, b.u, c.u, j.texW);
      const double vs = TexelCoord(w0, w1, w2, a.v, b.v, c.v, j.texH);
      Weights(j.e0, j.e1, j.area, xe, y, w0, w1, w2);
      const double ue = TexelCoord(w0, w1, w2, a.u, b.u, c.u, j.texW);
      const double ve = TexelCoord(w0, w1, w2, a.v, b.v, c.v, j.texH);
      constexpr double kLimit = 16777216.0;  // 2^24 texels
      if (std::abs(us) <= kLimit && std::abs(ue) <= kLimit && std::abs(vs) <= kLimit && std::abs(ve) <= kLimit) {
        const double n = xe - xs;
        // Truncated: at most 2^-32 off each, well inside the margin.
        uFix = static_cast<int64_t>(us * kFix);
        vFix = static_cast<int64_t>(vs * kFix);
        du = static_cast<int64_t>((ue - us) / n * kFix);
        dv = static_cast<int64_t>((ve - vs) / n * kFix);
      } else {
        fast = false;
      }
    }

    if constexpr (kTextured && kFlat) {
      if (fast) {
        const int64_t vEnd = vFix + dv * (xe - xs);
        const int64_t tyStart = (vFix - j.marginV) >> 32;
        if (tyStart == (vFix + j.marginV) >> 32 && tyStart == (vEnd - j.marginV) >> 32 &&
            tyStart == (vEnd + j.marginV) >> 32) {
          const int32_t ty = static_cast<int32_t>(std::clamp<int64_t>(tyStart, 0, j.texH - 1));
          if (ch.mask[0])
            FlatTexturedRun<kBlend, true>(j, row, xs, xe, y, uFix, du, ty);
          else
            FlatTexturedRun<kBlend, false>(j, row, xs, xe, y, uFix, du, ty);
          continue;
        }
      }
    }
    for (int32_t x = xs; x <= xe; ++x, uFix += du, vFix += dv) {
      uint32_t diffuse = a.diffuse;
      uint32_t raw = 0;
      if constexpr (kTextured) {
        int32_t tx, ty;
        const int64_t ulo = (uFix - j.marginU) >> 32, uhi = (uFix + j.marginU) >> 32;
        const int64_t vlo = (vFix - j.marginV) >> 32, vhi = (vFix + j.marginV) >> 32;
        if (fast && ulo == uhi && vlo == vhi) {
          tx = static_cast<int32_t>(std::clamp<int64_t>(ulo, 0, j.texW - 1));
          ty = static_cast<int32_t>(std::clamp<int64_t>(vlo, 0, j.texH - 1));
        } else {
          double w0, w1, w2;
          Weights(j.e0, j.e1, j.area, x, y, w0, w1, w2);
          if constexpr (!kFlat) {
            diffuse = Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 24) << 24 |
                      Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 16) << 16 |
                      Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 8) << 8 |
                      Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 0);
          }
          tx = TexelIndex(TexelCoord(w0, w1, w2, a.u, b.u, c.u, j.texW), j.texW);
          ty = TexelIndex(TexelCoord(w0, w1, w2, a.v, b.v, c.v, j.texH), j.texH);
        }
        raw = j.tex->Row(ty)[tx];
        if (j.keyOn) {
          const uint32_t k = raw & j.keyMask;
          if (k >= j.keyLow && k <= j.keyHigh) continue;
        }
      } else if constexpr (!kFlat) {
        double w0, w1, w2;
        Weights(j.e0, j.e1, j.area, x, y, w0, w1, w2);
        diffuse = Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 24) << 24 |
                  Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 16) << 16 |
                  Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 8) << 8 |
                  Lerp8(w0, w1, w2, a.diffuse, b.diffuse, c.diffuse, 0);
      }

      uint32_t s0, s1, s2;  // blue, green, red after modulation
      if constexpr (kTextured && kFlat) {
        if (!ch.pass[(raw & ch.mask[0]) >> ch.shift[0]]) continue;
        s2 = ch.placed[1][(raw & ch.mask[1]) >> ch.shift[1]] >> 16;
        s1 = ch.placed[2][(raw & ch.mask[2]) >> ch.shift[2]] >> 8;
        s0 = ch.placed[3][(raw & ch.mask[3]) >> ch.shift[3]];
      } else if constexpr (kFlat) {
        s2 = (j.flatSource >> 16) & 0xFF;
        s1 = (j.flatSource >> 8) & 0xFF;
        s0 = j.flatSource & 0xFF;
      } else {
        uint32_t ta = 0xFF, tr = 0xFF, tg = 0xFF, tb = 0xFF;
        if constexpr (kTextured) {
          ta = ch.wide[0][(raw & ch.mask[0]) >> ch.shift[0]];
          tr = ch.wide[1][(raw & ch.mask[1]) >> ch.shift[1]];
          tg = ch.wide[2][(raw & ch.mask[2]) >> ch.shift[2]];
          tb = ch.wide[3][(raw & ch.mask[3]) >> ch.shift[3]];
        }
        const uint32_t alpha = (ta * (diffuse >> 24) + 127) / 255;
        if (j.alphaTest && !(alpha > j.alphaReference)) continue;
        s2 = (tr * ((diffuse >> 16) & 0xFF) + 127) / 255;
        s1 = (tg * ((diffuse >> 8) & 0xFF) + 127) / 255;
        s0 = (tb * (diffuse & 0xFF) + 127) / 255;
      }
      if constexpr (kBlend) {
        const uint32_t d = row[x];
        s2 = std::min<uint32_t>(255, s2 + ((d >> 16) & 0xFF));
        s1 = std::min<uint32_t>(255, s1 + ((d >> 8) & 0xFF));
        s0 = std::min<uint32_t>(255, s0 + (d & 0xFF));
      }
      row[x] = s2 << 16 | s1 << 8 | s0;
    }
  }
}

template <bool kTextured, bool kFlat>
void DrawSpansBlend(const SpanJob &j, bool blend) {
  if (blend)
    DrawSpans<kTextured, kFlat, true>(j);
  else
    DrawSpans<kTextured, kFlat, false>(j);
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

bool Device3D::PrepareChannels(const PixelFormat &f) {
  if (channelsReady_ && f == channelFormat_) return channelsUsable_;
  channelsReady_ = true;
  channelFormat_ = f;
  channelsUsable_ = true;
  const uint32_t masks[4] = {f.alphaMask, f.redMask, f.greenMask, f.blueMask};
  for (int i = 0; i < 4; ++i) {
    ChannelTable &t = channels_[i];
    t.mask = masks[i];
    t.shift = LowestBit(masks[i]);
    if ((masks[i] >> t.shift) > 0xFF) {
      channelsUsable_ = false;  // wider than a table; the per-pixel rule reads it
      continue;
    }
    for (uint32_t v = 0; v <= (masks[i] >> t.shift); ++v) {
      const uint32_t argb = TexelToArgb(f, v << t.shift);
      t.wide[v] = static_cast<uint8_t>(argb >> (24 - 8 * i));
    }
  }
  return channelsUsable_;
}

void Device3D::DrawTriangle(const QuadVertex &a, const QuadVertex &b0, const QuadVertex &c0) {
  Surface *tex = texture_;
  // Spans need finite, modest coordinates (exact integer columns, texel
  // coordinates well inside 32.32 fixed point) and table-sized channels.
  constexpr double kPos = 1048576.0, kTex = 1024.0;
  auto modest = [](double v, double limit) { return std::abs(v) <= limit; };
  bool spans = !referenceRaster && (!tex || PrepareChannels(tex->Format()));
  for (const QuadVertex *p : {&a, &b0, &c0}) {
    spans = spans && modest(p->x, kPos) && modest(p->y, kPos);
    if (tex) spans = spans && modest(p->u, kTex) && modest(p->v, kTex);
  }
  if (!spans) {
    DrawTriangleReference(a, b0, c0);
    return;
  }

  const QuadVertex *pb = &b0, *pc = &c0;
  double area = (pb->x - a.x) * (pc->y - a.y) - (pb->y - a.y) * (pc->x - a.x);
  if (area == 0 || !std::isfinite(area)) return;
  if (area < 0) {
    std::swap(pb, pc);
    area = -area;
  }
  const QuadVertex &b = *pb, &c = *pc;
  SpanJob j;
  j.e0 = MakeEdge(b, c);
  j.e1 = MakeEdge(c, a);
  j.e2 = MakeEdge(a, b);
  const int32_t tw = target_->Width(), th = target_->Height();
  const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  j.x0 = static_cast<int32_t>(std::max(0.0, std::ceil(minX)));
  j.x1 = static_cast<int32_t>(std::min(static_cast<double>(tw - 1), std::floor(maxX)));
  j.y0 = static_cast<int32_t>(std::max(0.0, std::ceil(minY)));
  j.y1 = static_cast<int32_t>(std::min(static_cast<double>(th - 1), std::floor(maxY)));
  if (j.x0 > j.x1 || j.y0 > j.y1) return;

  j.area = area;
  j.a = &a;
  j.b = &b;
  j.c = &c;
  j.target = target_;
  j.tex = tex;
  j.texW = tex ? tex->Width() : 0;
  j.texH = tex ? tex->Height() : 0;
  const PixelFormat *tf = tex ? &tex->Format() : nullptr;
  j.keyMask = tf ? (tf->redMask | tf->greenMask | tf->blueMask) : 0;
  j.keyOn = tex && colourKey && tex->HasColorKey();
  j.keyLow = tex ? tex->ColorKeyLow() : 0;
  j.keyHigh = tex ? tex->ColorKeyHigh() : 0;
  j.alphaTest = alphaTest;
  j.alphaReference = alphaReference;
  const bool flat = a.diffuse == b.diffuse && a.diffuse == c.diffuse;

  // Bound on how far the per-pixel rule's texel coordinate can stray from
  // the exact plane through the vertices (a few dozen roundings, each within
  // 2^-53 of magnitudes at most k * (|u| + 1)), with a wide margin.
  j.fastCoords = false;
  j.marginU = j.marginV = 0;
  if (tex && flat) {
    const double px = std::max(std::abs(j.x0), std::abs(j.x1)), py = std::max(std::abs(j.y0), std::abs(j.y1));
    auto magnitude = [&](const Edge &e) { return std::abs(e.a) * px + std::abs(e.b) * py + std::abs(e.c); };
    const double k = std::max(1.0, std::max(magnitude(j.e0), magnitude(j.e1)) / area);
    const double umax = std::max({std::abs(a.u), std::abs(b.u), std::abs(c.u)}) + 1;
    const double vmax = std::max({std::abs(a.v), std::abs(b.v), std::abs(c.v)}) + 1;
    // Twice the bound (both the stepped and the exact value stray), plus the
    // fixed-point steps' own rounding over at most 2^15 columns.
    const double slackU = 2 * 0x1p-40 * j.texW * k * umax + 0x1p-16;
    const double slackV = 2 * 0x1p-40 * j.texH * k * vmax + 0x1p-16;
    if (slackU < 0.25 && slackV < 0.25) {
      j.fastCoords = true;
      j.marginU = static_cast<int64_t>(slackU * kFix) + 1;
      j.marginV = static_cast<int64_t>(slackV * kFix) + 1;
    }
  }

  Channels ch;
  j.ch = &ch;
  j.flatSource = 0;
  if (tex) {
    for (int i = 0; i < 4; ++i) {
      ch.mask[i] = channels_[i].mask;
      ch.shift[i] = channels_[i].shift;
      ch.wide[i] = channels_[i].wide.data();
    }
    if (flat) {
      const uint32_t d = a.diffuse;
      for (int i = 0; i < 4; ++i) {
        const uint32_t dc = (d >> (24 - 8 * i)) & 0xFF;
        for (uint32_t v = 0; v <= (ch.mask[i] >> ch.shift[i]); ++v) {
          const uint32_t m = (ch.wide[i][v] * dc + 127) / 255;
          ch.placed[i][v] = i == 0 ? m : m << (24 - 8 * i);
          if (i == 0) ch.pass[v] = !alphaTest || m > alphaReference;
        }
      }
    }
  } else if (flat) {
    const uint32_t d = a.diffuse;
    const uint32_t alpha = (0xFF * (d >> 24) + 127) / 255;
    if (alphaTest && !(alpha > alphaReference)) return;
    for (int shift = 0; shift <= 16; shift += 8)
      j.flatSource |= ((0xFF * ((d >> shift) & 0xFF) + 127) / 255) << shift;
  }

  if (tex) {
    if (flat)
      DrawSpansBlend<true, true>(j, alphaBlend);
    else
      DrawSpansBlend<true, false>(j, alphaBlend);
  } else {
    if (flat)
      DrawSpansBlend<false, true>(j, alphaBlend);
    else
      DrawSpansBlend<false, false>(j, alphaBlend);
  }
}

// The per-pixel rule: every pixel of the bounding box tested against the three
// edges, weights, texel and colour worked out from scratch.
void Device3D::DrawTriangleReference(const QuadVertex &a, const QuadVertex &b0, const QuadVertex &c0) {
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
