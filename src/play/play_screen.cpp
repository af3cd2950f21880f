// The lane layout of the play screen, and the measure lines with the long
// notes drawn over them.
#include <algorithm>
#include <cstdio>

#include "chart/chart.h"
#include "gfx/gfx.h"
#include "play/play.h"
#include "play/screen_draw.h"
#include "settings/option_block.h"


void ComputeLayout(LaneLayout &layout, int32_t keyCount, int32_t x) {
  layout.keyCount = keyCount;
  const bool seven = keyCount != 5;
  const int n = seven ? 7 : 5;
  const bool centre = options.dpStyle == 0;
  if (options.playMode == 3) {
    if (layout.half && centre) {
      layout.panelX = seven ? 200 : 0;
      layout.shift1 = seven ? 177 : 196;
      layout.shift2 = -layout.shift1;
    } else if (layout.half) {
      layout.panelX = 400;
      layout.shift1 = 0;
      layout.shift2 = seven ? -354 : -392;
    } else if (centre) {
      layout.panelX = 200;
      layout.shift1 = seven ? 120 : 158;
      layout.shift2 = -layout.shift1;
    } else {
      layout.panelX = 400;
      layout.shift1 = 0;
      layout.shift2 = seven ? -240 : -316;
    }
  } else {
    layout.shift1 = x;
    layout.shift2 = -x;
    layout.panelX = 200;
  }
  layout.left1 = layout.shift1 + 24;
  layout.right1 = layout.shift1 + (layout.half ? (seven ? 130 : 111) : (seven ? 187 : 149));
  layout.left2 = layout.shift2 + (layout.half ? (seven ? 509 : 528) : (seven ? 452 : 490));
  layout.right2 = layout.shift2 + 615;
  layout.columnAt.fill(0);
  for (int group = 0; group < 2; ++group) {
    const bool scratchRight = (group == 0 ? options.scratchRight1P : options.scratchRight2P) != 0;
    int32_t px = group == 0 ? layout.left1 : layout.left2;
    for (int pos = 0; pos <= n; ++pos) {
      const int column = scratchRight ? (pos < n ? pos + 1 : 0) : pos;
      layout.columnAt[group * 8 + pos] = static_cast<uint8_t>(column);
      layout.laneX[group * 8 + column] = px;
      int32_t width;
      if (column == 0) {
        width = 32;
      } else if (layout.half) {
        width = column % 2 == 1 ? 10 : 9;
        if (scratchRight && column == n) width += 10;
      } else {
        width = (scratchRight && column == n) ? 20 : 19;
      }
      px += width;
    }
  }
  const int32_t end = options.playMode == 3 ? layout.right2 : layout.right1;
  const int32_t c = layout.left1 + (end - layout.left1) / 2;
  layout.centreX = c;
  layout.judgeX = c - 52;
}

void DrawMeasureLines(const PlayState &play, const Chart &chart, int stage) {
  ScreenMeasureLines(play, chart, stage);
  ScreenLongNotes(play, chart);
}
