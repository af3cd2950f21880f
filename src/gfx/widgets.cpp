// Small widgets several screens share: level icons, marks and titles.
#include <cstdio>

#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "platform/clock.h"

namespace {

// The swinging spread of the level icons when no count is known.
struct LevelIconSwing {
  // One swing is shared by all callers, so icons drawn in different places move together.
  int32_t spread = 0, spreadStep = 1;
  uint32_t spreadTime = 0;
  bool spreadStarted = false;
};

LevelIconSwing swing;

void DrawIcon(int32_t i, int32_t x, int32_t y) {
  const skin::Rect r = skin::LevelIconRect(i);
  DrawRect(x, y, SelectSurface, r.left, r.top, r.right, r.bottom, kBlitKeyed);
}

}  // namespace

void DrawLevelIcons(int32_t x, int32_t y, int32_t spacing, int32_t count) {
  if (count >= 1) {
    // Above nine icons the spacing shrinks to two thirds. Multiplying before dividing limits
    // rounding loss: spacing 10 puts icon 2 at x + 13, not x + 12.
    for (int32_t i = 0; i < count; ++i)
      DrawIcon(i, count <= 9 ? x + i * spacing : x + (2 * i * spacing) / 3, y);
    return;
  }
  const uint32_t now = timeGetTime();
  if (!swing.spreadStarted) {
    swing.spreadStarted = true;
    swing.spreadTime = now;
  }
  if (now - swing.spreadTime > 15) {
    swing.spreadTime = now;
    // The direction is chosen before the move, so spread runs from 0 up to 21 and back, one pixel
    // per step, however late the call comes.
    if (swing.spread < 1) swing.spreadStep = 1;
    if (swing.spread > 20) swing.spreadStep = -1;
    swing.spread += swing.spreadStep;
  }
  for (int32_t i = 0; i < 8; ++i) DrawIcon(i, x + i * swing.spread, y);
}

void DrawLevelMark(int32_t x, int32_t y, int32_t level) {
  const skin::Rect r = skin::LevelMarkRect(level);
  DrawRect(x, y, FontSurface, r.left, r.top, r.right, r.bottom, kBlitKeyed);
}

void DrawLevelTitle(int32_t x, int32_t y, int32_t level, std::string_view text, int32_t highlighted) {
  DrawLevelMark(x, y, level);
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", level);
  // Each further digit moves the start 4 pixels left: one digit starts at x + 3, two at x - 1.
  DrawText(x - 4 * n + 7, y + 1, digits, 7);
  // Two black copies, offset diagonally by a pixel either way, edge the text. They must come
  // before the coloured copy, which would otherwise be covered.
  DrawGdiText(x + 24, y - 1, text, 0);
  DrawGdiText(x + 26, y + 1, text, 0);
  DrawGdiText(x + 25, y, text, highlighted == 1 ? 0xFFFFFF : 0x7F7F7F);
}

// Presents at once and returns without waiting for a key.
void ShowPressAnyKey() {
  DrawText(5, 460, "PRESS ANY KEY TO CONTINUE~!", 0);
  Present();
}
