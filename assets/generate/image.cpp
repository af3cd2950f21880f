/*
 * Draws shapes into an in-memory RGB image, one 0xRRGGBB value per pixel, and saves it as BMP or
 * PNG; it can also load a 24-bit BMP. The soft-edged shapes work out how much of each pixel they
 * cover and pass that to Blend, which mixes with the pixel already there and stores through Set.
 * Fills, gradients and pastes end in Set too, so image bounds and the clip rectangle are enforced
 * in one place. The file code and KeepOpaque use At directly and bypass the clip. Writers build
 * the whole file in memory before handing it to WriteFile.
 */
#include "image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace gen {

// The difference is taken in float because it can be negative: from 200 to 100 at t = 0.25 gives
// 175.
Colour Mix(Colour a, Colour b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto m = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (float(y) - x) * t)); };
  return Colour{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Factors above 1 brighten and stop at 255, so 200 at 1.5 becomes 255 and does not wrap to 44.
Colour Scale(Colour c, float f) {
  auto s = [f](uint8_t x) { return uint8_t(std::clamp(std::lround(x * f), 0L, 255L)); };
  return Colour{s(c.r), s(c.g), s(c.b)};
}

// Fill stores through Set, so the clip rectangle must already cover the image when this body runs.
Image::Image(int w, int h, Colour fill) : width(w), height(h), pixels(size_t(w) * h) {
  Fill(0, 0, w, h, fill);
}

// Does no range check of its own; Blend and Paste test the coordinates before calling it.
Colour Image::Get(int x, int y) const {
  const uint32_t p = At(x, y);
  return Colour{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
}

// The right and bottom clip edges are exclusive, like the image size.
void Image::Set(int x, int y, Colour c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  if (x < clipL || y < clipT || x >= clipR || y >= clipB) return;
  At(x, y) = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// The bounds test must come before Get reads the old pixel. The clip rectangle is left to Set.
void Image::Blend(int x, int y, Colour c, float a) {
  if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
  Set(x, y, Mix(Get(x, y), c, std::min(a, 1.0f)));
}

// Right and bottom are exclusive. Limiting the loops to the image keeps oversized rectangles
// cheap, and an inverted one draws nothing.
void Image::Fill(int l, int t, int r, int b, Colour c) {
  for (int y = std::max(t, 0); y < std::min(b, height); y++)
    for (int x = std::max(l, 0); x < std::min(r, width); x++) Set(x, y, c);
}

// The border lies inside the rectangle, hence r - 1 and b - 1 for the far sides.
void Image::Frame(int l, int t, int r, int b, Colour c) {
  Fill(l, t, r, t + 1, c);
  Fill(l, b - 1, r, b, c);
  Fill(l, t, l + 1, b, c);
  Fill(r - 1, t, r, b, c);
}

void Image::VGradient(int l, int t, int r, int b, Colour top, Colour bottom) {
  for (int y = t; y < b; y++) {
    // Dividing by the height less one makes the last row exactly the bottom colour: five rows get
    // 0, 0.25, 0.5, 0.75 and 1. A single row takes the top colour and avoids dividing by zero.
    const float f = b - t > 1 ? float(y - t) / float(b - t - 1) : 0.0f;
    Fill(l, y, r, y + 1, Mix(top, bottom, f));
  }
}

void Image::HGradient(int l, int t, int r, int b, Colour left, Colour right) {
  for (int x = l; x < r; x++) {
    const float f = r - l > 1 ? float(x - l) / float(r - l - 1) : 0.0f;
    Fill(x, t, x + 1, b, Mix(left, right, f));
  }
}

void Image::RoundRect(int l, int t, int r, int b, float rad, Colour c) {
  for (int y = t; y < b; y++) {
    for (int x = l; x < r; x++) {
      // Distance outside the inner rectangle, measured at pixel centres.
      const float px = x + 0.5f, py = y + 0.5f;
      const float dx = std::max({l + rad - px, 0.0f, px - (r - rad)});
      const float dy = std::max({t + rad - py, 0.0f, py - (b - rad)});
      const float d = std::sqrt(dx * dx + dy * dy);
      // The edge fades over one pixel. With rad 8, a distance of 7.5 gives full cover, 8 gives
      // half and 8.5 none. Along a straight side the outermost centre is 7.5 away, so sides stay
      // sharp and only corners are softened.
      Blend(x, y, c, std::clamp(rad - d + 0.5f, 0.0f, 1.0f));
    }
  }
}

void Image::Disc(float cx, float cy, float radius, Colour c) {
  // The box is one pixel wider than the radius so that the faded rim is not cut off.
  for (int y = int(cy - radius - 1); y <= int(cy + radius + 1); y++)
    for (int x = int(cx - radius - 1); x <= int(cx + radius + 1); x++) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      Blend(x, y, c, std::clamp(radius - d + 0.5f, 0.0f, 1.0f));
    }
}

void Image::Line(float x0, float y0, float x1, float y1, float w, Colour c) {
  const float len = std::hypot(x1 - x0, y1 - y0);
  const int l = int(std::min(x0, x1) - w - 1), r = int(std::max(x0, x1) + w + 1);
  const int t = int(std::min(y0, y1) - w - 1), b = int(std::max(y0, y1) + w + 1);
  for (int y = t; y <= b; y++)
    for (int x = l; x <= r; x++) {
      const float px = x + 0.5f, py = y + 0.5f;
      // u is the position of the nearest point along the line, 0 at the start and 1 at the end.
      // Clamping it next gives rounded ends, and a zero-length line becomes a dot.
      float u = len > 0 ? ((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / (len * len) : 0;
      u = std::clamp(u, 0.0f, 1.0f);
      const float d = std::hypot(px - (x0 + u * (x1 - x0)), py - (y0 + u * (y1 - y0)));
      Blend(x, y, c, std::clamp(w / 2 - d + 0.5f, 0.0f, 1.0f));
    }
}

void Image::Triangle(float x0, float y0, float x1, float y1, float x2, float y2, Colour c) {
  auto edge = [](float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  };
  // Twice the signed area. Dividing the edge values by it makes them positive inside for either
  // order of the corners, and a flat triangle leaves here before that division.
  const float area = edge(x0, y0, x1, y1, x2, y2);
  if (area == 0) return;
  const int l = int(std::floor(std::min({x0, x1, x2}))), r = int(std::ceil(std::max({x0, x1, x2})));
  const int t = int(std::floor(std::min({y0, y1, y2}))), b = int(std::ceil(std::max({y0, y1, y2})));
  for (int y = t; y <= b; y++)
    for (int x = l; x <= r; x++) {
      int inside = 0;
      for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++) {
          // Tests 16 points per pixel in a 4 by 4 grid; 8 hits blend the colour at 0.5.
          const float px = x + (sx + 0.5f) / 4, py = y + (sy + 0.5f) / 4;
          const float e0 = edge(x0, y0, x1, y1, px, py) / area;
          const float e1 = edge(x1, y1, x2, y2, px, py) / area;
          const float e2 = edge(x2, y2, x0, y0, px, py) / area;
          if (e0 >= 0 && e1 >= 0 && e2 >= 0) inside++;
        }
      Blend(x, y, c, inside / 16.0f);
    }
}

// Source positions outside src are skipped and leave the destination as it was; Set guards the
// destination side.
void Image::Paste(const Image &src, int sl, int st, int sr, int sb, int x, int y) {
  for (int j = st; j < sb; j++)
    for (int i = sl; i < sr; i++)
      if (i >= 0 && j >= 0 && i < src.width && j < src.height) Set(x + i - sl, y + j - st, src.Get(i, j));
}

void Image::PasteScaled(const Image &src, int l, int t, int r, int b) {
  for (int y = t; y < b; y++)
    for (int x = l; x < r; x++) {
      // Takes the nearest source pixel without smoothing: from 4 to 8 pixels wide, column 5 reads
      // 5 * 4 / 8 = 2. The divisors are positive whenever the loops run.
      const int sx = (x - l) * src.width / (r - l), sy = (y - t) * src.height / (b - t);
      Set(x, y, src.Get(sx, sy));
    }
}

// Lifts pure black to the nearly identical 0x010101, so that no pixel in the area keeps the value
// 0.
void KeepOpaque(Image &img, int l, int t, int r, int b) {
  for (int y = t; y < b; y++)
    for (int x = l; x < r; x++)
      if ((img.At(x, y) & 0xFFFFFF) == 0) img.At(x, y) = 0x010101;
}

namespace {
// Low byte first, as BMP fields and deflate block lengths need.
void Put16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t> &v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// High byte first, as PNG fields and the zlib checksum need.
void Put32Be(std::vector<uint8_t> &v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
uint32_t Crc32(const uint8_t *p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}
void Chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
  Put32Be(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  // The checksum covers the type and the data but not the length, which is why body is built
  // separately.
  Put32Be(out, Crc32(body.data(), body.size()));
}
}  // namespace

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts
  // because buffered data may only fail to reach the disk then.
  return std::fclose(f) == 0 && ok;
}

bool WriteText(const std::string &path, const std::string &text) {
  return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Creates each prefix in turn: "a/b" tries "a", then "a/b". Starting at 1 avoids an empty name for
// an absolute path, and EEXIST is accepted so that repeated runs work.
bool MakeDirs(const std::string &path) {
  for (size_t i = 1; i <= path.size(); i++) {
    if (i == path.size() || path[i] == '/') {
      const std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool WriteBmp(const std::string &path, const Image &img) {
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as 16.
  const uint32_t stride = (uint32_t(img.width) * 3 + 3) & ~3u;
  const uint32_t dataSize = stride * uint32_t(img.height);
  std::vector<uint8_t> v;
  v.push_back('B');
  v.push_back('M');
  // 54 is the 14-byte file header plus the 40-byte info header, and also where the pixels start.
  Put32(v, 54 + dataSize);
  Put32(v, 0);
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, uint32_t(img.width));
  Put32(v, uint32_t(img.height));  // bottom-up rows
  Put16(v, 1);
  Put16(v, 24);
  Put32(v, 0);
  Put32(v, dataSize);
  Put32(v, 2835);  // 72 dpi
  Put32(v, 2835);
  Put32(v, 0);
  Put32(v, 0);
  for (int y = img.height - 1; y >= 0; y--) {
    for (int x = 0; x < img.width; x++) {
      const uint32_t p = img.At(x, y);
      v.push_back(uint8_t(p));
      v.push_back(uint8_t(p >> 8));
      v.push_back(uint8_t(p >> 16));
    }
    for (uint32_t pad = uint32_t(img.width) * 3; pad < stride; pad++) v.push_back(0);
  }
  return WriteFile(path, v);
}

bool ReadBmp(const std::string &path, Image &img) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> d;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  auto u32 = [&d](size_t o) { return uint32_t(d[o]) | uint32_t(d[o + 1]) << 8 | uint32_t(d[o + 2]) << 16 | uint32_t(d[o + 3]) << 24; };
  // The size test must stay ahead of the first u32 call, which indexes without checking.
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t offset = u32(10);
  const int w = int(u32(18));
  int h = int(u32(22));
  const int bpp = d[28] | d[29] << 8;
  if (bpp != 24 || w <= 0 || w > 16384 || h == 0 || h > 16384 || h < -16384) return false;
  // A negative height marks rows stored from the top down. The limits above keep the negation
  // within int.
  const bool topDown = h < 0;
  h = h < 0 ? -h : h;
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  // Checks that all rows are present before the loop indexes them. img is replaced only after
  // this, so a failed read leaves it unchanged.
  if (d.size() < offset + stride * h) return false;
  img = Image(w, h);
  for (int y = 0; y < h; y++) {
    const size_t row = offset + stride * size_t(topDown ? y : h - 1 - y);
    for (int x = 0; x < w; x++) {
      const uint8_t *p = &d[row + size_t(x) * 3];
      img.At(x, y) = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  return true;
}

bool WritePng(const std::string &path, const Image &img) {
  // Raw scanlines (filter 0) in stored deflate blocks inside a zlib stream.
  std::vector<uint8_t> raw;
  for (int y = 0; y < img.height; y++) {
    raw.push_back(0);
    for (int x = 0; x < img.width; x++) {
      const uint32_t p = img.At(x, y);
      raw.push_back(uint8_t(p >> 16));
      raw.push_back(uint8_t(p >> 8));
      raw.push_back(uint8_t(p));
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  do {
    // A stored block has a 16-bit length, so the data is split: 100000 bytes become blocks of
    // 65535 and 34465, with only the second flagged as last.
    const size_t len = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + len == raw.size();
    z.push_back(last ? 1 : 0);
    Put16(z, uint32_t(len));
    // The format repeats the length with its bits inverted as a check.
    Put16(z, uint32_t(~len & 0xFFFF));
    z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + len));
    pos += len;
  } while (pos < raw.size());
  // Adler-32 runs over the raw scanlines, not over the block headers in z, and closes the zlib
  // stream.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32Be(z, b << 16 | a);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32Be(ihdr, uint32_t(img.width));
  Put32Be(ihdr, uint32_t(img.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return WriteFile(path, out);
}

}  // namespace gen
