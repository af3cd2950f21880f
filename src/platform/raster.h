// 3D service: a software rasteriser standing in for the hardware 3D device.
// It draws pre-transformed, lit quads (a four-vertex triangle strip) onto its
// render target with point-sampled textures, vertex colour modulation,
// additive blending (source one, destination one), an alpha test and the
// texture's colour key. Its capabilities can be set, so the texture rules of
// the image code can be tried against any device.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/surface.h"

constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr uint32_t D3DPTEXTURECAPS_ALPHAPALETTE = 0x00000080;
constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;

// Pixel format flags of a texture format.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x00000001;
constexpr uint32_t DDPF_FOURCC = 0x00000004;
constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr uint32_t DDPF_RGB = 0x00000040;
constexpr uint32_t DDPF_LUMINANCE = 0x00020000;
constexpr uint32_t DDPF_BUMPLUMINANCE = 0x00040000;
constexpr uint32_t DDPF_BUMPDUDV = 0x00080000;

struct TextureFormat {
  uint32_t flags = DDPF_RGB;
  PixelFormat format;
};

struct DeviceCaps {
  uint32_t textureCaps = 0;       // D3DPTEXTURECAPS_*
  uint32_t maxTextureWidth = 2048;  // 0 counts as 256 for the image code
  uint32_t maxTextureHeight = 2048;
  bool hardware = true;           // a hardware device: textures are managed
};

// Pre-transformed vertex: screen position, colour 0xAARRGGBB, texture u, v.
struct QuadVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

// The formats a device offers, in the order it lists them.
std::vector<TextureFormat> DefaultTextureFormats();

class Device3D {
 public:
  explicit Device3D(Surface *renderTarget);

  DeviceCaps caps;
  std::vector<TextureFormat> textureFormats = DefaultTextureFormats();
  // Failing calls, for tests of the set-up's fall-backs.
  bool failGetCaps = false;

  Surface *RenderTarget() const { return target_; }
  void SetRenderTarget(Surface *target) { target_ = target; }
  HRESULT GetCaps(DeviceCaps *out) const;

  // The texture bound to stage 0; nullptr draws untextured quads. The device
  // does not own the texture.
  HRESULT SetTexture(int stage, Surface *texture);
  Surface *Texture() const { return texture_; }

  HRESULT BeginScene();
  HRESULT EndScene();
  // Draws four vertices (top-left, top-right, bottom-left, bottom-right) as
  // the two triangles of a strip.
  HRESULT DrawQuad(const QuadVertex vertices[4]);

  // Render states the game sets once; kept so the set-up can be checked.
  bool alphaBlend = true;       // source one, destination one
  bool alphaTest = true;        // passes alpha > alphaReference
  uint32_t alphaReference = 0;
  bool colourKey = true;        // texels in the texture's key range are skipped

  uint64_t textureBinds = 0;    // SetTexture calls that changed the texture
  uint64_t quadsDrawn = 0;
  // Draws every pixel by the plain per-pixel rule instead of by spans; the
  // two give the same pixels (tests compare them).
  bool referenceRaster = false;

 private:
  // A texture format's channels (alpha, red, green, blue) widened to 8 bits,
  // indexed by the channel's own bits; kept for the last format drawn.
  struct ChannelTable {
    uint32_t mask = 0;
    int shift = 0;
    std::array<uint8_t, 256> wide{};
  };
  bool PrepareChannels(const PixelFormat &format);

  void DrawTriangle(const QuadVertex &a, const QuadVertex &b, const QuadVertex &c);
  void DrawTriangleReference(const QuadVertex &a, const QuadVertex &b, const QuadVertex &c);
  bool channelsReady_ = false;
  bool channelsUsable_ = false;
  PixelFormat channelFormat_;
  std::array<ChannelTable, 4> channels_;
  Surface *target_;
  Surface *texture_ = nullptr;
  bool inScene_ = false;
};

// What the display set-up finds when it makes the 3D device: whether one can
// be made, whether it offers a depth-buffer format, its caps and texture
// formats. Tests change it before opening the display.
struct Device3DFactory {
  bool available = true;
  bool zBuffer = true;
  DeviceCaps caps;
  std::vector<TextureFormat> textureFormats = DefaultTextureFormats();
};
extern Device3DFactory device3DFactory;

// Reads one texel of a texture of any format as 0xAARRGGBB (alpha 0xFF when the
// format has none).
uint32_t TexelToArgb(const PixelFormat &format, uint32_t texel);
