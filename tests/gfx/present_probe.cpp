// Probe for the SDL presentation: opens the main window, draws four coloured
// quadrants into the back buffer and presents them by every FLIP method after
// resizing the window to 800 x 600 (or, given "full", in full screen), then
// waits to be photographed. Prints "ready" once the picture is on screen.
// A second argument WxH sizes the window otherwise.
#include <cstdio>
#include <string_view>

#include "app/app_state.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window.h"
#include "settings/option_block.h"

int main(int argc, char **argv) {
  const bool full = argc > 1 && std::string_view(argv[1]) == "full";
  WindowPlacement placement;
  placement.x = 0;
  placement.y = 0;
  placement.fullScreen = full;
  fullScreen = full;
  if (!CreateMainWindow("kvo present probe", placement)) return 2;
  ShowMainWindow();
  if (!OpenDisplay()) {
    std::printf("open failed: %s\n", displayMessage.c_str());
    return 3;
  }
  FillRectClipped(backBuffer, 0, 0, 319, 239, 0x0000FF);      // red
  FillRectClipped(backBuffer, 320, 0, 639, 239, 0x00FF00);    // green
  FillRectClipped(backBuffer, 0, 240, 319, 479, 0xFF0000);    // blue
  FillRectClipped(backBuffer, 320, 240, 639, 479, 0xFFFFFF);  // white
  int width = 800, height = 600;
  if (argc > 2) std::sscanf(argv[2], "%dx%d", &width, &height);
  if (!full) SDL_SetWindowSize(SdlMainWindow(), width, height);
  for (int round = 0; round < 40; ++round) {
    WindowMessage m;
    while (TakeWindowMessage(&m)) {
    }
    options.flip = static_cast<int8_t>(round % 4);
    Present();
    SleepMs(20);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (int i = 0; i < 150; ++i) {
    WindowMessage m;
    while (TakeWindowMessage(&m)) {
    }
    Present();
    SleepMs(20);
  }
  CloseDisplay();
  DestroyMainWindow();
  return 0;
}
