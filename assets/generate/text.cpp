/*
 * Turns a string into a coverage mask with FreeType and blends that mask onto an image.
 * DrawTextBox ties the steps together: it renders at falling sizes until the ink fits, then places
 * the ink, not the mask, in the box and calls Compose. A Face must have been opened successfully
 * before it measures or renders, and each of those calls changes the size and transform held in
 * the shared FreeType face.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace gen {

struct Face::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

Face::Face() : impl_(new Impl) { FT_Init_FreeType(&impl_->lib); }

Face::~Face() {
  // The face goes first, because closing the library also destroys the faces that belong to it.
  if (impl_->face) FT_Done_Face(impl_->face);
  if (impl_->lib) FT_Done_FreeType(impl_->lib);
  delete impl_;
}

bool Face::Open(const std::string &path) {
  return impl_->lib && FT_New_Face(impl_->lib, path.c_str(), 0, &impl_->face) == 0;
}

int Face::Ascender(int pixelSize) const {
  FT_Set_Transform(impl_->face, nullptr, nullptr);
  FT_Set_Pixel_Sizes(impl_->face, 0, FT_UInt(pixelSize));
  // FreeType metrics are in 1/64 pixel, so the shift gives whole pixels.
  return int(impl_->face->size->metrics.ascender >> 6);
}

namespace {
std::vector<uint32_t> CodePoints(const std::string &s, bool utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size(); i++) {
    uint32_t c = uint8_t(s[i]);
    if (utf8 && c >= 0xC0) {
      const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
      // Keeps the payload bits of the lead byte. For E2 82 AC extra is 2, the mask 0x0F leaves 2,
      // and the two following bytes make it 0x20AC. A sequence cut off by the end of the string
      // stops there.
      c &= 0x3F >> extra;
      for (int k = 0; k < extra && i + 1 < s.size(); k++) c = c << 6 | (uint8_t(s[++i]) & 0x3F);
    }
    out.push_back(c);
  }
  return out;
}
}  // namespace

Mask Face::Render(const std::string &text, int pixelSize, bool mono, bool utf8, float xScale) const {
  FT_Face f = impl_->face;
  FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixelSize));
  // 16.16 fixed point: an xScale of 0.5 gives 32768 and halves widths and advances, while heights
  // stay.
  FT_Matrix squeeze = {FT_Fixed(xScale * 65536), 0, 0, 0x10000};
  FT_Set_Transform(f, &squeeze, nullptr);
  const int asc = int(f->size->metrics.ascender >> 6), desc = int(-(f->size->metrics.descender >> 6));
  const auto cps = CodePoints(text, utf8);
  const int flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
  // First pass measures the pen run, second draws.
  int pen = 0, minX = 0, maxX = 0;
  for (uint32_t c : cps) {
    if (FT_Load_Char(f, c, flags) != 0) continue;
    minX = std::min(minX, pen + f->glyph->bitmap_left);
    maxX = std::max(maxX, pen + f->glyph->bitmap_left + int(f->glyph->bitmap.width));
    pen += int(f->glyph->advance.x >> 6);
  }
  // Trailing spaces have no bitmap but still count towards the width.
  maxX = std::max(maxX, pen);
  Mask m;
  // Two spare pixels on each side. A first glyph reaching 1 pixel left of the pen gives minX = -1
  // and originX = 3, so no column becomes negative.
  m.originX = -minX + 2;
  m.baseline = asc + 2;
  m.width = maxX - minX + 4;
  m.height = asc + desc + 4;
  m.cov.assign(size_t(m.width) * m.height, 0.0f);
  pen = 0;
  for (uint32_t c : cps) {
    if (FT_Load_Char(f, c, flags) != 0) continue;
    const FT_Bitmap &bm = f->glyph->bitmap;
    const int gx = m.originX + pen + f->glyph->bitmap_left, gy = m.baseline - f->glyph->bitmap_top;
    for (unsigned y = 0; y < bm.rows; y++)
      for (unsigned x = 0; x < bm.width; x++) {
        float v;
        // One bit per pixel, leftmost in the top bit: x = 10 is byte 1, shifted by 5.
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
          v = (bm.buffer[y * unsigned(bm.pitch) + x / 8] >> (7 - x % 8)) & 1 ? 1.0f : 0.0f;
        else
          v = bm.buffer[y * unsigned(bm.pitch) + x] / 255.0f;
        const int px = gx + int(x), py = gy + int(y);
        if (px >= 0 && py >= 0 && px < m.width && py < m.height) {
          float &d = m.cov[size_t(py) * m.width + px];
          // Overlapping glyphs add up, capped at full coverage.
          d = std::min(1.0f, d + v);
        }
      }
    pen += int(f->glyph->advance.x >> 6);
  }
  return m;
}

void Mask::InkBounds(int &l, int &t, int &r, int &b) const {
  l = width, t = height, r = 0, b = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if (cov[size_t(y) * width + x] > 0.02f) {
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
      }
  // Any ink makes r at least 1, so 0 means none was found and the inverted start values must be
  // cleared.
  if (r == 0) l = t = 0;
}

void Compose(Image &img, const Mask &m, int x, int y, const TextLook &look) {
  int il, it, ir, ib;
  m.InkBounds(il, it, ir, ib);
  if (ir == 0) return;
  // The outline fades out at outlineWidth + 0.5 pixels, so this reach covers it fully.
  const int pad = int(std::ceil(look.outlineWidth)) + 1;
  if (look.shadowOn) {
    for (int j = it; j < ib; j++)
      for (int i = il; i < ir; i++) img.Blend(x + i + look.shadowDx, y + j + look.shadowDy, look.shadow, m.At(i, j));
  }
  if (look.outlineWidth > 0) {
    const float w = look.outlineWidth;
    for (int j = it - pad; j < ib + pad; j++)
      for (int i = il - pad; i < ir + pad; i++) {
        float a = 0;
        for (int dy = -pad; dy <= pad; dy++)
          for (int dx = -pad; dx <= pad; dx++) {
            const float d = std::hypot(float(dx), float(dy));
            // With a width of 1.5, ink 1 pixel away counts fully, a diagonal neighbour about 0.59,
            // and 2 pixels away nothing. The maximum over all neighbours keeps the outline even.
            const float reach = std::clamp(w + 0.5f - d, 0.0f, 1.0f);
            a = std::max(a, m.At(i + dx, j + dy) * reach);
          }
        img.Blend(x + i, y + j, look.outline, a);
      }
  }
  for (int j = it; j < ib; j++) {
    // Dividing by the rows minus one lets the last row reach look.bottom exactly; a single row
    // takes look.top.
    const float f = ib - it > 1 ? float(j - it) / float(ib - it - 1) : 0.0f;
    const Colour c = Mix(look.top, look.bottom, f);
    for (int i = il; i < ir; i++) img.Blend(x + i, y + j, c, m.At(i, j));
  }
}

void DrawTextBox(Image &img, const Face &face, int l, int t, int r, int b, const std::string &text,
                 int pixelSize, const TextLook &look, Align align, bool mono, bool utf8, float xScale) {
  const int room = int(std::ceil(look.outlineWidth));
  for (int size = pixelSize; size >= 4; size--) {
    const Mask m = face.Render(text, size, mono, utf8, xScale);
    int il, it, ir, ib;
    m.InkBounds(il, it, ir, ib);
    const int w = ir - il, h = ib - it;
    // Size 4 is drawn even if it does not fit; a pixelSize below 4 draws nothing.
    if (size > 4 && (w + 2 * room > r - l || h + 2 * room > b - t)) continue;
    int x = l + room - il;
    // Subtracting il turns the ink's position into the mask's: in a box from 10 to 110, ink 40
    // wide with il = 3 gives x = 37, and the ink starts at 40.
    if (align == Align::Centre) x = l + (r - l - w) / 2 - il;
    if (align == Align::Right) x = r - room - w - il;
    const int y = t + (b - t - h) / 2 - it;
    Compose(img, m, x, y, look);
    return;
  }
}

}  // namespace gen
