// Drawing and presentation costs: composing a play-like frame on the back
// buffer, a plain copy of one frame for comparison, and showing the frame
// stretched to 1280 x 960 through SDL's software renderer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/app_state.h"
#include "frame_reference.h"
#include "gfx/gfx.h"

#ifdef KVO_BENCH_SDL
#include <SDL.h>
#endif

namespace {

// Pictures with some black (keyed) pixels, like skin pictures.
Surface *Picture(int32_t w, int32_t h, uint32_t seed) {
  Surface *s = Surface::Create(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      s->Row(y)[x] = (seed >> 8) % 5 == 0 ? 0 : (seed >> 8) & 0xFFFFFF;
    }
  s->SetColorKey(0, 0);
  return s;
}

struct Scene {
  Scene() {
    hwEffects = false;
    backBuffer = Surface::Create(640, 480);
    FontSurface = Picture(640, 480, 1);
    PlaySurface = Picture(640, 480, 2);
    BackgroundSurface = Picture(640, 480, 3);
    picture = Picture(256, 256, 4);
  }
  ~Scene() {
    ReleaseSurface(backBuffer);
    ReleaseSurface(FontSurface);
    ReleaseSurface(PlaySurface);
    ReleaseSurface(BackgroundSurface);
    ReleaseSurface(picture);
  }
  Surface *picture;
};

// One frame: the background, a 256 x 256 picture stretched into the lane
// area, 300 colour-keyed 32 x 8 notes, and 40 lines of bitmap-font text.
void ComposeFrame(Scene &scene) {
  DrawRect(0, 0, BackgroundSurface, 0, 0, 640, 480, kBlitOpaque);
  Rect d{160, 0, 480, 320};
  StretchBlitClipped(backBuffer, &d, scene.picture, Rect{0, 0, 256, 256}, DDBLT_KEYSRC);
  for (int i = 0; i < 300; ++i) {
    const int32_t lane = i % 16, x = 20 + lane * 38, y = (i * 37) % 470;
    const int32_t left = 143 + 32 * (lane % 3);
    DrawRect(x, y, PlaySurface, left, 159, left + 32, 167, kBlitKeyed);
  }
  for (int line = 0; line < 40; ++line) DrawText(4, line * 12, "SCORE 0012345 COMBO 0123 BPM 150", line % 2);
}

void BM_BlitFrame(benchmark::State &state) {
  Scene scene;
  frame_reference::RunAgainstMemcpy(state, [&] {
    ComposeFrame(scene);
    benchmark::DoNotOptimize(backBuffer->Row(0));
    benchmark::ClobberMemory();
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlitFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State &state) {
  std::vector<uint32_t> from(640 * 480, 0x123456), to(640 * 480);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

#ifdef KVO_BENCH_SDL
// What the SDL presentation does per frame: upload the back buffer to a
// streaming texture and let the renderer stretch it over the window.
void BM_Present(benchmark::State &state) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no SDL video");
    return;
  }
  SDL_Window *window = SDL_CreateWindow("kvo bench", 0, 0, 1280, 960, SDL_WINDOW_HIDDEN);
  SDL_Renderer *renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture *texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 480) : nullptr;
  if (!texture) {
    state.SkipWithError(SDL_GetError());
  } else {
    Surface *frame = Picture(640, 480, 5);
    frame_reference::RunAgainstMemcpy(state, [&] {
      SDL_UpdateTexture(texture, nullptr, frame->Row(0), 640 * 4);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    });
    frame->Release();
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_Present)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
