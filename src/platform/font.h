// Text service: window-font text drawn with FreeType, faces found through
// fontconfig. A character the chosen face lacks is taken from a fall-back
// face (Japanese, then Korean, then any face that has it).
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/surface.h"

class Font;

// A font of `face` (a family name; unknown names get fontconfig's default
// family) whose character cell is `cellHeight` pixels high. nullptr when no
// face at all can be opened.
Font *CreateFont(std::string_view face, int32_t cellHeight);
void DeleteFont(Font *font);

// Draws UTF-8 text with the top of its cell at (x, y) in pixel colour
// 0x00RRGGBB, blending the glyphs' edges onto the surface, cut to the
// surface. A null surface only measures. Returns the advance width.
int32_t DrawFontText(Surface *surface, Font *font, int32_t x, int32_t y, std::string_view utf8, uint32_t pixel);
