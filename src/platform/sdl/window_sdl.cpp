// SDL window: one resizable window (or a full-screen one), its system events
// turned into our window messages, and SDL's message box.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/resources.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_window.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_backend.h"

// Weak: small SDL programs (probes) link the window without the resources.
extern const BitmapResource *FindBitmapResource(std::string_view name) __attribute__((weak));

namespace {
SDL_Window *window = nullptr;

// The program's icon picture, when the build compiled one in.
void SetIcon() {
  if (!FindBitmapResource) return;
  const BitmapResource *icon = FindBitmapResource("#102");
  if (!icon || !icon->data || icon->size == 0) return;
  SDL_Surface *surface = SDL_LoadBMP_RW(SDL_RWFromConstMem(icon->data, static_cast<int>(icon->size)), 1);
  if (!surface) return;
  SDL_SetColorKey(surface, SDL_FALSE, 0);
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}
bool videoStarted = false;

bool StartVideo() {
  if (videoStarted) return true;
  // Ctrl+C in a terminal should end the program as usual, not become a
  // close request the game may refuse.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  videoStarted = true;
  return true;
}

// The dummy and offscreen drivers have no display to show anything on.
bool NoDisplay() {
  const char *driver = videoStarted ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
  if (!driver) return false;
  return SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0;
}

void Translate(const SDL_Event &e) {
  if (e.type != SDL_WINDOWEVENT || !window || e.window.windowID != SDL_GetWindowID(window)) return;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      PostWindowMessage({WindowMessageKind::Close, 0});
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      PostWindowMessage({WindowMessageKind::Activate, 1});
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      PostWindowMessage({WindowMessageKind::Activate, 0});
      break;
    case SDL_WINDOWEVENT_MOVED:
      PostWindowMessage({WindowMessageKind::Move, 0});
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      PostWindowMessage({WindowMessageKind::Size, MainWindowMaximised() ? 1 : 0});
      break;
    case SDL_WINDOWEVENT_ENTER:
      PostWindowMessage({WindowMessageKind::SetCursor, 0});
      break;
    default:
      break;
  }
}
}  // namespace

SDL_Window *SdlMainWindow() { return window; }

void WindowBackendCollect(bool wait) {
  if (!videoStarted) return;
  if (wait) SDL_WaitEvent(nullptr);
  SDL_PumpEvents();
  SDL_Event events[64];
  int n;
  while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_QUIT, SDL_SYSWMEVENT)) > 0) {
    for (int i = 0; i < n; ++i) Translate(events[i]);
  }
  // Input reads device state and latches the presses of key and button
  // events; every other event is dropped so the system queue never fills up
  // (a full queue would lose window events).
  SdlInputTakeEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_LASTEVENT);
}

bool WindowBackendMessageBox(std::string_view caption, std::string_view text) {
  if (NoDisplay()) return false;
  std::string c(caption), t(text);
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, c.c_str(), t.c_str(), window) == 0;
}

bool CreateMainWindow(std::string_view title, const WindowPlacement &p) {
  if (window) return true;
  if (!StartVideo()) return false;
  const std::string t = DisplayUtf8(title);
  Uint32 flags = SDL_WINDOW_HIDDEN;
  flags |= p.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
  window = SDL_CreateWindow(t.c_str(), p.x, p.y, p.clientWidth, p.clientHeight, flags);
  if (!window) return false;
  SDL_SetWindowMinimumSize(window, 64, 48);
  SetIcon();
  if (p.fullScreen) SDL_ShowCursor(SDL_DISABLE);
  return true;
}

bool MainWindowExists() { return window != nullptr; }

// Showing, raising and focusing the window makes the application the active
// one; drivers without a window manager (dummy, a bare X server) never say so
// themselves. A later loss of focus arrives as a system event.
void ShowMainWindow() {
  if (!window) return;
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  PostWindowMessage({WindowMessageKind::Activate, 1});
}

void FocusMainWindow() {
  if (window) SDL_RaiseWindow(window);
}

// Titles built from chart fields hold the chart's own bytes (mostly Shift-JIS);
// the window manager reads UTF-8, and SDL drops a title that is not.
void SetMainWindowTitle(std::string_view title) {
  if (!window) return;
  const std::string t = DisplayUtf8(title);
  SDL_SetWindowTitle(window, t.c_str());
}

std::string MainWindowTitle() { return window ? SDL_GetWindowTitle(window) : ""; }

WindowBounds MainWindowClientRect() {
  if (!window) return {};
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  return {0, 0, w, h};
}

WindowBounds MainWindowClientScreenRect() {
  if (!window) return {};
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  return {x, y, x + w, y + h};
}

WindowBounds MainWindowOuterRect() {
  WindowBounds r = MainWindowClientScreenRect();
  if (!window) return r;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
    r.left -= left;
    r.top -= top;
    r.right += right;
    r.bottom += bottom;
  }
  return r;
}

bool MainWindowMaximised() { return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED); }

void SetMainWindowCursorHidden(bool hidden) {
  if (videoStarted) SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
}

void DetachInputMethod() {
  if (videoStarted) SDL_StopTextInput();
}

void ReleaseMainWindow() {
  if (!window) return;
  SDL_DestroyWindow(window);
  window = nullptr;
}

void DestroyMainWindow() {
  ReleaseMainWindow();
  PostWindowMessage({WindowMessageKind::Destroy, 0});
}
