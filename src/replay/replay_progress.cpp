// The frame the codec draws while a replay is saved or loaded.
#include "gfx/gfx.h"
#include "replay/replay.h"

void DrawReplayProgress(bool saving, int32_t width) {
  if (!backBuffer) return;
  FillSurface(backBuffer, 0);
  DrawText(5, 455, saving ? "NOW REPLAY SAVING..." : "NOW REPLAY LOADING...", 7);
  FillRectClipped(backBuffer, 0, 477, 639, 479, 0x00007D);  // the track, dark blue
  FillRectClipped(backBuffer, 0, 476, width, 478, 0xFFFFFF);
  Present();
}
