// Text for the build-time generators: glyphs from a Debian font rendered with
// FreeType into coverage masks, then composed onto pictures with a fill, an
// optional vertical gradient and an optional outline.
#pragma once
#include <string>
#include <vector>

#include "image.h"

namespace gen {

// A coverage mask (0..1) with the pen origin at (originX, baseline).
struct Mask {
  int width = 0, height = 0;
  int originX = 0, baseline = 0;
  std::vector<float> cov;
  float At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : cov[size_t(y) * width + x];
  }
  // Ink bounds (right, bottom exclusive); all zero when there is no ink.
  void InkBounds(int &l, int &t, int &r, int &b) const;
};

class Face {
 public:
  Face();
  ~Face();
  Face(const Face &) = delete;
  Face &operator=(const Face &) = delete;
  bool Open(const std::string &path);
  // Renders a line of text (Latin-1 / ASCII bytes, or UTF-8 when utf8 is set)
  // at a pixel size. mono renders one-bit glyphs with full hinting.
  Mask Render(const std::string &text, int pixelSize, bool mono = false, bool utf8 = false, float xScale = 1.0f) const;
  int Ascender(int pixelSize) const;

 private:
  struct Impl;
  Impl *impl_;
};

struct TextLook {
  Colour top{255, 255, 255}, bottom{255, 255, 255};  // vertical gradient of the fill over the ink
  Colour outline{0, 0, 0};
  float outlineWidth = 0;  // pixels; 0 for none
  Colour shadow{0, 0, 0};
  int shadowDx = 0, shadowDy = 0;  // offset of a drop shadow; 0, 0 for none
  bool shadowOn = false;
};

// Composes mask at (x, y) = position of the mask's top-left corner.
void Compose(Image &img, const Mask &m, int x, int y, const TextLook &look);

enum class Align { Left, Centre, Right };
// Renders text at the largest size up to pixelSize whose ink fits the box
// (with room for the outline), and places the ink in the box: horizontally as
// align says, vertically centred.
void DrawTextBox(Image &img, const Face &face, int l, int t, int r, int b, const std::string &text,
                 int pixelSize, const TextLook &look, Align align = Align::Centre, bool mono = false,
                 bool utf8 = false, float xScale = 1.0f);

}  // namespace gen
