// Input probe: a window of its own on the SDL backend that prints every scan
// code and every action as it goes down, one line each, so a script can press
// real keys and check what the game would see. Ends on CURSOR CANCEL or after
// the number of seconds given as its argument (default 30).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "app/app_state.h"
#include "input/input.h"
#include "platform/clock.h"

int main(int argc, char **argv) {
  const uint32_t seconds = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 30;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "no display: %s\n", SDL_GetError());
    return 2;
  }
  SDL_Window *window = SDL_CreateWindow("kvo input probe", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
  if (!window) {
    std::fprintf(stderr, "no window: %s\n", SDL_GetError());
    return 2;
  }
  appActive = true;
  DefaultBindings();
  if (!OpenInput()) {
    std::fprintf(stderr, "no keyboard\n");
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::array<uint8_t, kKeyCount> previous{};
  const uint32_t start = timeGetTime();
  bool done = false;
  while (!done && timeGetTime() - start < seconds * 1000) {
    PollInput();
    // The probe is its own window loop: drain what the poll collected.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) done = true;
    }
    for (int k = 1; k < kKeyCount; ++k) {
      if ((keyState[k] & 0x80) && !(previous[k] & 0x80)) std::printf("key %d\n", k);
    }
    previous = keyState;
    for (int a = 0; a < kActionCount; ++a) {
      if (ActionDown(a, false)) {
        std::printf("action %d\n", a);
        if (a == CursorCancel) done = true;
      }
    }
    std::fflush(stdout);
    SleepMs(2);
  }
  CloseInput();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return done ? 0 : 1;
}
