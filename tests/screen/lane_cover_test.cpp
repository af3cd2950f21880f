// The lane covers hide every note under them and nothing else, on both
// drawing paths; the panel shows the visible time beside the speed. The
// frame with both covers and the scroll-time figures is saved for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "play/scroll_time.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"
#include "settings/settings.h"

namespace {

class LaneCoverTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    OpenScreen(GetParam());
    ASSERT_NE(PlaySurface, nullptr);
    PreparePictureSlots();
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(80000);
    playModifiers.bytes.fill(0);
    playStats.fill(0);
    playStats[kStatClearThreshold] = 3000;
    options.playMode = 1;
    options.keyStyle = 1;
    options.view = 0;
    options.panel = 0;
    options.bgaStyle = 1;
    options.background = 0;
    options.comboType = 1;
    options.comboSize = 0;
    options.dpStyle = 0;
    options.scratchRight1P = options.scratchRight2P = 0;
    options.currentSpeed1P = 1.0f;
    messagePositions = kDefaultMessagePositions;
    runningPlay = PlayState{};
    runningPlay.phase = 2;
    runningPlay.keyCount = 7;
    runningPlay.scroll = runningPlay.scrollTarget = {500, 500};
    runningPlay.playPosition = 2048;
    runningPlay.measureIndex = 2;
    runningPlay.bpm = 150.0f;
    runningPlay.bpmShown = 150;
    runningPlay.layout.half = false;
    ComputeLayout(runningPlay.layout, runningPlay.keyCount, 0);
    ResetPlayScreen();
    chart = EmptyChart(ScreenScratch(std::string("lane_cover") + (GetParam() ? "_3d" : "")));
    chart->header.measureCount = 8;
    for (int m = 0; m <= 8; ++m) chart->measureStart[m] = 1024 * m;
    chart->lengthMs = 60000;
  }
  void TearDown() override {
    ResetScrollSettings();
    scrollTime = ScrollTimeState{};
    ReleasePictureSlots();
    CloseScreen();
  }
  // Notes on every lane, one every 8 pixels of fall from the line up past
  // the top of the lanes.
  void AddNotes(int lastLane = 7) {
    for (int lane = 0; lane <= lastLane; ++lane) {
      for (int32_t d = 4 + lane; d < 430; d += 8) {
        ChartEvent e{};
        e.position = 2048 + d * 1000 / 500;
        e.kind = lane;
        e.speed = 1.0f;
        e.measure = 2 + (e.position - 2048) / 1024;
        chart->events.push_back(e);
      }
    }
    std::stable_sort(chart->events.begin(), chart->events.end(),
                     [](const ChartEvent &a, const ChartEvent &b) { return a.position < b.position; });
  }
  std::vector<uint32_t> Frame() {
    FillSurface(backBuffer, 0);
    PlayDraw(runningPlay, 0, *chart);
    std::vector<uint32_t> out(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) out[y * 640 + x] = backBuffer->Pixel(x, y) & 0xFFFFFF;
    return out;
  }
  std::unique_ptr<Chart> chart;
};

TEST_P(LaneCoverTest, CoveredRowsDrawNoNote) {
  laneCoverTop = 300;     // 126 px from the top
  laneCoverBottom = 200;  // 84 px up from the line
  const int32_t top = LaneCoverTopPixels(), bottom = LaneCoverBottomPixels();
  ASSERT_EQ(top, 126);
  ASSERT_EQ(bottom, 84);
  const std::vector<uint32_t> empty = Frame();
  AddNotes();
  const std::vector<uint32_t> notes = Frame();
  const int32_t line = JudgeLineY();
  int coveredDiffer = 0, openDiffer = 0;
  for (int y = 0; y < line - 2; ++y) {
    for (int x = runningPlay.layout.left1; x < runningPlay.layout.right1; ++x) {
      const bool differs = empty[y * 640 + x] != notes[y * 640 + x];
      if (y < top || y >= line - bottom) coveredDiffer += differs;
      else openDiffer += differs;
    }
  }
  EXPECT_EQ(coveredDiffer, 0) << "a note shows through a cover";
  EXPECT_GT(openDiffer, 1000) << "the open part shows the notes";
  // The covers are drawn over the lanes only, the line and keys stay.
  EXPECT_EQ(notes[60 * 640 + runningPlay.layout.left1 + 5], 0x181818u);
  EXPECT_EQ(notes[(line - 40) * 640 + runningPlay.layout.left1 + 5], 0x181818u);
  EXPECT_NE(notes[60 * 640 + runningPlay.layout.right1 + 20], 0x181818u);
  SaveScreenshot(std::string("lane_cover_notes") + (GetParam() ? "_3d" : ""));

  // Without the covers the notes show in those rows.
  ResetScrollSettings();
  const std::vector<uint32_t> open = Frame();
  int uncovered = 0;
  for (int y = 0; y < line - 2; ++y) {
    if (y >= top && y < line - bottom) continue;
    for (int x = runningPlay.layout.left1; x < runningPlay.layout.right1; ++x) uncovered += open[y * 640 + x] != empty[y * 640 + x];
  }
  EXPECT_GT(uncovered, 1000);
}

TEST_P(LaneCoverTest, PanelShowsTheVisibleTimeBesideTheSpeed) {
  const skin::PanelLayout &p = skin::kPanel;
  const int32_t x = runningPlay.layout.panelX + p.speedX[0], y = p.top + p.speedY;
  // 42 pixels: six letters of the speed's font; the speed's four end
  // before the figure.
  auto grab = [](const std::vector<uint32_t> &f, int32_t left, int32_t top, int32_t width = 42) {
    std::vector<uint32_t> out;
    for (int j = top; j < top + 12; ++j)
      for (int i = left; i < left + width; ++i) out.push_back(f[j * 640 + i]);
    return out;
  };
  // What the panel shows at `left` with `text` in the speed's letters.
  auto panelWith = [&](int32_t left, const std::string &text, int32_t width = 42) {
    FillSurface(backBuffer, 0);
    DrawPlaySprite(runningPlay.layout.panelX, p.top, skin::PanelRect());
    DrawText(left, y, text, 0);
    std::vector<uint32_t> f(640 * 480);
    for (int j = 0; j < 480; ++j)
      for (int i = 0; i < 640; ++i) f[j * 640 + i] = backBuffer->Pixel(i, j) & 0xFFFFFF;
    return grab(f, left, y, width);
  };
  const int32_t figureX = x + 34;
  // Off: the panel as ever.
  EXPECT_EQ(grab(Frame(), figureX, y), panelWith(figureX, ""));
  // 500 px per 1000 ticks at 150 BPM over 420 px: 840 ticks, 1313 ms; over
  // the 294 px a 300 top cover leaves: 919 ms.
  laneCoverTop = 300;
  StartScrollTime(*chart);
  EXPECT_EQ(VisibleTimeMs(runningPlay, 500), 919);
  EXPECT_EQ(grab(Frame(), figureX, y), panelWith(figureX, "919ms"));
  laneCoverTop = 0;
  EXPECT_EQ(grab(Frame(), figureX, y), panelWith(figureX, "1313ms"));

  // Scroll time on: the speed is the one the visible time makes, and the
  // figure holds whatever the covers.
  scrollMode = kScrollStartTempo;
  scrollTimeMs = 1000;
  laneCoverTop = 250;
  laneCoverBottom = 100;
  chart->header.bpm = 150.0f;
  StartScrollTime(*chart);
  const int32_t target = ScrollTimeTarget(10);
  runningPlay.scroll = runningPlay.scrollTarget = {target, target};
  AddNotes();
  const std::vector<uint32_t> frame = Frame();
  SaveScreenshot(std::string("lane_cover_panel") + (GetParam() ? "_3d" : ""));
  EXPECT_EQ(grab(frame, figureX, y), panelWith(figureX, "1000ms"));
  char speed[16];
  std::snprintf(speed, sizeof speed, "%.1fx", std::floor(target / 25.0) / 10.0);
  EXPECT_EQ(grab(frame, x, y, 28), panelWith(x, speed, 28)) << speed;
}

TEST_P(LaneCoverTest, DoublePlayCoversBothGroups) {
  options.playMode = 3;
  ComputeLayout(runningPlay.layout, runningPlay.keyCount, 0);
  runningPlay.twoGroups = 1;
  scrollMode = kScrollConstant;
  scrollTimeMs = 750;
  laneCoverTop = 400;
  laneCoverBottom = 150;
  chart->header.bpm = 150.0f;
  StartScrollTime(*chart);
  const int32_t target = ScrollTimeTarget(10);
  runningPlay.scroll = runningPlay.scrollTarget = {target, target};
  const int32_t top = LaneCoverTopPixels(), bottom = LaneCoverBottomPixels(), line = JudgeLineY();
  const std::vector<uint32_t> empty = Frame();
  AddNotes(15);
  const std::vector<uint32_t> notes = Frame();
  SaveScreenshot(std::string("lane_cover_double") + (GetParam() ? "_3d" : ""));
  for (int group = 0; group < 2; ++group) {
    const int32_t left = group == 0 ? runningPlay.layout.left1 : runningPlay.layout.left2;
    const int32_t right = group == 0 ? runningPlay.layout.right1 : runningPlay.layout.right2;
    int coveredDiffer = 0, openDiffer = 0;
    for (int y = 0; y < line - 2; ++y) {
      for (int x = left; x < right; ++x) {
        const bool differs = empty[y * 640 + x] != notes[y * 640 + x];
        if (y < top || y >= line - bottom) coveredDiffer += differs;
        else openDiffer += differs;
      }
    }
    EXPECT_EQ(coveredDiffer, 0) << "group " << group;
    EXPECT_GT(openDiffer, 500) << "group " << group;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, LaneCoverTest, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "Textured" : "Plain"); });

}  // namespace
