// Sprites cut from the skin pictures by the shared rectangle map, and the
// geometry every part of the play screen shares.
#include <algorithm>
#include <cstring>

#include "app/app_state.h"
#include "platform/surface_rows.h"
#include "play/screen_draw.h"
#include "settings/option_block.h"

namespace {

Rect ToRect(skin::Rect r) { return Rect{r.left, r.top, r.right, r.bottom}; }

void Sprite(Surface *from, int32_t x, int32_t y, skin::Rect r) {
  if (!from || !backBuffer || r.Empty()) return;
  if (x >= kScreenWidth || y >= kScreenHeight || x + r.Width() <= 0 || y + r.Height() <= 0) return;
  FastBlitClipped(backBuffer, x, y, from, ToRect(r), kBlitKeyed);
}

}  // namespace

void DrawPlaySprite(int32_t x, int32_t y, skin::Rect r) { Sprite(PlaySurface, x, y, r); }
void DrawFontSprite(int32_t x, int32_t y, skin::Rect r) { Sprite(FontSurface, x, y, r); }

void StretchPlaySprite(int32_t left, int32_t top, int32_t right, int32_t bottom, skin::Rect r) {
  if (!PlaySurface || !backBuffer || r.Empty() || right <= left || bottom <= top) return;
  if (left >= kScreenWidth || top >= kScreenHeight || right <= 0 || bottom <= 0) return;
  Rect to{left, top, right, bottom};
  StretchBlitClipped(backBuffer, &to, PlaySurface, ToRect(r), DDBLT_KEYSRC);
}

bool Textured() { return hwEffects && device3D; }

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
  std::memcpy(&offset, &playModifiers.bytes[kLineOffsetByte], sizeof offset);
  return 420 - offset;
}

int LaneKind(int lane) {
  const int column = lane % 8;
  if (column == 0) return 0;
  return column % 2 == 1 ? 1 : 2;
}

int32_t LaneWidth(const LaneLayout &layout, int lane) {
  (void)layout;
  const int column = lane % 8;
  if (column == 0) return 32;
  const int n = playLoop.keyCount == 5 ? 5 : 7;
  const bool scratchRight = (lane < 8 ? options.scratchRight1P : options.scratchRight2P) != 0;
  if (halfLayout) return (column % 2 == 1 ? 10 : 9) + (scratchRight && column == n ? 10 : 0);
  return scratchRight && column == n ? 20 : 19;
}
