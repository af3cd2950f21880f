// The SDL window of the window service, for the other SDL backend files
// (presentation makes its renderer on it, input reads its keyboard focus).
#pragma once
#include <SDL.h>

// The main window, or nullptr while none exists.
SDL_Window *SdlMainWindow();
