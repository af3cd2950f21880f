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
// The window service's SDL side: the one window and whether SDL's video
// subsystem has been started for it.
struct SdlWindow {
  SDL_Window *window = nullptr;
  bool videoStarted = false;
};

SdlWindow mainWindow;

// The program's icon picture, when the build compiled one in.
void SetIcon() {
  if (!FindBitmapResource) return;
  const BitmapResource *icon = FindBitmapResource("#102");
  if (!icon || !icon->data || icon->size == 0) return;
  SDL_Surface *surface = SDL_LoadBMP_RW(SDL_RWFromConstMem(icon->data, static_cast<int>(icon->size)), 1);
  if (!surface) return;
  SDL_SetColorKey(surface, SDL_FALSE, 0);
  SDL_SetWindowIcon(mainWindow.window, surface);
  SDL_FreeSurface(surface);
}

bool StartVideo() {
  if (mainWindow.videoStarted) return true;
  // Ctrl+C in a terminal should end the program as usual, not become a
  // close request the game may refuse.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  mainWindow.videoStarted = true;
  return true;
}

// The dummy and offscreen drivers have no display to show anything on.
bool NoDisplay() {
  const char *driver = mainWindow.videoStarted ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
  if (!driver) return false;
  return SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0;
}

// The bounds of the display that holds (x, y), else of the first display.
bool FullScreenBounds(int x, int y, SDL_Rect *bounds) {
  const SDL_Point point{x, y};
  int index = SDL_GetPointDisplayIndex(&point);
  if (index < 0) index = 0;
  return SDL_GetDisplayBounds(index, bounds) == 0 && bounds->w > 0 && bounds->h > 0;
}

void Translate(const SDL_Event &e) {
  if (e.type != SDL_WINDOWEVENT || !mainWindow.window ||
      e.window.windowID != SDL_GetWindowID(mainWindow.window))
    return;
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

SDL_Window *SdlMainWindow() { return mainWindow.window; }

void WindowBackendCollect(bool wait) {
  if (!mainWindow.videoStarted) return;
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
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, c.c_str(), t.c_str(), mainWindow.window) == 0;
}

bool CreateMainWindow(std::string_view title, const WindowPlacement &p) {
  if (mainWindow.window) return true;
  if (!StartVideo()) return false;
  const std::string t = DisplayUtf8(title);
  // High-density displays give the renderer their drawable's real pixels.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= p.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
  int x = p.x, y = p.y, w = p.clientWidth, h = p.clientHeight;
  SDL_Rect display;
  if (p.fullScreen && FullScreenBounds(p.x, p.y, &display)) {
    // Without a window manager nobody resizes a full-screen window: SDL
    // would lay frames out for the display while the window kept its
    // windowed size, showing a slice. Made display-sized, it covers the
    // display either way.
    x = display.x;
    y = display.y;
    w = display.w;
    h = display.h;
  }
  mainWindow.window = SDL_CreateWindow(t.c_str(), x, y, w, h, flags);
  if (!mainWindow.window) return false;
  SDL_SetWindowMinimumSize(mainWindow.window, 64, 48);
  SetIcon();
  if (p.fullScreen) SDL_ShowCursor(SDL_DISABLE);
  return true;
}

bool MainWindowExists() { return mainWindow.window != nullptr; }

// Showing, raising and focusing the window makes the application the active
// one; drivers without a window manager (dummy, a bare X server) never say so
// themselves. A later loss of focus arrives as a system event.
void ShowMainWindow() {
  if (!mainWindow.window) return;
  SDL_ShowWindow(mainWindow.window);
  SDL_RaiseWindow(mainWindow.window);
  PostWindowMessage({WindowMessageKind::Activate, 1});
}

void FocusMainWindow() {
  if (mainWindow.window) SDL_RaiseWindow(mainWindow.window);
}

// Titles built from chart fields hold the chart's own bytes (mostly Shift-JIS);
// the window manager reads UTF-8, and SDL drops a title that is not.
void SetMainWindowTitle(std::string_view title) {
  if (!mainWindow.window) return;
  const std::string t = DisplayUtf8(title);
  SDL_SetWindowTitle(mainWindow.window, t.c_str());
}

std::string MainWindowTitle() { return mainWindow.window ? SDL_GetWindowTitle(mainWindow.window) : ""; }

WindowBounds MainWindowClientRect() {
  if (!mainWindow.window) return {};
  int w = 0, h = 0;
  SDL_GetWindowSize(mainWindow.window, &w, &h);
  return {0, 0, w, h};
}

WindowBounds MainWindowClientScreenRect() {
  if (!mainWindow.window) return {};
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(mainWindow.window, &x, &y);
  SDL_GetWindowSize(mainWindow.window, &w, &h);
  return {x, y, x + w, y + h};
}

WindowBounds MainWindowOuterRect() {
  WindowBounds r = MainWindowClientScreenRect();
  if (!mainWindow.window) return r;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(mainWindow.window, &top, &left, &bottom, &right) == 0) {
    r.left -= left;
    r.top -= top;
    r.right += right;
    r.bottom += bottom;
  }
  return r;
}

bool MainWindowMaximised() {
  return mainWindow.window && (SDL_GetWindowFlags(mainWindow.window) & SDL_WINDOW_MAXIMIZED);
}

void SetMainWindowCursorHidden(bool hidden) {
  if (mainWindow.videoStarted) SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
}

void DetachInputMethod() {
  if (mainWindow.videoStarted) SDL_StopTextInput();
}

void ReleaseMainWindow() {
  if (!mainWindow.window) return;
  SDL_DestroyWindow(mainWindow.window);
  mainWindow.window = nullptr;
}

void DestroyMainWindow() {
  ReleaseMainWindow();
  PostWindowMessage({WindowMessageKind::Destroy, 0});
}
