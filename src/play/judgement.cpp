// Judgement windows, the grading of presses, releases and passing notes, and
// what each grade does to counts, combo, raw score, gauge and penalty.
#include <algorithm>
#include <cmath>
#include <climits>

#include "audio/audio.h"
#include "chart/chart.h"
#include "play/play.h"
#include "settings/option_block.h"

namespace {

// Grades presses and releases by their time distance and turns the grade into score and gauge
// changes. SetGaugeUnits stores the gain, damage and penalty step in the play stats; JudgeNote,
// JudgeLongHead and JudgeLongRelease compare dt with the windows held in the global stats and hand
// a grade to ApplyJudgement, which reads the units back. Windows and units must therefore be
// stored before the first note is graded. A long note whose head is hit well scores nothing until
// its release.
bool ScratchLane(int lane) { return lane == 0 || lane == 8; }

int32_t JudgementWindowMs(int n) { return playStats[kStatWindow + n]; }

void SetFlash(int lane, int32_t value) {
  if (lane >= 0 && lane < 16) playStats[kStatLaneFlash + lane] = value;
}

// The count slot's judgement for long-note grades.
int CountedAs(int judgement) { return judgement > 10 ? judgement - 10 : judgement; }

}  // namespace

std::array<int32_t, 4> JudgementWindows(int stage, bool neurasthenia, int rank) {
  std::array<uint32_t, 4> w = stage >= 1 ? std::array<uint32_t, 4>{15, 50, 120, 170}
                                         : std::array<uint32_t, 4>{25, 65, 130, 170};
  // Replaces the stage's table but is still scaled by rank below: rank 4 makes it 7, 22, 45, 60.
  if (neurasthenia) w = {5, 15, 30, 40};
  std::array<int32_t, 4> out{};
  for (int i = 0; i < 4; ++i) {
    uint32_t v = w[i];
    // Integer division rounds down: stage 0 at rank 1 gives 16, 43, 86, 113. Ranks not listed here
    // keep the table as it is.
    if (rank == 1) v = v * 2 / 3;
    else if (rank == 2) v = v * 4 / 5;
    else if (rank == 4) v = v * 3 / 2;
    out[i] = static_cast<int32_t>(v);
  }
  return out;
}

int SideOfLane(int lane) { return (lane < 8 || options.playMode == 3) ? 0 : 1; }

int32_t GaugeGain(double total, int32_t notes) {
  // In double and 64 bits: #TOTAL (with its decimals) and the note count are
  // the chart's to choose. Beyond the cap every total gives the same gain.
  constexpr double kTotalCap = 1e12;
  const double t = std::isfinite(total) ? std::clamp(total, -kTotalCap, kTotalCap) : 0.0;
  // The extra 1 keeps a chart without notes from dividing by zero. A total of 200 over 399 notes
  // gives 1600 / 400 = 4, hence a gain of 50.
  const int64_t perNote = static_cast<int64_t>(t * 8.0 / (static_cast<double>(notes) + 1.0));
  return static_cast<int32_t>(std::clamp<int64_t>((perNote + 1) * 10, INT32_MIN, 1000));
}

void SetGaugeUnits(PlayStats &stats, const Chart &chart, PlayKind kind, int stage, int courseStages) {
  const int32_t g0 = GaugeGain(chart.total, chart.notes1P), g1 = GaugeGain(chart.total, chart.notes2P);
  int32_t g[2] = {g0, g1};
  int32_t d = 0, p = 0;
  const int level = options.gaugeLevel;
  if (kind == PlayKind::kCourse) {
    g[0] /= 5;
    // Small gains drop to the minimum rather than to zero: 20 / 5 = 4 becomes 1.
    if (g[0] < 5) g[0] = 1;
    // The more notes, the less one miss costs: 1000 notes give 111111 / 1001 = 111. The penalty
    // step grows with the stage: stage 2 of 4 gives 130 / 4 + 35 = 67.
    d = std::clamp(111111 / (chart.notes1P + 1), 55, 6011);
    p = stage * 65 / std::max(courseStages, 1) + 35;
    switch (level) {
      case 0: d = 3 * d / 4; break;
      case 2: d = 3 * d / 2; p = 2 * p; break;
      case 3: d = 2 * d; p = 3 * p; break;
      case 4: d = 2 * d / 3; break;
      default: break;
    }
  } else {
    switch (level) {
      case 0: d = 629; p = 20; break;
      case 2: d = 851; p = 45; g[0] /= 2; g[1] /= 2; break;
      case 3: d = 900; p = 90; g[0] /= 2; g[1] /= 2; break;
      case 4: d = 450; p = 15; break;
      default: d = 751; p = 35; g[0] = g[0] * 3 / 4; g[1] = g[1] * 3 / 4; break;
    }
    // Halved after the level's own scaling, so roundings add up: at the default level a gain of 50
    // becomes 37, then 18, and the damage 751 becomes 375.
    if (kind != PlayKind::kSingle) {
      g[0] /= 2;
      g[1] /= 2;
      d /= 2;
    }
  }
  if (options.playMode == 3) {
    d = 4 * d / 5;
    p = 3 * p / 4;
  }
  stats[kStatGaugeGain] = g[0];
  stats[kStatGaugeGain + 1] = g[1];
  stats[kStatGaugeDamage] = d;
  stats[kStatPenaltyStep] = p;
}

void JudgeNote(PlayState &play, int stage, Candidates &candidates, ChartEvent &note, int32_t dt) {
  const int lane = note.kind;
  if (lane < 0 || lane >= 16) return;
  Candidate &candidate = candidates[lane];
  // A note that is already graded or hidden must not score twice; the press only frees the lane's
  // lock.
  if (note.judgement != 0 || note.hidden) {
    candidate.lock = 0;
    return;
  }
  int judgement = 0;
  // Tested from the narrowest window up with strict limits, so a dt equal to a limit falls into
  // the next grade. dt must be a magnitude, as a negative value would pass the first test.
  if (dt < JudgementWindowMs(0)) judgement = kYell;
  else if (dt < JudgementWindowMs(1)) judgement = kYell2;
  else if (dt < JudgementWindowMs(2)) judgement = kSo;
  else if (dt < JudgementWindowMs(3)) judgement = kFail;
  if (judgement != 0) {
    note.judgement = judgement;
    note.hidden = 1;
    note.position -= kJudgedNoteShift;
    SetFlash(lane, judgement == kYell ? 1 : judgement == kYell2 ? 2 : 0);
    play.poorShown = judgement == kFail ? 1 : 0;
    ApplyJudgement(play, stage, SideOfLane(lane), lane, judgement, playStats);
  } else if (!ScratchLane(lane)) {
    SetFlash(lane, 0);
    play.poorShown = 1;
    ApplyJudgement(play, stage, SideOfLane(lane), lane, kFaiL, playStats);
  }
  candidate.lock = 0;
}

void JudgeLongHead(PlayState &play, int stage, Candidates &candidates, LongNote &longNote, int32_t dt) {
  const int lane = longNote.lane;
  if (lane < 0 || lane >= 16) return;
  if (dt < JudgementWindowMs(2)) {
    // Nothing is scored yet: headState is kept for the release to use, and the lock stays set,
    // whereas JudgeNote clears it.
    longNote.headState = dt < JudgementWindowMs(1) ? 1 : 2;
    longNote.done = 1;
    SetFlash(lane, 100);
    play.poorShown = 0;
    candidates[lane].lock = 1;
  } else if (dt < JudgementWindowMs(3)) {
    // Only the low byte holds the end state; the higher bits are preserved.
    longNote.judgement = (longNote.judgement & ~0xFF) | 4;
    longNote.done = 1;
    SetFlash(lane, 0);
    play.poorShown = 1;
    ApplyJudgement(play, stage, SideOfLane(lane), lane, kLnFail, playStats);
  } else if (!ScratchLane(lane)) {
    SetFlash(lane, 0);
    play.poorShown = 1;
    ApplyJudgement(play, stage, SideOfLane(lane), lane, kLnFaiL, playStats);
  }
}

void JudgeLongRelease(PlayState &play, int stage, Candidates &candidates, LongNote &longNote, int32_t dt) {
  (void)candidates;
  const int lane = longNote.lane;
  if (lane < 0 || lane >= 16) return;
  auto setEnd = [&](int32_t state) {
    longNote.judgement = (longNote.judgement & ~0xFF) | (state & 0xFF);
    longNote.done = 1;
  };
  const int side = SideOfLane(lane);
  if (dt < JudgementWindowMs(0)) {
    // A perfect release takes over the head's state, so a head stored as 2 ends as 2 although the
    // grade applied is kLnYell.
    setEnd(longNote.headState);
    SetFlash(lane, 1);
    ApplyJudgement(play, stage, side, lane, kLnYell, playStats);
  } else if (dt < JudgementWindowMs(1)) {
    setEnd(2);
    SetFlash(lane, 2);
    ApplyJudgement(play, stage, side, lane, kLnYell2, playStats);
  } else {
    // Letting go outside the two best windows cuts the note's sound, for a fail and a miss alike.
    StopSound(longNote.value);
    const bool fail = dt < JudgementWindowMs(2);
    setEnd(fail ? 4 : 6);
    SetFlash(lane, 0);
    play.poorShown = 1;
    ApplyJudgement(play, stage, side, lane, fail ? kLnFail : kLnMiss, playStats);
  }
}

void ApplyJudgement(PlayState &play, int stage, int side, int lane, int judgement, PlayStats &stats) {
  (void)stage;
  (void)lane;
  side = side ? 1 : 0;
  int32_t &bonus = stats[kStatBonusCombo + side];
  int32_t &combo = stats[kStatCombo + side];
  int32_t &raw = stats[kStatRaw + side];
  int32_t &penalty = stats[kStatPenalty + side];
  int32_t &gauge = stats[kStatGauge + side];
  int32_t &shown = stats[kStatJudgeShown + side];
  const int32_t g = stats[kStatGaugeGain + side];
  const int32_t d = stats[kStatGaugeDamage];
  const int32_t p = stats[kStatPenaltyStep];
  const PlayKind kind = RunningPlayKind(play);
  const bool runGauge = kind == PlayKind::kEndless || kind == PlayKind::kCourse;
  const int comboType = options.comboType;
  // Taken from the count before this hit raises it, so one hit in five earns extra: a count of 51
  // adds 10, and from 101 on the extra stays at 20.
  const int32_t b = (bonus % 5 == 1) ? std::min(bonus / 5, 20) : 0;

  const int counted = CountedAs(judgement);
  if (counted >= 1 && counted <= 6) ++stats[StatCountSlot(counted, side)];
  // A new word; the press that made it labels it afterwards.
  pressTiming.labelled[side] = 0;

  switch (judgement) {
    case kYell:
      shown = 1;
      ++bonus;
      ++combo;
      raw += b + 11;
      penalty -= 3;
      // The penalty was lowered first, so the hit that clears it already earns the full gain.
      // Outside endless and course play, a g of 30 gives 31, or 21 while a penalty remains.
      if (runGauge) gauge += 1 + (penalty <= 0 ? g / 20 + 2 : 0);
      else gauge += penalty >= 1 ? 2 * g / 3 + 1 : g + 1;
      break;
    case kYell2:
      shown = 11;
      ++bonus;
      combo = comboType == 3 ? 0 : combo + 1;
      raw += b + 7;
      penalty -= 1;
      if (runGauge) gauge += 1 + (penalty <= 0 ? g / 30 + 1 : 0);
      else gauge += penalty >= 1 ? 1 : 3 * g / 4 + 1;
      break;
    case kSo:
      shown = 21;
      ++bonus;
      combo = (comboType == 2 || comboType == 3) ? 0 : combo + 1;
      raw += b + 3;
      // With a penalty pending this grade costs gauge; otherwise it only starts one, for example
      // 35 / 15 = 2.
      if (penalty >= 1) {
        penalty += 2;
        gauge -= 1;
      } else {
        penalty += p / 15;
      }
      break;
    case kFail:
      shown = 31;
      bonus = 0;
      combo = 0;
      penalty += p / 6;
      gauge -= d / 3;
      break;
    case kFaiL:
      shown = 41;
      // Unlike kFail, this leaves combo and bonus count alone, yet costs more gauge: with d at 751
      // it takes 375 against 250.
      penalty += p / 3;
      gauge -= d / 2;
      break;
    case kMiss:
      shown = 51;
      bonus = 0;
      combo = 0;
      penalty += p;
      gauge -= d;
      break;
    case kLnYell:
      shown = 1;
      ++bonus;
      ++combo;
      raw += b + 33;
      penalty -= 5;
      if (runGauge) gauge += 3 + (penalty <= 0 ? g / 15 + 3 : 0);
      else gauge += penalty >= 1 ? 2 * g / 3 + 1 : g + 1;
      break;
    case kLnYell2:
      shown = 11;
      ++bonus;
      combo = comboType == 3 ? 0 : combo + 1;
      raw += b + 21;
      if (runGauge) gauge += 1 + (penalty <= 0 ? g / 20 + 2 : 0);
      else gauge += penalty >= 1 ? 1 : 2 * g / 3 + 1;
      break;
    case kLnFail:
      shown = 31;
      bonus = 0;
      combo = 0;
      // Long-note failures cost fixed amounts, independent of the damage and penalty units.
      penalty += 10;
      gauge -= 200;
      break;
    case kLnFaiL:
      shown = 41;
      penalty += 15;
      gauge -= 300;
      break;
    case kLnMiss:
      shown = 51;
      bonus = 0;
      combo = 0;
      penalty += 25;
      gauge -= 750;
      break;
    default:
      break;
  }

  // Must precede the ratio below, which divides by the updated maximum.
  stats[kStatMaxCombo + side] = std::max(stats[kStatMaxCombo + side], combo);
  if (options.playMode == 1 || options.playMode == 3) {
    // In these modes the second gauge slot shows the current combo against the best, in hundredths
    // of a percent: 45 of 60 gives 7500.
    stats[kStatGauge + 1] =
        stats[kStatCombo] == 0 ? -1000 : stats[kStatCombo] * 10000 / std::max(stats[kStatMaxCombo], 1);
  }
  // The cases above may push the penalty out of range, so it is bounded before the observer sees
  // the stats.
  penalty = std::clamp(penalty, 0, 250);
  if (playObserver.judgement) playObserver.judgement(side, lane, judgement, stats);
  if (playModifiers.bytes[kKillByte] == 2 && (judgement == kMiss || judgement == kLnMiss)) {
    // Sudden death: the first miss empties the play.
    stats[kStatSaveAllowed] = 0;
    RaisePlayEnd(play, PlayEndReason::kGaugeEmpty);
  }
}
