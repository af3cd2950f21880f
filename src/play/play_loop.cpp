// The play loop: one call per frame while a chart is played. The tick clock
// is recomputed from a reference point every frame and re-based on every
// tempo change, so rounding never accumulates.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "audio/audio.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "gfx/video.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/window.h"
#include "play/play.h"
#include "play/play_course.h"
#include "play/screen_draw.h"
#include "play/scroll_time.h"
#include "settings/option_block.h"
#include "settings/settings.h"

PlayLoopState playLoop;
int32_t keySoundVolume = 0;
int32_t backgroundSoundVolume = 0;
InputRecorder inputRecorder = nullptr;
void (*recordingDiscard)() = nullptr;
PlaybackFeeder playbackFeeder = FeedDemoList;
PlaybackFeeder playbackLaneFeeder = nullptr;
PlayObserver playObserver;
int32_t playbackJudgeOffsetMs = 0;

namespace {

// Modifier bytes read here.

constexpr int32_t kNoCandidate = 8192;

void BuildEventIndex(const Chart &chart);
constexpr uint32_t kLoadWaitMs = 750;
// How long after an hour of chart time a play that has not reached its end
// is ended (the clock's ms and the chart's times differ by a little).
constexpr int32_t kPlayEndGraceMs = 1000;

int32_t ModifierInt(int byte) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(playModifiers.bytes[byte + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

void SetModifierInt(int byte, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) playModifiers.bytes[byte + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool InPlayState() { return RunningPlayKind() != PlayKind::kNone; }

bool LaneAuto(int lane) { return playStats[kStatLaneAuto + lane] != 0; }

int32_t Window(int n) { return playStats[kStatWindow + n]; }

float &SideSpeed(int side) { return side == 0 ? options.speed1 : options.speed2; }

int32_t ScrollFor(float speed) { return static_cast<int32_t>(speed * 250.0f); }

// The side's scroll target: from its ladder speed, or from the visible time
// when the scroll-time option is on.
int32_t ScrollTargetOf(int side) {
  return ScrollTimeOn() ? ScrollTimeTarget(playLoop.tempo) : ScrollFor(SideSpeed(side));
}

// Re-bases the clock at `now` (before every change of bpm or tempo).
void Rebase(uint32_t now) {
  PlayLoopState &s = playLoop;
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
uint32_t RebaseAt(uint32_t now, int32_t at) {
  PlayLoopState &s = playLoop;
  const uint32_t oldReference = s.refPosition, oldTime = s.refTime;
  const uint32_t position = ClockPosition(s, now);
  if (at < 0 || static_cast<uint32_t>(at) < oldReference || static_cast<uint32_t>(at) > position) {
    Rebase(now);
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

void SetBpm(float bpm, int32_t at) {
  RebaseAt(timeGetTime(), at);
  playLoop.bpm = bpm;
  playLoop.bpmShown = static_cast<int32_t>(bpm);
}

int64_t WallMs(const LocalTime &t) {
  return ((static_cast<int64_t>(t.day) * 24 + t.hour) * 60 + t.minute) * 60000LL + t.second * 1000LL +
         t.milliseconds;
}


bool GaugeCleared(int32_t threshold) {
  if (options.playMode % 2 == 1) return playStats[kStatGauge] >= threshold;
  return playStats[kStatGauge] >= threshold || playStats[kStatGauge + 1] >= threshold;
}

void SetAutoLanes(int side) {
  const int mode = playStats[kStatAutoplayMode + side];
  for (int column = 0; column <= playLoop.keyCount && column < 8; ++column) {
    bool automatic = false;
    if (mode == 1) automatic = column == 0;
    else if (mode == 2) automatic = column == 2 || column == 4 || column == 6;
    else if (mode == 3) automatic = true;
    playStats[kStatLaneAuto + side * 8 + column] = automatic ? 1 : 0;
  }
}

void StepTempo(bool up, uint32_t now) {
  PlayLoopState &s = playLoop;
  Rebase(now);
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
  if (ScrollTimeOn()) s.scrollTarget = {ScrollTargetOf(0), ScrollTargetOf(1)};
  playStats[kStatSaveAllowed] = 0;
}

void StepSideSpeed(int side, bool up) {
  if (ScrollTimeOn()) {
    // One visible time for both sides. A replay's speed keys leave the
    // watcher's: it is a setting of this machine, kept beyond the play.
    if (playModifiers.bytes[kReplayModeByte] == kReplayPlayBack) return;
    StepScrollTime(up);
    playLoop.scrollTarget = {ScrollTargetOf(0), ScrollTargetOf(1)};
    return;
  }
  SideSpeed(side) = StepSpeed(SideSpeed(side), up);
  playLoop.scrollTarget[side] = ScrollFor(SideSpeed(side));
}

void TogglePause() {
  PlayLoopState &s = playLoop;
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

// --- Start of a play ------------------------------------------------------

std::string FolderPath(const Chart &chart, const char *name) {
  return std::string(chart.header.folder.data()) + name;
}

void ChooseBackground(const Chart &chart) {
  ReleaseSurface(SelectSurface);
  ReleaseSurface(BackgroundSurface);
  loadedBackgroundId = 0;
  backgroundId = 0;
  if (options.background == 0) return;
  if (!(options.bgaStyle < 2 || chart.header.pictureLayers == 0)) return;
  backgroundId = 999;
  for (const char *name : {chart.backPicture.data(), chart.header.stageFile.data()}) {
    if (name[0] == '\0') continue;
    BackgroundSurface = LoadImageSurface(FolderPath(chart, name), kScreenWidth, kScreenHeight);
    if (BackgroundSurface) return;
  }
  BackgroundSurface = LoadSkinImage("KVOBACK", "kvoBack.bmp");
  if (BackgroundSurface) return;
  options.background = 0;
  backgroundId = 0;
}

void FirstCall(int stage, Chart &chart) {
  PlayLoopState &s = playLoop;
  // Every file the chart names is read from inside its library.
  std::optional<ChartFileScope> confined(std::in_place, chart.header.folder.data(), materialsFolder);
  ChooseBackground(chart);
  if (chart.header.midiFile[0] != '\0') OpenMidi(FolderPath(chart, chart.header.midiFile.data()));
  char title[1024];
  std::snprintf(title, sizeof title, "[%s] %s : %s ... kvo", chart.header.genre.data(),
                chart.header.artist.data(), chart.header.title.data());
  SetMainWindowTitle(title);
  s.loadTime = timeGetTime();
  s.refTime = s.loadTime;
  const int loaded = LoadChartResources(chart);
  confined.reset();
  if (!loaded) WaitAnyKey(ShowPressAnyKey);
  for (int lane = 0; lane < 16; ++lane) playStats[kStatLaneAuto + lane] = 0;
  for (Candidate &c : s.candidates) c = Candidate{};
  if (chart.header.playLevel == 0) chart.header.playLevel = 5;
  s.playPosition = s.refPosition = 0;
  s.songTime = s.songTimeBase = 0;
  s.tempo = 10;
  s.bpm = chart.header.bpm;
  s.bpmShown = static_cast<int32_t>(chart.header.bpm);
  s.stopActive = false;
  s.stopCarryMs = 0.0;
  s.accelThreshold = 30;
  s.poorShown = 0;
  s.bgaBase = s.bgaLayer = s.bgaPoor = 0;
  s.measureIndex = 0;
  s.paused = false;
  SetMixerPercent(MIXER_BASS, mixerBassPercent);
  SetMixerPercent(MIXER_TREBLE, mixerTreblePercent);
  const bool neurasthenia = playModifiers.bytes[kNeurastheniaByte] == 1;
  const std::array<int32_t, 4> w = JudgementWindows(stage, neurasthenia, chart.header.rank);
  for (int i = 0; i < 4; ++i) playStats[kStatWindow + i] = w[i];
  if (stage >= 1) options.playMode = chart.header.player <= 1 ? 1 : 3;
  unrankedCounter = neurasthenia ? 1 : 0;
}

int CourseStageCount() {
  int n = 0;
  while (n < kCourseChartSlots && courseCharts[n]) ++n;
  return n;
}

void SecondCall(int stage, Chart &chart) {
  PlayLoopState &s = playLoop;
  if (playModifiers.bytes[kReplayModeByte] == 3) {
    playStats[kStatSaveAllowed] = 0;
    BuildDemoList(chart);
    ++unrankedCounter;
  }
  if (stage < 2) {
    while (timeGetTime() - s.loadTime < kLoadWaitMs) SleepMs(1);
    ScreenTransition();
  }
  if (backBuffer) FillSurface(backBuffer, 0);
  s.startSpeed = {options.speed1, options.speed2};
  options.currentSpeed1P = options.speed1;
  options.currentSpeed2P = options.speed2;
  StartScrollTime(chart);
  for (int side = 0; side < 2; ++side) {
    playStats[kStatAutoplayMode + side] = 0;
    // An endless run keeps its penalty from song to song: the state machine
    // adds 130 before each one.
    if (s.kind != PlayKind::kEndless) playStats[kStatPenalty + side] = 0;
    s.scrollTarget[side] = ScrollTargetOf(side);
    s.scroll[side] = 25;
  }
  SetGaugeUnits(playStats, chart, s.kind, stage, CourseStageCount());
  if (options.keyStyle == 0) {
    s.keyCount = 5;
    for (int lane : {6, 7, 14, 15}) playStats[kStatLaneAuto + lane] = 1;
  } else {
    s.keyCount = 7;
  }
  switch (options.half) {
    case 1: halfLayout = s.keyCount == 5; break;
    case 2: halfLayout = s.keyCount == 7; break;
    case 3: halfLayout = true; break;
    default: halfLayout = false; break;
  }
  ComputeLayout(laneLayout, 0);
  if (options.playMode == 1) {
    for (int lane = 8; lane < 16; ++lane) playStats[kStatLaneAuto + lane] = 1;
  }
  s.twoGroups = options.playMode != 1 ? 1 : 0;
  s.bpmShown = static_cast<int32_t>(chart.header.bpm);
  ResetPlayScreen();
  s.pressStart.fill(0);
  for (int lane = 0; lane < 16; ++lane) {
    playStats[kStatLaneDown + lane] = 0;
    ForceAction(P1Scratch + lane, false);
  }
  // Demo plays press at the notes; a play-back judges with the offset it was
  // recorded with, whatever the watcher's.
  const int replayMode = playModifiers.bytes[kReplayModeByte];
  s.judgeOffsetMs = ClampOffsetMs(replayMode == kReplayPlayBack ? playbackJudgeOffsetMs
                                  : replayMode == kReplayDemo   ? 0
                                                                : judgeOffsetMs);
  SetModifierInt(kLineOffsetByte, 0);
  SetModifierInt(kScanAnchorByte, 0);
  s.movingPrevious = 0;
  s.frameTime = s.refTime = timeGetTime();
  s.frameCountTime = s.frameTime;
  s.frameCount = 0;
  s.eventWindowStart = 0;
  BuildEventIndex(chart);
  ResetMines(chart);
  s.checkTickStart = s.frameTime;
  s.checkWallStart = WallMs(GetLocalTime());
  s.endlessPromptTime = s.frameTime;
  s.endlessPrompt = 0;
}

// --- One frame -----------------------------------------------------------------

void ClockCheck(uint32_t now) {
  PlayLoopState &s = playLoop;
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

void LongNotes(int stage, Chart &chart) {
  PlayLoopState &s = playLoop;
  const uint32_t pos = s.playPosition;
  const int64_t judged = JudgedPosition(s);
  for (size_t i = 0; i < chart.longNotes.size(); ++i) {
    LongNote &ln = chart.longNotes[i];
    if (ln.lane < 0 || ln.lane >= 16) continue;
    Candidate &c = s.candidates[ln.lane];
    const bool automatic = LaneAuto(ln.lane);
    if (automatic && ln.headState == 0 && !ln.done && static_cast<int64_t>(ln.start) - 1 < pos) {
      ln.headState = 255;
      ln.judgement = (ln.judgement & ~0xFF) | 255;
      ln.done = 1;
      TriggerChartSound(chart, ln.value, 1);
    } else if (judged <= ln.end) {
      const int32_t distance = static_cast<int32_t>(std::min<int64_t>(std::llabs(ln.start - judged), INT32_MAX));
      if (distance <= c.distance && !c.lock) {
        c.distance = distance;
        c.sound = ln.value;
        c.longNoteIndex = static_cast<int32_t>(i);
        c.isLongNote = 1;
      }
    } else if (c.isLongNote && c.longNoteIndex == static_cast<int32_t>(i) && ln.headState != 0 &&
               (ln.judgement & 0xFF) == 0) {
      if (ln.headState == 1) {
        ln.judgement = (ln.judgement & ~0xFF) | 1;
        playStats[kStatLaneFlash + ln.lane] = 1;
        s.poorShown = 0;
        ApplyJudgement(stage, SideOfLane(ln.lane), ln.lane, kLnYell, playStats);
      } else if (ln.headState == 2) {
        ln.judgement = (ln.judgement & ~0xFF) | 2;
        playStats[kStatLaneFlash + ln.lane] = 2;
        ApplyJudgement(stage, SideOfLane(ln.lane), ln.lane, kLnYell2, playStats);
      } else {
        StopSound(KeySoundOf(chart, ln.value).slot);
      }
      c.isLongNote = 0;
      c.lock = 0;
    }
    if (ln.start < judged && !ln.done && !automatic && TicksToMs(judged - ln.start, s.bpm) > Window(3)) {
      c.isLongNote = 0;
      ln.judgement = (ln.judgement & ~0xFF) | 6;
      ln.done = 1;
      ApplyJudgement(stage, SideOfLane(ln.lane), ln.lane, kLnMiss, playStats);
      s.poorShown = 1;
    }
  }
}

bool ClockKind(int32_t kind) { return kind == kKindTempo || kind == kKindExtendedTempo || kind == kKindStop; }

// What lets a frame's event walk visit only what can change: the notes of
// each lane and the tempo changes and stops, in chart order, with cursors
// that move on as the window and the fired events do. A play only ever sets
// an event's done flag (never clears it), moves the window forward, and moves
// a judged note kJudgedNoteShift ticks earlier; the cursors rely on that.
struct EventIndex {
  const Chart *chart = nullptr;
  const ChartEvent *data = nullptr;
  size_t size = 0;
  // Positions and measures never fall along the list: the quick walk holds.
  bool ordered = false;
  std::array<std::vector<uint32_t>, 16> laneEvents;    // event numbers
  std::array<std::vector<int32_t>, 16> lanePositions;  // positions as loaded
  std::array<size_t, 16> laneCursor{};                 // first entry loaded after the clock
  std::vector<uint32_t> clockEvents;                   // tempo changes and stops
  size_t clockCursor = 0;  // no earlier entry is both in the window and not yet fired
  size_t live = 0;         // no earlier event is both in the window and not yet fired
  size_t windowEnd = 0;    // first event past the window's last measure
  size_t windowStart = 0;  // the window start the cursors were moved for
  int32_t windowMeasure = 0;
};
EventIndex eventIndex;

bool fullEventWalk = false;

void BuildEventIndex(const Chart &chart) {
  EventIndex &x = eventIndex;
  x.chart = &chart;
  x.data = chart.events.data();
  x.size = chart.events.size();
  x.ordered = true;
  for (int lane = 0; lane < 16; ++lane) {
    x.laneEvents[lane].clear();
    x.lanePositions[lane].clear();
  }
  x.clockEvents.clear();
  for (size_t i = 0; i < chart.events.size(); ++i) {
    const ChartEvent &e = chart.events[i];
    if (i > 0 && (e.position < chart.events[i - 1].position || e.measure < chart.events[i - 1].measure)) {
      x.ordered = false;
    }
    if (e.kind >= 0 && e.kind < 16 && !e.mine) {  // mines are never pressed for
      x.laneEvents[e.kind].push_back(static_cast<uint32_t>(i));
      x.lanePositions[e.kind].push_back(e.position);
    }
    if (ClockKind(e.kind)) x.clockEvents.push_back(static_cast<uint32_t>(i));
  }
  x.laneCursor.fill(0);
  x.clockCursor = x.live = x.windowEnd = x.windowStart = 0;
  x.windowMeasure = 0;
}

// The index of `chart`, its cursors moved to the current window start.
EventIndex &IndexOf(const Chart &chart) {
  EventIndex &x = eventIndex;
  if (x.chart != &chart || x.data != chart.events.data() || x.size != chart.events.size()) BuildEventIndex(chart);
  const size_t start = playLoop.eventWindowStart;
  if (start < x.windowStart) {  // a new play of the same chart
    x.clockCursor = x.live = x.windowEnd = 0;
    x.windowMeasure = 0;
  }
  x.windowStart = start;
  return x;
}

// The first tempo change or stop the clock has not acted on yet.
int64_t NextClockEvent(const Chart &chart) {
  EventIndex &x = IndexOf(chart);
  const size_t start = playLoop.eventWindowStart;
  while (x.clockCursor < x.clockEvents.size() &&
         (x.clockEvents[x.clockCursor] < start || chart.events[x.clockEvents[x.clockCursor]].hidden)) {
    ++x.clockCursor;
  }
  if (x.clockCursor < x.clockEvents.size()) return chart.events[x.clockEvents[x.clockCursor]].position;
  return INT64_MAX / 2;  // none: no limit
}

// The clock's position at `now`, never more than two ticks past the next
// tempo change or stop: a tempo of millions of BPM held for a fraction of a
// measure would otherwise run the position past the rest of the chart in
// one frame. The change re-bases the clock at the moment the clock reached
// it, so holding the position there for a frame shifts nothing after it.
//
// Events fire two ticks after their position; at a tempo of a few BPM two
// ticks take seconds, so a change the clock has reached is made due at once
// there (the re-base still takes the moment the clock reached it).
uint32_t ClampedClockPosition(const Chart &chart, uint32_t now) {
  const PlayLoopState &s = playLoop;
  const uint32_t position = ClockPosition(s, now);
  const int64_t next = NextClockEvent(chart);
  if (static_cast<int64_t>(position) > next + 2) return static_cast<uint32_t>(next + 2);
  const float ticksPerMs = static_cast<float>(s.tempo) * s.bpm * 1024.0f / 2400000.0f;
  if (static_cast<int64_t>(position) >= next && ticksPerMs < 0.125f) return static_cast<uint32_t>(next + 2);
  return position;
}

void FireEvent(ChartEvent &e, const Chart &chart) {
  PlayLoopState &s = playLoop;
  if (e.kind < 16) {
    if (!LaneAuto(e.kind) || e.mine) return;
    TriggerChartSound(chart, e.value, 1);
    e.hidden = 1;
    return;
  }
  e.hidden = 1;
  switch (e.kind) {
    case kKindBackgroundSound: TriggerChartSound(chart, e.value, 0); break;
    case kKindTempo: SetBpm(static_cast<float>(e.value), e.position); break;
    case kKindBgaBase: s.bgaBase = e.value; break;
    case kKindBgaLayer: s.bgaLayer = e.value; break;
    case kKindBgaPoor: s.bgaPoor = e.value; break;
    case kKindMidiStart: PlayMidi(); break;
    case kKindExtendedTempo:
      if (e.value >= 0 && e.value < kTempoIds) SetBpm(chart.bpmValue[e.value], e.position);
      break;
    case kKindStop:
      if (e.value >= 0 && e.value < kStopIds) {
        // The stop holds the clock at its own position from the moment the
        // clock reached it.
        const uint32_t reached = RebaseAt(timeGetTime(), e.position);
        s.playPosition = s.refPosition;
        s.stopActive = true;
        // Whole milliseconds on the clock, the fractions carried to the next
        // stop, so a run of stops lasts what they add up to.
        const double ms = StopMs(chart.stopValue[e.value], s.bpm) + s.stopCarryMs;
        const double whole = std::floor(ms);
        s.stopCarryMs = ms - whole;
        s.stopEndTime = reached + static_cast<uint32_t>(whole);
      }
      break;
    case kKindVideoStart: StartVideo(); break;
    default: break;
  }
}

// A note nobody has judged yet keeps the window from leaving it: in measures
// shorter than the last window the note would otherwise drop out before it
// is missed and never be counted.
bool StillToBeMissed(const ChartEvent &e) {
  return e.kind >= 0 && e.kind < 16 && e.judgement == 0 && !e.hidden && !LaneAuto(e.kind);
}

// The walk over every event of the window: fires what the clock has passed,
// finds each lane's nearest note for the presses and misses the notes let
// pass. Taken when a tempo change or stop is due, as its re-base moves the
// clock in the middle of the walk.
void EventsFullWalk(int stage, Chart &chart) {
  PlayLoopState &s = playLoop;
  uint32_t pos = s.playPosition;
  size_t nextStart = chart.events.size();
  bool startFound = false;
  for (size_t i = s.eventWindowStart; i < chart.events.size(); ++i) {
    ChartEvent &e = chart.events[i];
    if (!startFound && e.measure + 2 > s.measureIndex) {
      nextStart = i;
      startFound = true;
    }
    if (!e.hidden && static_cast<int64_t>(e.position) + 1 < pos) {
      FireEvent(e, chart);
      // A tempo change re-based the clock at the moment it was reached; a
      // position that the old tempo ran past the next change is taken again
      // at the new tempo, so a run of extreme tempos plays through in one
      // frame without skipping what comes after them.
      const bool clock = e.kind == kKindTempo || e.kind == kKindExtendedTempo || e.kind == kKindStop;
      if (clock && !s.stopActive && static_cast<int64_t>(s.playPosition) > NextClockEvent(chart) + 2) {
        s.playPosition = ClampedClockPosition(chart, timeGetTime());
        pos = s.playPosition;
      }
    }
    if (e.kind >= 0 && e.kind < 16 && !e.mine) {
      Candidate &c = s.candidates[e.kind];
      const int64_t judged = JudgedPosition(s);
      const int32_t distance = static_cast<int32_t>(std::min<int64_t>(std::llabs(e.position - judged), INT32_MAX));
      if (distance <= c.distance && !c.lock) {
        c.distance = distance;
        c.sound = e.value;
        c.eventIndex = static_cast<int32_t>(i);
        c.isLongNote = 0;
      }
      // A note the player let pass beyond the last window is missed.
      if (e.judgement == 0 && !e.hidden && e.position < judged && !LaneAuto(e.kind) &&
          TicksToMs(judged - e.position, s.bpm) > Window(3)) {
        e.hidden = 1;
        e.judgement = kMiss;
        c.isLongNote = 0;
        s.poorShown = 1;
        ApplyJudgement(stage, SideOfLane(e.kind), e.kind, kMiss, playStats);
      }
    }
    if (e.measure > s.measureIndex + 16) break;
  }
  for (size_t i = s.eventWindowStart; i < nextStart; ++i) {
    if (StillToBeMissed(chart.events[i])) {
      nextStart = i;
      break;
    }
  }
  s.eventWindowStart = nextStart;
}

// A passed event that has not fired fires; a note the player let pass beyond
// the last window (at the judgement position `judged`) is missed.
void FireOrMiss(int stage, Chart &chart, ChartEvent &e, uint32_t pos, int64_t judged) {
  PlayLoopState &s = playLoop;
  if (static_cast<int64_t>(e.position) + 1 < pos) FireEvent(e, chart);
  if (e.kind >= 0 && e.kind < 16 && e.judgement == 0 && !e.hidden && e.position < judged && !LaneAuto(e.kind) &&
      TicksToMs(judged - e.position, s.bpm) > Window(3)) {
    e.hidden = 1;
    e.judgement = kMiss;
    s.candidates[e.kind].isLongNote = 0;
    s.poorShown = 1;
    ApplyJudgement(stage, SideOfLane(e.kind), e.kind, kMiss, playStats);
  }
}

// The note of `lane` among events first..last-1 nearest to `pos` (the later
// one of equals), when no farther than the lane's candidate: what the full
// walk leaves in the candidate. Only the notes around the clock are looked
// at: a note's position is at most kJudgedNoteShift below its loaded one.
void NearestNote(EventIndex &x, const Chart &chart, int lane, size_t first, size_t last, uint32_t pos) {
  Candidate &c = playLoop.candidates[lane];
  if (c.lock) return;
  const std::vector<uint32_t> &events = x.laneEvents[lane];
  const std::vector<int32_t> &loaded = x.lanePositions[lane];
  const size_t n = events.size();
  size_t &k = x.laneCursor[lane];
  while (k < n && static_cast<int64_t>(loaded[k]) <= pos) ++k;
  while (k > 0 && static_cast<int64_t>(loaded[k - 1]) > pos) --k;
  int64_t best = c.distance;
  int64_t bestEvent = -1;
  auto consider = [&](uint32_t i) {
    const int64_t d = std::min<int64_t>(std::llabs(static_cast<int64_t>(chart.events[i].position) - pos), INT32_MAX);
    if (d < best || (d == best && static_cast<int64_t>(i) > bestEvent)) {
      best = d;
      bestEvent = i;
    }
  };
  // Loaded at or before the clock: never nearer than their loaded place.
  for (size_t j = k; j-- > 0;) {
    if (events[j] < first || static_cast<int64_t>(pos) - loaded[j] > best) break;
    if (events[j] < last) consider(events[j]);
  }
  // Loaded after it: at most the shift nearer.
  for (size_t j = k; j < n && events[j] < last; ++j) {
    if (static_cast<int64_t>(loaded[j]) - kJudgedNoteShift - pos > best) break;
    if (events[j] >= first) consider(events[j]);
  }
  if (bestEvent < 0) return;
  c.distance = static_cast<int32_t>(best);
  c.sound = chart.events[bestEvent].value;
  c.eventIndex = static_cast<int32_t>(bestEvent);
  c.isLongNote = 0;
}

// The frame's event walk: events of the window from its start up to and
// including the first past its 16th measure. Fires the passed ones, misses
// the notes let pass and finds each lane's nearest note, visiting only the
// events not yet fired that the clock has passed and the notes around it.
void Events(int stage, Chart &chart) {
  PlayLoopState &s = playLoop;
  EventIndex &x = IndexOf(chart);
  const size_t size = chart.events.size();
  const size_t start = s.eventWindowStart;
  if (!x.ordered || fullEventWalk) {
    EventsFullWalk(stage, chart);
    return;
  }
  if (s.measureIndex < x.windowMeasure) x.windowEnd = start;
  x.windowMeasure = s.measureIndex;
  size_t &end = x.windowEnd;
  end = std::max(end, start);
  while (end < size && chart.events[end].measure <= s.measureIndex + 16) ++end;
  const size_t last = end < size ? end + 1 : size;
  const uint32_t pos = s.playPosition;
  // A due tempo change or stop re-bases the clock within the walk.
  const int64_t clock = NextClockEvent(chart);
  if (x.clockCursor < x.clockEvents.size() && x.clockEvents[x.clockCursor] < last && clock + 1 < pos) {
    EventsFullWalk(stage, chart);
    return;
  }
  // Events not yet fired keep their loaded positions, which never fall: the
  // first one at or after the clock (or the judgement position, when a
  // negative judge offset puts it ahead) ends what has been passed.
  const int64_t judged = JudgedPosition(s);
  const int64_t reach = std::max<int64_t>(pos, judged);
  size_t &live = x.live;
  live = std::max(live, start);
  while (live < size && chart.events[live].hidden) ++live;
  for (size_t i = live; i < last; ++i) {
    ChartEvent &e = chart.events[i];
    if (e.hidden) continue;
    if (static_cast<int64_t>(e.position) >= reach) break;
    FireOrMiss(stage, chart, e, pos, judged);
  }
  const uint32_t nearTo = static_cast<uint32_t>(std::clamp<int64_t>(judged, 0, UINT32_MAX));
  for (int lane = 0; lane < 16; ++lane) NearestNote(x, chart, lane, start, last, nearTo);
  size_t next = start;
  while (next < size && chart.events[next].measure + 2 <= s.measureIndex && !StillToBeMissed(chart.events[next])) ++next;
  s.eventWindowStart = next;
}

void SpKeys() {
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

void Kids() {
  PlayLoopState &s = playLoop;
  if (playModifiers.bytes[kKidsByte] != 1 || playModifiers.bytes[kReplayModeByte] == 2) return;
  if (s.kidsArmed) {
    const int steps = 1 + GameRandomBelow(3);
    for (int i = 0; i < steps; ++i) {
      StepSideSpeed(0, !s.kidsUp);
      StepSideSpeed(1, !s.kidsUp);
      RecordInput(s.kidsUp ? 153 : 152, s.playPosition, s.playPosition);
      RecordInput(s.kidsUp ? 155 : 154, s.playPosition, s.playPosition);
    }
    // Still armed: the next frame changes the speed again.
    s.kidsArmed = GameRandomBelow(2) == 1;
  }
}

void NoteSpeedKeys(int stage) {
  PlayLoopState &s = playLoop;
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
      if (ScrollTimeOn()) s.scrollTarget = {ScrollTargetOf(0), ScrollTargetOf(1)};
      break;
    }
    RecordInput(152 + k, s.playPosition, s.playPosition);
    if (options.playMode == 3) {
      if (playModifiers.bytes[kSpeedLockByte] == 1 && !(stage == 1 && s.playPosition < 4096)) break;
      StepSideSpeed(0, up);
      options.speed2 = options.speed1;
      s.scrollTarget[1] = s.scrollTarget[0];
    } else {
      StepSideSpeed(k / 2, up);
    }
    break;  // one per frame
  }
}

void Survival(int stage) {
  if (options.survival != 1 || !InPlayState()) return;
  const bool empty = options.playMode % 2 == 1
                         ? playStats[kStatGauge] < -999
                         : playStats[kStatGauge] < -999 && playStats[kStatGauge + 1] < -999;
  if (!empty) return;
  playStats[kStatSaveAllowed] = 0;
  RaisePlayEnd(PlayEndReason::kGaugeEmpty);
}

void CancelKey(int stage, const Chart &chart) {
  if (!ActionDown(CursorCancel, false)) return;
  RecordInput(127 + CursorCancel, playLoop.playPosition, playLoop.playPosition);
  const int32_t lastMeasure = chart.measureStart[std::clamp(chart.header.measureCount - 1, 0, kMeasureLimit)];
  const bool keep = GaugeCleared(playStats[kStatClearThreshold]) &&
                    static_cast<int64_t>(playLoop.playPosition) >= lastMeasure && stage == 0;
  if (!keep) playStats[kStatSaveAllowed] = 0;
  RaisePlayEnd(PlayEndReason::kAbandoned);
}

void AutoplayKeys() {
  for (int side = 0; side < 2; ++side) {
    const int action = side == 0 ? P1Autoplay : P2Autoplay;
    if (!ActionDown(action, false)) continue;
    RecordInput(127 + action, playLoop.playPosition, playLoop.playPosition);
    int32_t &mode = playStats[kStatAutoplayMode + side];
    mode = (mode + 1) % 4;
    SetAutoLanes(side);
    playStats[kStatSaveAllowed] = 0;
  }
}

// The accelerating tempo presses TEMPO UP or DOWN itself (`press` 1 or -1).
int Accelator() {
  PlayLoopState &s = playLoop;
  if (playModifiers.bytes[kAccelatorByte] != 1) return 0;
  const int32_t combo = playStats[kStatCombo] + playStats[kStatCombo + 1];
  if (combo == s.accelThreshold) {
    s.accelThreshold *= 2;
    return 1;
  }
  if (s.accelThreshold != 30 && combo < s.accelThreshold / 2 - 1) {
    s.accelThreshold = std::max(s.accelThreshold / 2, 30);
    return -1;
  }
  return 0;
}

void TempoKeys(int pressed) {
  for (int action : {TempoUp, TempoDown}) {
    const bool forced = (action == TempoUp && pressed > 0) || (action == TempoDown && pressed < 0);
    if (!ActionDown(action, false) && !forced) continue;
    RecordInput(127 + action, playLoop.playPosition, playLoop.playPosition);
    StepTempo(action == TempoUp, timeGetTime());
  }
}

// The chart position of a press at the moment its device reported: the
// clock's mapping of that moment, so the judgement does not depend on when
// the frame ran. While the clock stands (a stop, the pause) it is the
// position the clock stands at.
uint32_t PressPosition(const PlayLoopState &s, uint32_t at) {
  if (s.paused || s.stopActive) return s.playPosition;
  if (static_cast<int32_t>(at - s.refTime) < 0) return s.refPosition;
  return ClockPosition(s, at);
}

// A position of the live keys as judgement sees it: moved back by the judge
// offset (never before the chart's start). A standing clock is not moved: a
// press during a stop is at the stop.
uint32_t Judged(const PlayLoopState &s, uint32_t position) {
  if (s.paused || s.stopActive) return position;
  return static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(position) - s.judgeShift, 0, UINT32_MAX));
}

// Milliseconds of real time as ticks at the clock's current rate, at most a
// quarter measure: at extreme tempos a few ms span measures, and the event
// window (two measures behind the clock) would drop notes before the moved
// miss line reached them.
constexpr int32_t kOffsetTicksLimit = 256;
int32_t OffsetTicks(int32_t ms) {
  const PlayLoopState &s = playLoop;
  const float ticks = static_cast<float>(ms) * static_cast<float>(s.tempo) * s.bpm * 1024.0f / 2400000.0f;
  if (!(std::fabs(ticks) < 1.0e9f)) return ms < 0 ? -kOffsetTicksLimit : kOffsetTicksLimit;
  return std::clamp(static_cast<int32_t>(std::lround(ticks)), -kOffsetTicksLimit, kOffsetTicksLimit);
}

void UpdateOffsets() {
  playLoop.judgeShift = OffsetTicks(playLoop.judgeOffsetMs);
  playLoop.displayShift = OffsetTicks(ClampOffsetMs(displayOffsetMs));
}

void LiveKeys(int stage, Chart &chart) {
  PlayLoopState &s = playLoop;
  auto lane = [&](int l) {
    const int action = P1Scratch + l;
    if (ActionDown(action, true) && !LaneAuto(l)) {
      const int binding = LastBinding(action);
      const int code = actionBindings[action].codes[binding];
      // Released and pressed again between two polls: a second press.
      const bool again = playStats[kStatLaneDown + l] && CodeNewlyPressed(code);
      if (playStats[kStatLaneDown + l] && LaneBinding(playStats, l) == binding && !again) return;
      ConsumeNewPress(code);
      if (again) ReleaseLane(stage, chart, l, Judged(s, s.playPosition));
      playStats[kStatLaneDown + l] = 1;
      SetLaneBinding(playStats, l, binding);
      PressLane(stage, chart, l, Judged(s, PressPosition(s, ActionPressTime(action))));
    } else {
      playStats[kStatLaneDown + l] = 0;
      ReleaseLane(stage, chart, l, Judged(s, s.playPosition));
    }
  };
  for (int l = 0; l <= s.keyCount && l < 8; ++l) lane(l);
  if (s.twoGroups) {
    for (int l = 8; l <= 8 + s.keyCount && l < 16; ++l) lane(l);
  }
}

void Scanner() {
  const uint8_t flags = playModifiers.bytes[kScanFlagsByte];
  if (!(flags & kScanScanner)) return;
  const uint32_t pos = playLoop.playPosition;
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

void Moving() {
  PlayLoopState &s = playLoop;
  if (!(playModifiers.bytes[kScanFlagsByte] & kScanMoving) || options.playMode == 3) return;
  const int32_t w = 592 - (laneLayout.right1 - laneLayout.left1);
  if (w <= 1) return;
  const int32_t x = static_cast<int32_t>((s.playPosition / 2) % static_cast<uint32_t>(2 * w - 1));
  if (x == s.movingPrevious) return;
  const int32_t offset = s.movingPrevious < w - 1 ? x : (x == 0 ? 0 : 2 * w - x);
  s.movingPrevious = x;
  ComputeLayout(laneLayout, offset);
}

bool EndlessListShown() {
  return RunningPlayKind() == PlayKind::kEndless && endlessPosition != kEndlessEndMark && endlessPosition >= 0 &&
         endlessPosition < static_cast<int>(endlessList.size());
}

constexpr const char *kEndlessPrompts[3] = {"choice NEXT Music!", "by P2 scratch!", "select ur groovy!"};

// The songs to come in an endless run: the prompt cycles, and the P2 scratch
// (a random draw in the demo) sends the next song to the end of the list.
void TickEndlessList() {
  PlayLoopState &s = playLoop;
  if (!EndlessListShown()) return;
  const uint32_t now = timeGetTime();
  if (now - s.endlessPromptTime >= 1500) {
    s.endlessPromptTime = now;
    s.endlessPrompt = (s.endlessPrompt + 1) % 3;
  }
  const bool demo = playModifiers.bytes[kReplayModeByte] == 3;
  const bool move = demo ? GameRandomBelow(300) == 0 : ActionDown(P2Scratch, false);
  if (move) {
    SongHeader moved = endlessList[endlessPosition];
    endlessList.erase(endlessList.begin() + endlessPosition);
    endlessList.push_back(moved);
  }
}

void DrawEndlessList() {
  const PlayLoopState &s = playLoop;
  if (!EndlessListShown()) return;
  const SongHeader &next = endlessList[endlessPosition];
  if (hwEffects) DarkenRect(400, 300, 640, 410, 128);
  char line[300];
  std::snprintf(line, sizeof line, "[%d] %s", next.playLevel, next.title.data());
  DrawGdiText(415, 390, line, 0xFFFFFF);
  for (int k = 1; k <= 4 && endlessPosition + k < static_cast<int>(endlessList.size()); ++k) {
    DrawGdiText(440, 390 - 20 * k, endlessList[endlessPosition + k].title.data(), 0x9B9B9B);
  }
  DrawGdiText(420, 380, kEndlessPrompts[s.endlessPrompt], 0xFFFFFF);
}

// Unjudged notes and those judged SO or FAIL keep falling; shown while 0 to
// 424 pixels (before bending) above the line.
void DrawNotes(const Chart &chart) {
  const PlayLoopState &s = playLoop;
  const int64_t pos = FieldPosition(s);
  const int phase = static_cast<int>((s.playPosition % 256) / 8);
  const int32_t line = JudgeLineY();
  const int64_t lastMeasure = static_cast<int64_t>(s.measureIndex) + 16;
  std::array<int32_t, 16> scroll;
  for (int lane = 0; lane < 16; ++lane) scroll[lane] = s.scroll[SideOfLane(lane)];
  const ChartEvent *events = chart.events.data();
  // The constant scroll time places notes by time, scroll and speed changes
  // move them: both through the drawn distance.
  const bool byTime = scrollTime.constant || scrollTime.moves;
  for (size_t i = s.eventWindowStart, n = chart.events.size(); i < n; ++i) {
    const ChartEvent &e = events[i];
    if (e.measure > lastMeasure) break;
    if (e.kind < 0 || e.kind >= 16) continue;
    // A mine is drawn until it is passed; notes while not judged (or SO, FAIL).
    if (e.mine ? e.hidden : e.judgement != 0 && e.judgement != kSo && e.judgement != kFail) continue;
    const int64_t ahead = byTime ? DrawnTicksAhead(e.position) : e.position - pos;
    // Shown while trunc(x) / 1000 is within 0..424.
    const float x = static_cast<float>(ahead * scroll[e.kind]) * e.speed;
    if (x > -1000.0f && x < 425000.0f) {
      const int32_t y = line - FallDistance(ahead, scroll[e.kind], e.speed, false);
      if (e.mine) ScreenMine(y, e.kind, laneLayout);
      else DrawNote(y, e.kind, phase, laneLayout);
    }
  }
}

void ClockBox() {
  if (options.clock == 0 || !backBuffer) return;
  DarkenRect(578, 452, 640, 464, 96);
  const LocalTime t = GetLocalTime();
  char text[32];
  std::snprintf(text, sizeof text, "%2d:%.2d:%.2d", t.hour, t.minute, t.second);
  DrawText(586, 455, text, 3);
}

// Frames per second, and every half second the clock check.
void CountFrame() {
  PlayLoopState &s = playLoop;
  ++s.frameCount;
  const uint32_t now = timeGetTime();
  const uint32_t elapsed = now - s.frameCountTime;
  if (elapsed > 500) {
    s.fps = static_cast<int32_t>(static_cast<int64_t>(s.frameCount) * 1000 / elapsed);
    s.frameCount = 0;
    s.frameCountTime = now;
    ClockCheck(now);
  }
}

// Replay modes 0 and 1 play live keys, with the automatic scratch pressing
// the autoplay key for a side that has none; play-back feeds the presses.
void FeedPresses(int stage, Chart &chart, int replayMode) {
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
  if (playbackFeeder) playbackFeeder(stage, chart);
}

// A new measure clears the miss picture and arms the kids' speed changes.
void EnterMeasure(const Chart &chart) {
  PlayLoopState &s = playLoop;
  if (s.measureIndex <= kMeasureLimit && static_cast<int64_t>(chart.measureStart[s.measureIndex]) < s.playPosition &&
      s.measureIndex < chart.header.measureCount + 1) {
    ++s.measureIndex;
    s.poorShown = 0;
    s.kidsArmed = true;
    s.kidsUp = GameRandomBelow(2) == 1;
  }
}

// The scroll speed eases towards its target; an empty gauge adds penalty.
void EaseScroll(uint32_t now) {
  PlayLoopState &s = playLoop;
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

// How the stage ends by itself: an empty gauge in a course or an endless run,
// or the chart's last measure passed.
void EndChecks(const Chart &chart) {
  const PlayLoopState &s = playLoop;
  // A course stage and an endless run end when the gauge is empty; a single
  // play goes on (unless survival ended it).
  const PlayKind kind = RunningPlayKind();
  if ((kind == PlayKind::kCourse || kind == PlayKind::kEndless) && playStats[kStatGauge] == -1000) {
    if (kind == PlayKind::kCourse) playStats[kStatSaveAllowed] = 0;
    RaisePlayEnd(PlayEndReason::kGaugeEmpty);
  }
  if (!InPlayState()) return;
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
  RaisePlayEnd(cleared ? PlayEndReason::kCleared : PlayEndReason::kChartFinished);
}

// The clock: held while paused, run down by a stop, else read afresh; the
// scanner and the moving lanes follow the new position.
void AdvanceClock(const Chart &chart, uint32_t now) {
  PlayLoopState &s = playLoop;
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
  s.playPosition = ClampedClockPosition(chart, now);
  Scanner();
  Moving();
}

// A play that has just ended records the presses still held.
void RecordHeldPresses() {
  PlayLoopState &s = playLoop;
  if (InPlayState()) return;
  for (int l = 0; l < 16; ++l) {
    if (s.pressStart[l] != 0) {
      RecordInput(l, s.pressStart[l], s.playPosition);
      s.pressStart[l] = 0;
    }
  }
}

// One tick of a running play. The order is the game's: input is read, then
// presses are fed, long notes and events judged and fired against the
// position the last tick left, controls read, live keys judged, and only then
// does the clock move on.
void Tick(int stage, Chart &chart) {
  const int replayMode = playModifiers.bytes[kReplayModeByte];
  CountFrame();
  UpdateOffsets();
  // The panel's volume, tone and effect keys act on what the last poll read.
  NotePanelChart(chart);
  RunPanelKeys();
  PollInput();
  for (Candidate &c : playLoop.candidates) c.distance = kNoCandidate;
  FeedPresses(stage, chart, replayMode);
  LongNotes(stage, chart);
  EnterMeasure(chart);
  Events(stage, chart);
  SpKeys();
  TickPlayScreen(playStats);
  ClampGauges(playStats);
  Kids();
  NoteSpeedKeys(stage);
  Survival(stage);
  if (InPlayState()) CancelKey(stage, chart);
  AutoplayKeys();
  TempoKeys(Accelator());
  if (replayMode < 2) LiveKeys(stage, chart);
  else if (playbackLaneFeeder) playbackLaneFeeder(stage, chart);
  MinesPassed(stage, chart, JudgedPosition(playLoop));
  const uint32_t now = timeGetTime();
  EaseScroll(now);
  EndChecks(chart);
  if ((replayMode == 0 || replayMode == 3) && ActionDown(Pause, false)) TogglePause();
  AdvanceClock(chart, now);
  TickEndlessList();
  RecordHeldPresses();
  NoteComboChanges(playStats, now);
}

}  // namespace

int32_t TicksToMs(int64_t ticks, float bpm) {
  const float denominator = bpm * 1024.0f;
  if (!(denominator > 0.0f)) return 0;
  const float ms = static_cast<float>(ticks) * 240000.0f / denominator;
  if (!(std::fabs(ms) < 2.0e9f)) return ms < 0 ? INT32_MIN : INT32_MAX;
  return static_cast<int32_t>(ms);
}

uint32_t ClockPosition(const PlayLoopState &loop, uint32_t now) {
  const uint32_t delta = now - loop.refTime;
  const float ticks = static_cast<float>(delta) * static_cast<float>(loop.tempo) * loop.bpm * 1024.0f / 2400000.0f;
  if (!(ticks > 0.0f)) return loop.refPosition;
  if (ticks >= 4.0e9f) return loop.refPosition + 0xF0000000u;
  return loop.refPosition + static_cast<uint32_t>(ticks);
}

void TriggerSound(int number, int isKey) { TriggerSoundFrom(number, 0.0, isKey); }

void TriggerChartSound(const Chart &chart, int value, int isKey) {
  const KeySoundStart k = KeySoundOf(chart, value);
  TriggerSoundFrom(k.slot, k.offsetMs, isKey);
}

void TriggerSoundFrom(int number, double offsetMs, int isKey) {
  if (number < 0 || number >= kKeySoundSlots) return;
  SoundSlot &slot = soundSlots[number];
  if (!slot.buffer) return;
  StopSound(number);
  if (offsetMs > 0.0) {
    // A continued note past the end of its file has nothing left to play.
    if (!SeekSound(number, offsetMs)) return;
  } else {
    RewindSound(number);
  }
  slot.playField = (slot.playField & ~kSlotKeySoundMark) | (isKey ? kSlotKeySoundMark : 0);
  SetSoundVolume(number, std::min(isKey ? keySoundVolume : backgroundSoundVolume, 0));
  PlaySound(number, 0);
  if (playObserver.sound) playObserver.sound(number, isKey);
}

void RecordInput(int code, uint32_t start, uint32_t end) {
  if (playModifiers.bytes[kReplayModeByte] != 1 || !inputRecorder) return;
  inputRecorder(code, start, end);
}

void PressLane(int stage, Chart &chart, int lane, uint32_t position) {
  PlayLoopState &s = playLoop;
  if (s.pressStart[lane] != 0) {
    RecordInput(lane, s.pressStart[lane], position - 1);
    MinesReleased(stage, chart, lane, s.pressStart[lane], position - 1);
  }
  s.pressStart[lane] = position;
  MinesPressed(stage, chart, lane, position);
  Candidate &c = s.candidates[lane];
  if (c.sound == 0) return;
  if (!c.isLongNote) {
    if (c.eventIndex >= 0 && c.eventIndex < static_cast<int32_t>(chart.events.size())) {
      ChartEvent &note = chart.events[c.eventIndex];
      const int64_t distance = std::llabs(static_cast<int64_t>(note.position) - position);
      if (distance < 512) {
        c.lock = 0;
        const bool open = note.judgement == 0 && !note.hidden;
        const bool early = static_cast<int64_t>(position) < note.position;  // before JudgeNote moves a judged note back
        const int32_t dt = TicksToMs(distance, s.bpm);
        JudgeNote(stage, s.candidates, note, dt);
        if (open && note.judgement >= kYell && note.judgement <= kFail)
          RecordPressError(SideOfLane(lane), note.judgement, early ? -dt : dt);
      }
    }
  } else if (c.longNoteIndex >= 0 && c.longNoteIndex < static_cast<int32_t>(chart.longNotes.size())) {
    LongNote &ln = chart.longNotes[c.longNoteIndex];
    const int64_t distance = std::llabs(static_cast<int64_t>(ln.start) - position);
    // A long note already graded at its head (LN FAIL) is not graded again.
    if (ln.headState == 0 && !ln.done && distance < 1024) {
      const int32_t dt = TicksToMs(distance, s.bpm);
      JudgeLongHead(stage, s.candidates, ln, dt);
      const int graded = ln.headState == 1 || ln.headState == 2 ? ln.headState : (ln.judgement & 0xFF) == 4 ? kFail : 0;
      if (graded)
        RecordPressError(SideOfLane(lane), graded, static_cast<int64_t>(position) < ln.start ? -dt : dt, graded == kFail);
    }
  }
  TriggerChartSound(chart, c.sound, 1);
}

void ReleaseLane(int stage, Chart &chart, int lane, uint32_t position) {
  PlayLoopState &s = playLoop;
  if (s.pressStart[lane] != 0) {
    RecordInput(lane, s.pressStart[lane], position);
    MinesReleased(stage, chart, lane, s.pressStart[lane], position);
    s.pressStart[lane] = 0;
  }
  Candidate &c = s.candidates[lane];
  if (c.isLongNote && c.longNoteIndex >= 0 && c.longNoteIndex < static_cast<int32_t>(chart.longNotes.size())) {
    LongNote &ln = chart.longNotes[c.longNoteIndex];
    if (ln.headState != 0 && (ln.judgement & 0xFF) == 0) {
      JudgeLongRelease(stage, s.candidates, ln, TicksToMs(std::llabs(static_cast<int64_t>(position) - ln.end), s.bpm));
      c.lock = 0;
    }
  }
}

void SetFullEventWalk(bool on) { fullEventWalk = on; }

void ClearPlayWorkingBlock() { playLoop = PlayLoopState{}; }

int64_t JudgedPosition(const PlayLoopState &loop) {
  if (loop.paused || loop.stopActive) return loop.playPosition;
  return std::max<int64_t>(0, static_cast<int64_t>(loop.playPosition) - loop.judgeShift);
}

int64_t FieldPosition(const PlayLoopState &loop) { return static_cast<int64_t>(loop.playPosition) - loop.displayShift; }

void ClearPlayPhaseFlag() { playLoop.phase = 0; }

void ClampGauges(PlayStats &stats) {
  for (int side = 0; side < 2; ++side) {
    int32_t &gauge = stats[kStatGauge + side];
    gauge = std::clamp(gauge, -1000, 10000);
  }
}

void RaisePlayEnd(PlayEndReason reason) {
  if (RunningPlayKind() == PlayKind::kNone) return;
  playLoop.endRequest.reason = reason;
}

PlayKind RunningPlayKind() { return playLoop.endRequest ? PlayKind::kNone : playLoop.kind; }

PlayEndRequest PlayTick(PlayKind kind, int stage, Chart *chart) {
  PlayLoopState &s = playLoop;
  s.kind = kind;
  s.endRequest = PlayEndRequest{};
  if (!chart) {
    // Nothing to play: the message, then the play ends.
    ShowMessageBox("DEBUG", "RIReri Start ERROR");
    RaisePlayEnd(PlayEndReason::kLoadFailed);
    return s.endRequest;
  }
  if (s.phase == 0) {
    FirstCall(stage, *chart);
    s.phase = 1;
    return s.endRequest;
  }
  if (s.phase == 1) {
    SecondCall(stage, *chart);
    s.phase = 2;
  }
  Tick(stage, *chart);
  return s.endRequest;
}

PlayEndRequest PlayFrame(PlayKind kind, int stage, Chart *chart) {
  const PlayEndRequest request = PlayTick(kind, stage, chart);
  if (chart) PlayDraw(stage, *chart);
  return request;
}

void PlayDraw(int stage, const Chart &chart) {
  const PlayLoopState &s = playLoop;
  if (s.phase != 2) return;
  if (s.poorShown) DrawBga(chart, s.bgaPoor, 0);
  else DrawBga(chart, s.bgaBase, s.bgaLayer);
  DrawPanel();
  DrawLanes(laneLayout);
  DrawKeys(laneLayout);
  DrawBeams(playStats, laneLayout, s.twoGroups, s.keyCount);
  DrawMeasureLines(chart, stage);
  DrawNotes(chart);
  ScreenLaneCovers(laneLayout);
  DrawFlaresAndJudgements(playStats, laneLayout, s.candidates);
  DrawCombo(laneLayout, 0, playStats[kStatCombo], playStats[kStatMaxCombo]);
  if (options.playMode % 2 == 0) DrawCombo(laneLayout, 1, playStats[kStatCombo + 1], playStats[kStatMaxCombo + 1]);
  DrawGauges(s.playPosition, playStats);
  DrawScore(playStats);
  if (s.paused) DrawText(250, 200, "= TEA TIME!! =", 7);
  DrawEndlessList();
  ClockBox();
}
