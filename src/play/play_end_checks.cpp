// How a play ends by itself: the gauge emptied, the chart run to its end,
// an hour of chart time; each raises the end with its reason.
#include <algorithm>
#include <cstdint>

#include "chart/chart.h"
#include "play/play.h"
#include "play/play_steps.h"
#include "settings/option_block.h"

namespace {

// How long after an hour of chart time a play that has not reached its end
// is ended (the clock's ms and the chart's times differ by a little).
constexpr int32_t kPlayEndGraceMs = 1000;

}  // namespace

bool InPlayState(const PlayState &play) { return RunningPlayKind(play) != PlayKind::kNone; }

bool GaugeCleared(const PlayState &play, int32_t threshold) {
  if (options.playMode % 2 == 1) return playStats[kStatGauge] >= threshold;
  return playStats[kStatGauge] >= threshold || playStats[kStatGauge + 1] >= threshold;
}

void Survival(PlayState &play, int stage) {
  if (options.survival != 1 || !InPlayState(play)) return;
  const bool empty = options.playMode % 2 == 1
                         ? playStats[kStatGauge] < -999
                         : playStats[kStatGauge] < -999 && playStats[kStatGauge + 1] < -999;
  if (!empty) return;
  playStats[kStatSaveAllowed] = 0;
  RaisePlayEnd(play, PlayEndReason::kGaugeEmpty);
}

// How the stage ends by itself: an empty gauge in a course or an endless run,
// or the chart's last measure passed.
void EndChecks(PlayState &play, const Chart &chart) {
  const PlayState &s = play;
  // A course stage and an endless run end when the gauge is empty; a single
  // play goes on (unless survival ended it).
  const PlayKind kind = RunningPlayKind(play);
  if ((kind == PlayKind::kCourse || kind == PlayKind::kEndless) && playStats[kStatGauge] == -1000) {
    if (kind == PlayKind::kCourse) playStats[kStatSaveAllowed] = 0;
    RaisePlayEnd(play, PlayEndReason::kGaugeEmpty);
  }
  if (!InPlayState(play)) return;
  const int32_t endIndex = std::clamp(chart.header.measureCount, 0, kMeasureLimit);
  // The chart's end and one measure more, or an hour of chart time: the
  // loader dropped whatever lies beyond that.
  if (static_cast<int64_t>(s.playPosition) <= static_cast<int64_t>(chart.measureStart[endIndex]) + 1024 &&
      s.songTime <= kMaxPlayMs + kPlayEndGraceMs)
    return;
  // A course stage clears above the line, a single play at it; an endless
  // run goes on to the next chart either way.
  const int32_t threshold = playStats[kStatClearThreshold];
  const int32_t gauge = playStats[kStatGauge];
  const bool cleared = kind == PlayKind::kCourse ? gauge > threshold : gauge >= threshold;
  if (!cleared && kind != PlayKind::kEndless) playStats[kStatSaveAllowed] = 0;
  RaisePlayEnd(play, cleared ? PlayEndReason::kCleared : PlayEndReason::kChartFinished);
}

void ClampGauges(PlayStats &stats) {
  for (int side = 0; side < 2; ++side) {
    int32_t &gauge = stats[kStatGauge + side];
    gauge = std::clamp(gauge, -1000, 10000);
  }
}

void RaisePlayEnd(PlayState &play, PlayEndReason reason) {
  if (RunningPlayKind(play) == PlayKind::kNone) return;
  play.endRequest.reason = reason;
}

PlayKind RunningPlayKind(const PlayState &play) { return play.endRequest ? PlayKind::kNone : play.kind; }
