// Sprites cut from the skin pictures by the shared rectangle map, and the
// geometry every part of the play screen shares.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/program.h"
#include "platform/surface_rows.h"
#include "play/screen_draw.h"
#include "settings/option_block.h"

namespace {

// Copies keyed rectangles of the skin pictures to the back buffer and supplies the lane geometry
// for the play screen. Single sprites are clipped and drawn directly. Lane strips are first
// composed into one cached layer per lane group, darkening included, and that layer is copied
// until the strips, the darkened area or the source picture change. When strips cannot be
// composed, DrawLaneStrips draws them one by one and darkens the back buffer itself.
Rect ToRect(skin::Rect r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// A missing surface, an empty rectangle or a sprite wholly off the screen is skipped quietly; one
// partly outside is left to the clipped blit.
void Sprite(Surface *from, int32_t x, int32_t y, skin::Rect r) {
  if (!from || !backBuffer || r.Empty()) return;
  if (x >= kScreenWidth || y >= kScreenHeight || x + r.Width() <= 0 || y + r.Height() <= 0) return;
  FastBlitClipped(backBuffer, x, y, from, ToRect(r), kBlitKeyed);
}

// The composed strips of one lane group and what they were composed from.
struct StripCache {
  Surface *layer = nullptr;  // columns [x0, x0 + width) of the screen, rows [0, height)
  uint64_t fromSerial = 0, fromVersion = 0;
  std::array<StripSprite, 8> strips{};
  // -1 marks the cache as holding nothing usable.
  int count = -1;
  int32_t left = 0, right = 0, bottom = 0, x0 = 0, height = 0;
  bool darken = false;
  std::array<std::pair<int32_t, int32_t>, 8> runs{};  // covered columns, merged
  int runCount = 0;
  // The cache owns its layer.
  ~StripCache() { ReleaseSurface(layer); }
};
std::array<StripCache, 2> stripCaches;

// Compares only the first count entries; the caller checks first that both counts agree, which
// also keeps the index within the eight stored strips.
bool SameStrips(const StripCache &c, const StripSprite *strips, int count) {
  for (int i = 0; i < count; ++i)
    if (c.strips[i].x != strips[i].x || c.strips[i].r.left != strips[i].r.left ||
        c.strips[i].r.top != strips[i].r.top || c.strips[i].r.right != strips[i].r.right ||
        c.strips[i].r.bottom != strips[i].r.bottom)
      return false;
  return true;
}

// Composes the strips into the cache; false when the result cannot stand
// for them: a strip off the screen or with keyed pixels, strips of unequal
// height, or a darkened pixel no strip covers.
bool ComposeStrips(StripCache &c, const StripSprite *strips, int count, int32_t left, int32_t right, int32_t bottom,
                   bool darken) {
  // Eight is the size of the span, run and strip arrays.
  if (count <= 0 || count > 8) return false;
  const int32_t height = strips[0].r.Height();
  int32_t x0 = kScreenWidth, x1 = 0;
  std::array<std::pair<int32_t, int32_t>, 8> spans{};
  for (int i = 0; i < count; ++i) {
    const StripSprite &s = strips[i];
    if (s.r.Empty() || s.r.Height() != height || s.r.top != 0 || s.x < 0 || s.x + s.r.Width() > kScreenWidth)
      return false;
    const Rect r{s.r.left, s.r.top, s.r.right, s.r.bottom};
    // The layer is later copied without a colour key, so a keyed pixel would cover the background
    // instead of letting it through. The bounds are tested first because AnyKeyed looks at the
    // picture's pixels.
    if (r.right > PlaySurface->Width() || r.bottom > PlaySurface->Height() || PlaySurface->AnyKeyed(r)) return false;
    spans[static_cast<size_t>(i)] = {s.x, s.x + s.r.Width()};
    x0 = std::min(x0, s.x);
    x1 = std::max(x1, s.x + s.r.Width());
  }
  if (height > kScreenHeight) return false;
  // Sorted by left edge, the spans can be merged in a single pass.
  std::sort(spans.begin(), spans.begin() + count);
  c.runCount = 0;
  for (int i = 0; i < count; ++i) {
    const auto span = spans[static_cast<size_t>(i)];
    // Touching spans join too: 100 to 132 and 132 to 151 become one run from 100 to 151.
    if (c.runCount > 0 && span.first <= c.runs[static_cast<size_t>(c.runCount - 1)].second) {
      auto &last = c.runs[static_cast<size_t>(c.runCount - 1)];
      last.second = std::max(last.second, span.second);
    } else {
      c.runs[static_cast<size_t>(c.runCount++)] = span;
    }
  }
  const int32_t l = std::max(left, 0), r = std::min(right, kScreenWidth), b = std::min(bottom, kScreenHeight);
  if (darken && l < r && b > 0) {
    // Every darkened pixel must come from a strip.
    if (b > height) return false;
    bool inside = false;
    // Runs are already merged, so a fully covered range must lie within a single one.
    for (int i = 0; i < c.runCount; ++i)
      inside = inside || (c.runs[static_cast<size_t>(i)].first <= l && r <= c.runs[static_cast<size_t>(i)].second);
    if (!inside) return false;
  }
  const int32_t width = x1 - x0;
  // A layer of the right size is reused and simply drawn over.
  if (!c.layer || c.layer->Width() != width || c.layer->Height() != height) {
    ReleaseSurface(c.layer);
    c.layer = Surface::Create(width, height);
    if (!c.layer) return false;
  }
  for (int i = 0; i < count; ++i) {
    const Rect from{strips[i].r.left, strips[i].r.top, strips[i].r.right, strips[i].r.bottom};
    c.layer->BltFast(strips[i].x - x0, 0, PlaySurface, &from, DDBLTFAST_SRCCOLORKEY);
  }
  if (darken)
    for (int32_t y = 0; y < b && l < r; ++y) DarkenRow(c.layer->Row(y) + (l - x0), r - l, 128);
  // What the layer was made from is recorded only once composing has succeeded.
  c.fromSerial = PlaySurface->Serial();
  c.fromVersion = PlaySurface->ContentVersion();
  std::copy_n(strips, count, c.strips.begin());
  c.count = count;
  c.left = left;
  c.right = right;
  c.bottom = bottom;
  c.darken = darken;
  c.x0 = x0;
  c.height = height;
  return true;
}

}  // namespace

void DrawLaneStrips(int group, const StripSprite *strips, int count, int32_t left, int32_t right, int32_t bottom,
                    bool darken) {
  if (!backBuffer || !PlaySurface) return;
  // The lowest bit of the group picks one of the two caches.
  StripCache &c = stripCaches[static_cast<size_t>(group & 1)];
  const bool current = c.layer && c.count == count && c.fromSerial == PlaySurface->Serial() &&
                       c.fromVersion == PlaySurface->ContentVersion() && c.left == left && c.right == right &&
                       c.bottom == bottom && c.darken == darken && SameStrips(c, strips, count);
  if (current || ComposeStrips(c, strips, count, left, right, bottom, darken)) {
    for (int i = 0; i < c.runCount; ++i) {
      const auto [a, b] = c.runs[static_cast<size_t>(i)];
      // Only covered columns are copied, so gaps between strips keep what is already on the back
      // buffer.
      const Rect from{a - c.x0, 0, b - c.x0, c.height};
      backBuffer->BltFast(a, 0, c.layer, &from, 0);
    }
    return;
  }
  // A failed attempt may already have rewritten the runs or the layer while the old strips are
  // still on record. Without this mark, a return to those strips would match and copy the wrong
  // columns.
  c.count = -1;
  for (int i = 0; i < count; ++i) DrawPlaySprite(strips[i].x, 0, strips[i].r);
  if (darken) DarkenRect(left, 0, right, bottom, 128);
}

void DrawPlaySprite(int32_t x, int32_t y, skin::Rect r) { Sprite(PlaySurface, x, y, r); }
void DrawFontSprite(int32_t x, int32_t y, skin::Rect r) { Sprite(FontSurface, x, y, r); }

// Scales the rectangle to the target area, colour key respected; an empty or reversed target draws
// nothing.
void StretchPlaySprite(int32_t left, int32_t top, int32_t right, int32_t bottom, skin::Rect r) {
  if (!PlaySurface || !backBuffer || r.Empty() || right <= left || bottom <= top) return;
  if (left >= kScreenWidth || top >= kScreenHeight || right <= 0 || bottom <= 0) return;
  Rect to{left, top, right, bottom};
  StretchBlitClipped(backBuffer, &to, PlaySurface, ToRect(r), DDBLT_KEYSRC);
}

bool Textured() { return hwEffects && device3D; }

// The area is clipped to the back buffer, and keep is limited to 0 to 256, so 128 is the middle of
// its range.
void DarkenRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t keep) {
  if (!backBuffer) return;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, backBuffer->Width());
  bottom = std::min(bottom, backBuffer->Height());
  keep = std::clamp(keep, 0, 256);
  if (right <= left) return;
  for (int32_t y = top; y < bottom; ++y) DarkenRow(backBuffer->Row(y) + left, right - left, static_cast<uint32_t>(keep));
}

int32_t JudgeLineY() {
  int32_t offset;
  // The offset is a 32-bit value stored among plain bytes; memcpy reads it whatever its alignment.
  std::memcpy(&offset, &playModifiers.bytes[kLineOffsetByte], sizeof offset);
  // A positive offset raises the line: 30 puts it at row 390.
  return 420 - offset;
}

// Lanes repeat in groups of eight: lane 8 is column 0 and gives 0, lane 11 is column 3 and gives
// 1, lane 12 is column 4 and gives 2.
int LaneKind(int lane) {
  const int column = lane % 8;
  if (column == 0) return 0;
  return column % 2 == 1 ? 1 : 2;
}

int32_t LaneWidth(const LaneLayout &layout, int lane) {
  const int column = lane % 8;
  if (column == 0) return 32;
  // Any key count other than 5 is treated as 7.
  const int n = layout.keyCount == 5 ? 5 : 7;
  const bool scratchRight = (lane < 8 ? options.scratchRight1P : options.scratchRight2P) != 0;
  // In the half layout, odd columns take 10 pixels and even ones 9; with the scratch on the right,
  // the last key gets 10 more, so column 7 of seven keys is 20 wide.
  if (layout.half) return (column % 2 == 1 ? 10 : 9) + (scratchRight && column == n ? 10 : 0);
  return scratchRight && column == n ? 20 : 19;
}
