// The panel prints the note speed, gauge and modifier letters in their
// formats at the skin's panel spots, and the picture area is stretched or
// tiled by the BGA style.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "platform/headless/headless.h"
#include "play/play.h"
#include "play/screen_draw.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"

namespace {

class PanelBgaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenScreen(false);
    ASSERT_NE(PlaySurface, nullptr);
    PreparePictureSlots();
    HeadlessSetClockReadStep(0);
    playModifiers.bytes.fill(0);
    playStats.fill(0);
    options.playMode = 1;
    options.panel = 0;
    options.note = 0;
    options.view = 0;
    runningPlay = PlayState{};
    runningPlay.keyCount = 7;
    runningPlay.layout.half = false;
    ComputeLayout(runningPlay.layout, runningPlay.keyCount, 0);
  }
  void TearDown() override {
    ReleasePictureSlots();
    CloseScreen();
  }
  // The pixels of a rectangle of the back buffer.
  static std::vector<uint32_t> Grab(int32_t x, int32_t y, int32_t w, int32_t h) {
    std::vector<uint32_t> out;
    for (int32_t j = y; j < y + h; ++j)
      for (int32_t i = x; i < x + w; ++i) out.push_back(backBuffer->Pixel(i, j));
    return out;
  }
  // What `text` in `style` looks like at (x, y) over the bare panel.
  static std::vector<uint32_t> Expected(int32_t x, int32_t y, const std::string &text, int style, int32_t w, int32_t h) {
    FillSurface(backBuffer, 0);
    DrawPlaySprite(runningPlay.layout.panelX, skin::kPanel.top, skin::PanelRect());
    DrawText(x, y, text, style);
    return Grab(x, y, w, h);
  }
};

TEST_F(PanelBgaTest, SpeedGaugeAndLettersInTheirFormats) {
  const skin::PanelLayout &p = skin::kPanel;
  const int32_t px = runningPlay.layout.panelX;
  const struct {
    float speed;
    const char *text;
  } speeds[] = {{1.5f, "1.5x"}, {8.75f, "8.7x"}, {12.25f, "12x"}, {150.0f, "150x"}};
  for (const auto &c : speeds) {
    options.currentSpeed1P = c.speed;
    const auto want = Expected(px + p.speedX[0], p.top + p.speedY, c.text, 0, 40, 12);
    FillSurface(backBuffer, 0);
    DrawPanel(runningPlay);
    EXPECT_EQ(Grab(px + p.speedX[0], p.top + p.speedY, 40, 12), want) << c.text;
  }
  const struct {
    int32_t gauge;
    const char *text;
  } gauges[] = {{7250, " 72;"}, {0, "  0;"}, {-500, "  0;"}, {10000, "100;"}};
  for (const auto &c : gauges) {
    playStats[kStatGauge] = c.gauge;
    const auto want = Expected(px + p.gaugeX[0], p.top + p.gaugeY, c.text, 3, 24, 8);
    FillSurface(backBuffer, 0);
    DrawPanel(runningPlay);
    EXPECT_EQ(Grab(px + p.gaugeX[0], p.top + p.gaugeY, 24, 8), want) << c.text;
  }
  // kill, gravity, NOTE 2 (R), VIEW 1 (H), a fast tempo, replay play-back.
  playModifiers.bytes[kKillByte] = 2;
  playModifiers.bytes[kBendByte] = 2;
  playModifiers.bytes[kReplayModeByte] = 2;
  options.note = 2;
  options.view = 1;
  runningPlay.tempo = 12;
  FillSurface(backBuffer, 0);
  DrawPlaySprite(px, p.top, skin::PanelRect());
  const std::string letters = "KGRHFP";
  for (size_t i = 0; i < letters.size(); ++i)
    DrawText(px + p.lettersX + 10 * static_cast<int32_t>(i), p.top + p.lettersY, std::string(1, letters[i]), 7);
  const auto want = Grab(px + p.lettersX, p.top + p.lettersY, 80, 17);
  FillSurface(backBuffer, 0);
  DrawPanel(runningPlay);
  EXPECT_EQ(Grab(px + p.lettersX, p.top + p.lettersY, 80, 17), want);
  // PANEL off, and never in the hidden mini-game.
  for (int variant = 0; variant < 2; ++variant) {
    options.panel = variant == 0 ? 1 : 0;
    playModifiers.bytes[kMiniGameByte] = variant == 1 ? 7 : 0;
    FillSurface(backBuffer, 0);
    DrawPanel(runningPlay);
    for (uint32_t pixel : Grab(px, p.top, 240, 136)) ASSERT_EQ(pixel, 0u);
  }
}

TEST_F(PanelBgaTest, StylesStretchOrTileThePictureArea) {
  // A picture whose pixels tell their position: red x, green y.
  PictureSlot &slot = pictureSlots[1];
  slot.surface = Surface::Create(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) slot.surface->Row(y)[x] = static_cast<uint32_t>(x << 16 | y << 8 | 0x40);
  slot.width = slot.height = 256;
  slot.state = 1;
  auto chart = std::make_unique<Chart>();
  chart->bga[1] = BgaDefinition{1, 1, 0, 0, 256, 256, 0, 0};
  options.background = 0;
  const struct {
    int style;
    int32_t x, y;     // a screen pixel
    int32_t px, py;   // the picture pixel it shows
  } cases[] = {
      {1, 192 + 10, 70 + 20, 10, 20},          // STANDARD window
      {2, 320, 240, 128, 128},                 // FILL: the whole screen
      {3, 320, 240, 128, 128},                 // FILL [WIDTH]: (0,-80)-(640,560)
      {4, 400, 240, 128, 128},                 // FILL [HEIGHT], single play: (160,0)-(640,480)
      {5, 0, 0, 63, 185},                      // TILE from (-63, -185)
      {5, 255 - 63 + 5, 255 - 185 + 7, 5, 7},  // the next tile
  };
  for (const auto &c : cases) {
    options.bgaStyle = static_cast<int8_t>(c.style);
    bgaComposedBase = bgaComposedLayer = -1;
    FillSurface(backBuffer, 0);
    DrawBga(*chart, 1, 0);
    const uint32_t got = backBuffer->Pixel(c.x, c.y);
    const int32_t gx = static_cast<int32_t>(got >> 16 & 0xFF), gy = static_cast<int32_t>(got >> 8 & 0xFF);
    EXPECT_NEAR(gx, c.px, 1) << "style " << c.style << " at " << c.x << "," << c.y;
    EXPECT_NEAR(gy, c.py, 1) << "style " << c.style << " at " << c.x << "," << c.y;
  }
  // A layer is keyed over the base; the STANDARD window is filled black first
  // with BACKGROUND on and both set.
  PictureSlot &layer = pictureSlots[2];
  layer.surface = Surface::Create(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) layer.surface->Row(y)[x] = x < 32 ? 0 : 0xFFFFFF;
  layer.surface->SetColorKey(0, 0);
  layer.width = layer.height = 64;
  layer.state = 1;
  chart->bga[2] = BgaDefinition{1, 2, 0, 0, 64, 64, 0, 0};
  options.bgaStyle = 1;
  options.background = 1;
  FillSurface(backBuffer, 0);
  DrawBga(*chart, 1, 2);
  EXPECT_EQ(backBuffer->Pixel(192 + 10, 70 + 10) >> 16 & 0xFF, 10u) << "base under the layer's black";
  EXPECT_EQ(backBuffer->Pixel(192 + 40, 70 + 10), 0xFFFFFFu) << "the layer's white";
}

}  // namespace

// The tempo figure reads in whole BPM, or in thousandths under 1 BPM, where
// the whole number would be 0.
TEST(PanelTempo, FractionalTemposUnderOneBpmReadInThousandths) {
  struct Case {
    float bpm;
    int32_t tempo;
    const char *want;
  } cases[] = {
      {120.0f, 10, " 120"}, {0.244f, 10, "0.244"}, {0.0004f, 10, "0.001"}, {9990400.0f, 10, "9990400"},
      {1.5f, 10, "   1"},   {0.5f, 20, "   1"},   {0.244f, 5, "0.122"},   {0.0f, 10, "   0"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PanelTempoText(c.bpm, static_cast<int32_t>(c.bpm), c.tempo), c.want) << c.bpm << " x" << c.tempo;
  }
}
