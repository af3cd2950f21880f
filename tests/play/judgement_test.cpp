// Each judgement changes counts, combo, raw score, gauge and penalty by its
// row of the grading table; windows and gauge units follow stage, modifier,
// rank and gauge level; set-ups start every play kind from known slots.
#include <gtest/gtest.h>

#include <memory>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "chart/chart.h"
#include "play/play.h"
#include "settings/option_block.h"

namespace {

class Judging : public ::testing::Test {
 protected:
  void SetUp() override {
    options = OptionBlock{};
    playModifiers = PlayModifiers{};
    options.playMode = 1;
    options.comboType = 1;
    playStats.fill(0);
    runningPlay = PlayState{};
    runningPlay.kind = PlayKind::kSingle;
  }
  // A play's units without a chart: gain, damage, penalty step.
  void Units(int32_t g, int32_t d, int32_t p) {
    playStats[kStatGaugeGain] = g;
    playStats[kStatGaugeGain + 1] = g;
    playStats[kStatGaugeDamage] = d;
    playStats[kStatPenaltyStep] = p;
  }
  void Apply(int judgement, int side = 0) { ApplyJudgement(runningPlay, 0, side, side * 8 + 1, judgement, playStats); }
};

std::unique_ptr<Chart> NewChart(int32_t notes1P, int32_t total) {
  auto chart = std::make_unique<Chart>();
  chart->notes1P = notes1P;
  chart->header.total = total;
  chart->total = total;
  chart->header.rank = 3;
  return chart;
}

TEST(MaxRaw, FollowsTheBonusFormula) {
  EXPECT_EQ(MaxRawScore(0, 0), 0);
  EXPECT_EQ(MaxRawScore(1, 0), 11);
  EXPECT_EQ(MaxRawScore(12, 0), 135);
  EXPECT_EQ(MaxRawScore(12, 2), 135 + 44);
  // The bonus stops growing at 20 (i = 101 onwards).
  EXPECT_EQ(MaxRawScore(107, 0) - MaxRawScore(106, 0), 11 + 20);
  EXPECT_EQ(MaxRawScore(102, 0) - MaxRawScore(101, 0), 11 + 20);
  EXPECT_EQ(MaxRawScore(97, 0) - MaxRawScore(96, 0), 11 + 19);
}

TEST_F(Judging, SetupsStartEachPlayKind) {
  auto chart = NewChart(12, 0);
  chart->notes2P = 3;
  chart->longNotes2P = 1;
  SetupSinglePlay(chart.get());
  EXPECT_EQ(playStats[kStatMaxRaw], 135);
  EXPECT_EQ(playStats[kStatMaxRaw + 1], MaxRawScore(3, 1));
  EXPECT_EQ(playStats[kStatGauge], 5000);
  EXPECT_EQ(playStats[kStatGauge + 1], -1000);
  EXPECT_EQ(playStats[kStatSaveAllowed], 1);
  EXPECT_EQ(playStats[kStatScoreBase], 200000);
  EXPECT_EQ(playStats[kStatClearThreshold], 3000);
  EXPECT_EQ(playStats[kStatNotes], 12);
  EXPECT_EQ(playStats[kStatNotes + 1], 3);

  options.playMode = 2;
  SetupSinglePlay(chart.get());
  EXPECT_EQ(playStats[kStatGauge + 1], 5000);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  options.playMode = 3;
  options.ranking = 1;
  SetupSinglePlay(chart.get());
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  EXPECT_EQ(playStats[kStatGauge + 1], -1000);

  options.ranking = 0;
  options.playMode = 4;
  playStats[50] = 7;
  SetupEndless();
  EXPECT_EQ(playStats[50], 0);
  EXPECT_EQ(playStats[kStatGauge], 10000);
  EXPECT_EQ(playStats[kStatGauge + 1], 10000);
  EXPECT_EQ(playStats[kStatMaxRaw], 1);
  EXPECT_EQ(playStats[kStatMaxRaw + 1], 1);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  EXPECT_EQ(playStats[kStatClearThreshold], 0);

  options.playMode = 1;
  std::vector<std::unique_ptr<Chart>> stages;
  std::vector<Chart *> list;
  for (int i = 0; i < 60; ++i) {
    stages.push_back(NewChart(10, 0));
    stages.back()->longNotes1P = 1;
    list.push_back(stages.back().get());
  }
  list.push_back(nullptr);
  SetupCourse(false, list.data());
  EXPECT_EQ(playStats[kStatScoreBase], 9999999);
  EXPECT_EQ(playStats[kStatNotes], 600);
  EXPECT_EQ(playStats[kStatMaxRaw], MaxRawScore(600, 60));
  EXPECT_EQ(playStats[kStatGauge], 10000);
  EXPECT_EQ(playStats[kStatGauge + 1], -1000);
  EXPECT_EQ(playStats[kStatSaveAllowed], 1);
  SetupCourse(true, list.data());
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  Chart *two[] = {list[0], list[1], nullptr};
  SetupCourse(false, two);
  EXPECT_EQ(playStats[kStatScoreBase], 400000);
}

TEST_F(Judging, ScoreIsDerivedFromRaw) {
  playStats[kStatMaxRaw] = 135;
  playStats[kStatScoreBase] = 200000;
  playStats[kStatRaw] = 135;
  EXPECT_EQ(PlayScore(playStats, 0), 200000);
  playStats[kStatRaw] = 100;
  EXPECT_EQ(PlayScore(playStats, 0), 148148);
  playStats[kStatMaxRaw] = 0;
  EXPECT_EQ(PlayScore(playStats, 0), 0);
  // Endless run: 15 x YELL + 7 x YeLL + max combo, whatever raw holds.
  playStats[kStatMaxRaw] = 1;
  playStats[StatCountSlot(1, 0)] = 10;
  playStats[StatCountSlot(2, 0)] = 3;
  playStats[kStatMaxCombo] = 9;
  EXPECT_EQ(PlayScore(playStats, 0), 150 + 21 + 9);
  // A course's score base near the limit does not overflow.
  playStats[kStatMaxRaw] = 50000;
  playStats[kStatRaw] = 50000;
  playStats[kStatScoreBase] = 9999999;
  EXPECT_EQ(PlayScore(playStats, 0), 9999999);
}

TEST(Windows, ByStageModifierAndRank) {
  struct Case {
    int stage;
    bool neurasthenia;
    int rank;
    std::array<int32_t, 4> w;
  } cases[] = {
      {0, false, 3, {25, 65, 130, 170}}, {0, false, 1, {16, 43, 86, 113}}, {0, false, 2, {20, 52, 104, 136}},
      {0, false, 4, {37, 97, 195, 255}}, {0, false, 0, {25, 65, 130, 170}}, {1, false, 3, {15, 50, 120, 170}},
      {5, false, 1, {10, 33, 80, 113}},  {0, true, 3, {5, 15, 30, 40}},     {2, true, 4, {7, 22, 45, 60}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(JudgementWindows(c.stage, c.neurasthenia, c.rank), c.w) << c.stage << " " << c.rank;
  }
}

TEST_F(Judging, GaugeUnitsByLevelAndKind) {
  auto chart = NewChart(500, 200);
  using K = PlayKind;
  struct Case {
    PlayKind kind;
    int level;
    int mode;
    int32_t g, d, p;
  } cases[] = {
      {K::kSingle, 0, 1, 40, 629, 20},  {K::kSingle, 1, 1, 30, 751, 35},  {K::kSingle, 2, 1, 20, 851, 45},
      {K::kSingle, 3, 1, 20, 900, 90},  {K::kSingle, 4, 1, 40, 450, 15},  {K::kEndless, 0, 1, 20, 314, 20},
      {K::kEndless, 1, 1, 15, 375, 35}, {K::kSingle, 1, 3, 30, 600, 26},
  };
  for (const Case &c : cases) {
    options.gaugeLevel = static_cast<int8_t>(c.level);
    options.playMode = static_cast<int8_t>(c.mode);
    SetGaugeUnits(playStats, *chart, c.kind, 0, 0);
    EXPECT_EQ(playStats[kStatGaugeGain], c.g) << c.level;
    EXPECT_EQ(playStats[kStatGaugeDamage], c.d) << c.level;
    EXPECT_EQ(playStats[kStatPenaltyStep], c.p) << c.level;
  }
  // The gain is at most 1000.
  auto tiny = NewChart(1, 500);
  options.gaugeLevel = 0;
  options.playMode = 1;
  SetGaugeUnits(playStats, *tiny, K::kSingle, 0, 0);
  EXPECT_EQ(playStats[kStatGaugeGain], 1000);

  // Courses: damage from the stage's notes, penalty step from the stage.
  auto nine = NewChart(9, 200);
  options.gaugeLevel = 1;
  SetGaugeUnits(playStats, *nine, K::kCourse, 1, 4);
  EXPECT_EQ(playStats[kStatGaugeDamage], 6011);
  EXPECT_EQ(playStats[kStatPenaltyStep], 1 * 65 / 4 + 35);
  EXPECT_EQ(playStats[kStatGaugeGain], 1000 / 5);  // the gain is capped before the course's fifth
  SetGaugeUnits(playStats, *chart, K::kCourse, 4, 4);  // 500 notes: 111111 / 501 = 221
  EXPECT_EQ(playStats[kStatGaugeDamage], 221);
  EXPECT_EQ(playStats[kStatPenaltyStep], 100);
  EXPECT_EQ(playStats[kStatGaugeGain], 40 / 5);  // courses take no level factor on the gain
  options.gaugeLevel = 3;
  SetGaugeUnits(playStats, *chart, K::kCourse, 4, 4);
  EXPECT_EQ(playStats[kStatGaugeDamage], 442);
  EXPECT_EQ(playStats[kStatPenaltyStep], 300);
  auto many = NewChart(5000, 200);
  options.gaugeLevel = 1;
  SetGaugeUnits(playStats, *many, K::kCourse, 1, 1);
  EXPECT_EQ(playStats[kStatGaugeDamage], 55);
  EXPECT_EQ(playStats[kStatGaugeGain], 1);  // 10 / 5 = 2 is below 5
}

TEST_F(Judging, ComboBonusGrowsEveryFifthNoteUpToTwenty) {
  Units(10, 100, 30);
  std::vector<int32_t> gains;
  for (int i = 0; i < 130; ++i) {
    const int32_t before = playStats[kStatRaw];
    Apply(kYell);
    gains.push_back(playStats[kStatRaw] - before);
  }
  EXPECT_EQ(gains[0], 11);
  EXPECT_EQ(gains[1], 11);
  EXPECT_EQ(gains[6], 12);
  EXPECT_EQ(gains[11], 13);
  EXPECT_EQ(gains[96], 11 + 19);
  EXPECT_EQ(gains[101], 31);
  EXPECT_EQ(gains[106], 31);
  EXPECT_EQ(gains[126], 31);
  EXPECT_EQ(gains[102], 11);
  EXPECT_EQ(playStats[StatCountSlot(1, 0)], 130);
  EXPECT_EQ(playStats[kStatCombo], 130);
  EXPECT_EQ(playStats[kStatMaxCombo], 130);
  EXPECT_EQ(playStats[kStatRaw], MaxRawScore(130, 0));
  EXPECT_EQ(playStats[kStatJudgeShown], 1);
}

// One row per judgement in single play: from a fixed state, the changes.
TEST_F(Judging, EveryRowInSinglePlay) {
  struct Case {
    int judgement;
    int32_t penaltyBefore;
    int32_t shown, combo, raw, penalty, gauge;
    int countedAs;
  } cases[] = {
      // g 90, d 600, p 60; start: combo 4, bonus 6 (b = 1), raw 50, gauge 5000.
      {kYell, 0, 1, 5, 62, 0, 5091, 1},       {kYell, 5, 1, 5, 62, 2, 5061, 1},
      {kYell2, 0, 11, 5, 58, 0, 5068, 2},     {kYell2, 5, 11, 5, 58, 4, 5001, 2},
      {kSo, 0, 21, 5, 54, 4, 5000, 3},        {kSo, 5, 21, 5, 54, 7, 4999, 3},
      {kFail, 5, 31, 0, 50, 15, 4800, 4},     {kFaiL, 5, 41, 4, 50, 25, 4700, 5},
      {kMiss, 5, 51, 0, 50, 65, 4400, 6},     {kLnYell, 0, 1, 5, 84, 0, 5091, 1},
      {kLnYell, 9, 1, 5, 84, 4, 5061, 1},     {kLnYell2, 0, 11, 5, 72, 0, 5061, 2},
      {kLnYell2, 9, 11, 5, 72, 9, 5001, 2},   {kLnFail, 9, 31, 0, 50, 19, 4800, 4},
      {kLnFaiL, 9, 41, 4, 50, 24, 4700, 5},   {kLnMiss, 9, 51, 0, 50, 34, 4250, 6},
      {kMiss, 240, 51, 0, 50, 250, 4400, 6},
  };
  for (const Case &c : cases) {
    SetUp();
    Units(90, 600, 60);
    playStats[kStatCombo] = 4;
    playStats[kStatMaxCombo] = 4;
    playStats[kStatBonusCombo] = 6;
    playStats[kStatRaw] = 50;
    playStats[kStatGauge] = 5000;
    playStats[kStatPenalty] = c.penaltyBefore;
    Apply(c.judgement);
    EXPECT_EQ(playStats[kStatJudgeShown], c.shown) << c.judgement << "/" << c.penaltyBefore;
    EXPECT_EQ(playStats[kStatCombo], c.combo) << c.judgement << "/" << c.penaltyBefore;
    EXPECT_EQ(playStats[kStatRaw], c.raw) << c.judgement << "/" << c.penaltyBefore;
    EXPECT_EQ(playStats[kStatPenalty], c.penalty) << c.judgement << "/" << c.penaltyBefore;
    EXPECT_EQ(playStats[kStatGauge], c.gauge) << c.judgement << "/" << c.penaltyBefore;
    EXPECT_EQ(playStats[StatCountSlot(c.countedAs, 0)], 1) << c.judgement;
    EXPECT_EQ(playStats[StatCountSlot(c.countedAs, 1)], 0) << c.judgement;
    EXPECT_EQ(playStats[kStatMaxCombo], std::max(4, c.combo));
    // Single-player modes: slot 31 is the combo's share of the max combo.
    EXPECT_EQ(playStats[kStatGauge + 1], c.combo == 0 ? -1000 : c.combo * 10000 / std::max(4, c.combo));
  }
}

TEST_F(Judging, EveryGainRowInCoursesAndEndlessRuns) {
  struct Case {
    int judgement;
    int32_t penaltyBefore;
    int32_t gauge;
  } cases[] = {
      {kYell, 0, 5000 + 1 + 4 + 2}, {kYell, 5, 5001},  {kYell2, 0, 5000 + 1 + 3 + 1}, {kYell2, 5, 5001},
      {kSo, 0, 5000},               {kSo, 5, 4999},    {kLnYell, 0, 5000 + 3 + 6 + 3}, {kLnYell, 9, 5003},
      {kLnYell2, 0, 5000 + 1 + 4 + 2}, {kLnYell2, 9, 5001}, {kMiss, 0, 4400},
  };
  for (PlayKind kind : {PlayKind::kEndless, PlayKind::kCourse}) {
    for (const Case &c : cases) {
      SetUp();
      runningPlay.kind = kind;
      Units(90, 600, 60);
      playStats[kStatGauge] = 5000;
      playStats[kStatPenalty] = c.penaltyBefore;
      Apply(c.judgement);
      EXPECT_EQ(playStats[kStatGauge], c.gauge) << int(kind) << " " << c.judgement << "/" << c.penaltyBefore;
    }
  }
}

TEST_F(Judging, ComboOptionDecidesWhatBreaksTheCombo) {
  struct Case {
    int comboType, judgement;
    bool keeps;
  } cases[] = {
      {0, kSo, true},   {1, kSo, true},   {2, kSo, false},     {3, kSo, false},     {2, kYell2, true},
      {3, kYell2, false}, {3, kLnYell2, false}, {1, kLnYell2, true}, {3, kFaiL, true},  {3, kLnFaiL, true},
      {0, kFail, false}, {0, kLnFail, false}, {0, kLnMiss, false}, {3, kYell, true},
  };
  for (const Case &c : cases) {
    SetUp();
    options.comboType = static_cast<int8_t>(c.comboType);
    playStats[kStatCombo] = 3;
    Apply(c.judgement);
    if (c.keeps) {
      EXPECT_GE(playStats[kStatCombo], 3) << c.comboType << " " << c.judgement;
    }
    else EXPECT_EQ(playStats[kStatCombo], 0) << c.comboType << " " << c.judgement;
  }
}

TEST_F(Judging, SecondSideAndDoublePlay) {
  options.playMode = 2;
  Units(90, 600, 60);
  playStats[kStatGauge + 1] = 5000;
  ApplyJudgement(runningPlay, 0, SideOfLane(9), 9, kYell, playStats);
  EXPECT_EQ(playStats[StatCountSlot(1, 1)], 1);
  EXPECT_EQ(playStats[kStatCombo + 1], 1);
  EXPECT_EQ(playStats[kStatGauge + 1], 5091);
  EXPECT_EQ(SideOfLane(9), 1);
  options.playMode = 3;
  EXPECT_EQ(SideOfLane(9), 0);
}

TEST_F(Judging, KillModifierEndsThePlayOnAMiss) {
  playModifiers.bytes[kKillByte] = 2;
  struct Case {
    int8_t from, to;
    PlayKind kind;
  } cases[] = {{kStatePlay, kStatePlayEnd, PlayKind::kSingle},
               {kStateEndlessPlay, kStateEndlessEnd, PlayKind::kEndless},
               {kStateCoursePlay, kStateCourseFail, PlayKind::kCourse}};
  for (const Case &c : cases) {
    for (int judgement : {kMiss, kLnMiss}) {
      appState = c.from;
      runningPlay.kind = c.kind;
      runningPlay.endRequest = PlayEndRequest{};
      playStats[kStatSaveAllowed] = 1;
      Apply(judgement);
      // The judgement only raises the end; the shell picks the state.
      EXPECT_EQ(appState, c.from);
      ASSERT_EQ(runningPlay.endRequest.reason, PlayEndReason::kGaugeEmpty);
      EXPECT_EQ(StateAfterPlay(runningPlay.endRequest.reason, CurrentPlayKind()), c.to);
      EXPECT_EQ(playStats[kStatSaveAllowed], 0);
      EXPECT_EQ(RunningPlayKind(runningPlay), PlayKind::kNone);
    }
    runningPlay.endRequest = PlayEndRequest{};
    Apply(kFail);
    EXPECT_FALSE(runningPlay.endRequest);
  }
  // Outside a play nothing is raised.
  runningPlay.kind = PlayKind::kNone;
  runningPlay.endRequest = PlayEndRequest{};
  Apply(kMiss);
  EXPECT_FALSE(runningPlay.endRequest);
}

TEST(PlayEnd, EveryReasonAndKindLeadsToItsState) {
  using R = PlayEndReason;
  struct Case {
    R reason;
    int8_t single, course, endless;
  } cases[] = {
      {R::kCleared, kStatePlayEnd, kStateCourseNext, kStateEndlessNext},
      {R::kChartFinished, kStatePlayEnd, kStateCourseFail, kStateEndlessNext},
      {R::kGaugeEmpty, kStatePlayEnd, kStateCourseFail, kStateEndlessEnd},
      {R::kAbandoned, kStatePlayEnd, kStateCourseFail, kStateEndlessEnd},
      {R::kLoadFailed, kStatePlayEnd, kStateCourseFail, kStateEndlessEnd},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(StateAfterPlay(c.reason, PlayKind::kSingle), c.single) << static_cast<int>(c.reason);
    EXPECT_EQ(StateAfterPlay(c.reason, PlayKind::kCourse), c.course) << static_cast<int>(c.reason);
    EXPECT_EQ(StateAfterPlay(c.reason, PlayKind::kEndless), c.endless) << static_cast<int>(c.reason);
  }
  const std::pair<int8_t, PlayKind> kinds[] = {{kStatePlay, PlayKind::kSingle},
                                               {kStateCoursePlay, PlayKind::kCourse},
                                               {kStateEndlessPlay, PlayKind::kEndless},
                                               {kStateSongSelect, PlayKind::kNone},
                                               {kStatePlayEnd, PlayKind::kNone}};
  for (const auto &[state, kind] : kinds) {
    appState = state;
    EXPECT_EQ(CurrentPlayKind(), kind) << int{state};
  }
  appState = kStateSongSelect;
  EXPECT_TRUE(OnSongSelect());
  appState = kStatePlay;
  EXPECT_FALSE(OnSongSelect());
}

TEST_F(Judging, UnknownJudgementOnlyRunsTheCommonSteps) {
  playStats[kStatCombo] = 2;
  playStats[kStatPenalty] = 300;
  const PlayStats before = playStats;
  Apply(9);
  Apply(77);
  Apply(-3);
  EXPECT_EQ(playStats[kStatCombo], 2);
  EXPECT_EQ(playStats[kStatPenalty], 250);
  EXPECT_EQ(playStats[kStatMaxCombo], 2);
  for (int slot = kStatCount; slot < kStatCount + 12; ++slot) EXPECT_EQ(playStats[slot], before[slot]);
}

// --- The three grading functions -------------------------------------------

class Grading : public Judging {
 protected:
  void SetUp() override {
    Judging::SetUp();
    const auto w = JudgementWindows(0, false, 3);
    for (int i = 0; i < 4; ++i) playStats[kStatWindow + i] = w[i];
    Units(90, 600, 60);
    playStats[kStatGauge] = 5000;
    candidates = Candidates{};
  }
  ChartEvent Note(int lane) {
    ChartEvent e{};
    e.kind = lane;
    e.position = 5000;
    e.isNote = 1;
    return e;
  }
  LongNote Long(int lane) {
    LongNote ln{};
    ln.lane = lane;
    ln.start = 5000;
    ln.end = 6000;
    return ln;
  }
  Candidates candidates{};
};

TEST_F(Grading, NotePressByWindow) {
  struct Case {
    int lane;
    int32_t dt;
    int32_t judgement;  // the note's judgement afterwards
    int counted;        // count slot raised, 0 none
    int32_t flash, poor;
  } cases[] = {
      {1, 0, 1, 1, 1, 0},    {1, 24, 1, 1, 1, 0},   {1, 25, 2, 2, 2, 0},  {1, 64, 2, 2, 2, 0},
      {1, 65, 3, 3, 0, 0},   {1, 129, 3, 3, 0, 0},  {1, 130, 4, 4, 0, 1}, {1, 169, 4, 4, 0, 1},
      {1, 170, 0, 5, 0, 1},  {1, 900, 0, 5, 0, 1},  {0, 170, 0, 0, 7, 7}, {8, 500, 0, 0, 7, 7},
      {0, 20, 1, 1, 1, 0},
  };
  for (const Case &c : cases) {
    SetUp();
    options.playMode = 2;
    ChartEvent note = Note(c.lane);
    playStats[kStatLaneFlash + c.lane] = 7;
    runningPlay.poorShown = 7;
    candidates[c.lane].lock = 1;
    JudgeNote(runningPlay, 0, candidates, note, c.dt);
    EXPECT_EQ(note.judgement, c.judgement) << c.lane << " " << c.dt;
    EXPECT_EQ(note.hidden, c.judgement ? 1 : 0);
    EXPECT_EQ(note.position, c.judgement ? 5000 - 512 : 5000);
    EXPECT_EQ(playStats[kStatLaneFlash + c.lane], c.flash) << c.lane << " " << c.dt;
    EXPECT_EQ(runningPlay.poorShown, c.poor) << c.lane << " " << c.dt;
    EXPECT_EQ(candidates[c.lane].lock, 0);
    int total = 0;
    for (int slot = kStatCount; slot < kStatCount + 12; ++slot) total += playStats[slot];
    EXPECT_EQ(total, c.counted ? 1 : 0);
    if (c.counted) {
      EXPECT_EQ(playStats[StatCountSlot(c.counted, SideOfLane(c.lane))], 1);
    }
  }
}

TEST_F(Grading, JudgedOrHiddenNotesOnlyClearTheLock) {
  for (int variant = 0; variant < 2; ++variant) {
    SetUp();
    ChartEvent note = Note(3);
    if (variant == 0) note.judgement = 3;
    else note.hidden = 1;
    candidates[3].lock = 1;
    JudgeNote(runningPlay, 0, candidates, note, 0);
    EXPECT_EQ(candidates[3].lock, 0);
    EXPECT_EQ(note.position, 5000);
    EXPECT_EQ(playStats[StatCountSlot(1, 0)], 0);
    EXPECT_EQ(playStats[StatCountSlot(5, 0)], 0);
  }
}

TEST_F(Grading, LongNoteHeadByWindow) {
  struct Case {
    int lane;
    int32_t dt;
    int32_t head, end, done, flash, lock, counted;
  } cases[] = {
      {2, 0, 1, 0, 1, 100, 1, 0},   {2, 64, 1, 0, 1, 100, 1, 0}, {2, 65, 2, 0, 1, 100, 1, 0},
      {2, 129, 2, 0, 1, 100, 1, 0}, {2, 130, 0, 4, 1, 0, 0, 4},  {2, 169, 0, 4, 1, 0, 0, 4},
      {2, 170, 0, 0, 0, 0, 0, 5},   {0, 170, 0, 0, 0, 9, 0, 0},  {8, 300, 0, 0, 0, 9, 0, 0},
  };
  for (const Case &c : cases) {
    SetUp();
    options.playMode = 2;
    LongNote ln = Long(c.lane);
    playStats[kStatLaneFlash + c.lane] = 9;
    JudgeLongHead(runningPlay, 0, candidates, ln, c.dt);
    EXPECT_EQ(ln.headState, c.head) << c.lane << " " << c.dt;
    EXPECT_EQ(ln.judgement & 0xFF, c.end) << c.dt;
    EXPECT_EQ(ln.done, c.done) << c.dt;
    EXPECT_EQ(playStats[kStatLaneFlash + c.lane], c.flash) << c.dt;
    EXPECT_EQ(candidates[c.lane].lock, c.lock) << c.dt;
    if (c.counted) {
      EXPECT_EQ(playStats[StatCountSlot(c.counted, SideOfLane(c.lane))], 1) << c.dt;
    }
    if (c.counted == 4) {
      EXPECT_EQ(playStats[kStatGauge], 4800);
    }
    if (c.counted == 5) {
      EXPECT_EQ(playStats[kStatGauge], 4700);
    }
    if (c.head) {
      EXPECT_EQ(playStats[kStatGauge], 5000);  // no grade until the end
    }
  }
}

TEST_F(Grading, LongNoteReleaseByWindow) {
  struct Case {
    int32_t head, dt;
    int32_t end, flash, counted, raw;
  } cases[] = {
      {1, 0, 1, 1, 1, 33},  {2, 24, 2, 1, 1, 33}, {1, 25, 2, 2, 2, 21},
      {1, 64, 2, 2, 2, 21}, {1, 65, 4, 0, 4, 0},  {2, 129, 4, 0, 4, 0},
      {1, 130, 6, 0, 6, 0}, {1, 5000, 6, 0, 6, 0},
  };
  for (const Case &c : cases) {
    SetUp();
    LongNote ln = Long(4);
    ln.headState = c.head;
    ln.done = 1;
    JudgeLongRelease(runningPlay, 0, candidates, ln, c.dt);
    EXPECT_EQ(ln.judgement & 0xFF, c.end) << c.dt;
    EXPECT_EQ(ln.done, 1);
    EXPECT_EQ(playStats[kStatLaneFlash + 4], c.flash) << c.dt;
    EXPECT_EQ(playStats[StatCountSlot(c.counted, 0)], 1) << c.dt;
    EXPECT_EQ(playStats[kStatRaw], c.raw) << c.dt;
    EXPECT_EQ(runningPlay.poorShown, c.counted >= 4 ? 1 : 0) << c.dt;
  }
}

TEST(LaneBindings, SixteenBytesInFourSlots) {
  PlayStats stats{};
  for (int lane = 0; lane < 16; ++lane) SetLaneBinding(stats, lane, lane % 10);
  for (int lane = 0; lane < 16; ++lane) EXPECT_EQ(LaneBinding(stats, lane), lane % 10);
  SetLaneBinding(stats, 5, 9);
  EXPECT_EQ(LaneBinding(stats, 4), 4);
  EXPECT_EQ(LaneBinding(stats, 5), 9);
  EXPECT_EQ(LaneBinding(stats, 6), 6);
  EXPECT_EQ(stats[kStatLaneBinding + 4], 0);
}

}  // namespace

namespace {

// The tick keeps both gauges within -1000..10000 every frame; the end checks
// rely on it.
TEST(GaugeClamp, BothGaugesStayInRange) {
  PlayStats stats{};
  struct Case {
    int32_t in0, in1, out0, out1;
  } cases[] = {{12000, -5000, 10000, -1000}, {10000, -1000, 10000, -1000}, {4321, 0, 4321, 0},
               {-1001, 10001, -1000, 10000}};
  for (const Case &c : cases) {
    stats[kStatGauge] = c.in0;
    stats[kStatGauge + 1] = c.in1;
    ClampGauges(stats);
    EXPECT_EQ(stats[kStatGauge], c.out0);
    EXPECT_EQ(stats[kStatGauge + 1], c.out1);
  }
}

}  // namespace
