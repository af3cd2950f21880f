// The display pieces other screens share with song select: scroll bar,
// badges, the hidden-modifier panel and the new-folder marker.
#include <cmath>

#include "chart/chart.h"
#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "library/song_select.h"
#include "platform/clock.h"
#include "settings/option_block.h"

namespace {

void Piece(int32_t x, int32_t y, const skin::Rect &r) {
  DrawRect(x, y, SelectSurface, r.left, r.top, r.right, r.bottom, kBlitKeyed);
}

// A one-pixel line of the picture stretched over a screen rectangle, unkeyed.
void Stretched(const skin::Rect &r, Rect onto) {
  if (!SelectSurface) return;
  StretchBlitClipped(backBuffer, &onto, SelectSurface, {r.left, r.top, r.right, r.bottom}, DDBLT_WAIT);
}

struct ModifierLine {
  int byte;
  int32_t pictureY;
};
constexpr ModifierLine kPanel[] = {{kKillByte, 10},      {kDModeByte, 50},         {kBendByte, 90},
                                   {kKidsByte, 130},     {kScanFlagsByte, 170},       {kDisframeByte, 210},
                                   {kScratchVariationByte, 250}, {kNeurastheniaByte, 290}, {kAccelatorByte, 330}};

}  // namespace

void DrawModifierPanel() {
  const uint8_t *b = playModifiers.bytes.data();
  for (const ModifierLine &line : kPanel) {
    const uint8_t v = b[line.byte];
    if (v == 0) continue;
    Piece(600, line.pictureY, skin::ModifierMarkRect());
    switch (line.byte) {
      case kKillByte: if (v == 2) DrawText(550, 30, "kill", 1); break;
      case kDModeByte:
        if (v == 1) DrawText(550, 70, "4d mode", 1);
        else if (v == 2) DrawText(550, 70, "5d mode", 1);
        break;
      case kBendByte:
        if (v == 1) DrawText(550, 110, "parabolic", 1);
        else if (v == 2) DrawText(550, 110, "gravity", 1);
        break;
      case kKidsByte: if (v == 1) DrawText(550, 150, "kids", 1); break;
      case kScanFlagsByte:
        if (v & 2) DrawText(540, 180, "moving", 1);
        if (v & 1) DrawText(540, 190, "scanner", 1);
        break;
      case kDisframeByte: DrawText(550, 230, "disframe", 1); break;
      case kScratchVariationByte: if (v == 1) DrawText(550, 270, "s-variation", 1); break;
      case kNeurastheniaByte: if (v == 1) DrawText(550, 310, "neurasthenia", 1); break;
      case kAccelatorByte: if (v == 1) DrawText(550, 350, "accelator", 1); break;
      default: break;
    }
  }
}

void DrawListScrollBar(int cursor, int count, int phase) {
  Piece(10, 100, skin::ScrollRailRect(0));
  Stretched(skin::ScrollRailRect(1), {10, 104, 20, 440});
  Piece(10, 440, skin::ScrollRailRect(2));
  if (count <= 0) return;
  const int32_t top = cursor < 5 ? 101 : (cursor - 5) * 333 / count + 101;
  const int32_t bottom = cursor + 9 > count ? 438 : (cursor + 9) * 333 / count + 105;
  Piece(10, top, skin::ScrollThumbRect(phase, 0));
  Piece(10, bottom, skin::ScrollThumbRect(phase, 1));
  if (bottom > top + 4) Stretched(skin::ScrollThumbRect(phase, 2), {10, top + 4, 18, bottom});
}

void DrawChartBadges(std::string_view caption, const SongHeader &header) {
  DrawModifierPanel();
  const int mode = options.playMode;
  if (mode >= 1 && mode <= 4) Piece(380, 400, skin::PlayerBadgeRect(mode, mode != header.player ? 1 : 0));
  const int style = options.keyStyle == 1 ? 1 : 0;
  if (caption.empty()) {
    Piece(425, 400, skin::KeyStyleBadgeRect(style, options.keyStyle != header.sevenKey ? 1 : 0));
    if (options.note >= 0 && options.note <= 4) Piece(470, 400, skin::NoteBadgeRect(options.note));
    if (options.view >= 0 && options.view <= 4) Piece(515, 400, skin::ViewBadgeRect(options.view));
  } else {
    Piece(470, 400, skin::KeyStyleBadgeRect(style, header.sevenKey ? 1 : 0));
  }
  if (header.pictureLayers >= 0 && header.pictureLayers <= 2)
    Piece(560, 400, skin::BackgroundBadgeRect(header.pictureLayers));
}

void DrawNewMarker(int32_t x, int32_t y, bool isNew) {
  if (!isNew) return;
  const uint32_t a = timeGetTime() % 360;
  if (a <= 45 || a >= 325) return;
  const double r = a * 0.017444444444444446;
  const int32_t dx = static_cast<int32_t>(-12 * std::sin(r));
  const int32_t dy = static_cast<int32_t>(-6 * std::cos(r));
  Piece(x - dx + 4, y - dy + 7, skin::NewMarkerRect());
}
