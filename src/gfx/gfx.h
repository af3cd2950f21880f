// Graphics: the display and its presentation, images and named images, blits,
// fills, lines, the bitmap font and window-font text, the shared widgets, the
// screen backgrounds, the wipe between screens, and the skin. Everything here
// runs on the main thread and draws into the 640 x 480 back buffer.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bmp.h"
#include "platform/raster.h"
#include "platform/surface.h"

constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;

// ---------------------------------------------------------------------------
// Display device and presentation

// The back buffer every screen draws into; the 3D device on it (made when
// possible, drawn with only while `hwEffects` is on); the 3D state text the
// title screen shows.
extern Surface *backBuffer;
extern Device3D *device3D;
extern std::array<char, 32> deviceText;
// Windowed presentation: the back-buffer rectangle (0, 0, 640, 480) and the
// window's client area in screen coordinates. Set by OpenDisplay and by the
// window procedure on every move or size.
extern Rect sourceRect, destRect;

// Sets up the back buffer, the presentation on the main window and, while
// possible, the 3D device. Called once at start-up after the window exists.
// Returns 1 on success. On failure returns 0 with the message to show in
// displayMessage (empty when the failure has no message of its own); the
// caller passes it to FatalMessage.
int OpenDisplay();
extern std::string displayMessage;
// 0 while the current play may enter the ranking; advanced at every
// presentation once non-zero, wrapping from 10000 to 1.
extern uint32_t unrankedCounter;

// Shows the finished back buffer by the FLIP method; advances a running
// unrankedCounter. Called at the end of every frame.
void Present();
// Around each frame's drawing while hwEffects and appActive are set.
void BeginScene();
void EndScene();
// Brings back lost display surfaces after a switch away from full screen.
void RestoreDisplay();
// Releases the 3D device, the back buffer and the presentation (shutdown).
void CloseDisplay();

// ---------------------------------------------------------------------------
// Named images (textures for the 3D drawing of HWEFFECT)

constexpr uint32_t kImageTransparentWhite = 0x1;
constexpr uint32_t kImageTransparentBlack = 0x2;
constexpr uint32_t kImagePrefer32 = 0x4;
constexpr uint32_t kImagePrefer16 = 0x8;

HRESULT CreateImage(std::string_view name, std::string_view file, uint32_t stage, uint32_t flags);
HRESULT RestoreImage(std::string_view name, Device3D *device);
HRESULT RestoreAllImages(Device3D *device);
HRESULT ReleaseImageSurface(std::string_view name);
HRESULT ReleaseAllImageSurfaces();
HRESULT DestroyImage(std::string_view name);
void DestroyAllImages();  // process exit and tests
Surface *GetImageSurface(std::string_view name);
uint32_t GetImageWidth(std::string_view name);
uint32_t GetImageHeight(std::string_view name);
// Bits per pixel and flags of an entry, 0 when there is none (for tests).
uint32_t GetImageBitsPerPixel(std::string_view name);

// ---------------------------------------------------------------------------
// Image surfaces

// The skin's picture slots (filled by LoadSkin and DrawBackground).
extern Surface *FontSurface;
extern Surface *PlaySurface;
extern Surface *SelectSurface;
extern Surface *BackgroundSurface;

// A new surface holding the picture at `path` (a bitmap resource of that
// name, a .bmp file, or anything an image plug-in reads), at least
// minWidth x minHeight with the picture at the top-left and black around it.
// nullptr when nothing reads it. The caller owns the surface.
Surface *LoadImageSurface(std::string_view path, int32_t minWidth, int32_t minHeight);
// Its two halves: the picture read into a bitmap, which touches no shared
// value so any thread may call it (nullptr when nothing reads it), and the
// surface made of it (game thread).
BitmapPtr LoadImageBitmap(std::string_view path);
Surface *ImageSurfaceOf(const Bitmap *bitmap, int32_t minWidth, int32_t minHeight);
// Copies the bitmap's region (x, y, width, height; 0 = the bitmap's size) to
// the surface's top-left corner, unscaled and cut to the surface.
HRESULT CopyBitmapToSurface(Surface *surface, const Bitmap *bitmap, int32_t x, int32_t y, int32_t width,
                            int32_t height);
// Image plug-ins (*.spi in `folder`): the first that accepts the image.
bool FindImagePlugin(std::string_view folder, std::string_view imagePath, std::string *pluginPath);
BitmapPtr LoadImageWithPlugin(std::string_view pluginPath, std::string_view imagePath);

// Resource names of the pictures compiled into the program.
constexpr const char *kStartupPictureResource = "#107";
constexpr const char *kIconResource = "#102";

// ---------------------------------------------------------------------------
// Blits, fills and lines. Rectangles are (left, top, right, bottom), right
// and bottom exclusive unless said otherwise.

constexpr uint32_t kBlitKeyed = DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT;  // 0x11
constexpr uint32_t kBlitOpaque = DDBLTFAST_WAIT;                          // 0x10

HRESULT FastBlitClipped(Surface *destination, int32_t x, int32_t y, Surface *source, Rect sourceRect,
                        uint32_t flags);
HRESULT DrawRect(int32_t x, int32_t y, Surface *source, int32_t left, int32_t top, int32_t right,
                 int32_t bottom, uint32_t flags);
// destRect is clipped to the screen in place; the source is cut in proportion.
HRESULT StretchBlitClipped(Surface *destination, Rect *destRect, Surface *source, Rect sourceRect,
                           uint32_t flags);
// Drawing by the name of a named image: textured quads with HWEFFECT on
// (colour 0xAARRGGBB modulates, blending is additive); otherwise "bufGameFNT"
// and "bufGameBMP" draw from FontSurface and PlaySurface and other names draw
// nothing.
HRESULT DrawNamed(int32_t x, int32_t y, std::string_view name, int32_t left, int32_t top, int32_t right,
                  int32_t bottom, uint32_t colour);
HRESULT StretchNamed(Rect destRect, std::string_view name, Rect sourceRect, uint32_t colour);
HRESULT StretchNamedGradient(Rect destRect, std::string_view name, Rect sourceRect, uint32_t topColour,
                             uint32_t bottomColour);
// Forgets the bound texture name (after the device or the images changed).
void ResetCurrentTexture();

// The surface's pixel value for a GDI colour 0x00BBGGRR (-1 reads pixel 0, 0).
uint32_t MatchColour(Surface *surface, uint32_t colour);
void SetColourKey(Surface *surface, uint32_t colour);
HRESULT FillSurface(Surface *surface, uint32_t pixel);
// right and bottom inclusive.
void FillRectClipped(Surface *surface, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     uint32_t colour);
void PlotPixel(Surface *surface, int32_t x, int32_t y, uint32_t pixel);
void DrawLine(Surface *surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);

// ---------------------------------------------------------------------------
// Text

// The bitmap font of FontSurface; style 0-7 picks the glyph set.
using TextStyle = int32_t;
void DrawText(int32_t x, int32_t y, std::string_view text, TextStyle style);
// The skin's window font (16 px) in GDI colour `colour`, background
// transparent; text bytes are UTF-8, Shift-JIS or EUC-KR. Returns the width.
int32_t DrawGdiText(int32_t x, int32_t y, std::string_view text, uint32_t colour);
// Width DrawGdiText would draw, without drawing.
int32_t MeasureGdiText(std::string_view text);
// DrawGdiText for texts drawn again frame after frame (list rows): each text
// is rendered once into a coverage mask and then only blended in `colour`.
// The masks are dropped when the skin's font changes or too many pile up.
int32_t DrawGdiTextCached(int32_t x, int32_t y, std::string_view text, uint32_t colour);
// Texts rendered by DrawGdiTextCached so far (tests and benchmarks).
uint64_t GdiTextRenders();
void ClearGdiTextCache();

// ---------------------------------------------------------------------------
// Widgets

void DrawLevelIcons(int32_t x, int32_t y, int32_t spacing, int32_t count);
void DrawLevelMark(int32_t x, int32_t y, int32_t level);
void DrawLevelTitle(int32_t x, int32_t y, int32_t level, std::string_view text, int32_t highlighted);
// The prompt of the wait for any key (input/input.h WaitAnyKey): "PRESS ANY
// KEY TO CONTINUE~!" at (5, 460), then one presentation.
void ShowPressAnyKey();

// ---------------------------------------------------------------------------
// Screens

// 0 none (black), 1 title, 2 song select, 3 configuration, 4/5 single clear
// and fail, 6/7 course clear and fail, 8 course select, 999 keep.
using BackgroundId = int32_t;
extern BackgroundId backgroundId;        // wanted, set by the state machine
extern BackgroundId loadedBackgroundId;  // loaded; 0 after a skin load
// Draws the wanted background. A background that cannot be loaded sets
// `backgroundFailed` and ends the program with "Surface file not found."
// (FatalMessage); nothing more is drawn.
void DrawBackground();
extern bool backgroundFailed;
void ScreenTransition();

// ---------------------------------------------------------------------------
// Skin

// Reads the skin named by SKIN (default.rsk): pictures, font, colours.
int LoadSkin();
Surface *LoadSkinImage(std::string_view key, std::string_view defaultFile);
void LoadSkinNamedImage(std::string_view key, std::string_view defaultFile, std::string_view name);
// The skin's window font: the FONT face name in use ("System" by default)
// and the font LoadSkin made of it (nullptr before the first skin).
class Font;
struct SkinFont {
  std::string face = "System";
  Font *font = nullptr;
};
extern SkinFont skinFont;
// Releases the skin's surfaces (background, play, font, select) and font.
void ReleaseSkin();
