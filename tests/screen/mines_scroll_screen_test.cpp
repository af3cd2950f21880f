// Landmines and scroll changes on the play screen. A mine is drawn in its
// lane as orange-on-black stripes inside a red edge, where a note of that
// position would be, and no longer once passed. Scroll (SC) changes stretch
// the distances beyond them and speed (SP) changes scale the whole field,
// moving evenly between two points; the same holds when the constant
// scroll time places the notes. The frame is saved for review.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "platform/headless/headless.h"
#include "platform/random.h"
#include "play/play.h"
#include "play/screen_draw.h"
#include "play/scroll_time.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"
#include "settings/settings.h"

namespace {

struct ChartFree {
  void operator()(Chart *c) const { FreeChart(c); }
};
using ChartPtr = std::unique_ptr<Chart, ChartFree>;

ChartPtr LoadText(const std::string &text) {
  ChartOptions o;
  SeedGameRandom(1);
  return ChartPtr(LoadChartBytes("/nonexistent-kvo-test/song.bms", text, true, o, GameChartRandom()));
}

std::string Fixture(const char *name) {
  std::ifstream in(std::string(KVO_SOURCE_DIR) + "/tests/chart/fixtures/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class MinesScrollScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenScreen(false);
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
    ResetScrollSettings();
    runningPlay = PlayState{};
    runningPlay.phase = 2;
    runningPlay.keyCount = 7;
    runningPlay.scroll = runningPlay.scrollTarget = {500, 500};
    runningPlay.bpm = 150.0f;
    runningPlay.bpmShown = 150;
    runningPlay.layout.half = false;
    ComputeLayout(runningPlay.layout, runningPlay.keyCount, 0);
    ResetPlayScreen();
  }
  void TearDown() override {
    ResetScrollSettings();
    scrollTime = ScrollTimeState{};
    ReleasePictureSlots();
    CloseScreen();
  }
  // Pixels of the mine's stripe colour in `lane`'s column within 6 rows of y.
  static int Stripes(int lane, int32_t y) {
    int n = 0;
    for (int32_t yy = y - 6; yy <= y + 6; ++yy)
      for (int32_t x = runningPlay.layout.laneX[lane]; x < runningPlay.layout.laneX[lane] + LaneWidth(runningPlay.layout, lane); ++x)
        n += (backBuffer->Pixel(x, yy) & 0xFFFFFF) == 0xFF9A00u;
    return n;
  }
};

TEST_F(MinesScrollScreen, MinesAreDrawnInTheirLanesUntilPassed) {
  // At 3072 (measure 2) and 500 px per 1000 ticks: the mine on lane 2 at
  // 3328 is 128 px above the line; past the scroll change to 0.5 at 3456,
  // the mine on lane 4 at 3584 is (384 + 128 / 2) / 2 = 224 px above it.
  ChartPtr chart = LoadText("#BPM 150\n#WAV01 a.wav\n#SCROLL01 0.5\n#00211:0101010101010101\n"
                            "#002D2:00100000\n#002D4:0000ZZ00\n#002SC:0000000100000000\n");
  ASSERT_NE(chart, nullptr);
  runningPlay.playPosition = 3072;
  runningPlay.measureIndex = 2;
  StartScrollTime(*chart);
  ResetMines(runningPlay, *chart);
  FillSurface(backBuffer, 0);
  PlayDraw(runningPlay, 0, *chart);
  SaveScreenshot("mines_scroll_change");
  const int32_t line = JudgeLineY();
  EXPECT_GT(Stripes(2, line - 128), 10);
  EXPECT_GT(Stripes(4, line - 224), 10);
  EXPECT_EQ(Stripes(4, line - 256), 0) << "placed without the scroll change";
  EXPECT_EQ(Stripes(1, line - 64), 0) << "notes are not drawn as mines";

  // Passed by the judgement position: gone.
  runningPlay.playPosition = 3340;
  MinesPassed(runningPlay, 0, *chart, 3340);
  FillSurface(backBuffer, 0);
  PlayDraw(runningPlay, 0, *chart);
  EXPECT_EQ(Stripes(2, line - 6), 0);
  EXPECT_EQ(Stripes(2, line), 0);
}

TEST_F(MinesScrollScreen, ScrollAndSpeedChangesPlaceTheField) {
  // scroll_speed.bms at 120 BPM: SC 0.5 at 2048 and 2 at 2560, SP 1 at 2048
  // rising to 3 at 3072, SC 0.5 at 4096. At a constant tempo the constant
  // scroll time's placement is the ticks themselves, so both modes agree.
  ChartPtr chart = LoadText(Fixture("scroll_speed.bms"));
  ASSERT_NE(chart, nullptr);
  struct Case {
    uint32_t at;
    int32_t position;
    int64_t ahead;
  };
  const std::vector<Case> cases = {
      {1024, 2048, 1024},  // before every change
      {1024, 2560, 1280},  // 1024 + 512 / 2
      {1024, 3072, 2304},  // 1280 + 512 * 2
      {2560, 3072, 2048},  // halfway between the speeds: 2 * (512 * 2)
      {3072, 4096, 6144},  // the last speed, 3 * (1024 * 2)
      {3072, 4608, 6912},  // past the last scroll change: 6144 + 3 * (512 / 2)
      {3072, 2560, -3072},  // behind the line: 3 * -(512 * 2)
  };
  for (int mode : {kScrollLadder, kScrollConstant}) {
    scrollMode = mode;
    StartScrollTime(*chart);
    ASSERT_TRUE(scrollTime.moves);
    for (const Case &c : cases) {
      runningPlay.playPosition = c.at;
      EXPECT_EQ(DrawnTicksAhead(runningPlay, c.position), c.ahead) << "mode " << mode << " at " << c.at << " of " << c.position;
    }
  }
}

TEST_F(MinesScrollScreen, HostileFactorsDrawEveryFrame) {
  // Factors of 0, -2.5 and +-1000 draw without a fault and keep every
  // distance finite, in every scroll mode, from the start to past the end.
  ChartPtr chart = LoadText(Fixture("scroll_hostile.bms") + "#002D1:ZZ\n#003SP:01\n");
  ASSERT_NE(chart, nullptr);
  for (int mode = kScrollLadder; mode <= kScrollConstant; ++mode) {
    scrollMode = mode;
    StartScrollTime(*chart);
    for (uint32_t at = 0; at < 6000; at += 37) {
      runningPlay.playPosition = at;
      runningPlay.measureIndex = static_cast<int32_t>(at / 1024);
      FillSurface(backBuffer, 0);
      PlayDraw(runningPlay, 0, *chart);
      for (const ChartEvent &e : chart->events) {
        const int64_t ahead = DrawnTicksAhead(runningPlay, e.position);
        EXPECT_LE(std::llabs(ahead), 1000000000LL);
      }
    }
  }
}

}  // namespace
