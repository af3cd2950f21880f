// The display set-up maps presentation failures to its messages, records
// DEPTH and BUFFER, decides the 3D state and its text; presentation shows the
// back buffer by the FLIP method and advances a running unranked counter; the
// wipe shows eight shrinking frames and three black ones; drawing by name
// binds a texture only when the name changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/app_state.h"
#include "fixtures.h"
#include "gfx/gfx.h"
#include "platform/headless/present_headless.h"
#include "platform/random.h"
#include "settings/option_block.h"

namespace {

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseTestDisplay();
    HeadlessResetPresent();
    fullScreen = false;
    options.depth = 16;
    options.buffer = 0;
    options.flip = 0;
  }
  void TearDown() override {
    fullScreen = false;
    unrankedCounter = 0;
    CloseTestDisplay();
    HeadlessResetPresent();
  }
};

TEST_F(Display, PresentationFailuresGiveTheirMessages) {
  struct Case {
    PresentResult result;
    bool full;
    const char *message;
  } cases[] = {
      {PresentResult::NoDisplay, false, "Cannot open the display (is DISPLAY set?)"},
      {PresentResult::NoRenderer, false, "Cannot create a renderer for the window"},
      {PresentResult::NoMode, true, "Cannot set Screenmode"},
      {PresentResult::NoBackBuffer, true, "Cannot Attached surface"},
      {PresentResult::NoBackBuffer, false, "Cannot Attached Surface"},
  };
  for (const Case &c : cases) {
    HeadlessSetPresentOpenResult(c.result);
    fullScreen = c.full;
    EXPECT_EQ(OpenDisplay(), 0);
    EXPECT_EQ(displayMessage, c.message);
    EXPECT_EQ(backBuffer, nullptr);
  }
  HeadlessSetPresentOpenResult(PresentResult::Ok);
  EXPECT_EQ(OpenDisplay(), 1);
  EXPECT_TRUE(displayMessage.empty());
  ASSERT_NE(backBuffer, nullptr);
  EXPECT_EQ(backBuffer->Width(), 640);
  EXPECT_EQ(backBuffer->Height(), 480);
}

TEST_F(Display, DepthAndBufferAreRecorded) {
  fullScreen = true;
  options.depth = 24;
  options.buffer = 1;
  ASSERT_EQ(OpenDisplay(), 1);
  EXPECT_EQ(options.depth, 16);
  EXPECT_TRUE(HeadlessPresentFullScreen());
  EXPECT_EQ(HeadlessPresentBackBuffers(), 2);
  CloseDisplay();
  fullScreen = false;
  options.depth = 24;
  ASSERT_EQ(OpenDisplay(), 1);
  EXPECT_EQ(options.depth, 24);  // a window keeps what the file said
  EXPECT_EQ(backBuffer->Format().bitCount, 32u);
}

TEST_F(Display, ThreeDimensionalStateAndItsText) {
  struct Case {
    bool effects, available, zBuffer;
    const char *text;
    bool effectsAfter, device;
  } cases[] = {
      {true, true, true, "HEADLESS / 3D EFFECTS ON", true, true},
      {false, true, true, "HEADLESS / 3D EFFECTS OFF", false, true},
      {false, true, false, "HEADLESS / 3D EFFECTS OFF", false, true},
      {true, true, false, "HEADLESS / 3D EFFECTS UNUSABLE", false, false},
      {true, false, true, "HEADLESS / 3D EFFECTS UNUSABLE", false, false},
  };
  for (const Case &c : cases) {
    CloseDisplay();
    hwEffects = c.effects;
    device3DFactory.available = c.available;
    device3DFactory.zBuffer = c.zBuffer;
    ASSERT_EQ(OpenDisplay(), 1);
    EXPECT_STREQ(deviceText.data(), c.text);
    EXPECT_EQ(hwEffects, c.effectsAfter) << c.text;
    EXPECT_EQ(device3D != nullptr, c.device) << c.text;
  }
  hwEffects = false;
}

TEST_F(Display, PresentShowsTheBackBufferAndAdvancesTheUnrankedCounter) {
  ASSERT_EQ(OpenDisplay(), 1);
  backBuffer->Row(10)[20] = 0xABCDEF;
  for (int8_t flip : {0, 1, 2, 3}) {
    options.flip = flip;
    Present();
    EXPECT_EQ(HeadlessLastFlipMethod(), flip);
  }
  ASSERT_EQ(HeadlessLastFrame().size(), 640u * 480u);
  EXPECT_EQ(HeadlessLastFrame()[10 * 640 + 20], 0xABCDEFu);
  unrankedCounter = 0;
  Present();
  EXPECT_EQ(unrankedCounter, 0u);
  unrankedCounter = 5;
  Present();
  EXPECT_EQ(unrankedCounter, 6u);
  unrankedCounter = 10000;
  Present();
  EXPECT_EQ(unrankedCounter, 1u);
}

// Bounds of the non-black part of each presented frame.
std::vector<Rect> wipeFrames;
void RecordWipeFrame(const Surface &f) {
  Rect r{f.Width(), f.Height(), 0, 0};
  for (int32_t y = 0; y < f.Height(); ++y)
    for (int32_t x = 0; x < f.Width(); ++x)
      if (f.Pixel(x, y)) {
        r.left = std::min(r.left, x), r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1), r.bottom = std::max(r.bottom, y + 1);
      }
  wipeFrames.push_back(r);
}

TEST_F(Display, TransitionShrinksTheOldPictureOverElevenFrames) {
  ASSERT_EQ(OpenDisplay(), 1);
  HeadlessSetPresentHook(RecordWipeFrame);
  bool seen[2] = {false, false};
  for (uint32_t seed = 0; seed < 16; ++seed) {
    FillSurface(backBuffer, 0x406080);
    wipeFrames.clear();
    SeedCosmeticRandom(seed);
    ScreenTransition();
    ASSERT_EQ(wipeFrames.size(), 11u);
    const bool horizontal = wipeFrames[1].left == 40;
    seen[horizontal] = true;
    for (int i = 0; i < 8; ++i) {
      const Rect want = horizontal ? Rect{40 * i, 0, 640 - 40 * i, 480} : Rect{0, 30 * i, 640, 480 - 30 * i};
      EXPECT_EQ(wipeFrames[i].left, want.left) << i;
      EXPECT_EQ(wipeFrames[i].top, want.top) << i;
      EXPECT_EQ(wipeFrames[i].right, want.right) << i;
      EXPECT_EQ(wipeFrames[i].bottom, want.bottom) << i;
    }
    for (int i = 8; i < 11; ++i) EXPECT_EQ(wipeFrames[i].right, 0) << "frame " << i << " is black";
  }
  EXPECT_TRUE(seen[0] && seen[1]) << "both wipe directions occur";
}

TEST_F(Display, DrawingByNameBindsOncePerRunOfOneName) {
  hwEffects = true;
  ASSERT_EQ(OpenDisplay(), 1);
  const std::string dir = ScratchFolder("display");
  ASSERT_TRUE(RunTool("convert -size 8x8 xc:white -type TrueColor BMP3:" + dir + "w.bmp"));
  ASSERT_EQ(CreateImage("bufA", dir + "w.bmp", 0, kImageTransparentBlack), S_OK);
  ASSERT_EQ(CreateImage("bufB", dir + "w.bmp", 0, kImageTransparentBlack), S_OK);
  RestoreAllImages(device3D);
  const uint64_t binds = device3D->textureBinds;
  for (int i = 0; i < 5; ++i) DrawNamed(i * 10, 0, "bufA", 0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(device3D->textureBinds - binds, 1u);
  DrawNamed(0, 20, "bufB", 0, 0, 8, 8, 0xFFFFFFFF);
  DrawNamed(0, 30, "bufA", 0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(device3D->textureBinds - binds, 3u);
  EXPECT_EQ(device3D->quadsDrawn, 7u);
  // An 8 x 8 draw covers 64 pixels, additive on black: white.
  EXPECT_EQ(backBuffer->Pixel(47, 7), 0xFFFFFFu);
  EXPECT_EQ(backBuffer->Pixel(48, 7), 0u);
  // Destroying the bound image unbinds it; drawing it again draws nothing
  // from a freed texture.
  DestroyImage("bufA");
  EXPECT_EQ(device3D->Texture(), nullptr);
  hwEffects = false;
}

}  // namespace
