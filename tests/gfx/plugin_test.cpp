// Image plug-ins: the shipped plug-in reads JPEG and PNG pictures; the loader
// passes over files that are not plug-ins or lack IsSupported, gives
// IsSupported a probe buffer zeroed past the file's end, and refuses a
// picture whose header does not match its bits. LoadImageSurface and named
// images reach the plug-ins for formats other than BMP (and TGA).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/app_state.h"
#include "fixtures.h"
#include "gfx/gfx.h"

namespace {

class Plugins : public ::testing::Test {
 protected:
  static std::string dir;
  static void SetUpTestSuite() {
    dir = ScratchFolder("plugins");
    namespace fs = std::filesystem;
    // Listed before the real ones, so the loader meets them first.
    WriteBytes(dir + "aaa_not_a_library.spi", {'h', 'e', 'l', 'l', 'o'});
    for (const char *p : {"no_entry", "probe", "mismatch"})
      fs::copy_file(std::string(KVO_TEST_PLUGIN_DIR) + "/" + p + "/" + p + ".spi", dir + "a_" + p + ".spi");
    fs::copy_file(std::string(KVO_GAME_DIR) + "/rireza.spi", dir + "rireza.spi");
    ASSERT_TRUE(RunTool("convert -size 40x30 xc:black -fill '#20C040' -draw 'rectangle 0,0 19,29' -fill '#E03010' "
                        "-draw 'rectangle 20,0 39,29' " + dir + "pic.png"));
    ASSERT_TRUE(RunTool("convert " + dir + "pic.png -quality 95 " + dir + "pic.jpg"));
    ASSERT_TRUE(RunTool("convert " + dir + "pic.png -alpha on -channel A -fx 'i<10?0:1' +channel " + dir + "alpha.png"));
    WriteBytes(dir + "four.probe", {1, 2, 3, 4});
    WriteBytes(dir + "x.mismatch", {1, 2, 3, 4});
  }
  void SetUp() override {
    OpenTestDisplay(false);
    programFolder = dir;
  }
  void TearDown() override {
    programFolder.clear();
    CloseTestDisplay();
  }
};
std::string Plugins::dir;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tolerance) return false;
  return true;
}

TEST_F(Plugins, TheShippedPluginReadsJpegAndPng) {
  for (const char *file : {"pic.png", "pic.jpg"}) {
    std::string plugin;
    ASSERT_TRUE(FindImagePlugin(dir, dir + file, &plugin)) << file;
    EXPECT_EQ(plugin, dir + "rireza.spi");
    BitmapPtr b = LoadImageWithPlugin(plugin, dir + file);
    ASSERT_NE(b, nullptr) << file;
    EXPECT_EQ(b->width, 40);
    EXPECT_EQ(b->height, 30);
    const int tolerance = file[4] == 'j' ? 12 : 0;
    EXPECT_TRUE(Near(b->Pixel(5, 5), 0x20C040, tolerance)) << std::hex << b->Pixel(5, 5);
    EXPECT_TRUE(Near(b->Pixel(35, 25), 0xE03010, tolerance)) << std::hex << b->Pixel(35, 25);
  }
  // Transparent parts of a PNG become black, the colour key.
  std::string plugin;
  ASSERT_TRUE(FindImagePlugin(dir, dir + "alpha.png", &plugin));
  BitmapPtr b = LoadImageWithPlugin(plugin, dir + "alpha.png");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Pixel(2, 2), 0u);
  EXPECT_EQ(b->Pixel(15, 2), 0x20C040u);
}

TEST_F(Plugins, TheShippedPluginReadsTheCommonVariants) {
  struct Case {
    const char *file, *options;
    int tolerance;
  } cases[] = {
      {"gray.jpg", "-colorspace Gray -quality 95", 12},
      {"progressive.jpg", "-interlace JPEG -quality 95", 12},
      {"palette.png", "-type Palette PNG8:", 0},
      {"deep.png", "-depth 16 PNG48:", 1},
      {"interlaced.png", "-interlace PNG", 0},
      {"graya.png", "-colorspace Gray -alpha on PNG32:", 0},
  };
  for (const Case &c : cases) {
    const std::string target = c.options[std::strlen(c.options) - 1] == ':' ? std::string(c.options) + dir + c.file
                                                                            : std::string(c.options) + " " + dir + c.file;
    ASSERT_TRUE(RunTool("convert " + dir + "pic.png " + target)) << c.file;
    ASSERT_TRUE(RunTool("convert " + dir + c.file + " -alpha off -depth 8 rgb:" + dir + "ref.rgb"));
    const std::vector<uint8_t> ref = ReadBytes(dir + "ref.rgb");
    std::string plugin;
    ASSERT_TRUE(FindImagePlugin(dir, dir + c.file, &plugin)) << c.file;
    BitmapPtr b = LoadImageWithPlugin(plugin, dir + c.file);
    ASSERT_NE(b, nullptr) << c.file;
    ASSERT_EQ(ref.size(), static_cast<size_t>(b->width * b->height * 3)) << c.file;
    for (int32_t y = 0; y < b->height; y += 7)
      for (int32_t x = 0; x < b->width; x += 5) {
        const size_t i = (static_cast<size_t>(y) * b->width + x) * 3;
        const uint32_t want = ref[i] << 16 | ref[i + 1] << 8 | ref[i + 2];
        ASSERT_TRUE(Near(b->Pixel(x, y), want, c.tolerance)) << c.file << " " << x << "," << y << std::hex << " "
                                                               << b->Pixel(x, y) << " " << want;
      }
  }
  // A cut PNG is refused, not read past its end.
  std::vector<uint8_t> jpeg = ReadBytes(dir + "pic.jpg"), png = ReadBytes(dir + "pic.png");
  jpeg.resize(jpeg.size() / 3);
  png.resize(png.size() / 2);
  WriteBytes(dir + "cut.jpg", jpeg);
  WriteBytes(dir + "cut.png", png);
  std::string plugin;
  ASSERT_TRUE(FindImagePlugin(dir, dir + "cut.png", &plugin));
  EXPECT_EQ(LoadImageWithPlugin(plugin, dir + "cut.png"), nullptr);
  // A cut JPEG is refused or, when its header survived, filled by libjpeg.
  BitmapPtr cut = LoadImageWithPlugin(plugin, dir + "cut.jpg");
  EXPECT_TRUE(!cut || (cut->width == 40 && cut->height == 30));
}

TEST_F(Plugins, ProbeBufferIsZeroPastTheFileEnd) {
  std::string plugin;
  ASSERT_TRUE(FindImagePlugin(dir, dir + "four.probe", &plugin));
  EXPECT_EQ(plugin, dir + "a_probe.spi");
  BitmapPtr b = LoadImageWithPlugin(plugin, dir + "four.probe");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(b->Pixel(1, 0), 0x00FF00u);
}

TEST_F(Plugins, BadPluginsArePassedOverAndMismatchedPicturesRefused) {
  std::string plugin;
  ASSERT_TRUE(FindImagePlugin(dir, dir + "x.mismatch", &plugin));
  EXPECT_EQ(plugin, dir + "a_mismatch.spi");
  EXPECT_EQ(LoadImageWithPlugin(plugin, dir + "x.mismatch"), nullptr);
  EXPECT_EQ(LoadImageWithPlugin(dir + "a_no_entry.spi", dir + "pic.png"), nullptr);
  EXPECT_EQ(LoadImageWithPlugin(dir + "aaa_not_a_library.spi", dir + "pic.png"), nullptr);
  EXPECT_FALSE(FindImagePlugin(dir, dir + "missing.png", &plugin));
  WriteBytes(dir + "unknown.xyz", {9, 9, 9, 9});
  EXPECT_FALSE(FindImagePlugin(dir, dir + "unknown.xyz", &plugin));
  // A folder without plug-ins reads nothing.
  const std::string empty = ScratchFolder("plugins-empty");
  EXPECT_FALSE(FindImagePlugin(empty, dir + "pic.png", &plugin));
}

TEST_F(Plugins, ImageSurfacesAndNamedImagesLoadThroughPlugins) {
  Surface *s = LoadImageSurface(dir + "pic.png", 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Width(), 40);
  EXPECT_EQ(s->Height(), 30);
  EXPECT_EQ(s->Pixel(35, 25), 0xE03010u);
  s->Release();
  // A larger minimum: the picture at the top-left, black around it.
  s = LoadImageSurface(dir + "pic.png", 64, 48);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Width(), 64);
  EXPECT_EQ(s->Height(), 48);
  EXPECT_EQ(s->Pixel(0, 0), 0x20C040u);
  EXPECT_EQ(s->Pixel(50, 10), 0u);
  EXPECT_EQ(s->Pixel(10, 40), 0u);
  s->Release();
  EXPECT_EQ(LoadImageSurface(dir + "missing.png", 0, 0), nullptr);
  // The image surface loader has no TGA reader of its own.
  RunTool("convert -size 4x4 xc:red tga:" + dir + "red.tga");
  EXPECT_EQ(LoadImageSurface(dir + "red.tga", 0, 0), nullptr);
  ASSERT_EQ(CreateImage("bufJpeg", dir + "pic.jpg", 0, 0), S_OK);
  EXPECT_EQ(GetImageWidth("bufJpeg"), 40u);
  EXPECT_EQ(GetImageBitsPerPixel("bufJpeg"), 24u);
}

}  // namespace
