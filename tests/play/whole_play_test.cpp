// Whole plays judge presses by their distance from the note at the current
// tempo, play every note's sound at its time, grade long notes by head and
// release, move the gauge by the gauge level, and end each kind of play in
// the state the shell expects.
#include "play_harness.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace playtest {
namespace {

// At 234.375 BPM one tick is one millisecond; measure 0 starts at tick 1024.
std::string Head(int rankCommand, int total = 200) {
  return "#PLAYER 1\n#BPM 234.375\n#RANK " + std::to_string(rankCommand) + "\n#TOTAL " + std::to_string(total) +
         "\n#WAV01 a.wav\n#WAV02 b.wav\n#WAV03 c.wav\n";
}

class WholePlay : public PlayHarness {
 protected:
  void SetUp() override {
    PlayHarness::SetUp();
    Wav("a.wav", 20, 1000);
    Wav("b.wav", 20, 1500);
    Wav("c.wav", 20, 700);
  }
  void StartSingle() {
    ASSERT_NE(chart, nullptr);
    SetupSinglePlay(chart);
    Start(kStatePlay);
  }
};

TEST_F(WholePlay, PressesAtEveryNoteTickGiveFullComboAndMaximumScore) {
  // Lanes 0 (scratch), 1, 3 and 7, a two-lane chord, a long note on lane 2.
  // All within measure 0 (ticks below 1791, where the clock is exact).
  Load(Head(2) + "#LNTYPE 1\n#00016:0100000000000000\n#00011:0001000100000200\n#00013:0000010000000000\n"
                 "#00019:0000000100000000\n#00052:0000000100000100\n");
  SetupSinglePlay(chart);
  ASSERT_EQ(playStats[kStatNotes], 7);
  Start(kStatePlay);
  std::map<uint32_t, std::vector<int>> taps;
  for (const ChartEvent &e : chart->events) {
    if (e.kind < 16 && e.isNote && !e.hidden) taps[e.position].push_back(e.kind);
  }
  ASSERT_EQ(chart->longNotes.size(), 1u);
  const LongNote ln = chart->longNotes[0];
  for (auto &[tick, lanes] : taps) {
    RunTo(tick);
    ASSERT_EQ(runningPlay.playPosition, tick);
    for (int lane : lanes) Down(lane);
    if (tick == static_cast<uint32_t>(ln.start)) Down(ln.lane);
    Frame();
    for (int lane : lanes) Up(lane);
  }
  RunTo(ln.end + 2);
  Up(ln.lane);
  RunToEnd();
  EXPECT_EQ(appState, kStatePlayEnd);
  EXPECT_EQ(Count(kYell), 7);
  EXPECT_EQ(AllCounts(), 7);
  EXPECT_EQ(playStats[kStatMaxCombo], 7);
  EXPECT_EQ(playStats[kStatCombo], 7);
  EXPECT_EQ(PlayScore(playStats, 0), 200000);
  EXPECT_EQ(playStats[kStatSaveAllowed], 1);
  for (const ChartEvent &e : chart->events) {
    if (e.kind < 16 && e.isNote) {
      EXPECT_EQ(e.judgement, kYell) << e.position;
    }
  }
  // One sound per press frame (the chord's two sounds start together).
  EXPECT_EQ(Onsets().size(), taps.size());
}

TEST_F(WholePlay, AutoplayPlaysEverySoundAtItsTimeAndJudgesNothing) {
  Load(Head(2) + "#00016:00000100\n#00011:00000001\n#00112:01000100\n#00118:00010000\n#00101:00000003\n");
  SetupSinglePlay(chart);
  Start(kStatePlay);
  for (int i = 0; i < 3; ++i) TapKey(kAutoplayKey);  // F1 steps: scratch, even columns, all
  EXPECT_EQ(playStats[kStatAutoplayMode], 3);
  for (int lane = 0; lane < 8; ++lane) EXPECT_EQ(playStats[kStatLaneAuto + lane], 1) << lane;
  RunToEnd();
  EXPECT_EQ(appState, kStatePlayEnd);
  EXPECT_EQ(AllCounts(), 0);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  std::vector<size_t> expected;
  for (const ChartEvent &e : chart->events) {
    if (e.kind < 16 || e.kind == kKindBackgroundSound) expected.push_back(FiringFrame(e.position));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Onsets(), expected);
}

TEST_F(WholePlay, AutoplayModesStepThroughScratchEvenColumnsAllAndNone) {
  Load(Head(2) + "#00111:01\n");
  SetupSinglePlay(chart);
  Start(kStatePlay);
  const std::vector<std::vector<int>> expected = {
      {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 1, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0}};
  for (int mode = 1; mode <= 4; ++mode) {
    TapKey(kAutoplayKey);
    EXPECT_EQ(playStats[kStatAutoplayMode], mode % 4);
    for (int lane = 0; lane < 8; ++lane) EXPECT_EQ(playStats[kStatLaneAuto + lane], expected[mode - 1][lane]);
  }
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
}

TEST_F(WholePlay, AutoScratchStartsInModeOne) {
  Load(Head(2) + "#00016:01000100\n#00011:00000100\n");
  options.autoScratch = 1;
  SetupSinglePlay(chart);
  Start(kStatePlay);
  Frame();
  EXPECT_EQ(playStats[kStatAutoplayMode], 1);
  EXPECT_EQ(playStats[kStatLaneAuto + 0], 1);
  EXPECT_EQ(playStats[kStatLaneAuto + 1], 0);
}

// One note at tick 1280 on lane 1, pressed `offset` ticks (= ms) from it.
struct EdgeCase {
  int rankCommand;  // #RANK: 0 gives rank 1, 2 gives rank 3
  bool course;
  int32_t offset;
  int judgement;  // count raised by the press
};

class WindowEdges : public WholePlay, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(WindowEdges, PressAtEachEdge) {
  const EdgeCase c = GetParam();
  Load(Head(c.rankCommand) + "#00011:00010000\n");
  ASSERT_NE(chart, nullptr);
  if (c.course) {
    courseCharts[0] = chart;
    Chart *list[] = {chart, nullptr};
    SetupCourse(false, list);
    Start(kStateCoursePlay, 1);
  } else {
    SetupSinglePlay(chart);
    Start(kStatePlay);
  }
  const uint32_t at = static_cast<uint32_t>(1280 + c.offset);
  RunTo(at);
  ASSERT_EQ(runningPlay.playPosition, at);
  Down(1);
  Frame();
  EXPECT_EQ(Count(c.judgement), 1) << "offset " << c.offset;
  EXPECT_EQ(AllCounts(), 1) << "offset " << c.offset;
  Up(1);
  // A press that only gives FaiL leaves the note to be missed.
  RunToEnd();
  EXPECT_EQ(AllCounts(), c.judgement == kFaiL ? 2 : 1);
}

std::vector<EdgeCase> EdgeCases() {
  std::vector<EdgeCase> out;
  struct Set {
    int rank;
    bool course;
    std::array<int32_t, 4> w;
  } sets[] = {{0, false, {16, 43, 86, 113}}, {2, false, {25, 65, 130, 170}}, {2, true, {15, 50, 120, 170}}};
  for (const Set &s : sets) {
    out.push_back({s.rank, s.course, 0, kYell});
    for (int sign : {-1, 1}) {
      for (int i = 0; i < 4; ++i) {
        out.push_back({s.rank, s.course, sign * (s.w[i] - 1), i + 1});
        out.push_back({s.rank, s.course, sign * s.w[i], i + 2});
      }
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(RankOneThreeAndCourse, WindowEdges, ::testing::ValuesIn(EdgeCases()));

TEST_F(WholePlay, PressesFarFromANote) {
  Load(Head(2) + "#00011:00010000\n#00016:00010000\n");
  StartSingle();
  // Within 512 ticks but beyond W4 on a key lane: an empty press.
  RunTo(1280 - 300);
  Tap(1);
  EXPECT_EQ(Count(kFaiL), 1);
  EXPECT_EQ(runningPlay.poorShown, 1);
  // The same on the scratch lane: nothing.
  Tap(0);
  EXPECT_EQ(AllCounts(), 1);
  // Farther than 512 ticks: no judgement, but the nearest note's sound plays.
  Load(Head(2) + "#00011:00000001\n");
  SetupSinglePlay(chart);
  Start(kStatePlay);
  RunTo(1200);
  const size_t before = Onsets().size();
  Tap(1);
  EXPECT_EQ(AllCounts(), 0);
  EXPECT_EQ(Onsets().size(), before + 1);
}

TEST_F(WholePlay, FaiLDoesNotBreakTheCombo) {
  Load(Head(2) + "#00011:01000100\n");
  StartSingle();
  RunTo(1024);
  Tap(1);
  EXPECT_EQ(playStats[kStatCombo], 1);
  RunTo(1536 - 300);
  Tap(1);
  EXPECT_EQ(Count(kFaiL), 1);
  EXPECT_EQ(playStats[kStatCombo], 1);
  RunTo(1536);
  Tap(1);
  EXPECT_EQ(playStats[kStatCombo], 2);
  EXPECT_EQ(Count(kYell), 2);
}

// A long note on lane 2 from 1280 to its end, head pressed at `head` ms from
// its start, released `release` ms before its end (or held past it).
struct LongCase {
  int32_t head;
  int32_t release;  // ticks before the end; negative: held 20 ms past it
  int counted;
  int32_t endState;
};

class LongNotes : public WholePlay, public ::testing::WithParamInterface<LongCase> {};

TEST_P(LongNotes, HeadAndRelease) {
  const LongCase c = GetParam();
  Load(Head(2) + "#LNTYPE 1\n#00052:00010000\n#00152:01000000\n");
  StartSingle();
  ASSERT_EQ(chart->longNotes.size(), 1u);
  const LongNote &ln = chart->longNotes[0];
  RunTo(static_cast<uint32_t>(ln.start + c.head));
  Down(2);
  Frame();
  EXPECT_EQ(ln.headState, std::abs(c.head) < 65 ? 1 : 2);
  EXPECT_EQ(AllCounts(), 0);
  RunTo(static_cast<uint32_t>(ln.end - c.release));
  Up(2);
  Frame();
  RunToEnd();
  EXPECT_EQ(Count(c.counted), 1);
  EXPECT_EQ(AllCounts(), 1);
  EXPECT_EQ(ln.judgement & 0xFF, c.endState);
  EXPECT_EQ(appState, kStatePlayEnd);
}

INSTANTIATE_TEST_SUITE_P(EarlyLateHeld, LongNotes,
                         ::testing::Values(LongCase{0, 10, kYell, 1}, LongCase{0, 30, kYell2, 2},
                                           LongCase{0, 100, kFail, 4}, LongCase{0, 200, kMiss, 6},
                                           LongCase{0, -20, kYell, 1}, LongCase{100, -20, kYell2, 2},
                                           LongCase{-40, -20, kYell, 1}, LongCase{100, 10, kYell, 2}));

TEST_F(WholePlay, LongNoteHeadOutsideTheWindows) {
  Load(Head(2) + "#LNTYPE 1\n#00052:00010000\n#00152:01000000\n");
  StartSingle();
  const LongNote &ln = chart->longNotes[0];
  RunTo(static_cast<uint32_t>(ln.start - 150));  // within W4: LN FAIL at once
  Tap(2);
  EXPECT_EQ(Count(kFail), 1);
  EXPECT_EQ(ln.judgement & 0xFF, 4);
  // A second press at the head does not grade the same long note again.
  RunTo(static_cast<uint32_t>(ln.start));
  Tap(2);
  RunToEnd();
  EXPECT_EQ(AllCounts(), 1);
  Load(Head(2) + "#LNTYPE 1\n#00052:00010000\n#00152:01000000\n");
  StartSingle();
  RunTo(static_cast<uint32_t>(chart->longNotes[0].start - 300));  // beyond W4: LN FaiL, note untouched
  Tap(2);
  EXPECT_EQ(Count(kFaiL), 1);
  EXPECT_EQ(chart->longNotes[0].done, 0);
  RunToEnd();  // and then missed
  EXPECT_EQ(Count(kMiss), 1);
  EXPECT_EQ(chart->longNotes[0].judgement & 0xFF, 6);
}

TEST_F(WholePlay, GaugeOfEachLevelAfterAFixedSequence) {
  // YELL, MISS, YeLL (+30), SO.. (+100) from 5000 with TOTAL 200 on 4 notes.
  struct Case {
    int level;
    int32_t gauge;
  } cases[] = {{0, 5372}, {1, 5000}, {2, 4650}, {3, 4601}, {4, 5551}};
  for (const Case &c : cases) {
    SetUp();
    options.gaugeLevel = static_cast<int8_t>(c.level);
    Load(Head(2) + "#00011:00010000\n#00012:00000100\n#00013:00000001\n#00114:0001\n");
    StartSingle();
    RunTo(1280);
    Tap(1);
    RunTo(1792 + 30);
    Tap(3);
    RunTo(2560 + 100);
    Tap(4);
    RunToEnd();
    EXPECT_EQ(Count(kYell), 1);
    EXPECT_EQ(Count(kMiss), 1);
    EXPECT_EQ(Count(kYell2), 1);
    EXPECT_EQ(Count(kSo), 1);
    EXPECT_EQ(playStats[kStatGauge], c.gauge) << "level " << c.level;
    TearDown();
  }
}

std::string ManyNotes(int measures) {
  std::string text = Head(2, 100);
  for (int m = 0; m < measures; ++m) {
    char line[64];
    std::snprintf(line, sizeof line, "#%03d11:01010101010101010101010101010101\n", m);
    text += line;
  }
  return text;
}

TEST_F(WholePlay, EmptyGaugeEndsEachKindOfPlay) {
  // Single play with SURVIVAL: ends at once, out of the ranking.
  options.survival = 1;
  options.gaugeLevel = 2;
  Load(ManyNotes(3));
  StartSingle();
  RunToEnd();
  EXPECT_EQ(appState, kStatePlayEnd);
  EXPECT_EQ(playStats[kStatGauge], -1000);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  EXPECT_LT(runningPlay.playPosition, static_cast<uint32_t>(chart->measureStart[1]));
  // Without SURVIVAL the single play goes on to the end.
  options.survival = 0;
  Load(ManyNotes(3));
  StartSingle();
  RunToEnd();
  EXPECT_EQ(appState, kStatePlayEnd);
  EXPECT_GT(runningPlay.playPosition, static_cast<uint32_t>(chart->measureStart[chart->header.measureCount] + 1024));
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  // Endless run.
  Load(ManyNotes(6));
  SetupEndless();
  Start(kStateEndlessPlay);
  RunToEnd();
  EXPECT_EQ(appState, kStateEndlessEnd);
  EXPECT_EQ(playStats[kStatGauge], -1000);
  // Course stage.
  Load(ManyNotes(3));
  courseCharts[0] = chart;
  Chart *list[] = {chart, nullptr};
  SetupCourse(false, list);
  Start(kStateCoursePlay, 1);
  RunToEnd();
  EXPECT_EQ(appState, kStateCourseFail);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  EXPECT_LT(runningPlay.playPosition, static_cast<uint32_t>(chart->measureStart[1]));
}

TEST_F(WholePlay, EndOfChartInEachKindOfPlay) {
  Load(Head(2) + "#00011:01\n");
  courseCharts[0] = chart;
  Chart *list[] = {chart, nullptr};
  SetupCourse(false, list);
  Start(kStateCoursePlay, 1);
  RunTo(1024);
  Tap(1);
  RunToEnd();
  EXPECT_EQ(appState, kStateCourseNext);
  EXPECT_EQ(playStats[kStatSaveAllowed], 1);
  SetupEndless();
  Start(kStateEndlessPlay);
  RunToEnd();
  EXPECT_EQ(appState, kStateEndlessNext);
  // A single play ending below the clear threshold leaves the ranking.
  options.gaugeLevel = 3;
  Load(ManyNotes(1));
  StartSingle();
  RunToEnd();
  EXPECT_EQ(appState, kStatePlayEnd);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
}

TEST_F(WholePlay, CancelAbortsAndKeepsTheRankingOnlyInTheLastMeasureWhenCleared) {
  Load(Head(2) + "#00011:01\n#00111:01\n");
  StartSingle();
  RunTo(1024);
  Tap(1);
  TapKey(kCancelKey);
  EXPECT_EQ(appState, kStatePlayEnd);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  Load(Head(2) + "#00011:01\n#00111:01\n");
  StartSingle();
  RunTo(1024);
  Tap(1);
  RunTo(2048);
  Tap(1);
  ASSERT_GE(playStats[kStatGauge], 3000);
  TapKey(kCancelKey);
  EXPECT_EQ(appState, kStatePlayEnd);
  EXPECT_EQ(playStats[kStatSaveAllowed], 1);
}

TEST_F(WholePlay, DemoPlayPressesEveryNoteFromTheDemoList) {
  Load(Head(2) + "#LNTYPE 1\n#00011:01010101\n#00016:00000100\n#00052:01000100\n");
  playModifiers.bytes[kReplayModeByte] = 3;
  SetupSinglePlay(chart);
  Start(kStatePlay);
  EXPECT_EQ(runningPlay.demoList.size(), 2u * (4 + 1 + 1));
  EXPECT_TRUE(std::is_sorted(runningPlay.demoList.begin(), runningPlay.demoList.end(),
                             [](const DemoEntry &a, const DemoEntry &b) { return a.tick < b.tick; }));
  RunToEnd();
  EXPECT_EQ(Count(kYell), 6);
  EXPECT_EQ(AllCounts(), 6);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  EXPECT_NE(unrankedCounter, 0u);
}

TEST_F(WholePlay, TempoKeysSlowTheClockAndRetuneKeySounds) {
  actionBindings[TempoDown].codes[0] = 0x40;
  Load(Head(2) + "#00011:00000001\n");
  StartSingle();
  RunTo(1100);
  const uint32_t before = runningPlay.playPosition;
  for (int i = 0; i < 5; ++i) TapKey(0x40);
  EXPECT_EQ(runningPlay.tempo, 5);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  const uint32_t at = runningPlay.playPosition;
  for (int i = 0; i < 200; ++i) Frame();
  // Half speed: 200 ms of real time are 100 ticks.
  EXPECT_NEAR(static_cast<int>(runningPlay.playPosition - at), 100, 1);
  EXPECT_GE(at, before);
  EXPECT_EQ(soundSlots[1].sampleRate, kRate);
  // At tempo 5 a 48000 Hz slot plays at 24000 Hz; the judgement ignores the tempo.
  RunTo(1792 + 50);
  Tap(1);
  EXPECT_EQ(Count(kYell2), 1);
}

TEST_F(WholePlay, PauseStopsTheClockAndUnranksThePlay) {
  actionBindings[Pause].codes[0] = 0x45;
  Load(Head(2) + "#00011:00000001\n");
  StartSingle();
  RunTo(1100);
  TapKey(0x45);
  EXPECT_TRUE(runningPlay.paused);
  const uint32_t at = runningPlay.playPosition;
  for (int i = 0; i < 300; ++i) Frame();
  EXPECT_EQ(runningPlay.playPosition, at);
  TapKey(0x45);
  EXPECT_FALSE(runningPlay.paused);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_GT(runningPlay.playPosition, at);
  EXPECT_LT(runningPlay.playPosition, at + 20);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  EXPECT_GE(unrankedCounter, 2u);
}

TEST_F(WholePlay, ClockCheckUnranksAPlayWhoseTimerRunsAhead) {
  Load(Head(2) + "#00011:00000001\n");
  StartSingle();
  for (int i = 0; i < 600; ++i) Frame();
  EXPECT_EQ(playStats[kStatSaveAllowed], 1);
  const uint32_t unranked = unrankedCounter;
  // Five seconds of timer in one frame while the wall clock stands still.
  HeadlessAdvanceClock(5000);
  framePosition.push_back(runningPlay.playPosition);
  RunPlayFrame(stage, chart);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  EXPECT_EQ(unrankedCounter, unranked + 1);
}

TEST_F(WholePlay, MissingKeySoundIsReportedAndTheRestLoads) {
  Load(Head(2) + "#WAV04 missing.wav\n#00011:01\n");
  HeadlessKeyDown(0x39);  // the wait for a key after the failure list ends at once
  SetupSinglePlay(chart);
  Start(kStatePlay);
  HeadlessKeyUp(0x39);
  EXPECT_EQ(soundSlots[4].status == kSlotLoaded, false);
  EXPECT_EQ(soundSlots[1].status, kSlotLoaded);
  EXPECT_EQ(LoadChartResources(*chart), 0);
  // The same file in the same slot is kept for the next chart.
  const auto buffer = soundSlots[1].buffer;
  Load(Head(2) + "#00011:01\n");
  EXPECT_EQ(LoadChartResources(*chart), 1);
  EXPECT_EQ(soundSlots[1].buffer, buffer);
  EXPECT_EQ(soundSlots[4].status, kSlotEmpty);
}

}  // namespace
}  // namespace playtest
