// The BMP and TGA decoders read every depth and row order the program meets,
// agree with imagemagick's reading of the same files, and stay inside their
// buffers on runs that overflow a row or files that end early.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures.h"
#include "platform/bmp.h"
#include "platform/tga.h"

namespace {

class Decoders : public ::testing::Test {
 protected:
  static std::string dir;
  static void SetUpTestSuite() {
    dir = ScratchFolder("decoders");
    // A 13 x 7 picture of noise: odd sizes exercise row padding.
    ASSERT_TRUE(RunTool("convert -size 13x7 xc:gray +noise Random " + dir + "src.png"));
  }
  // The picture as imagemagick reads it, 0x00RRGGBB top row first.
  static std::vector<uint32_t> Reference(const std::string &file) {
    const std::string raw = dir + file + ".rgb";
    EXPECT_TRUE(RunTool("convert " + dir + file + " -depth 8 rgb:" + raw));
    const std::vector<uint8_t> b = ReadBytes(raw);
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 2 < b.size(); i += 3) out.push_back(b[i] << 16 | b[i + 1] << 8 | b[i + 2]);
    return out;
  }
  static int MaxChannelError(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    if (a.size() != b.size()) return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
      for (int s = 0; s < 24; s += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a[i] >> s) & 0xFF) - static_cast<int>((b[i] >> s) & 0xFF)));
    return worst;
  }
};
std::string Decoders::dir;

TEST_F(Decoders, EveryBmpDepthMatchesImagemagick) {
  struct Case {
    const char *file, *options;
    int bits, tolerance;
  } cases[] = {
      {"mono.bmp", "-monochrome BMP3:", 1, 0},
      {"pal4.bmp", "-colors 16 -type Palette -depth 4 BMP3:", 4, 0},
      {"pal8.bmp", "-colors 200 -type Palette BMP3:", 8, 0},
      {"rle8.bmp", "-colors 200 -type Palette -compress RLE BMP3:", 8, 0},
      {"rgb555.bmp", "-type TrueColor -define bmp:subtype=RGB555 BMP:", 16, 8},
      {"rgb565.bmp", "-type TrueColor -define bmp:subtype=RGB565 BMP:", 16, 8},
      {"rgb24.bmp", "-type TrueColor BMP3:", 24, 0},
      {"argb32.bmp", "-type TrueColorAlpha BMP:", 32, 0},
      {"core24.bmp", "-type TrueColor BMP2:", 24, 0},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(RunTool("convert " + dir + "src.png " + c.options + dir + c.file)) << c.file;
    BitmapPtr b = LoadBmpFile(dir + c.file);
    ASSERT_NE(b, nullptr) << c.file;
    EXPECT_EQ(b->width, 13);
    EXPECT_EQ(b->height, 7);
    EXPECT_EQ(b->bitsPerPixel, c.bits) << c.file;
    EXPECT_LE(MaxChannelError(b->pixels, Reference(c.file)), c.tolerance) << c.file;
  }
}

// 16 colours: entry i is (16 i, 255 - 16 i, 8 i).
std::vector<uint8_t> Rle4File(int32_t width, int32_t height, const std::vector<uint8_t> &bits) {
  std::vector<uint8_t> f;
  auto u16 = [&](uint32_t v) { f.push_back(v & 0xFF), f.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const uint32_t offset = 14 + 40 + 64;
  f.push_back('B'), f.push_back('M');
  u32(offset + static_cast<uint32_t>(bits.size())), u32(0), u32(offset);
  u32(40), u32(static_cast<uint32_t>(width)), u32(static_cast<uint32_t>(height)), u16(1), u16(4), u32(2);
  u32(static_cast<uint32_t>(bits.size())), u32(0), u32(0), u32(16), u32(0);
  for (int i = 0; i < 16; ++i) f.push_back(static_cast<uint8_t>(8 * i)), f.push_back(static_cast<uint8_t>(255 - 16 * i)),
                               f.push_back(static_cast<uint8_t>(16 * i)), f.push_back(0);
  f.insert(f.end(), bits.begin(), bits.end());
  return f;
}
uint32_t Entry(int i) { return static_cast<uint32_t>(16 * i) << 16 | (255 - 16 * i) << 8 | 8 * i; }

TEST(Rle4, RunsLiteralsDeltasAndEndsOfLine) {
  // Bottom row: a run of 5 alternating 1, 2; then end of line. Top row: a
  // literal of 3 pixels 3, 4, 5 (padded to 16 bits), a delta of 1 right, a
  // run of 1 of colour 6, end of picture.
  const std::vector<uint8_t> bits = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 2, 1, 0, 1, 0x66, 0, 1};
  const std::vector<uint8_t> file = Rle4File(6, 2, bits);
  BitmapPtr b = DecodeBmp(file.data(), file.size());
  ASSERT_NE(b, nullptr);
  const uint32_t bottom[6] = {Entry(1), Entry(2), Entry(1), Entry(2), Entry(1), 0};
  const uint32_t top[6] = {Entry(3), Entry(4), Entry(5), 0, Entry(6), 0};
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(b->Pixel(x, 1), bottom[x]) << x;
    EXPECT_EQ(b->Pixel(x, 0), top[x]) << x;
  }
}

TEST(Rle4, RunsPastTheRowAndDeltasPastThePictureStayInside) {
  // A run of 255 pixels in a 4-wide row, a delta far up, a literal claiming
  // more bytes than the file has.
  const std::vector<uint8_t> bits = {255, 0x77, 0, 2, 200, 200, 0, 9, 0x12};
  const std::vector<uint8_t> file = Rle4File(4, 2, bits);
  BitmapPtr b = DecodeBmp(file.data(), file.size());
  ASSERT_NE(b, nullptr);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(b->Pixel(x, 1), Entry(7));
  EXPECT_EQ(b->Pixel(0, 0), 0u);
}

TEST_F(Decoders, TopDownRowsAndTruncatedFiles) {
  // A top-down 24-bit bitmap written by python: row 0 red, row 1 blue.
  const std::string topDown = dir + "topdown.bmp";
  ASSERT_TRUE(RunTool("python3 -c \"import struct;"
                  "rows=bytes([0,0,255]*3+[0,0,0])+bytes([255,0,0]*3+[0,0,0]);"
                  "h=struct.pack('<2sIHHI',b'BM',54+len(rows),0,0,54);"
                  "i=struct.pack('<IiiHHIIiiII',40,3,-2,1,24,0,len(rows),0,0,0,0);"
                  "open('" + topDown + "','wb').write(h+i+rows)\""));
  BitmapPtr b = LoadBmpFile(topDown);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(b->Pixel(2, 1), 0x0000FFu);

  // Cut files: the header alone is refused, a cut pixel area leaves black.
  ASSERT_TRUE(RunTool("convert " + dir + "src.png -type TrueColor BMP3:" + dir + "cut.bmp"));
  std::vector<uint8_t> full = ReadBytes(dir + "cut.bmp");
  EXPECT_EQ(DecodeBmp(full.data(), 30), nullptr);
  std::vector<uint8_t> half(full.begin(), full.begin() + 54 + 40 * 4);  // 4 of 7 rows (40-byte rows)
  BitmapPtr cut = DecodeBmp(half.data(), half.size());
  ASSERT_NE(cut, nullptr);
  const std::vector<uint32_t> ref = Reference("cut.bmp");
  EXPECT_EQ(cut->Pixel(5, 6), ref[6 * 13 + 5]);  // bottom rows come first
  EXPECT_EQ(cut->Pixel(5, 0), 0u);
  // Not a bitmap at all.
  const std::vector<uint8_t> junk = {'B', 'M', 1, 2, 3};
  EXPECT_EQ(DecodeBmp(junk.data(), junk.size()), nullptr);
}

TEST_F(Decoders, TgaTrueColourAndRunLengthMatchImagemagick) {
  struct Case {
    const char *file, *options;
    uint32_t bits;
    bool alpha;
  } cases[] = {
      {"plain24.tga", "-type TrueColor -compress none tga:", 24, false},
      {"rle24.tga", "-type TrueColor -compress RLE tga:", 24, false},
      {"rle32.tga", "-alpha on -channel A -evaluate set 50% +channel -type TrueColorAlpha -compress RLE tga:", 32, true},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(RunTool("convert " + dir + "src.png " + c.options + dir + c.file)) << c.file;
    std::vector<uint8_t> data = ReadBytes(dir + c.file);
    ASSERT_GT(data.size(), 18u);
    // imagemagick 6 writes the top row first without setting the descriptor's
    // top-to-bottom bit (and reads its files that way); mark the order so the
    // file means what imagemagick meant.
    data[17] |= 0x20;
    TgaImage t;
    ASSERT_EQ(DecodeTga(data.data(), data.size(), &t), S_OK) << c.file;
    EXPECT_EQ(t.width, 13u);
    EXPECT_EQ(t.height, 7u);
    EXPECT_EQ(t.bitsPerPixel, c.bits);
    const std::vector<uint32_t> ref = Reference(c.file);
    ASSERT_EQ(ref.size(), t.pixels.size());
    for (size_t i = 0; i < ref.size(); ++i) {
      ASSERT_EQ(t.pixels[i] >> 8, ref[i]) << c.file << " pixel " << i;
      const uint32_t alpha = t.pixels[i] & 0xFF;
      if (c.alpha)
        EXPECT_NEAR(alpha, 128, 1) << c.file;
      else
        EXPECT_EQ(alpha, 255u) << c.file;
    }
  }
}

std::vector<uint8_t> TgaHeader(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor,
                               uint8_t mapType = 0) {
  return {0, mapType, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), depth, descriptor};
}

TEST(Tga, RowOrderFollowsTheDescriptorAndUnsupportedKindsFail) {
  // Two rows of one pixel: first blue, then red (bytes are blue, green, red).
  std::vector<uint8_t> f = TgaHeader(2, 1, 2, 24, 0x20);
  f.insert(f.end(), {255, 0, 0, 0, 0, 255});
  TgaImage t;
  ASSERT_EQ(DecodeTga(f.data(), f.size(), &t), S_OK);
  EXPECT_EQ(t.pixels[0], 0x0000FFFFu);  // top-to-bottom: first row on top
  EXPECT_EQ(t.pixels[1], 0xFF0000FFu);
  f[17] = 0;
  ASSERT_EQ(DecodeTga(f.data(), f.size(), &t), S_OK);
  EXPECT_EQ(t.pixels[0], 0xFF0000FFu);  // bottom-to-top: first row at the bottom
  for (uint8_t type : {1, 3, 9, 11}) {
    std::vector<uint8_t> g = TgaHeader(type, 1, 1, 24, 0);
    g.insert(g.end(), {1, 2, 3});
    EXPECT_EQ(DecodeTga(g.data(), g.size(), &t), E_FAIL) << int(type);
  }
  std::vector<uint8_t> mapped = TgaHeader(2, 1, 1, 24, 0, 1);
  EXPECT_EQ(DecodeTga(mapped.data(), mapped.size(), &t), E_FAIL);
}

TEST(Tga, RunsPastTheRowEndAreCutAndShortFilesLeaveZeros) {
  // 2 x 2, run-length: a repeat packet of 3 (one past the first row), then a
  // raw packet of 2 for the second row.
  std::vector<uint8_t> f = TgaHeader(10, 2, 2, 24, 0x20);
  f.insert(f.end(), {0x82, 10, 20, 30, 0x01, 1, 2, 3, 4, 5, 6});
  TgaImage t;
  ASSERT_EQ(DecodeTga(f.data(), f.size(), &t), S_OK);
  EXPECT_EQ(t.pixels[0], 0x1E140AFFu);
  EXPECT_EQ(t.pixels[1], 0x1E140AFFu);
  EXPECT_EQ(t.pixels[2], 0x030201FFu);
  EXPECT_EQ(t.pixels[3], 0x060504FFu);
  // A raw packet longer than the row: the extra pixels are dropped.
  std::vector<uint8_t> g = TgaHeader(10, 1, 2, 24, 0x20);
  g.insert(g.end(), {0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0x00, 4, 4, 4});
  ASSERT_EQ(DecodeTga(g.data(), g.size(), &t), S_OK);
  EXPECT_EQ(t.pixels[0], 0x010101FFu);
  EXPECT_EQ(t.pixels[1], 0x040404FFu);
  // Ending early, or shorter than the header.
  std::vector<uint8_t> s = TgaHeader(2, 4, 4, 32, 0x20);
  s.insert(s.end(), {1, 2, 3, 4});
  ASSERT_EQ(DecodeTga(s.data(), s.size(), &t), S_OK);
  EXPECT_EQ(t.pixels.size(), 16u);
  EXPECT_EQ(t.pixels[0], 0x03020104u);
  EXPECT_EQ(t.pixels[15], 0u);
  const uint8_t tiny[3] = {0, 0, 2};
  EXPECT_EQ(DecodeTga(tiny, 3, &t), S_OK);
  EXPECT_EQ(t.pixels.size(), 0u);
  // Sizes past the allocation limit fail instead of asking for gigabytes.
  std::vector<uint8_t> huge = TgaHeader(10, 65535, 65535, 32, 0);
  EXPECT_EQ(DecodeTga(huge.data(), huge.size(), &t), E_FAIL);
}

}  // namespace
