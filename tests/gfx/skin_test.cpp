// The skin file names the pictures (relative to the program folder, or full
// paths), the window font and six colours; missing entries and files take the
// defaults; backgrounds load from the skin on demand and id 999 keeps the
// last one; window-font text draws Japanese and Korean chart texts from their
// own encodings.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/app_state.h"
#include "fixtures.h"
#include "gfx/gfx.h"
#include "platform/headless/window_headless.h"
#include "settings/option_block.h"

namespace {

class Skin : public ::testing::Test {
 protected:
  static std::string dir;
  static void SetUpTestSuite() {
    dir = ScratchFolder("skin");
    std::filesystem::create_directories(dir + "pics");
    auto make = [](const std::string &path, const char *colour, int w, int h) {
      ASSERT_TRUE(RunTool("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:'" + colour +
                          "' -type TrueColor BMP3:" + path));
    };
    make(dir + "kvoFont.bmp", "#101010", 640, 480);
    make(dir + "kvoPlay.bmp", "#202020", 640, 480);
    make(dir + "kvoSelect.bmp", "#303030", 640, 480);
    make(dir + "kvoBack.bmp", "#404040", 640, 480);
    make(dir + "kvoMusic.bmp", "#505050", 640, 480);
    make(dir + "kvoResult.bmp", "#606060", 640, 480);
    make(dir + "kvoFlare.bmp", "#707070", 64, 32);
    make(dir + "pics/font.bmp", "#A0A0A0", 320, 240);
    make(dir + "full.bmp", "#B0B0B0", 100, 100);
  }
  void SetUp() override {
    OpenTestDisplay(false);
    programFolder = dir;
    options.skin.fill('\0');
  }
  void TearDown() override {
    programFolder.clear();
    CloseTestDisplay();
  }
  static void WriteSkin(const std::string &name, const std::string &text) {
    std::ofstream(dir + name) << text;
    std::snprintf(options.skin.data(), options.skin.size(), "%s", name.c_str());
  }
};
std::string Skin::dir;

TEST_F(Skin, MissingSkinFileGivesTheDefaultLook) {
  WriteSkin("none.rsk", "");
  std::filesystem::remove(dir + "none.rsk");
  EXPECT_EQ(LoadSkin(), 0);
  ASSERT_NE(FontSurface, nullptr);
  ASSERT_NE(PlaySurface, nullptr);
  EXPECT_EQ(FontSurface->Pixel(0, 0), 0x101010u);
  EXPECT_EQ(PlaySurface->Pixel(0, 0), 0x202020u);
  EXPECT_TRUE(FontSurface->HasColorKey());
  EXPECT_EQ(skinFont.face, "System");
  const std::array<uint8_t, 4> want[6] = {{0xFF, 0xFF, 0x8C, 0}, {0x00, 0x32, 0xB4, 0}, {0x64, 0xFF, 0x64, 0},
                                          {0xFF, 0xFF, 0xFF, 0}, {0x00, 0x00, 0x00, 0}, {0x96, 0x96, 0x96, 0}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(options.skinColours[i], want[i]) << i;
}

TEST_F(Skin, PicturesFontAndColoursComeFromTheSkin) {
  WriteSkin("mine.rsk",
            "[IMAGE]\r\nKVOFONT=pics\\font.bmp\r\nKVOPLAY=" + dir + "full.bmp\r\n"
            "[GENERAL]\r\nFONT=DejaVu Serif\r\nSELECT_CLEAR_COLOR=0000FF\r\nUNSELE_CLEAR_COLOR=1234\r\n"
            "INFOLD_CLEAR_COLOR=zz00zz\r\nSELECT_UNCLEAR_COLOR=AbCdEf99\r\n");
  LoadSkin();
  ASSERT_NE(FontSurface, nullptr);
  EXPECT_EQ(FontSurface->Width(), 320);
  EXPECT_EQ(FontSurface->Pixel(0, 0), 0xA0A0A0u);
  ASSERT_NE(PlaySurface, nullptr);
  EXPECT_EQ(PlaySurface->Width(), 100);
  EXPECT_EQ(skinFont.face, "DejaVu Serif");
  uint32_t blue;
  std::memcpy(&blue, options.skinColours[0].data(), 4);
  EXPECT_EQ(blue, 0x00FF0000u);  // read as one number: GDI blue
  EXPECT_EQ(options.skinColours[1], (std::array<uint8_t, 4>{0x00, 0x32, 0xB4, 0}));  // too short
  EXPECT_EQ(options.skinColours[2], (std::array<uint8_t, 4>{0x64, 0xFF, 0x64, 0}));  // not hexadecimal
  EXPECT_EQ(options.skinColours[3], (std::array<uint8_t, 4>{0xAB, 0xCD, 0xEF, 0}));
}

TEST_F(Skin, AMissingPictureStopsTheLoadAndKeepsTheRest) {
  WriteSkin("broken.rsk", "[IMAGE]\nKVOPLAY=nothere.bmp\n[GENERAL]\nSELECT_CLEAR_COLOR=010203\n");
  HeadlessResetWindow();
  LoadSkin();
  EXPECT_NE(FontSurface, nullptr);
  EXPECT_EQ(PlaySurface, nullptr);
  ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "loadSurface");
  EXPECT_EQ(HeadlessMessageBoxes()[0].text, "Can't load surface file, " + dir + "nothere.bmp.");
  // The colours after the failed picture were not read.
  EXPECT_NE(options.skinColours[0], (std::array<uint8_t, 4>{1, 2, 3, 0}));
}

TEST_F(Skin, BackgroundsLoadOnDemandAndNineNineNineKeepsTheLast) {
  WriteSkin("bg.rsk", "[IMAGE]\nKVOMUSICBG=kvoResult.bmp\n");
  LoadSkin();
  backgroundId = 1;
  DrawBackground();
  EXPECT_EQ(backBuffer->Pixel(100, 100), 0x404040u);
  EXPECT_NE(SelectSurface, nullptr);
  backgroundId = 2;
  DrawBackground();
  EXPECT_EQ(backBuffer->Pixel(100, 100), 0x606060u);  // the skin's choice
  EXPECT_EQ(loadedBackgroundId, 2);
  FillSurface(backBuffer, 0);
  backgroundId = 999;
  DrawBackground();
  EXPECT_EQ(backBuffer->Pixel(100, 100), 0x606060u);
  EXPECT_EQ(loadedBackgroundId, 2);
  backgroundId = 0;
  DrawBackground();
  EXPECT_EQ(backBuffer->Pixel(100, 100), 0u);
  // A background that does not load ends the program with its message.
  WriteSkin("nobg.rsk", "[IMAGE]\nKVOSCLEAR=gone.bmp\n");
  HeadlessResetWindow();
  backgroundId = 4;
  DrawBackground();
  EXPECT_TRUE(backgroundFailed);
  ASSERT_EQ(HeadlessMessageBoxes().size(), 2u);
  EXPECT_EQ(HeadlessMessageBoxes()[1].text, "Surface file not found.");
  backgroundFailed = false;
  running = true;
  // A new skin load forgets the loaded background.
  WriteSkin("bg.rsk", "[IMAGE]\nKVOMUSICBG=kvoResult.bmp\n");
  LoadSkin();
  EXPECT_EQ(loadedBackgroundId, 0);
  EXPECT_EQ(SelectSurface, nullptr);
}

TEST_F(Skin, NamedSkinImagesExistOnlyWithEffects) {
  WriteSkin("fx.rsk", "");
  LoadSkin();
  EXPECT_EQ(GetImageWidth("bufGameFNT"), 0u);
  CloseTestDisplay();
  OpenTestDisplay(true);
  programFolder = dir;
  LoadSkin();
  EXPECT_EQ(GetImageWidth("bufGameFNT"), 640u);
  EXPECT_EQ(GetImageWidth("bufFlare"), 64u);
  EXPECT_NE(GetImageSurface("bufGameBMP"), nullptr);
}

// Pixels drawn by DrawGdiText on a black screen, as a set.
std::vector<uint32_t> Drawn(std::string_view text, int32_t *width) {
  FillSurface(backBuffer, 0);
  *width = DrawGdiText(10, 10, text, 0xFFFFFF);
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 200; ++x) out.push_back(backBuffer->Pixel(x, y));
  return out;
}

int Lit(const std::vector<uint32_t> &pixels) {
  int n = 0;
  for (uint32_t p : pixels) n += p != 0;
  return n;
}

TEST_F(Skin, WindowFontTextDrawsJapaneseAndKoreanFromTheirEncodings) {
  WriteSkin("text.rsk", "");
  LoadSkin();
  int32_t w1, w2;
  // Shift-JIS (as CP932) and UTF-8 spellings of the same text draw alike.
  const auto sjis = Drawn("\x93\xfa\x96\x7b", &w1);
  const auto utf8 = Drawn("\xe6\x97\xa5\xe6\x9c\xac", &w2);
  EXPECT_GT(w1, 20);
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(sjis, utf8);
  EXPECT_GT(Lit(sjis), 60);
  // Different characters draw differently (no placeholder boxes), in kana
  // and hangul too.
  int32_t w;
  EXPECT_NE(Drawn("\xe6\x97\xa5", &w), Drawn("\xe6\x9c\xac", &w));
  EXPECT_NE(Drawn("\x82\xa0", &w), Drawn("\x82\xa2", &w));  // CP932 hiragana a, i
  // EUC-KR "sarang" (bytes that are not CP932) and its UTF-8 spelling.
  const auto euc = Drawn("\xbb\xe7\xb6\xfb", &w1);
  const auto kr = Drawn("\xec\x82\xac\xeb\x9e\x91", &w2);
  EXPECT_EQ(euc, kr);
  EXPECT_GT(Lit(kr), 60);
  EXPECT_NE(Drawn("\xec\x82\xac", &w), Drawn("\xeb\x9e\x91", &w));
  // CP932 has characters plain Shift-JIS lacks (circled one).
  const auto circled = Drawn("\x87\x40", &w);
  EXPECT_GT(Lit(circled), 10);
  EXPECT_GT(w, 5);
  // Latin text measures like it draws; glyphs stay inside the screen.
  EXPECT_EQ(MeasureGdiText("Hello"), DrawGdiText(630, 470, "Hello", 0xFFFFFF));
  EXPECT_EQ(DrawGdiText(-500, -500, "Hello", 0xFFFFFF), MeasureGdiText("Hello"));
}

TEST_F(Skin, LevelTitleDrawsMarkNumberAndShadowedText) {
  WriteSkin("title.rsk", "");
  LoadSkin();
  FillSurface(backBuffer, 0);
  DrawLevelTitle(100, 100, 7, "Song", 1);
  // Glyph edges are blended: count bright and mid-grey cores.
  auto count = [](uint32_t lo, uint32_t hi) {
    int n = 0;
    for (int32_t y = 95; y < 125; ++y)
      for (int32_t x = 120; x < 200; ++x) {
        const uint32_t g = backBuffer->Pixel(x, y) & 0xFF;
        n += g >= lo && g <= hi;
      }
    return n;
  };
  EXPECT_GT(count(0xE0, 0xFF), 10);
  FillSurface(backBuffer, 0);
  DrawLevelTitle(100, 100, 7, "Song", 0);
  EXPECT_EQ(count(0x90, 0xFF), 0);
  EXPECT_GT(count(0x60, 0x7F), 10);
}

}  // namespace
