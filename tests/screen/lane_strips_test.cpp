// Lane strips kept composed between frames give the pixels of the strips
// drawn anew each frame: over changing backgrounds, lane layouts, automatic
// lanes, judgement-line heights, both drawing paths, and after the skin
// picture's pixels change (a strip pixel turned to the key colour included).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "gfx/gfx.h"
#include "play/play.h"
#include "play/screen_draw.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"

namespace {

std::vector<uint32_t> Screen() {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < backBuffer->Height(); ++y)
    out.insert(out.end(), backBuffer->Row(y), backBuffer->Row(y) + backBuffer->Width());
  return out;
}

void Noise(std::mt19937 &rng) {
  for (int32_t y = 0; y < backBuffer->Height(); ++y)
    for (int32_t x = 0; x < backBuffer->Width(); ++x) backBuffer->Row(y)[x] = rng() & 0xFFFFFF;
}

TEST(LaneStrips, KeptStripsMatchTheStripsDrawnAnew) {
  OpenScreen(false);
  ASSERT_NE(PlaySurface, nullptr) << "the default skin is built into " << KVO_GAME_DIR;
  std::mt19937 rng(5);
  struct Case {
    int playMode, keyStyle, half, scratchRight;
    int32_t line;
    bool darken, automatic;
    int editSkin;  // 1 a strip pixel's colour changes, 2 one becomes the key colour
  } cases[] = {
      {1, 7, 0, 0, 420, false, false, 0}, {1, 7, 0, 0, 420, false, false, 0},  // kept
      {1, 7, 0, 0, 420, true, false, 0},  {1, 7, 0, 0, 420, true, true, 0},
      {3, 7, 0, 1, 420, true, false, 0},  {3, 5, 1, 0, 300, true, false, 0},
      {3, 5, 1, 0, 300, false, false, 0}, {1, 7, 0, 0, 460, true, false, 0},  // line below the strips
      {1, 7, 0, 0, 1, true, false, 0},    {1, 7, 0, 0, 0, true, false, 0},
      {1, 7, 0, 0, 420, true, false, 0},  {1, 7, 0, 0, 420, true, false, 1},  // the skin changes
      {1, 7, 0, 0, 420, true, false, 2},  {1, 7, 0, 0, 420, true, false, 0},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case &c = cases[n];
    options.playMode = static_cast<int8_t>(c.playMode);
    runningPlay.keyCount = c.keyStyle;
    runningPlay.layout.half = c.half != 0;
    options.scratchRight1P = options.scratchRight2P = static_cast<int8_t>(c.scratchRight);
    ComputeLayout(runningPlay.layout, runningPlay.keyCount, 0);
    // The skin picture changes under the kept strips.
    if (c.editSkin == 1) PlaySurface->Row(200)[40] = 0x123456;
    if (c.editSkin == 2) PlaySurface->Row(100)[5] = 0;
    for (int group = 0; group < 2; ++group) {
      std::vector<StripSprite> strips;
      for (int column = 0; column <= (c.keyStyle == 5 ? 5 : 7); ++column) {
        const int lane = group * 8 + column, kind = LaneKind(lane);
        const int strip = kind == 0 ? (c.automatic ? 3 : 0) : (c.automatic ? 4 : kind);
        skin::Rect r = skin::LaneStripRect(strip);
        r.right = static_cast<int16_t>(std::min<int32_t>(r.right, r.left + LaneWidth(runningPlay.layout, lane)));
        r.bottom = static_cast<int16_t>(std::min<int32_t>(r.bottom, r.top + c.line));
        strips.push_back({runningPlay.layout.laneX[lane], r});
      }
      const int32_t left = group == 0 ? runningPlay.layout.left1 : runningPlay.layout.left2;
      const int32_t right = group == 0 ? runningPlay.layout.right1 : runningPlay.layout.right2;
      const uint32_t seed = rng();
      std::mt19937 background(seed);
      Noise(background);
      for (const StripSprite &s : strips) DrawPlaySprite(s.x, 0, s.r);
      if (c.darken) DarkenRect(left, 0, right, c.line, 128);
      const std::vector<uint32_t> want = Screen();
      background.seed(seed);
      Noise(background);
      DrawLaneStrips(group, strips.data(), static_cast<int>(strips.size()), left, right, c.line, c.darken);
      ASSERT_EQ(Screen(), want) << "case " << n << " group " << group;
    }
  }
  CloseScreen();
}

}  // namespace
