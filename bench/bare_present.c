/* The reference beside kvo's presentation: a program that only shows a
 * 640 x 480 picture each frame, on the window surface or on SDL's software
 * renderer. Usage: bare_present surface|software SECONDS. Prints one JSON line:
 * the wall-clock time of its first frame (microseconds since 1970) and its
 * frames per second. */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

int main(int argc, char **argv) {
  int software = argc > 1 && strcmp(argv[1], "software") == 0;
  double seconds = argc > 2 ? atof(argv[2]) : 5.0;
  static Uint32 picture[640 * 480];
  for (int i = 0; i < 640 * 480; ++i) picture[i] = (Uint32)(i * 2654435761u) & 0xFFFFFF;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window *w = SDL_CreateWindow("bare", 0, 0, 640, 480, 0);
  SDL_Renderer *r = software ? SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE) : NULL;
  SDL_Texture *t = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 480) : NULL;
  long long first = 0, frames = 0;
  Uint64 start = 0, end = (Uint64)(seconds * SDL_GetPerformanceFrequency());
  for (SDL_Event e; start == 0 || SDL_GetPerformanceCounter() - start < end; ++frames) {
    while (SDL_PollEvent(&e)) {}
    if (r) {
      SDL_UpdateTexture(t, NULL, picture, 640 * 4);
      SDL_RenderCopy(r, t, NULL, NULL);
      SDL_RenderPresent(r);
    } else {
      SDL_Surface *s = SDL_GetWindowSurface(w);
      for (int y = 0; y < 480 && s; ++y) memcpy((Uint8 *)s->pixels + y * s->pitch, picture + y * 640, 640 * 4);
      SDL_UpdateWindowSurface(w);
    }
    if (start == 0) {
      struct timeval tv;
      gettimeofday(&tv, NULL);
      first = tv.tv_sec * 1000000LL + tv.tv_usec;
      start = SDL_GetPerformanceCounter();
    }
  }
  double fps = (double)(frames - 1) * SDL_GetPerformanceFrequency() / (double)(SDL_GetPerformanceCounter() - start);
  printf("{\"first_frame_us\":%lld,\"fps\":%.1f}\n", first, fps);
  SDL_Quit();
  return 0;
}
