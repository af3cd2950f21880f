// Drawing shared by the configuration, key-definition and message-position
// screens: the header, tabs, menu lines and the divider.
#include "config/config_local.h"
#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "settings/option_block.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
// The skin's list colours: SELECT_UNCLEAR_COLOR and UNSELE_UNCLEAR_COLOR.
constexpr int kHighlightColour = 3, kNormalColour = 4;
// Deep blue (GDI order): no skin list colour is near it, and both the light
// highlight text and its black shadow read on it.
constexpr uint32_t kCursorBarColour = 0x8A3A14;
constexpr int32_t kCursorBarRight = 632;

uint32_t GdiColour(const std::array<uint8_t, 4> &c) {
  return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16;
}

}  // namespace

uint32_t NormalColour() { return GdiColour(options.skinColours[kNormalColour]); }
uint32_t HighlightColour() { return GdiColour(options.skinColours[kHighlightColour]); }

void DrawConfigHeader() {
  DrawBackground();
  const skin::Rect r = skin::HeaderPanelRect(2);
  DrawRect(10, 10, SelectSurface, r.left, r.top, r.right, r.bottom, kBlitKeyed);
}

void DrawChosen(int32_t x, int32_t y, std::string_view text) {
  DrawGdiText(x - 2, y + 1, text, kBlack);
  DrawGdiText(x - 1, y - 1, text, kBlack);
  DrawGdiText(x, y, text, HighlightColour());
}

void DrawMenuLine(int column, int row, std::string_view text, bool highlighted) {
  const int32_t x = 8 * column, y = 23 * row;
  if (!highlighted) {
    DrawGdiText(x, y, text, NormalColour());
    return;
  }
  DrawGdiText(x - 2, y - 1, text, kBlack);
  DrawGdiText(x - 1, y - 1, text, kBlack);
  DrawGdiText(x + 1, y + 1, text, kBlack);
  DrawGdiText(x, y, text, HighlightColour());
}

void DrawCursorBar(int column, int row) {
  const int32_t x = 8 * column, y = 23 * row;
  FillRectClipped(backBuffer, x - 6, y - 3, kCursorBarRight, y + 18, kCursorBarColour);
}

void DrawDivider() {
  if (backBuffer) DrawLine(backBuffer, 150, 90, 150, 450, kBlack);
}
