// Named images: a name is entered once, loading failures give their status
// codes, bitmap resources come before files, and textures follow the
// device's limits (power of two, maximum size, square) with the format the
// image's depth and flags ask for.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "gfx/gfx.h"
#include "platform/raster.h"

namespace {

class NamedImages : public ::testing::Test {
 protected:
  static std::string dir;
  static void SetUpTestSuite() {
    dir = ScratchFolder("named");
    // 640 x 480: left half red, right half blue, black 10-pixel border.
    ASSERT_TRUE(RunTool("convert -size 640x480 xc:black -fill red -draw 'rectangle 10,10 319,469' -fill blue "
                        "-draw 'rectangle 320,10 629,469' -type TrueColor BMP3:" + dir + "wide.bmp"));
    ASSERT_TRUE(RunTool("convert -size 300x100 xc:green -type TrueColor BMP3:" + dir + "odd.bmp"));
    ASSERT_TRUE(RunTool("convert -size 16x16 xc:black -fill white -draw 'rectangle 4,4 11,11' -colors 2 -type Palette "
                        "BMP3:" + dir + "pal.bmp"));
    ASSERT_TRUE(RunTool("convert -size 20x10 xc:yellow -type TrueColor -compress none tga:" + dir + "pic.TGA"));
    ASSERT_TRUE(RunTool("convert -size 20x10 xc:yellow -alpha on -type TrueColorAlpha -compress none tga:" + dir +
                        "alpha.tga"));
    WriteBytes(dir + "noext", {1, 2, 3});
    WriteBytes(dir + "bad.tga", {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3});
  }
  void SetUp() override { OpenTestDisplay(true); }
  void TearDown() override { CloseTestDisplay(); }
};
std::string NamedImages::dir;

TEST_F(NamedImages, CreatingUnderAnExistingNameKeepsTheFirstImage) {
  ASSERT_EQ(CreateImage("bufThing", dir + "wide.bmp", 0, 0), S_OK);
  EXPECT_EQ(CreateImage("BUFTHING", dir + "odd.bmp", 0, 0), S_OK);
  EXPECT_EQ(GetImageWidth("bufthing"), 640u);
  EXPECT_EQ(GetImageHeight("bufThing"), 480u);
  EXPECT_EQ(GetImageBitsPerPixel("bufThing"), 24u);
  EXPECT_EQ(DestroyImage("bufThing"), S_OK);
  EXPECT_EQ(GetImageWidth("bufThing"), 0u);
  EXPECT_EQ(DestroyImage("bufThing"), S_OK);  // also when there is none
}

TEST_F(NamedImages, LoadingFailuresGiveTheirCodesAndLeaveNoEntry) {
  EXPECT_EQ(CreateImage("a", "", 0, 0), E_INVALIDARG);
  EXPECT_EQ(CreateImage("a", dir + "missing.bmp", 0, 0), E_FAIL);
  EXPECT_EQ(CreateImage("a", dir + "noext", 0, 0), E_FAIL);
  EXPECT_EQ(CreateImage("a", dir + "bad.tga", 0, 0), E_FAIL);
  EXPECT_EQ(CreateImage("a", dir + "odd.png", 0, 0), E_FAIL);  // no plug-in in the program folder
  EXPECT_EQ(GetImageWidth("a"), 0u);
  EXPECT_EQ(RestoreImage("a", device3D), DDERR_NOTFOUND);
  EXPECT_EQ(ReleaseImageSurface("a"), DDERR_NOTFOUND);
  EXPECT_EQ(GetImageSurface("a"), nullptr);
}

TEST_F(NamedImages, ExtensionsCompareWithoutCaseAndTgaKeepsItsDepth) {
  ASSERT_EQ(CreateImage("t", dir + "pic.TGA", 0, 0), S_OK);
  EXPECT_EQ(GetImageWidth("t"), 20u);
  EXPECT_EQ(GetImageBitsPerPixel("t"), 24u);
  ASSERT_EQ(CreateImage("t32", dir + "alpha.tga", 0, 0), S_OK);
  EXPECT_EQ(GetImageBitsPerPixel("t32"), 32u);
  ASSERT_EQ(RestoreImage("t32", device3D), S_OK);
  // 32 bits without alpha (images never claim alpha): the 32-bit plain format.
  Surface *tex = GetImageSurface("t32");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->Format().bitCount, 32u);
  EXPECT_EQ(tex->Format().alphaMask, 0u);
  EXPECT_EQ(tex->Pixel(3, 3) & 0xFFFFFF, 0xFFFF00u);
}

TEST_F(NamedImages, ResourceNamesComeBeforeFiles) {
  // A file named like the resource, in the working folder.
  RunTool("convert -size 2x2 xc:red BMP3:'#107'");
  ASSERT_EQ(CreateImage("startup", kStartupPictureResource, 0, 0), S_OK);
  EXPECT_EQ(GetImageWidth("startup"), 640u);
  EXPECT_EQ(GetImageHeight("startup"), 480u);
  std::remove("#107");
}

TEST_F(NamedImages, TextureSizesFollowTheDeviceCaps) {
  ASSERT_EQ(CreateImage("wide", dir + "wide.bmp", 0, 0), S_OK);
  ASSERT_EQ(CreateImage("odd", dir + "odd.bmp", 0, 0), S_OK);
  struct Case {
    const char *name;
    uint32_t caps, maxW, maxH;
    int32_t w, h;
  } cases[] = {
      {"wide", 0, 256, 256, 256, 256},
      {"wide", D3DPTEXTURECAPS_POW2, 2048, 2048, 1024, 512},
      {"wide", D3DPTEXTURECAPS_POW2, 0, 0, 256, 256},  // 0 counts as 256
      {"odd", D3DPTEXTURECAPS_POW2, 2048, 2048, 512, 128},
      {"odd", D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 2048, 2048, 512, 512},
      {"odd", 0, 2048, 2048, 300, 100},
      {"odd", D3DPTEXTURECAPS_SQUAREONLY, 2048, 64, 300, 300},
  };
  for (const Case &c : cases) {
    device3D->caps.textureCaps = c.caps;
    device3D->caps.maxTextureWidth = c.maxW;
    device3D->caps.maxTextureHeight = c.maxH;
    ASSERT_EQ(RestoreImage(c.name, device3D), S_OK) << c.name;
    Surface *tex = GetImageSurface(c.name);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->Width(), c.w) << c.name << " caps " << c.caps;
    EXPECT_EQ(tex->Height(), c.h) << c.name << " caps " << c.caps;
  }
  // The 640-wide image scaled down onto a 256 x 256 texture keeps its layout:
  // red on the left, blue on the right, black at the edge.
  device3D->caps = DeviceCaps();
  device3D->caps.maxTextureWidth = device3D->caps.maxTextureHeight = 256;
  ASSERT_EQ(RestoreImage("wide", device3D), S_OK);
  Surface *tex = GetImageSurface("wide");
  const PixelFormat &f = tex->Format();
  EXPECT_EQ(TexelToArgb(f, tex->Pixel(60, 128)) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(TexelToArgb(f, tex->Pixel(200, 128)) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(TexelToArgb(f, tex->Pixel(0, 0)) & 0xFFFFFF, 0u);
  EXPECT_EQ(RestoreImage("wide", nullptr), E_INVALIDARG);
  device3D->failGetCaps = true;
  EXPECT_EQ(RestoreImage("wide", device3D), E_FAIL);
}

TEST_F(NamedImages, FormatsFollowDepthAndFlags) {
  ASSERT_EQ(CreateImage("rgb", dir + "wide.bmp", 0, kImageTransparentBlack), S_OK);
  ASSERT_EQ(CreateImage("rgb32", dir + "odd.bmp", 0, kImagePrefer32), S_OK);
  ASSERT_EQ(CreateImage("pal", dir + "pal.bmp", 0, kImageTransparentBlack), S_OK);
  ASSERT_EQ(RestoreAllImages(device3D), S_OK);
  // 24 bits has no format of its own: 16 bits, no alpha, black keyed out.
  Surface *rgb = GetImageSurface("rgb");
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->Format().bitCount, 16u);
  EXPECT_EQ(rgb->Format().alphaMask, 0u);
  EXPECT_TRUE(rgb->HasColorKey());
  EXPECT_EQ(GetImageSurface("rgb32")->Format().bitCount, 32u);
  // A palette picture with a transparency flag wants alpha: 16 bits with a
  // one-bit alpha, set on every non-black texel.
  Surface *pal = GetImageSurface("pal");
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(pal->Format().alphaMask, 0x8000u);
  EXPECT_EQ(TexelToArgb(pal->Format(), pal->Pixel(0, 0)) >> 24, 0u);
  EXPECT_EQ(TexelToArgb(pal->Format(), pal->Pixel(8, 8)), 0xFFFFFFFFu);
  // Releasing keeps the image data; the texture comes back on restore.
  EXPECT_EQ(ReleaseAllImageSurfaces(), S_OK);
  EXPECT_EQ(GetImageSurface("pal"), nullptr);
  EXPECT_EQ(GetImageWidth("pal"), 16u);
  EXPECT_EQ(RestoreImage("pal", device3D), S_OK);
  EXPECT_NE(GetImageSurface("pal"), nullptr);
  // A device without a fitting format refuses.
  device3D->textureFormats.clear();
  EXPECT_EQ(RestoreImage("pal", device3D), E_FAIL);
}

}  // namespace
