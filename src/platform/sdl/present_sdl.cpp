// Presentation on the SDL window: the back buffer goes to a streaming texture
// that the renderer scales into the client area (or the screen) with its 4:3
// shape kept, letterboxed in black.
#include <SDL.h>

#include "platform/present.h"
#include "platform/sdl/sdl_window.h"

namespace {

SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;
bool presentFullScreen = false;
int vsyncOn = -1;  // -1 not yet chosen

bool MakeTexture() {
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
  return texture != nullptr;
}

}  // namespace

PresentResult PresentOpen(bool fullScreen, int32_t backBuffers) {
  (void)backBuffers;
  SDL_Window *window = SdlMainWindow();
  if (!window) return PresentResult::NoDisplay;
  presentFullScreen = fullScreen;
  if (fullScreen && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    return PresentResult::NoMode;
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) return PresentResult::NoRenderer;
  // Point sampling keeps the 640 x 480 picture's pixel edges crisp.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (!MakeTexture()) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    return PresentResult::NoBackBuffer;
  }
  vsyncOn = -1;
  return PresentResult::Ok;
}

void PresentFrame(const Surface &frame, int32_t flipMethod) {
  if (!renderer || !texture) return;
  // Only a full-screen flip waits for the retrace; the blit methods (and
  // every method in a window) show the frame at once.
  const int wantVsync = presentFullScreen && flipMethod == 0 ? 1 : 0;
  if (wantVsync != vsyncOn) {
    SDL_RenderSetVSync(renderer, wantVsync);
    vsyncOn = wantVsync;
  }
  SDL_UpdateTexture(texture, nullptr, frame.Row(0), frame.Width() * 4);
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
  const PresentRect r = LetterboxRect(outWidth, outHeight);
  const SDL_Rect dest{r.x, r.y, r.width, r.height};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, &dest);
  SDL_RenderPresent(renderer);
  // The waiting methods return only when the frame has been handed over.
  const bool waitDone = flipMethod == 0 || flipMethod == 2 || (!presentFullScreen && flipMethod == 1);
  if (waitDone) SDL_RenderFlush(renderer);
}

void PresentRestore() {
  if (renderer && !texture) MakeTexture();
}

void PresentClose() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  texture = nullptr;
  renderer = nullptr;
}
