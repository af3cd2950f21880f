// The play's tick clock: recomputed from a reference point every frame and
// re-based on every change of tempo, so rounding never accumulates; the
// frame count, the check against the wall clock and the offsets in ticks.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "chart/chart.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "play/play.h"
#include "play/play_steps.h"
#include "settings/settings.h"

namespace {

// Milliseconds of real time as ticks at the clock's current rate, at most a
// quarter measure: at extreme tempos a few ms span measures, and the event
// window (two measures behind the clock) would drop notes before the moved
// miss line reached them.
constexpr int32_t kOffsetTicksLimit = 256;
int32_t OffsetTicks(const PlayState &play, int32_t ms) {
  const PlayState &s = play;
  const float ticks = static_cast<float>(ms) * static_cast<float>(s.tempo) * s.bpm * 1024.0f / 2400000.0f;
  if (!(std::fabs(ticks) < 1.0e9f)) return ms < 0 ? -kOffsetTicksLimit : kOffsetTicksLimit;
  return std::clamp(static_cast<int32_t>(std::lround(ticks)), -kOffsetTicksLimit, kOffsetTicksLimit);
}

void ClockCheck(PlayState &play, uint32_t now) {
  PlayState &s = play;
  // The play clock and the wall clock must agree to within two seconds (the
  // wall clock is read in whole days, so midnight wraps are allowed for).
  const int64_t ticks = static_cast<int64_t>(now - s.checkTickStart);
  int64_t wall = WallMs(GetLocalTime()) - s.checkWallStart;
  if (wall < 0) wall += 24LL * 3600 * 1000 * 31;
  if (std::llabs(ticks - wall) > 2000) {
    playStats[kStatSaveAllowed] = 0;
    ++unrankedCounter;
    if (recordingDiscard) recordingDiscard();
    s.checkTickStart = now;
    s.checkWallStart = WallMs(GetLocalTime());
  }
}

}  // namespace

// Re-bases the clock at `now` (before every change of bpm or tempo).
void Rebase(PlayState &play, uint32_t now) {
  PlayState &s = play;
  const uint32_t position = ClockPosition(s, now);
  s.songTimeBase += TicksToMs(static_cast<int64_t>(position) - s.refPosition, s.bpm);
  s.playPosition = position;
  s.refPosition = position;
  s.refTime = now;
}

// Re-bases the clock at the chart position `at` of a tempo event or stop
// that the clock has already passed: the reference point becomes that
// position and the moment the clock reached it, so the few ticks run past it
// at the old tempo do not shift everything after the change.
uint32_t RebaseAt(PlayState &play, uint32_t now, int32_t at) {
  PlayState &s = play;
  const uint32_t oldReference = s.refPosition, oldTime = s.refTime;
  const uint32_t position = ClockPosition(s, now);
  if (at < 0 || static_cast<uint32_t>(at) < oldReference || static_cast<uint32_t>(at) > position) {
    Rebase(play, now);
    return now;
  }
  const float rate = static_cast<float>(s.tempo) * s.bpm * 1024.0f / 2400000.0f;  // ticks per ms
  const float toEvent = static_cast<float>(static_cast<uint32_t>(at) - oldReference) / rate;
  s.songTimeBase += TicksToMs(static_cast<int64_t>(at) - oldReference, s.bpm);
  s.playPosition = position;
  s.refPosition = static_cast<uint32_t>(at);
  s.refTime = oldTime + static_cast<uint32_t>(std::lround(toEvent));
  return s.refTime;
}

void SetBpm(PlayState &play, float bpm, int32_t at) {
  RebaseAt(play, timeGetTime(), at);
  play.bpm = bpm;
  play.bpmShown = static_cast<int32_t>(bpm);
}

int64_t WallMs(const LocalTime &t) {
  return ((static_cast<int64_t>(t.day) * 24 + t.hour) * 60 + t.minute) * 60000LL + t.second * 1000LL +
         t.milliseconds;
}

// Frames per second, and every half second the clock check.
void CountFrame(PlayState &play) {
  PlayState &s = play;
  ++s.frameCount;
  const uint32_t now = timeGetTime();
  const uint32_t elapsed = now - s.frameCountTime;
  if (elapsed > 500) {
    s.fps = static_cast<int32_t>(static_cast<int64_t>(s.frameCount) * 1000 / elapsed);
    s.frameCount = 0;
    s.frameCountTime = now;
    ClockCheck(play, now);
  }
}

void UpdateOffsets(PlayState &play) {
  play.judgeShift = OffsetTicks(play, play.judgeOffsetMs);
  play.displayShift = OffsetTicks(play, ClampOffsetMs(displayOffsetMs));
}

// The scroll speed eases towards its target; an empty gauge adds penalty.
void EaseScroll(PlayState &play, uint32_t now) {
  PlayState &s = play;
  if (now == s.frameTime || static_cast<int32_t>(now - s.frameTime) <= 0) return;
  const int32_t elapsed = static_cast<int32_t>(now - s.frameTime);
  for (int side = 0; side < 2; ++side) {
    const int32_t diff = s.scrollTarget[side] - s.scroll[side];
    const int32_t step = 2 * std::abs(diff) / elapsed;
    if (diff > 0) s.scroll[side] = std::min(s.scroll[side] + step, s.scrollTarget[side]);
    else if (diff < 0) s.scroll[side] = std::max(s.scroll[side] - step, s.scrollTarget[side]);
    if (playStats[kStatGauge + side] < -990) ++playStats[kStatPenalty + side];
  }
}

// The clock: held while paused, run down by a stop, else read afresh; the
// sweeping judgement line and the sliding lanes follow the new position.
void AdvanceClock(PlayState &play, const Chart &chart, uint32_t now) {
  PlayState &s = play;
  if (s.paused) {
    s.refTime = now;
    return;
  }
  s.songTime = s.songTimeBase + TicksToMs(static_cast<int64_t>(s.playPosition) - s.refPosition, s.bpm);
  if (s.stopActive) {
    s.songTimeBase += static_cast<int32_t>(now - s.refTime);
    if (static_cast<int32_t>(s.stopEndTime - now) >= 0) s.refTime = now;
    else s.stopActive = false;
    return;
  }
  s.frameTime = now;
  s.playPosition = ClampedClockPosition(play, chart, now);
  SweepJudgeLine(play);
  SlideLanes(play);
}

int32_t TicksToMs(int64_t ticks, float bpm) {
  const float denominator = bpm * 1024.0f;
  if (!(denominator > 0.0f)) return 0;
  const float ms = static_cast<float>(ticks) * 240000.0f / denominator;
  if (!(std::fabs(ms) < 2.0e9f)) return ms < 0 ? INT32_MIN : INT32_MAX;
  return static_cast<int32_t>(ms);
}

uint32_t ClockPosition(const PlayState &loop, uint32_t now) {
  const uint32_t delta = now - loop.refTime;
  const float ticks = static_cast<float>(delta) * static_cast<float>(loop.tempo) * loop.bpm * 1024.0f / 2400000.0f;
  if (!(ticks > 0.0f)) return loop.refPosition;
  if (ticks >= 4.0e9f) return loop.refPosition + 0xF0000000u;
  return loop.refPosition + static_cast<uint32_t>(ticks);
}

int64_t JudgedPosition(const PlayState &loop) {
  if (loop.paused || loop.stopActive) return loop.playPosition;
  return std::max<int64_t>(0, static_cast<int64_t>(loop.playPosition) - loop.judgeShift);
}

int64_t FieldPosition(const PlayState &loop) { return static_cast<int64_t>(loop.playPosition) - loop.displayShift; }
