// Bitmap-font text from the skin's font picture, and window-font text.
#include "gfx/gfx.h"
#include "gfx/gfx_local.h"
#include "gfx/skin_rects.h"
#include "platform/text_codec.h"

// Fixed-pitch text: the pen moves by the style's advance for every byte except a handled line
// feed, so a byte with an empty glyph rectangle leaves a gap. In styles 3 to 7 the line-feed byte
// is looked up as a glyph instead.
void DrawText(int32_t x, int32_t y, std::string_view text, TextStyle style) {
  const bool lineFeeds = style < 3 || style > 7;
  const int32_t advance = skin::GlyphAdvance(style);
  int32_t pen = x;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (lineFeeds && c == '\n') {
      pen = x;
      y += 16;
      continue;
    }
    const skin::Rect g = skin::GlyphRect(style, c);
    if (!g.Empty()) DrawRect(pen, y, FontSurface, g.left, g.top, g.right, g.bottom, kBlitKeyed);
    pen += advance;
  }
}

int32_t DrawGdiText(int32_t x, int32_t y, std::string_view text, uint32_t colour) {
  if (!skinFont.font) return 0;
  return DrawFontText(backBuffer, skinFont.font, x, y, DisplayUtf8(text), GdiToPixel(colour));
}

// Makes the same call as DrawGdiText without a surface, so only the returned value matters.
int32_t MeasureGdiText(std::string_view text) {
  if (!skinFont.font) return 0;
  return DrawFontText(nullptr, skinFont.font, 0, 0, DisplayUtf8(text), 0);
}
