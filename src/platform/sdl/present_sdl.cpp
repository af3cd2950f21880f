// Presentation on the SDL window: the back buffer scaled into the client area
// (or the screen) as the chosen scaling says (window_letterbox.cpp), the rest
// black, by the fastest way the machine has:
// - a renderer on a real graphics processor, when the machine has one (a
//   device node of a graphics driver); without one no accelerated renderer
//   is made at all, since on Mesa's software rasterisers it only costs
//   start-up time and memory;
// - otherwise, in a window, the window's own surface (on X11 the
//   shared-memory image) filled by our nearest-pixel scaler for whole
//   multiples or SDL's linear stretch for smooth scaling: SDL's software
//   renderer would draw into that same surface after one more copy;
// - in full screen, a renderer (the FLIP method may ask for the retrace,
//   which only a renderer waits for).
// KVO_PRESENT=gpu, software or surface chooses the way itself.
#include <SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/present.h"
#include "platform/sdl/sdl_window.h"
#include "platform/surface_rows.h"

namespace {

enum class Way { None, Renderer, WindowSurface };

// Everything presentation holds: the way chosen, SDL's renderer and texture
// for it, and the window surface's last shape.
struct SdlPresentation {
  Way way = Way::None;
  const char *wayName = "none";
  SDL_Renderer *renderer = nullptr;
  SDL_Texture *texture = nullptr;
  bool presentFullScreen = false;
  int vsyncOn = -1;  // -1 not yet chosen
  int textureSmooth = -1;  // the texture's filter: 1 linear, 0 nearest, -1 not yet set
  int64_t firstFrameMicros = 0;
  // The window surface's last shape: a new or resized surface is cleared
  // whole once, later frames write only the picture's rectangle.
  SDL_Surface *lastSurface = nullptr;
  int lastWidth = 0, lastHeight = 0;
  PresentRect lastRect{0, 0, 0, 0};
  PresentScaling lastScaling = PresentScaling::Fit;
  std::vector<int32_t> columns;      // source column of each picture column
  SDL_Surface *frameWrap = nullptr;  // the frame's pixels, for SDL's converting blit
  const void *frameWrapPixels = nullptr;
};

SdlPresentation shown;

void NoteFrameShown() {
  if (shown.firstFrameMicros != 0) return;
  shown.firstFrameMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
}

bool MakeTexture() {
  if (shown.texture) SDL_DestroyTexture(shown.texture);
  shown.texture =
      SDL_CreateTexture(shown.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
  shown.textureSmooth = -1;
  return shown.texture != nullptr;
}

void DropRenderer() {
  if (shown.texture) SDL_DestroyTexture(shown.texture);
  if (shown.renderer) SDL_DestroyRenderer(shown.renderer);
  shown.texture = nullptr;
  shown.renderer = nullptr;
}

void DropSurfaceState() {
  if (shown.frameWrap) SDL_FreeSurface(shown.frameWrap);
  shown.frameWrap = nullptr;
  shown.frameWrapPixels = nullptr;
  shown.lastSurface = nullptr;
  shown.lastWidth = shown.lastHeight = 0;
}

// An OpenGL renderer on Mesa's software rasterisers calls itself
// accelerated; its GL_RENDERER string says what it is.
bool RunsOnGraphicsProcessor(SDL_Renderer *r) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED)) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return true;
  using GetString = const unsigned char *(*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned kGlRenderer = 0x1F01;
  const char *name = getString ? reinterpret_cast<const char *>(getString(kGlRenderer)) : nullptr;
  if (!name) return false;
  for (const char *soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "lavapipe"})
    if (std::strstr(name, soft)) return false;
  return true;
}

// A graphics processor's device node the program may open: a DRM render or
// card node, or the proprietary NVIDIA driver's. Only then is an accelerated
// renderer worth making.
bool GraphicsDeviceExists() {
  if (access("/dev/nvidia0", R_OK | W_OK) == 0) return true;
  DIR *dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (const dirent *e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.substr(0, 7) != "renderD" && name.substr(0, 4) != "card") continue;
    const std::string node = "/dev/dri/" + std::string(name);
    if (access(node.c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool OpenRenderer(SDL_Window *window, Uint32 flags) {
  DropRenderer();
  shown.renderer = SDL_CreateRenderer(window, -1, flags);
  if (!shown.renderer) return false;
  if (!MakeTexture()) {
    DropRenderer();
    return false;
  }
  shown.way = Way::Renderer;
  shown.vsyncOn = -1;
  return true;
}

bool SurfaceUsable(SDL_Window *window) {
  DropSurfaceState();
  return SDL_GetWindowSurface(window) != nullptr;
}

// The picture into the window surface. Our frame is XRGB like a 32-bit X11
// window's pixels: scaled by our own nearest-pixel rows; any other window
// format goes through SDL's converting blit.
// The frame's pixels as an SDL surface of `format` (our XRGB read as is), for
// SDL's blits; made again when the frame or the format changes.
SDL_Surface *FrameWrap(const Surface &frame, Uint32 format) {
  if (shown.frameWrap && shown.frameWrapPixels == frame.Row(0) && shown.frameWrap->format->format == format)
    return shown.frameWrap;
  if (shown.frameWrap) SDL_FreeSurface(shown.frameWrap);
  shown.frameWrap = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t *>(frame.Row(0)), frame.Width(),
                                                       frame.Height(), 32, frame.Width() * 4, format);
  shown.frameWrapPixels = shown.frameWrap ? frame.Row(0) : nullptr;
  return shown.frameWrap;
}

bool ShowOnSurface(SDL_Window *window, const Surface &frame) {
  SDL_Surface *ws = SDL_GetWindowSurface(window);
  if (!ws) return false;
  const PresentScaling scaling = CurrentPresentScaling();
  const PresentRect r = LetterboxRect(ws->w, ws->h, scaling);
  // A new size or scaling lays the picture out again and clears the bars.
  const bool reshaped = ws != shown.lastSurface || ws->w != shown.lastWidth || ws->h != shown.lastHeight ||
                        scaling != shown.lastScaling;
  const Uint32 format = ws->format->format;
  const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  const bool smooth = PresentScalingSmooth(scaling) && (r.width != frame.Width() || r.height != frame.Height());
  if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return false;
  if (reshaped) {
    SDL_FillRect(ws, nullptr, 0);
    shown.lastSurface = ws;
    shown.lastWidth = ws->w;
    shown.lastHeight = ws->h;
    shown.lastRect = r;
    shown.lastScaling = scaling;
    shown.columns.resize(static_cast<size_t>(r.width > 0 ? r.width : 0));
    // Picture column i shows frame column (2i + 1) * 640 / (2 * width):
    // a whole multiple repeats every column the same number of times.
    for (int i = 0; i < r.width; ++i)
      shown.columns[static_cast<size_t>(i)] = static_cast<int32_t>(
          (2 * static_cast<int64_t>(i) + 1) * frame.Width() / (2 * static_cast<int64_t>(r.width)));
  }
  if (r.width > 0 && r.height > 0) {
    if (direct && smooth) {
      // Linear filtering needs both sides in one format; XRGB and ARGB
      // differ only in the byte the window ignores.
      if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
      SDL_Rect dest{r.x, r.y, r.width, r.height};
      SDL_Surface *wrap = FrameWrap(frame, format);
      if (wrap) SDL_SoftStretchLinear(wrap, nullptr, ws, &dest);
      if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return false;
    } else if (direct) {
      auto *pixels = static_cast<uint8_t *>(ws->pixels);
      const uint32_t *previous = nullptr;
      int previousRow = -1;
      for (int j = 0; j < r.height; ++j) {
        const int sy = static_cast<int>((2 * static_cast<int64_t>(j) + 1) * frame.Height() /
                                        (2 * static_cast<int64_t>(r.height)));
        auto *to = reinterpret_cast<uint32_t *>(pixels + static_cast<size_t>(r.y + j) * ws->pitch) + r.x;
        if (sy == previousRow) {
          std::memcpy(to, previous, static_cast<size_t>(r.width) * 4);
        } else if (r.width == frame.Width()) {
          std::memcpy(to, frame.Row(sy), static_cast<size_t>(r.width) * 4);
        } else {
          GatherRow(to, frame.Row(sy), shown.columns.data(), r.width);
        }
        previous = to;
        previousRow = sy;
      }
    } else {
      // Another window format: SDL's converting blit, nearest pixels only.
      if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
      SDL_Rect dest{r.x, r.y, r.width, r.height};
      SDL_Surface *wrap = FrameWrap(frame, SDL_PIXELFORMAT_RGB888);
      if (wrap) SDL_BlitScaled(wrap, nullptr, ws, &dest);
      if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return false;
    }
  }
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  if (reshaped) return SDL_UpdateWindowSurface(window) == 0;
  const SDL_Rect area{r.x, r.y, r.width, r.height};
  return SDL_UpdateWindowSurfaceRects(window, &area, 1) == 0;
}

void ShowOnRenderer(const Surface &frame) {
  SDL_UpdateTexture(shown.texture, nullptr, frame.Row(0), frame.Width() * 4);
  const PresentScaling scaling = CurrentPresentScaling();
  const int smooth = PresentScalingSmooth(scaling) ? 1 : 0;
  if (smooth != shown.textureSmooth) {
    SDL_SetTextureScaleMode(shown.texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    shown.textureSmooth = smooth;
  }
  // The output in pixels, asked every frame: after a resize, a switch to full
  // screen or on a high-density display it differs from the window's size.
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(shown.renderer, &outWidth, &outHeight);
  const PresentRect r = LetterboxRect(outWidth, outHeight, scaling);
  const SDL_Rect dest{r.x, r.y, r.width, r.height};
  SDL_SetRenderDrawColor(shown.renderer, 0, 0, 0, 255);
  SDL_RenderClear(shown.renderer);
  SDL_RenderCopy(shown.renderer, shown.texture, nullptr, &dest);
  SDL_RenderPresent(shown.renderer);
}

bool UseSurface(SDL_Window *window) {
  DropRenderer();
  if (!SurfaceUsable(window)) return false;
  shown.way = Way::WindowSurface;
  shown.wayName = "surface";
  return true;
}

}  // namespace

PresentResult PresentOpen(bool fullScreen, int32_t backBuffers) {
  (void)backBuffers;
  SDL_Window *window = SdlMainWindow();
  if (!window) return PresentResult::NoDisplay;
  shown.presentFullScreen = fullScreen;
  if (fullScreen && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    return PresentResult::NoMode;
  // The window's surface, and the software renderer drawing into it, stay
  // the system's plain framebuffer (on X11 the shared-memory image): SDL
  // would otherwise put an OpenGL context behind it, on a machine without a
  // graphics processor Mesa's software rasteriser.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  shown.way = Way::None;
  shown.wayName = "none";
  const char *wanted = std::getenv("KVO_PRESENT");
  const std::string_view choice = wanted ? wanted : "";
  bool ok = false;
  if (choice == "gpu") {
    ok = OpenRenderer(window, SDL_RENDERER_ACCELERATED);
    if (ok) shown.wayName = "gpu";
  } else if (choice == "software") {
    ok = OpenRenderer(window, SDL_RENDERER_SOFTWARE);
    if (ok) shown.wayName = "software";
  } else if (choice == "surface") {
    ok = UseSurface(window);
  } else if (GraphicsDeviceExists() && OpenRenderer(window, SDL_RENDERER_ACCELERATED) &&
             RunsOnGraphicsProcessor(shown.renderer)) {
    ok = true;
    shown.wayName = "gpu";
  } else if (fullScreen && shown.renderer) {
    ok = true;
    shown.wayName = "software-gl";
  } else if (fullScreen) {
    ok = OpenRenderer(window, SDL_RENDERER_SOFTWARE);
    if (ok) shown.wayName = "software";
  } else {
    ok = UseSurface(window);
  }
  // Whatever was asked, any way that works beats none.
  if (!ok) ok = OpenRenderer(window, SDL_RENDERER_SOFTWARE) || UseSurface(window);
  if (!ok) {
    shown.way = Way::None;
    return shown.renderer ? PresentResult::NoBackBuffer : PresentResult::NoRenderer;
  }
  if (shown.way == Way::Renderer && std::strcmp(shown.wayName, "none") == 0) shown.wayName = "software";
  return PresentResult::Ok;
}

void PresentFrame(const Surface &frame, int32_t flipMethod) {
  SDL_Window *window = SdlMainWindow();
  if (shown.way == Way::WindowSurface) {
    // SDL_UpdateWindowSurface hands the picture to the display at once; it
    // never waits for the retrace.
    if (window && ShowOnSurface(window, frame)) NoteFrameShown();
    return;
  }
  if (!shown.renderer || !shown.texture) return;
  // Only a full-screen flip waits for the retrace; the blit methods (and
  // every method in a window) show the frame at once.
  const int wantVsync = shown.presentFullScreen && flipMethod == 0 ? 1 : 0;
  if (wantVsync != shown.vsyncOn) {
    SDL_RenderSetVSync(shown.renderer, wantVsync);
    shown.vsyncOn = wantVsync;
  }
  ShowOnRenderer(frame);
  // The waiting methods return only when the frame has been handed over.
  const bool waitDone = flipMethod == 0 || flipMethod == 2 || (!shown.presentFullScreen && flipMethod == 1);
  if (waitDone) SDL_RenderFlush(shown.renderer);
  NoteFrameShown();
}

void PresentRestore() {
  if (shown.way == Way::Renderer && shown.renderer && !shown.texture) MakeTexture();
  if (shown.way == Way::WindowSurface) shown.lastSurface = nullptr;  // cleared whole on the next frame
}

void PresentClose() {
  DropRenderer();
  DropSurfaceState();
  shown.way = Way::None;
}

const char *PresentWayName() { return shown.wayName; }
int64_t PresentFirstFrameMicros() { return shown.firstFrameMicros; }
