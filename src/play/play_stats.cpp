// The statistics record of the running play and its three set-ups.
#include <algorithm>

#include "chart/chart.h"
#include "play/play.h"
#include "settings/option_block.h"

// One flat array holds the whole play, with a side's value at its slot plus 0 or 1. Each set-up
// below zeroes it before filling in its own slots, so a slot that a set-up does not name starts at
// 0.
PlayStats playStats{};
PressTiming pressTiming;

void ResetPressTiming() {
  pressTiming.errors.clear();
  pressTiming.fast = pressTiming.slow = pressTiming.wordError = {};
  pressTiming.labelled = {};
}

// The clamped error goes into the list for every press, while the fast and slow counts skip kYell
// and exact hits. With `word` false the press is counted but the side's last labelled error stays.
void RecordPressError(int side, int judgement, int32_t errorMs, bool word) {
  side = side ? 1 : 0;
  const int32_t e = std::clamp(errorMs, -kPressErrorLimitMs, kPressErrorLimitMs);
  pressTiming.errors.push_back(static_cast<int16_t>(e));
  if (judgement == kYell || e == 0) return;
  ++(e < 0 ? pressTiming.fast : pressTiming.slow)[side];
  if (!word) return;
  pressTiming.wordError[side] = e;
  pressTiming.labelled[side] = 1;
}

// Each note is worth 11, and every fifth from the second adds a bonus that grows by 1 up to 20.
// Seven notes give 77, plus 0 at i = 1 and 1 at i = 6, so 78.
int32_t MaxRawScore(int32_t notes, int32_t longNotes) {
  int32_t total = 0;
  for (int32_t i = 0; i < notes; ++i) {
    total += 11;
    if (i % 5 == 1) total += std::min(i / 5, 20);
  }
  if (longNotes > 0) total += 22 * longNotes;
  return total;
}

// A maximum of 0 would divide by zero, and 1 marks an endless run, since a single note already
// makes the maximum 11. Otherwise raw 39 of 78 at base 200000 gives 7800000 / 78 = 100000; a
// fraction is dropped.
int32_t PlayScore(const PlayStats &stats, int side) {
  const int32_t maxRaw = stats[kStatMaxRaw + side];
  if (maxRaw == 0) return 0;
  if (maxRaw == 1) {
    return 15 * stats[StatCountSlot(kYell, side)] + 7 * stats[StatCountSlot(kYell2, side)] +
           stats[kStatMaxCombo];
  }
  // Unsigned 64-bit, as a perfect play must give exactly scoreBase.
  const uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(stats[kStatRaw + side])) *
                           static_cast<uint64_t>(static_cast<uint32_t>(stats[kStatScoreBase]));
  return static_cast<int32_t>(product / static_cast<uint32_t>(maxRaw));
}

// Four lanes share a word, lowest byte first: lane 6 is in word 1, bits 16 to 23.
int LaneBinding(const PlayStats &stats, int lane) {
  const uint32_t word = static_cast<uint32_t>(stats[kStatLaneBinding + lane / 4]);
  return static_cast<int>((word >> (8 * (lane % 4))) & 0xFF);
}

void SetLaneBinding(PlayStats &stats, int lane, int binding) {
  uint32_t word = static_cast<uint32_t>(stats[kStatLaneBinding + lane / 4]);
  const int shift = 8 * (lane % 4);
  word = (word & ~(0xFFu << shift)) | ((static_cast<uint32_t>(binding) & 0xFF) << shift);
  stats[kStatLaneBinding + lane / 4] = static_cast<int32_t>(word);
}

namespace {

bool RankingOff() { return options.ranking == 1; }
bool TwoPlayerMode() { return options.playMode == 2 || options.playMode == 4; }
bool OneGaugeMode() { return options.playMode == 1 || options.playMode == 3; }

}  // namespace

void SetupSinglePlay(Chart *chart) {
  playStats.fill(0);
  ResetPressTiming();
  playStats[kStatSaveAllowed] = (RankingOff() || TwoPlayerMode()) ? 0 : 1;
  playStats[kStatGauge] = 5000;
  playStats[kStatGauge + 1] = OneGaugeMode() ? -1000 : 5000;
  if (chart) {
    playStats[kStatMaxRaw] = MaxRawScore(chart->notes1P, chart->longNotes1P);
    playStats[kStatMaxRaw + 1] = MaxRawScore(chart->notes2P, chart->longNotes2P);
    playStats[kStatNotes] = chart->notes1P;
    playStats[kStatNotes + 1] = chart->notes2P;
  }
  playStats[kStatScoreBase] = 200000;
  playStats[kStatClearThreshold] = 3000;
}

void SetupEndless() {
  playStats.fill(0);
  ResetPressTiming();
  playStats[kStatGauge] = 10000;
  playStats[kStatGauge + 1] = OneGaugeMode() ? -1000 : 10000;
  playStats[kStatSaveAllowed] = 0;
  playStats[kStatScoreBase] = 200000;
  // Selects the plain sum in PlayScore, as no chart total is known here.
  playStats[kStatMaxRaw] = 1;
  playStats[kStatMaxRaw + 1] = 1;
  playStats[kStatClearThreshold] = 0;
}

void SetupCourse(bool unnamed, Chart *const *charts) {
  playStats.fill(0);
  ResetPressTiming();
  playStats[kStatSaveAllowed] = (unnamed || RankingOff() || TwoPlayerMode()) ? 0 : 1;
  playStats[kStatGauge] = 10000;
  playStats[kStatGauge + 1] = -1000;
  int32_t notes = 0, longNotes = 0, stages = 0;
  // The list ends at its first null; a null list gives no stages and a maximum of 0.
  for (Chart *const *c = charts; c && *c; ++c) {
    notes += (*c)->notes1P;
    longNotes += (*c)->longNotes1P;
    ++stages;
  }
  // The notes are summed first, so the combo bonus climbs once over the whole course, not again in
  // each stage.
  playStats[kStatMaxRaw] = MaxRawScore(notes, longNotes);
  playStats[kStatScoreBase] = static_cast<int32_t>(std::min<int64_t>(200000LL * stages, 9999999));
  playStats[kStatNotes] = notes;
  playStats[kStatClearThreshold] = 0;
}
