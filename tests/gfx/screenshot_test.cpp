// A whole frame drawn with a background picture, filled rectangles and lines,
// bitmap-font and window-font text and translucent textured quads looks as
// the reference picture does (within a small tolerance). The frame is saved
// as PNG (test-scratch/gfx/frame.png in the build folder) for a person to
// look at; KVO_UPDATE_GOLDEN=1 writes it over the reference.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app_state.h"
#include "fixtures.h"
#include "gfx/gfx.h"
#include "platform/headless/present_headless.h"
#include "settings/option_block.h"

namespace {

const char *kGolden = KVO_SOURCE_DIR "/tests/gfx/golden/frame.png";

std::vector<uint8_t> ReadRgb(const std::string &picture, const std::string &scratch) {
  const std::string raw = scratch + "read.rgb";
  EXPECT_TRUE(RunTool("convert " + picture + " -depth 8 rgb:" + raw));
  return ReadBytes(raw);
}

TEST(Screenshot, ComposedFrameMatchesTheReference) {
  const std::string dir = ScratchFolder("screenshot");
  // Pictures: a background gradient, a bitmap font of the printable ASCII
  // characters in the default grid (pitch 7 from x 1, rows 13 apart from
  // y 190), and a soft round flare.
  ASSERT_TRUE(RunTool("convert -size 640x480 gradient:'#183050'-'#502848' -type TrueColor BMP3:" + dir + "back.bmp"));
  // The second colour set (style 1) sits 224 pixels right of the first.
  std::string first, second;
  for (int c = 0x21; c <= 0x7E; ++c) {
    if (c == '\'' || c == '\\' || c == '"' || c == '`' || c == '$') continue;
    const int row = (c - 0x20) / 32, col = (c - 0x20) % 32;
    const std::string y = std::to_string(190 + 13 * row + 10), glyph(1, static_cast<char>(c));
    first += " -draw \"text " + std::to_string(1 + 7 * col) + "," + y + " '" + glyph + "'\"";
    second += " -draw \"text " + std::to_string(225 + 7 * col) + "," + y + " '" + glyph + "'\"";
  }
  ASSERT_TRUE(RunTool("convert -size 640x480 xc:black -font DejaVu-Sans-Mono -pointsize 10 -fill white" + first +
                      " -fill '#FFC040'" + second + " -type TrueColor BMP3:" + dir + "font.bmp"));
  ASSERT_TRUE(RunTool("convert -size 64x64 radial-gradient:'#FFE0A0'-black -type TrueColor BMP3:" + dir + "flare.bmp"));

  CloseTestDisplay();
  HeadlessResetPresent();
  OpenTestDisplay(true);
  ASSERT_TRUE(hwEffects);
  programFolder = dir;
  options.skin.fill('\0');
  std::snprintf(options.skin.data(), options.skin.size(), "shot.rsk");
  WriteBytes(dir + "shot.rsk", {});
  {
    std::string skin = "[IMAGE]\nKVOFONT=font.bmp\nKVOPLAY=flare.bmp\nKVOFLARE=flare.bmp\nKVOTITLEBG=back.bmp\n"
                       "KVOSELECT=font.bmp\n[GENERAL]\nFONT=DejaVu Sans\n";
    WriteBytes(dir + "shot.rsk", std::vector<uint8_t>(skin.begin(), skin.end()));
  }
  LoadSkin();
  ASSERT_NE(FontSurface, nullptr);

  backgroundId = 1;
  DrawBackground();
  FillRectClipped(backBuffer, 20, 20, 219, 99, 0x00302010);
  FillRectClipped(backBuffer, 40, 110, 139, 159, 0x000000C0);
  FillRectClipped(backBuffer, 600, 440, 700, 500, 0x0000C0C0);
  DrawLine(backBuffer, 20, 180, 300, 260, 0x00FFFFFF);
  DrawLine(backBuffer, 20, 270, 300, 270, 0x0040FF40);
  DrawText(30, 30, "KVO SCREEN CHECK 0123456789\nline two: {brackets} & more!", 0);
  DrawText(30, 64, "second colour set", 1);
  DrawGdiText(320, 40, "Window font text 16 px", 0xFFFFFF);
  DrawGdiText(320, 64, "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x5e\x83\x43\x83\x67\x83\x8b", 0x80FFFF);  // CP932
  DrawGdiText(320, 88, "\xbb\xe7\xb6\xfb \xb3\xeb\xb7\xa1", 0xC0C0FF);                               // EUC-KR
  DrawLevelTitle(330, 130, 5, "Level title", 1);
  // Translucent quads: the flare added at several tints and a gradient.
  StretchNamed(Rect{380, 200, 508, 328}, "bufFlare", Rect{0, 0, 64, 64}, 0x60FFFFFF);
  StretchNamed(Rect{460, 260, 620, 420}, "bufFlare", Rect{0, 0, 64, 64}, 0x8040A0FF);
  StretchNamedGradient(Rect{40, 300, 340, 330}, "bufFlare", Rect{28, 28, 36, 36}, 0xFF202020, 0xFF806000);
  DrawNamed(60, 360, "bufGameFNT", 1, 203, 120, 215, 0xFFFF8080);
  Present();

  ASSERT_EQ(HeadlessLastFrame().size(), 640u * 480u);
  Surface *frame = Surface::Create(640, 480);
  std::copy(HeadlessLastFrame().begin(), HeadlessLastFrame().end(), frame->Row(0));
  WritePpm(dir + "frame.ppm", *frame);
  frame->Release();
  const std::string png = dir + "frame.png";
  ASSERT_TRUE(RunTool("convert " + dir + "frame.ppm " + png));
  // Kept for a person to look at after the scratch folder is gone.
  RunTool("cp " + png + " " + KVO_BINARY_DIR + "/test-scratch/gfx/frame.png");
  if (std::getenv("KVO_UPDATE_GOLDEN")) {
    ASSERT_TRUE(RunTool(std::string("cp ") + png + " " + kGolden));
  }

  const std::vector<uint8_t> got = ReadRgb(png, dir), want = ReadRgb(kGolden, dir);
  ASSERT_EQ(got.size(), want.size()) << "reference missing or of another size: " << kGolden;
  // Allowed: glyph edges that rasterise a little differently on another font
  // build. Not allowed: anything that moves, disappears or changes colour.
  size_t far = 0;
  double total = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = std::abs(static_cast<int>(got[i]) - static_cast<int>(want[i]));
    total += d;
    far += d > 40;
  }
  EXPECT_LT(total / static_cast<double>(got.size()), 0.3);
  EXPECT_LT(far, got.size() / 2000) << "see " << png;
  programFolder.clear();
  CloseTestDisplay();
}

}  // namespace
