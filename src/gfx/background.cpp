// Screen backgrounds and the wipe between screens.
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/window.h"

// Keeps one background picture loaded and draws it under each screen, reloading only when the
// wanted id differs from the loaded one or the surface is gone. ScreenTransition works on the
// finished back buffer instead, squeezing a copy of it to the middle and presenting its own frames
// until it is done.
BackgroundId backgroundId = 0;
BackgroundId loadedBackgroundId = 0;
bool backgroundFailed = false;

namespace {

struct BackgroundFile {
  const char *key, *file;
};
constexpr BackgroundFile kBackgrounds[9] = {
    {"KVOTITLEBG", "kvoBack.bmp"},  // 0: unused
    {"KVOTITLEBG", "kvoBack.bmp"},  {"KVOMUSICBG", "kvoMusic.bmp"},   {"KVOCONFIGBG", "kvoBack.bmp"},
    {"KVOSCLEAR", "kvoResult.bmp"}, {"KVOSFAIL", "kvoResult.bmp"},    {"KVOACLEAR", "kvoResult.bmp"},
    {"KVOAFAIL", "kvoResult.bmp"},  {"KVOCOURSEBG", "kvoMusic.bmp"},
};
// An id outside 1-8 keeps the key and file used last.
BackgroundFile lastBackground = kBackgrounds[1];

}  // namespace

void DrawBackground() {
  const bool keep = (backgroundId == loadedBackgroundId && BackgroundSurface) || backgroundId == 999;
  if (!keep) {
    // Id 0 returns before the loaded picture is touched, so going back to the previous id needs no
    // reload.
    if (backgroundId == 0) {
      FillSurface(backBuffer, 0);
      return;
    }
    loadedBackgroundId = backgroundId;
    ReleaseSurface(BackgroundSurface);
    if (backgroundId >= 1 && backgroundId <= 8) lastBackground = kBackgrounds[backgroundId];
    BackgroundSurface = LoadSkinImage(lastBackground.key, lastBackground.file);
    if (!BackgroundSurface) {
      backgroundFailed = true;
      RaiseFatal(0, "Surface file not found.");
      return;
    }
    if (!SelectSurface) SelectSurface = LoadSkinImage("KVOSELECT", "kvoSelect.bmp");
  }
  // Id 999 arrives here with the picture already loaded; if there is none, the screen is filled
  // with 0.
  if (backgroundId != 0 && BackgroundSurface)
    DrawRect(0, 0, BackgroundSurface, 0, 0, kScreenWidth, kScreenHeight, kBlitOpaque);
  else
    FillSurface(backBuffer, 0);
}

void ScreenTransition() {
  if (!backBuffer) return;
  Surface *copy = CreateOffscreenSurface(kScreenWidth, kScreenHeight);
  if (!copy) return;
  copy->BltFast(0, 0, backBuffer, nullptr, DDBLTFAST_WAIT);
  const bool horizontal = CosmeticRandom() % 2 == 1;
  // Each step lasts more than 10 ms, and the caller is blocked for the whole wipe.
  auto frame = [&](const Rect *into) {
    const uint32_t start = timeGetTime();
    FillSurface(backBuffer, 0);
    if (into) backBuffer->Blt(into, copy, nullptr, DDBLT_WAIT);
    Present();
    while (timeGetTime() - start <= 10) SleepMs(1);
  };
  if (horizontal) {
    // Eight frames, from full width down to 280-360; the vertical wipe also takes eight, with 30
    // pixels cut from each side per step.
    for (int32_t left = 0, right = kScreenWidth; right > kScreenWidth / 2; left += 40, right -= 40) {
      const Rect r{left, 0, right, kScreenHeight};
      frame(&r);
    }
  } else {
    for (int32_t top = 0, bottom = kScreenHeight; bottom > kScreenHeight / 2; top += 30, bottom -= 30) {
      const Rect r{0, top, kScreenWidth, bottom};
      frame(&r);
    }
  }
  for (int i = 0; i < 3; ++i) {
    FillSurface(backBuffer, 0);
    Present();
  }
  copy->Release();
}
