// The play's controls: the live lane keys, speed, tempo, autoplay, cancel and
// pause keys, the SP KEY combinations, and the hidden modifiers that press
// keys or move the field themselves.
#include <algorithm>
#include <array>
#include <cstdint>

#include "audio/audio.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "play/play.h"
#include "play/play_steps.h"
#include "play/scroll_time.h"
#include "settings/option_block.h"

namespace {

int32_t ModifierInt(int byte) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(playModifiers.bytes[byte + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

float &SideSpeedSetting(int side) { return side == 0 ? options.speed1 : options.speed2; }

int32_t ScrollFor(float speed) { return static_cast<int32_t>(speed * 250.0f); }

void SetAutoLanes(PlayState &play, int side) {
  const int mode = playStats[kStatAutoplayMode + side];
  for (int column = 0; column <= play.keyCount && column < 8; ++column) {
    bool automatic = false;
    if (mode == 1) automatic = column == 0;
    else if (mode == 2) automatic = column == 2 || column == 4 || column == 6;
    else if (mode == 3) automatic = true;
    playStats[kStatLaneAuto + side * 8 + column] = automatic ? 1 : 0;
  }
}

void StepTempo(PlayState &play, bool up, uint32_t now) {
  PlayState &s = play;
  Rebase(play, now);
  s.songTimeBase = s.songTime;
  const int32_t old = s.tempo;
  s.tempo = std::clamp(s.tempo + (up ? 1 : -1), 1, 22);
  for (int i = 0; i < kKeySoundSlots; ++i) {
    const SoundSlot &slot = soundSlots[i];
    if (!slot.buffer || slot.sampleRate == 0) continue;
    const int64_t hz = static_cast<int64_t>(slot.sampleRate) * s.tempo / 10;
    if (hz < 100 || hz > 100000) {
      s.tempo = old;
      break;
    }
  }
  for (int i = 0; i < kKeySoundSlots; ++i) {
    const SoundSlot &slot = soundSlots[i];
    if (slot.buffer && slot.sampleRate != 0) SetSoundFrequency(i, slot.sampleRate * s.tempo / 10);
  }
  if (ScrollTimeOn()) s.scrollTarget = {ScrollTargetOf(play, 0), ScrollTargetOf(play, 1)};
  playStats[kStatSaveAllowed] = 0;
}

void StepSideSpeed(PlayState &play, int side, bool up) {
  if (ScrollTimeOn()) {
    // One visible time for both sides. A replay's speed keys leave the
    // watcher's: it is a setting of this machine, kept beyond the play.
    if (playModifiers.bytes[kReplayModeByte] == kReplayPlayBack) return;
    StepScrollTime(up);
    play.scrollTarget = {ScrollTargetOf(play, 0), ScrollTargetOf(play, 1)};
    return;
  }
  SideSpeedSetting(side) = StepSpeed(SideSpeedSetting(side), up);
  play.scrollTarget[side] = ScrollFor(SideSpeedSetting(side));
}

// The chart position of a press at the moment its device reported: the
// clock's mapping of that moment, so the judgement does not depend on when
// the frame ran. While the clock stands (a stop, the pause) it is the
// position the clock stands at.
uint32_t PressPosition(const PlayState &s, uint32_t at) {
  if (s.paused || s.stopActive) return s.playPosition;
  if (static_cast<int32_t>(at - s.refTime) < 0) return s.refPosition;
  return ClockPosition(s, at);
}

// A position of the live keys as judgement sees it: moved back by the judge
// offset (never before the chart's start). A standing clock is not moved: a
// press during a stop is at the stop.
uint32_t ShiftedForJudgement(const PlayState &s, uint32_t position) {
  if (s.paused || s.stopActive) return position;
  return static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(position) - s.judgeShift, 0, UINT32_MAX));
}

}  // namespace

void SetModifierInt(int byte, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) playModifiers.bytes[byte + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The side's scroll target: from its ladder speed, or from the visible time
// when the scroll-time option is on.
int32_t ScrollTargetOf(PlayState &play, int side) {
  return ScrollTimeOn() ? ScrollTimeTarget(play.tempo) : ScrollFor(SideSpeedSetting(side));
}

void TogglePause(PlayState &play) {
  PlayState &s = play;
  if (!s.paused) {
    s.paused = true;
    PauseMidi();
    s.refPosition = s.playPosition;
    s.songTimeBase = s.songTime;
    for (int i = 0; i < kKeySoundSlots; ++i) {
      if (soundSlots[i].buffer && IsSoundPlaying(i)) {
        StopSound(i);
        soundSlots[i].playField |= kSlotPausedMark;
      }
    }
    ++unrankedCounter;
    playStats[kStatSaveAllowed] = 0;
  } else {
    s.paused = false;
    PlayMidi();
    for (int i = 0; i < kKeySoundSlots; ++i) {
      if (soundSlots[i].playField & kSlotPausedMark) {
        soundSlots[i].playField &= ~kSlotPausedMark;
        PlaySound(i, 0);
      }
    }
    ++unrankedCounter;
  }
}

void SpKeyCombinations() {
  if (playModifiers.bytes[kReplayModeByte] == 2) return;
  if (!ActionDown(P1SpKey, true) && !ActionDown(P2SpKey, true)) return;
  auto either = [](int button) { return ActionDown(P1Btn1 + button - 1, true) || ActionDown(P2Btn1 + button - 1, true); };
  if (either(1)) ForceAction(VolumeDown, true);
  if (either(3)) ForceAction(VolumeUp, true);
  if (either(5)) ForceAction(EffectUp, true);
  if (either(7)) ForceAction(EffectDown, true);
  for (int side = 0; side < 2; ++side) {
    const int base = side == 0 ? P1Btn1 : P2Btn1;
    if (ActionDown(base + 1, true)) ForceAction(side == 0 ? P1Autoplay : P2Autoplay, true);
    if (ActionDown(base + 3, true)) ForceAction(side == 0 ? P1NoteSpeedDown : P2NoteSpeedDown, true);
    if (ActionDown(base + 5, true)) ForceAction(side == 0 ? P1NoteSpeedUp : P2NoteSpeedUp, true);
  }
}

void NoteSpeedKeys(PlayState &play, int stage) {
  PlayState &s = play;
  static constexpr int kKeys[4] = {P1NoteSpeedUp, P1NoteSpeedDown, P2NoteSpeedUp, P2NoteSpeedDown};
  for (int k = 0; k < 4; ++k) {
    if (!ActionDown(kKeys[k], false)) continue;
    const bool up = k % 2 == 0;
    // With SP KEY held the keys move the top cover, with the scratch held
    // too the lift; the covers only change the picture, so nothing is
    // recorded and a replay plays under the watcher's covers.
    const int side = k / 2;
    if (scrollTime.keysOn && playModifiers.bytes[kReplayModeByte] != kReplayPlayBack &&
        ActionDown(side == 0 ? P1SpKey : P2SpKey, true)) {
      StepLaneCover(ActionDown(side == 0 ? P1Scratch : P2Scratch, true), up);
      if (ScrollTimeOn()) s.scrollTarget = {ScrollTargetOf(play, 0), ScrollTargetOf(play, 1)};
      break;
    }
    RecordInput(ActionInputCode(kKeys[k]), s.playPosition, s.playPosition);
    if (options.playMode == 3) {
      if (playModifiers.bytes[kSpeedLockByte] == 1 && !(stage == 1 && s.playPosition < 4096)) break;
      StepSideSpeed(play, 0, up);
      options.speed2 = options.speed1;
      s.scrollTarget[1] = s.scrollTarget[0];
    } else {
      StepSideSpeed(play, k / 2, up);
    }
    break;  // one per frame
  }
}

void CancelKey(PlayState &play, int stage, const Chart &chart) {
  if (!ActionDown(CursorCancel, false)) return;
  RecordInput(ActionInputCode(CursorCancel), play.playPosition, play.playPosition);
  const int32_t lastMeasure = chart.measureStart[std::clamp(chart.header.measureCount - 1, 0, kMeasureLimit)];
  const bool keep = GaugeCleared(play, playStats[kStatClearThreshold]) &&
                    static_cast<int64_t>(play.playPosition) >= lastMeasure && stage == 0;
  if (!keep) playStats[kStatSaveAllowed] = 0;
  RaisePlayEnd(play, PlayEndReason::kAbandoned);
}

void AutoplayKeys(PlayState &play) {
  for (int side = 0; side < 2; ++side) {
    const int action = side == 0 ? P1Autoplay : P2Autoplay;
    if (!ActionDown(action, false)) continue;
    RecordInput(ActionInputCode(action), play.playPosition, play.playPosition);
    int32_t &mode = playStats[kStatAutoplayMode + side];
    mode = (mode + 1) % 4;
    SetAutoLanes(play, side);
    playStats[kStatSaveAllowed] = 0;
  }
}

void TempoKeys(PlayState &play, int pressed) {
  for (int action : {TempoUp, TempoDown}) {
    const bool forced = (action == TempoUp && pressed > 0) || (action == TempoDown && pressed < 0);
    if (!ActionDown(action, false) && !forced) continue;
    RecordInput(ActionInputCode(action), play.playPosition, play.playPosition);
    StepTempo(play, action == TempoUp, timeGetTime());
  }
}

void LiveKeys(PlayState &play, int stage, Chart &chart) {
  PlayState &s = play;
  auto lane = [&](int l) {
    const int action = P1Scratch + l;
    if (ActionDown(action, true) && !LaneAuto(l)) {
      const int binding = LastBinding(action);
      const int code = actionBindings[action].codes[binding];
      // Released and pressed again between two polls: a second press.
      const bool again = playStats[kStatLaneDown + l] && CodeNewlyPressed(code);
      if (playStats[kStatLaneDown + l] && LaneBinding(playStats, l) == binding && !again) return;
      ConsumeNewPress(code);
      if (again) ReleaseLane(play, stage, chart, l, ShiftedForJudgement(s, s.playPosition));
      playStats[kStatLaneDown + l] = 1;
      SetLaneBinding(playStats, l, binding);
      PressLane(play, stage, chart, l, ShiftedForJudgement(s, PressPosition(s, ActionPressTime(action))));
    } else {
      playStats[kStatLaneDown + l] = 0;
      ReleaseLane(play, stage, chart, l, ShiftedForJudgement(s, s.playPosition));
    }
  };
  for (int l = 0; l <= s.keyCount && l < 8; ++l) lane(l);
  if (s.twoGroups) {
    for (int l = 8; l <= 8 + s.keyCount && l < 16; ++l) lane(l);
  }
}

// Replay modes 0 and 1 play live keys, with the automatic scratch pressing
// the autoplay key for a side that has none; play-back feeds the presses.
void FeedPresses(PlayState &play, int stage, Chart &chart, int replayMode) {
  if (replayMode <= 1) {
    if ((options.autoScratch & 1) && playStats[kStatAutoplayMode] == 0) ForceAction(P1Autoplay, true);
    if ((options.autoScratch & 2) && playStats[kStatAutoplayMode + 1] == 0) ForceAction(P2Autoplay, true);
    return;
  }
  if (replayMode == 2) {
    for (int action : {P1NoteSpeedUp, P1NoteSpeedDown, P2NoteSpeedUp, P2NoteSpeedDown, P1Autoplay, P2Autoplay,
                       TempoUp, TempoDown}) {
      ForceAction(action, false);
    }
  }
  if (playbackFeeder) playbackFeeder(play, stage, chart);
}

void RandomSpeedChanges(PlayState &play) {
  PlayState &s = play;
  if (playModifiers.bytes[kKidsByte] != 1 || playModifiers.bytes[kReplayModeByte] == 2) return;
  if (s.speedChangeArmed) {
    const int steps = 1 + GameRandomBelow(3);
    for (int i = 0; i < steps; ++i) {
      StepSideSpeed(play, 0, !s.speedChangeUp);
      StepSideSpeed(play, 1, !s.speedChangeUp);
      RecordInput(ActionInputCode(s.speedChangeUp ? P1NoteSpeedDown : P1NoteSpeedUp), s.playPosition, s.playPosition);
      RecordInput(ActionInputCode(s.speedChangeUp ? P2NoteSpeedDown : P2NoteSpeedUp), s.playPosition, s.playPosition);
    }
    // Still armed: the next frame changes the speed again.
    s.speedChangeArmed = GameRandomBelow(2) == 1;
  }
}

// The accelerating-tempo modifier presses TEMPO UP (1) or DOWN (-1) itself
// as the combo doubles or halves its threshold; 0 when it presses neither.
int ComboTempoPress(PlayState &play) {
  PlayState &s = play;
  if (playModifiers.bytes[kAccelatorByte] != 1) return 0;
  const int32_t combo = playStats[kStatCombo] + playStats[kStatCombo + 1];
  if (combo == s.comboTempoThreshold) {
    s.comboTempoThreshold *= 2;
    return 1;
  }
  if (s.comboTempoThreshold != 30 && combo < s.comboTempoThreshold / 2 - 1) {
    s.comboTempoThreshold = std::max(s.comboTempoThreshold / 2, 30);
    return -1;
  }
  return 0;
}

void SweepJudgeLine(PlayState &play) {
  const uint8_t flags = playModifiers.bytes[kScanFlagsByte];
  if (!(flags & kScanScanner)) return;
  const uint32_t pos = play.playPosition;
  int32_t anchor = ModifierInt(kScanAnchorByte);
  if (static_cast<int64_t>(pos) <= static_cast<int64_t>(anchor) + 32) return;
  const int32_t n = static_cast<int32_t>((static_cast<int64_t>(pos) - anchor) / 32);
  anchor += 32 * n;
  int32_t offset = ModifierInt(kLineOffsetByte);
  if (flags & kScanUpward) {
    offset -= n;
    if (offset <= 0) {
      offset = 1;
      playModifiers.bytes[kScanFlagsByte] = static_cast<uint8_t>(flags & ~kScanUpward);
    }
  } else {
    offset += n;
    if (offset >= 300) {
      offset = 300;
      playModifiers.bytes[kScanFlagsByte] = static_cast<uint8_t>(flags | kScanUpward);
    }
  }
  SetModifierInt(kScanAnchorByte, anchor);
  SetModifierInt(kLineOffsetByte, offset);
}

void SlideLanes(PlayState &play) {
  PlayState &s = play;
  if (!(playModifiers.bytes[kScanFlagsByte] & kScanMoving) || options.playMode == 3) return;
  const int32_t w = 592 - (play.layout.right1 - play.layout.left1);
  if (w <= 1) return;
  const int32_t x = static_cast<int32_t>((s.playPosition / 2) % static_cast<uint32_t>(2 * w - 1));
  if (x == s.laneSlideShown) return;
  const int32_t offset = s.laneSlideShown < w - 1 ? x : (x == 0 ? 0 : 2 * w - x);
  s.laneSlideShown = x;
  ComputeLayout(play.layout, s.keyCount, offset);
}
