// Pictures of the build-time generators: 0x00RRGGBB pixels, row 0 at the top,
// written as 24-bit BMP or as PNG (stored deflate, no compression library).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
};
constexpr Colour Rgb(uint32_t rgb) {
  return Colour{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
}
// a + (b - a) * t, t in 0..1.
Colour Mix(Colour a, Colour b, float t);
Colour Scale(Colour c, float f);

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // Drawing stays inside this rectangle (right, bottom exclusive).
  int clipL = 0, clipT = 0, clipR = 1 << 30, clipB = 1 << 30;
  void Clip(int l, int t, int r, int b) { clipL = l, clipT = t, clipR = r, clipB = b; }
  void NoClip() { Clip(0, 0, 1 << 30, 1 << 30); }
  Image() = default;
  Image(int w, int h, Colour fill = {});
  uint32_t &At(int x, int y) { return pixels[size_t(y) * width + x]; }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  Colour Get(int x, int y) const;
  void Set(int x, int y, Colour c);
  // Blends c over the pixel by coverage a (0..1).
  void Blend(int x, int y, Colour c, float a);
  void Fill(int l, int t, int r, int b, Colour c);
  // A one-pixel outline of the rectangle (right, bottom exclusive).
  void Frame(int l, int t, int r, int b, Colour c);
  void VGradient(int l, int t, int r, int b, Colour top, Colour bottom);
  void HGradient(int l, int t, int r, int b, Colour left, Colour right);
  // Filled rectangle with rounded corners of radius rad, anti-aliased.
  void RoundRect(int l, int t, int r, int b, float rad, Colour c);
  void Disc(float cx, float cy, float radius, Colour c);
  void Line(float x0, float y0, float x1, float y1, float width, Colour c);
  // Filled triangle, anti-aliased by 4x4 sampling.
  void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, Colour c);
  // Copies src's (sl, st, sr, sb) to (x, y).
  void Paste(const Image &src, int sl, int st, int sr, int sb, int x, int y);
  // Copies src scaled to the rectangle (l, t, r, b), point-sampled.
  void PasteScaled(const Image &src, int l, int t, int r, int b);
};

// Turns exact black to the nearest visible colour in the rectangle, so that
// opaque dark parts do not become transparent.
void KeepOpaque(Image &img, int l, int t, int r, int b);

bool WriteBmp(const std::string &path, const Image &img);
bool WritePng(const std::string &path, const Image &img);
// A minimal 24-bit BMP reader, for the pictures written by WriteBmp.
bool ReadBmp(const std::string &path, Image &img);
bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes);
bool WriteText(const std::string &path, const std::string &text);
// Creates the folder and its parents.
bool MakeDirs(const std::string &path);

}  // namespace gen
