// The picture area: the video frame, or the base and layer pictures through
// their crop records, in the STANDARD window or stretched and tiled.
#include <algorithm>

#include "chart/chart.h"
#include "gfx/video.h"
#include "play/screen_draw.h"
#include "settings/option_block.h"

namespace {

// The surface and crop of a BGA value; nullptr when it shows nothing.
Surface *Crop(const BgaTable &crops, int32_t value, Rect *from, int32_t *x, int32_t *y) {
  // Value 0 and below mean no picture, and the upper bound keeps the index inside the table.
  if (value <= 0 || value >= kBgaIds) return nullptr;
  const BgaDefinition &d = crops[value];
  if (!d.defined || d.image < 0 || d.image >= kPictureSlots) return nullptr;
  const PictureSlot &slot = pictureSlots[d.image];
  // Only state 1 counts as loaded; state 2 is left from an earlier load and not yet confirmed.
  if (slot.state != 1 || !slot.surface) return nullptr;
  *from = Rect{d.left, d.top, d.right, d.bottom};
  *x = d.x;
  *y = d.y;
  return slot.surface;
}

// Copies a crop into the 256 x 256 area at (ax, ay) of target, cut to the area.
void CopyCrop(Surface *target, const BgaTable &crops, int32_t ax, int32_t ay, int32_t value, bool keyed) {
  Rect from;
  int32_t x, y;
  Surface *source = Crop(crops, value, &from, &x, &y);
  if (!source || !target) return;
  // Cut to the area and to the source.
  if (x < 0) { from.left -= x; x = 0; }
  // A negative offset skips the hidden rows: y = -10 starts 10 rows lower in the source and draws
  // at 0.
  if (y < 0) { from.top -= y; y = 0; }
  // The area keeps 256 - x columns from the left edge, so x = 56 shows at most 200.
  from.right = std::min({from.right, from.left + 256 - x, source->Width()});
  from.bottom = std::min({from.bottom, from.top + 256 - y, source->Height()});
  from.left = std::max(from.left, 0);
  from.top = std::max(from.top, 0);
  if (from.right <= from.left || from.bottom <= from.top) return;
  x += ax;
  y += ay;
  // BltFast does no clipping, so whatever would pass the target's right or bottom edge must be cut
  // here.
  if (x + from.Width() > target->Width()) from.right = from.left + target->Width() - x;
  if (y + from.Height() > target->Height()) from.bottom = from.top + target->Height() - y;
  if (from.right <= from.left || from.bottom <= from.top || x < 0 || y < 0) return;
  target->BltFast(x, y, source, &from, keyed ? DDBLTFAST_SRCCOLORKEY : 0);
}

bool Loaded(const BgaTable &crops, int32_t value) {
  Rect r;
  int32_t x, y;
  return Crop(crops, value, &r, &x, &y) != nullptr;
}

bool VideoShown() { return VideoRunning() || videoOpen; }

}  // namespace

void ComposeBga(Surface *target, const BgaTable &crops, int32_t x, int32_t y, int32_t base, int32_t layer,
                bool fillBlack) {
  if (!target) return;
  if (fillBlack) {
    Rect area{x, y, x + 256, y + 256};
    target->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL, 0);
  }
  // The order matters: the base is copied opaque, then the layer with its colour key, so the base
  // shows through.
  CopyCrop(target, crops, x, y, base, false);
  CopyCrop(target, crops, x, y, layer, true);
}

void DrawBga(const Chart &chart, int32_t base, int32_t layer) {
  const BgaTable &crops = chart.bga;
  const int style = options.bgaStyle;
  const bool video = VideoShown() && bgaWork;
  if (style == 0 || !backBuffer) {
    DrawBackground();
    return;
  }
  if (video) DrawVideoFrame(bgaWork);
  if (style == 1) {
    const int32_t wx = options.playMode == 3 && options.dpStyle != 0 ? 384 : 192;
    const int32_t wy = 70;
    if (video) {
      backBuffer->BltFast(wx, wy, bgaWork, nullptr, 0);
      return;
    }
    DrawBackground();
    const bool both = Loaded(crops, base) && Loaded(crops, layer);
    // Without the black fill, the background just drawn stays visible wherever the crops leave
    // gaps.
    ComposeBga(backBuffer, crops, wx, wy, base, layer, options.background != 0 && both);
    return;
  }
  if (!video) {
    if (!Loaded(crops, base) && !Loaded(crops, layer)) {
      DrawBackground();
      return;
    }
    // The 256 x 256 picture is composed again only when the pair changes or the surface is absent;
    // otherwise the last one is stretched as it is.
    if (base != bgaComposedBase || layer != bgaComposedLayer || !bgaWork) {
      if (!bgaWork) bgaWork = CreateOffscreenSurface(256, 256);
      ComposeBga(bgaWork, crops, 0, 0, base, layer, true);
      bgaComposedBase = base;
      bgaComposedLayer = layer;
    }
  }
  // Creation may have failed; the null test above then tries again on the next call.
  if (!bgaWork) return;
  const Rect whole{0, 0, 256, 256};
  auto stretch = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
    Rect to{l, t, r, b};
    StretchBlitClipped(backBuffer, &to, bgaWork, whole, 0);
  };
  switch (style) {
    case 2: stretch(0, 0, 640, 480); break;
    // A 640 x 640 square keeps the picture's proportions and loses 80 rows at the top and at the
    // bottom.
    case 3: stretch(0, -80, 640, 560); break;
    case 4:
      DrawBackground();  // the stretched area leaves a side of the screen
      if (options.playMode == 1 || (options.playMode == 3 && options.dpStyle == 0)) stretch(160, 0, 640, 480);
      else stretch(80, 0, 560, 480);
      break;
    default:
      // One tile starts at (192, 70), the usual corner of the style 1 window: -63 + 255 and -185 +
      // 255. The others continue the grid around it.
      for (int32_t ty = -185; ty < kScreenHeight; ty += 255) {
        for (int32_t tx = -63; tx < kScreenWidth; tx += 255) stretch(tx, ty, tx + 255, ty + 255);
      }
      break;
  }
}
