// Window-font texts kept as coverage masks, so a list redrawn every frame
// renders each of its texts once.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/gfx_local.h"
#include "platform/font.h"
#include "platform/text_codec.h"

namespace {

constexpr int32_t kMaskHeight = 20;   // the 16-pixel cell and what hangs below it
constexpr size_t kMaxMasks = 1024;

struct Mask {
  int32_t width = 0, advance = 0;
  std::vector<uint8_t> alpha;  // width x kMaskHeight
};

// The masks of the skin font they were made with; `renders` counts the
// texts rendered into masks.
struct Cache {
  // Only the pointer is compared, so a different font at the same address would keep the old masks
  // until ClearGdiTextCache runs.
  Font *font = nullptr;
  std::unordered_map<std::string, Mask> masks;
  uint64_t renders = 0;
};
Cache cache;

// The returned reference lives in the map and dies when the masks are cleared, which a later call
// may do. Finish with one mask before asking for the next.
const Mask &MaskOf(std::string_view text) {
  if (cache.font != skinFont.font) {
    cache.masks.clear();
    cache.font = skinFont.font;
  }
  auto it = cache.masks.find(std::string(text));
  if (it != cache.masks.end()) return it->second;
  // A full cache is emptied whole, with no record of which texts were used last. This happens
  // before the insert, so the map never exceeds kMaxMasks.
  if (cache.masks.size() >= kMaxMasks) cache.masks.clear();
  ++cache.renders;
  Mask m;
  const std::string utf8 = DisplayUtf8(text);
  m.advance = DrawFontText(nullptr, skinFont.font, 0, 0, utf8, 0);
  // Italic and wide glyphs may reach past the advance.
  m.width = std::max(m.advance + 8, 1);
  // Without a surface the mask is still stored, with empty alpha. Its text then draws nothing but
  // reports its advance, and is not rendered again until the cache is cleared.
  Surface *scratch = Surface::Create(m.width, kMaskHeight);
  if (scratch) {
    DrawFontText(scratch, skinFont.font, 0, 0, utf8, 0xFFFFFF);
    m.alpha.resize(static_cast<size_t>(m.width) * kMaskHeight);
    // The text was drawn in white, so a colour channel serves as its coverage; the shift by 8
    // picks green.
    for (int32_t y = 0; y < kMaskHeight; ++y)
      for (int32_t x = 0; x < m.width; ++x) m.alpha[y * m.width + x] = static_cast<uint8_t>(scratch->Pixel(x, y) >> 8);
    scratch->Release();
  }
  return cache.masks.emplace(std::string(text), std::move(m)).first->second;
}

}  // namespace

void ClearGdiTextCache() {
  cache.masks.clear();
  cache.font = nullptr;
}

uint64_t GdiTextRenders() { return cache.renders; }

int32_t DrawGdiTextCached(int32_t x, int32_t y, std::string_view text, uint32_t colour) {
  if (!skinFont.font || !backBuffer || text.empty()) return 0;
  const Mask &m = MaskOf(text);
  if (m.alpha.empty()) return m.advance;
  const uint32_t pixel = GdiToPixel(colour);
  const int32_t cr = (pixel >> 16) & 0xFF, cg = (pixel >> 8) & 0xFF, cb = pixel & 0xFF;
  // Clip to the back buffer before touching pixels. With x = -5 and width 30, columns 0 to 24 are
  // drawn, taken from mask columns 5 to 29.
  const int32_t x0 = std::max(x, 0), x1 = std::min(x + m.width, backBuffer->Width());
  const int32_t y0 = std::max(y, 0), y1 = std::min(y + kMaskHeight, backBuffer->Height());
  for (int32_t py = y0; py < y1; ++py) {
    uint32_t *row = backBuffer->Row(py);
    // Shifted back by x so that the screen column indexes the mask directly: with x = 10, px = 12
    // reads mask column 2.
    const uint8_t *a = m.alpha.data() + static_cast<size_t>(py - y) * m.width - x;
    for (int32_t px = x0; px < x1; ++px) {
      const int32_t k = a[px];
      if (k == 0) continue;
      const uint32_t d = row[px];
      if (k == 255) {
        row[px] = (d & 0xFF000000u) | pixel;
        continue;
      }
      const int32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
      // Signed arithmetic matters because the difference may be negative: dr = 200, cr = 100, k =
      // 51 gives 200 - 20 = 180. The destination's top byte is kept.
      const uint32_t r = static_cast<uint32_t>(dr + (cr - dr) * k / 255);
      const uint32_t g = static_cast<uint32_t>(dg + (cg - dg) * k / 255);
      const uint32_t b = static_cast<uint32_t>(db + (cb - db) * k / 255);
      row[px] = (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
  }
  return m.advance;
}
