// The song preview on the headless clock and mixer: it starts 1280 ticks
// before the first sound (or at 0), runs at BPM x 1024 / 240 ticks a second
// and follows tempo changes from the step before them, counts the note
// totals down, sounds key sounds decoded on its worker (OGG in place of a
// missing .wav too), and falls silent after the chart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "audio/audio.h"
#include "chart/chart.h"
#include "library/song_select.h"
#include "platform/headless/audio_headless.h"
#include "platform/headless/headless.h"
#include "screen_fixtures.h"
#include "select_fixtures.h"
#include "settings/option_block.h"

namespace {

struct ChartDeleter {
  void operator()(Chart *c) const { FreeChart(c); }
};
using ChartPtr = std::unique_ptr<Chart, ChartDeleter>;

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ScreenScratch("preview");
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(10000);
    ASSERT_EQ(OpenSoundDevice(44100, 16, 2), 1);
    appState = 2;
    options.playMode = 1;
    playModifiers.bytes.fill(0);
  }
  void TearDown() override {
    PreviewStop();
    StopPreviewWorker();
    CloseSoundDevice();
    appState = 0;
  }
  ChartPtr Load(const std::string &body) {
    const std::string path = dir + "c.bme";
    WriteText(path, "#PLAYER 1\n#BPM 120\n#WAV01 a.wav\n#WAV02 b.wav\n" + body);
    return ChartPtr(LoadChart(path, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom()));
  }
  std::string dir;
};

TEST_F(PreviewTest, StartTickIsLeadInBeforeTheFirstSound) {
  struct Case {
    const char *body;
    int32_t start;
  };
  // Measure 0 starts at tick 1024, each measure is 1024 ticks.
  const Case cases[] = {
      // a note at 4096 + 904 = 5000 (113/128 of measure 3), one more in measure 5
      {nullptr, 3720},
      {"#00011:01\n", 0},             // first sound at 1024
      {"#00101:01\n#00511:02\n", 768},   // a background sound at 2048
      {"#00203:F0\n#00411:01\n", 1792},  // a tempo change at 3072 comes first
  };
  std::string late = "#00311:";
  for (int i = 0; i < 128; ++i) late += i == 113 ? "01" : "00";
  late += "\n#00511:01\n";
  for (const Case &c : cases) {
    const std::string body = c.body ? c.body : late;
    ChartPtr chart = Load(body);
    ASSERT_TRUE(chart) << body;
    PreviewStart(*chart);
    EXPECT_EQ(preview.refTick, c.start) << body;
  }
}

TEST_F(PreviewTest, RateIsBpmTimes1024Over240AndATempoChangeCountsFromTheStepBefore) {
  // 120 BPM, a change to 240 (F0) at the start of measure 2 (tick 3072).
  ChartPtr chart = Load("#00011:01\n#00203:F0\n#00911:01\n");
  ASSERT_TRUE(chart);
  PreviewStart(*chart);
  ASSERT_EQ(preview.refTick, 0);
  for (int i = 0; i < 100; ++i) {
    HeadlessAdvanceClock(10);
    PreviewStep(*chart);
  }
  EXPECT_EQ(preview.position, 512);  // one second at 120 BPM
  // Run until the change has been taken, then one more second.
  while (preview.bpm != 240.0f) {
    HeadlessAdvanceClock(10);
    PreviewStep(*chart);
    ASSERT_LT(preview.position, 4000);
  }
  const int32_t at = preview.position;
  EXPECT_GT(at, 3072);
  // Taken at the first step past tick 3073 (5 ticks a step), re-based there,
  // and one step of 10 ticks at the new tempo.
  EXPECT_LE(at, 3073 + 5 + 11);
  for (int i = 0; i < 100; ++i) {
    HeadlessAdvanceClock(10);
    PreviewStep(*chart);
  }
  EXPECT_NEAR(preview.position - at, 1024, 10);
}

TEST_F(PreviewTest, NoteTotalsCountDownAndThePreviewEnds) {
  ChartPtr chart = Load("#00011:01010101\n#00121:0101\n#00101:02\n");
  ASSERT_TRUE(chart);
  const int32_t n1 = chart->notes1P, n2 = chart->notes2P;
  ASSERT_EQ(n1 + n2, 6);
  PreviewStart(*chart);
  std::vector<int32_t> totals;
  for (int i = 0; i < 800 && !preview.ended; ++i) {
    HeadlessAdvanceClock(10);
    PreviewStep(*chart);
    totals.push_back(chart->notes1P + chart->notes2P);
  }
  EXPECT_TRUE(preview.ended);
  EXPECT_EQ(chart->notes1P + chart->notes2P, 0);
  // One at a time: no step takes more than the notes due in it.
  for (size_t i = 1; i < totals.size(); ++i) EXPECT_LE(totals[i - 1] - totals[i], 1);
  EXPECT_EQ(PreviewStep(*chart), 0);
}

// Frames from the start of the capture at which a silent mix turns loud.
std::vector<size_t> Onsets(const std::vector<int16_t> &mix) {
  std::vector<size_t> at;
  size_t quiet = 10000;
  for (size_t f = 0; f < mix.size() / 2; ++f) {
    const bool loud = std::abs(mix[2 * f]) > 1000;
    if (loud && quiet > 2000) at.push_back(f);
    quiet = loud ? 0 : quiet + 1;
  }
  return at;
}

void RunMixed(Chart &chart, int steps, std::vector<int16_t> &mix) {
  for (int i = 0; i < steps; ++i) {
    HeadlessAdvanceClock(10);
    PreviewStep(chart);
    PreviewFinishLoads();  // the test waits; the screen never does
    std::vector<int16_t> part = HeadlessPullSound(441);
    mix.insert(mix.end(), part.begin(), part.end());
  }
}

TEST_F(PreviewTest, TheMixHoldsEachSoundAtItsTimeAcrossATempoChange) {
  WriteClick(dir + "a.wav", 20);
  // Quarter notes in measure 0 at 120 BPM (500 ms apart), a change to 240 at
  // measure 1, quarter notes in measure 1 (250 ms apart).
  ChartPtr chart = Load("#00011:01010101\n#00103:F0\n#00111:01010101\n");
  ASSERT_TRUE(chart);
  PreviewStart(*chart);
  PreviewFinishLoads();
  ASSERT_EQ(soundSlots[1].status, kSlotLoaded);
  std::vector<int16_t> mix;
  RunMixed(*chart, 560, mix);
  const std::vector<size_t> at = Onsets(mix);
  ASSERT_EQ(at.size(), 8u);
  // First note at tick 1024 = 2000 ms after the start at tick 0.
  EXPECT_NEAR(static_cast<double>(at[0]), 2.0 * 44100, 3 * 441);
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]), 22050, 2 * 441) << i;
  for (int i = 5; i < 8; ++i) EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]), 11025, 2 * 441) << i;
}

TEST_F(PreviewTest, OggInPlaceOfAMissingWavIsDecodedOnTheWorkerAndSounds) {
  WriteClick(dir + "src.wav", 40);
  ASSERT_TRUE(RunTool("oggenc -Q -o '" + dir + "a.ogg' '" + dir + "src.wav'"));
  ChartPtr chart = Load("#00011:01\n");
  ASSERT_TRUE(chart);
  PreviewStart(*chart);
  // The start returns at once; the sample arrives from the worker.
  PreviewFinishLoads();
  EXPECT_EQ(soundSlots[1].status, kSlotLoaded);
  EXPECT_EQ(soundSlots[1].fileName, dir + "a.wav");
  std::vector<int16_t> mix;
  RunMixed(*chart, 250, mix);
  EXPECT_EQ(Onsets(mix).size(), 1u);
}

TEST_F(PreviewTest, AMissingSampleFailsWithoutKeepingItsNameSoPlayTriesAgain) {
  ChartPtr chart = Load("#00011:02\n");
  ASSERT_TRUE(chart);
  PreviewStart(*chart);
  PreviewFinishLoads();
  EXPECT_EQ(soundSlots[2].status, kSlotFailed);
  EXPECT_TRUE(soundSlots[2].fileName.empty());
  WriteClick(dir + "b.wav", 20);
  appState = 4;
  EXPECT_EQ(LoadSound(2, dir + "b.wav"), 1);
}

TEST_F(PreviewTest, AStoppedPreviewLeavesItsLateSamplesOut) {
  WriteClick(dir + "a.wav", 20);
  ChartPtr chart = Load("#00011:01\n");
  ASSERT_TRUE(chart);
  PreviewStart(*chart);
  PreviewStop();
  PreviewFinishLoads();
  EXPECT_EQ(soundSlots[1].status, kSlotEmpty);
}

}  // namespace
