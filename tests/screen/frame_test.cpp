// A whole play frame composed in the play loop's order, on the plain and the
// textured path: the picture area shows the chart's picture, and every piece
// lands in its place; the frames are saved as PNG screenshots for review.
#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "platform/headless/headless.h"
#include "play/play.h"
#include "play/screen_draw.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"
#include "settings/settings.h"

namespace {

// One drawing path with one play mode; the four combinations at the bottom each run the whole
// test.
struct FrameCase {
  bool textured, doublePlay;
};

// Sets the global play state by hand to a fixed moment in a song, with no play loop running, so
// the test body can call the drawing functions itself.
class FrameTest : public ::testing::TestWithParam<FrameCase> {
 protected:
  void SetUp() override {
    dir = ScreenScratch(Name());
    // The disc has radius 68 around (128,128), so the picture's centre is light while the points
    // checked later, (10,250) and (128,5), lie on the gradient outside it.
    ASSERT_TRUE(RunTool("convert -size 256x256 gradient:#2040C0-#C04020 -fill '#F0F0F0' -draw 'circle 128,128 128,60' '" +
                        dir + "bga.bmp'"));
    OpenScreen(GetParam().textured);
    ASSERT_NE(PlaySurface, nullptr);
    PreparePictureSlots();
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(80000);
    playModifiers.bytes.fill(0);
    playStats.fill(0);
    options.playMode = GetParam().doublePlay ? 3 : 1;
    options.dpStyle = 0;
    options.keyStyle = 1;
    options.view = 0;
    options.panel = 0;
    options.bgaStyle = 1;
    options.background = 1;
    options.comboType = 1;
    options.comboSize = 0;
    options.currentSpeed1P = 2.5f;
    messagePositions = kDefaultMessagePositions;
    // Clears whatever an earlier case left in the global state, so it has to come before the
    // fields set below.
    runningPlay = PlayState{};
    runningPlay.keyCount = 7;
    runningPlay.scroll = {400, 400};
    runningPlay.playPosition = 4096;
    runningPlay.bpmShown = 150;
    runningPlay.fps = 1234;
    runningPlay.songTime = 65000;
    runningPlay.layout.half = false;
    ComputeLayout(runningPlay.layout, runningPlay.keyCount, 0);
    ResetPlayScreen();
    playStats[kStatGauge] = 7200;
    playStats[kStatClearThreshold] = 3000;
    playStats[kStatMaxRaw] = 1000;
    playStats[kStatRaw] = 500;
    playStats[kStatScoreBase] = 200000;
    playStats[kStatSaveAllowed] = 1;
  }
  void TearDown() override {
    // The slots go before the screen, the reverse of the order in SetUp.
    ReleasePictureSlots();
    CloseScreen();
  }
  // Gives each case its own name, such as play_frame_dp_3d, for both the scratch directory and the
  // screenshot, so cases don't overwrite each other's files.
  static std::string Name() {
    return std::string("play_frame") + (GetParam().doublePlay ? "_dp" : "") + (GetParam().textured ? "_3d" : "");
  }
  std::string dir;
};

TEST_P(FrameTest, ComposedFrame) {
  auto chart = EmptyChart(dir);
  // The picture was written as bga.bmp, so on a case-sensitive file system this load also needs
  // the name to be matched regardless of case.
  ASSERT_EQ(LoadBgaImage(1, (dir + "BGA.BMP").c_str(), *chart), 1);
  chart->header.measureCount = 8;
  // Eight measures need nine starts, the last closing the song. Measure 3 starts at 1024 + 3 *
  // 1024 = 4096, which is the play position.
  for (int m = 0; m <= 8; ++m) chart->measureStart[m] = 1024 + 1024 * m;
  chart->lengthMs = 120000;
  std::snprintf(chart->header.title.data(), chart->header.title.size(), "%s", "Demo Title");
  LongNote ln{};
  ln.start = 4096 + 300;
  ln.end = 4096 + 800;
  ln.lane = 4;
  ln.speed = 1.0f;
  chart->longNotes.push_back(ln);
  runningPlay.measureIndex = 3;
  playStats[kStatLaneDown + 2] = 1;
  playStats[kStatLaneFlash + 2] = 1;
  playStats[kStatCombo] = 57;
  playStats[kStatMaxCombo] = 57;
  ApplyJudgement(runningPlay, 0, 0, 2, kYell, playStats);
  Candidates none{};
  // Two frames 30 ms apart, so the animations have moved.
  for (int frame = 0; frame < 2; ++frame) {
    if (frame) HeadlessAdvanceClock(30);
    // Wipes the first frame, so the screenshot and the pixel checks see the second one alone.
    FillSurface(backBuffer, 0);
    // The picture goes first because the lanes and panel are drawn over it.
    DrawBga(*chart, 1, 0);
    DrawPanel(runningPlay);
    DrawLanes(runningPlay.layout);
    DrawKeys(runningPlay.layout);
    DrawBeams(playStats, runningPlay.layout, GetParam().doublePlay ? 1 : 0, 7);
    DrawMeasureLines(runningPlay, *chart, 0);
    // The stagger keeps notes off the rows sampled below. At 400 pixels per 1000 ticks, lane 1 is
    // 190 ticks or 76 pixels above the line, far below row 20, and lane 10 is 1000 ticks or 400
    // pixels above it, well clear of row 300.
    for (int lane : {0, 1, 3, 5, 6, 7, 8, 10, 12, 15}) {
      const int32_t d = FallDistance(100 + 90 * lane, runningPlay.scroll[0], 1.0f, false);
      DrawNote(JudgeLineY() - d, lane, 0, runningPlay.layout);
    }
    TickPlayScreen(playStats);  // the tick advances the animations the draw shows
    DrawFlaresAndJudgements(playStats, runningPlay.layout, none);
    DrawCombo(runningPlay.layout, 0, playStats[kStatCombo], playStats[kStatMaxCombo]);
    DrawGauges(runningPlay.playPosition, playStats);
    DrawScore(runningPlay, playStats);
  }
  const std::string shot = SaveScreenshot(Name());
  EXPECT_FALSE(shot.empty());
  // The picture area: the picture's centre at the window's centre.
  const uint32_t picture = pictureSlots[1].surface->Pixel(128, 128) & 0xFFFFFF;
  if (!GetParam().doublePlay) {
    EXPECT_EQ(backBuffer->Pixel(192 + 128, 70 + 128) & 0xFFFFFF, picture);
    EXPECT_EQ(backBuffer->Pixel(192 + 10, 70 + 250) & 0xFFFFFF, pictureSlots[1].surface->Pixel(10, 250) & 0xFFFFFF);
  } else {
    // Double play, centred: the groups cover the window but for the gap
    // between them.
    EXPECT_EQ(backBuffer->Pixel(320, 70 + 5) & 0xFFFFFF, pictureSlots[1].surface->Pixel(128, 5) & 0xFFFFFF);
    // Lane 10 is column 2 of the second group, which starts at lane 8, hence strip 2.
    const skin::Rect strip = skin::LaneStripRect(2);
    uint32_t want = PlaySurface->Pixel(strip.left + 2, 300) & 0xFFFFFF;
    // Halves each channel: 0x306090 becomes 0x183048. Red and blue are scaled in one
    // multiplication, and the masks drop the half bits that would spill into the neighbouring
    // channel.
    if (GetParam().textured) want = (((want & 0xFF00FF) * 128) >> 8 & 0xFF00FF) | (((want & 0xFF00) * 128) >> 8 & 0xFF00);
    EXPECT_EQ(backBuffer->Pixel(runningPlay.layout.laneX[10] + 2, 300) & 0xFFFFFF, want) << "the 2P group";
  }
  // The panel's corner (in single play; the centred groups cover it).
  const skin::Rect panel = skin::PanelRect();
  if (!GetParam().doublePlay) {
    EXPECT_EQ(backBuffer->Pixel(runningPlay.layout.panelX + 1, 331) & 0xFFFFFF,
              PlaySurface->Pixel(panel.left + 1, panel.top + 1) & 0xFFFFFF);
  }
  // A lane strip above the notes, under the dark veil of the textured path.
  const skin::Rect strip = skin::LaneStripRect(1);
  // Row 20 is used for both skin and screen, which holds only while the strip starts at the top of
  // both.
  uint32_t want = PlaySurface->Pixel(strip.left + 2, 20) & 0xFFFFFF;
  if (GetParam().textured) want = (((want & 0xFF00FF) * 128) >> 8 & 0xFF00FF) | (((want & 0xFF00) * 128) >> 8 & 0xFF00);
  EXPECT_EQ(backBuffer->Pixel(runningPlay.layout.laneX[1] + 2, 20) & 0xFFFFFF, want);
}

INSTANTIATE_TEST_SUITE_P(Paths, FrameTest,
                         ::testing::Values(FrameCase{false, false}, FrameCase{true, false}, FrameCase{false, true},
                                           FrameCase{true, true}),
                         [](const auto &info) {
                           // GoogleTest needs these suffixes unique and free of punctuation, for
                           // example TexturedDouble.
                           return std::string(info.param.textured ? "Textured" : "Plain") +
                                  (info.param.doublePlay ? "Double" : "Single");
                         });

}  // namespace
