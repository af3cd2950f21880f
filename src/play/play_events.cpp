// The chart's events during a play: the walk that fires what the clock has
// passed, finds each lane's nearest note and misses the notes let pass, the
// long notes' passing, and the tempo changes and stops that move the clock.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/audio.h"
#include "chart/chart.h"
#include "gfx/video.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "play/play.h"
#include "play/play_steps.h"

namespace {

bool MovesTheClock(int32_t kind) { return kind == kKindTempo || kind == kKindExtendedTempo || kind == kKindStop; }


bool fullEventWalk = false;

// The index of `chart`, its cursors moved to the current window start.
EventIndex &IndexOf(PlayState &play, const Chart &chart) {
  EventIndex &x = play.eventIndex;
  if (x.chart != &chart || x.data != chart.events.data() || x.size != chart.events.size()) BuildEventIndex(play, chart);
  const size_t start = play.eventWindowStart;
  if (start < x.windowStart) {  // a new play of the same chart
    x.clockCursor = x.live = x.windowEnd = 0;
    x.windowMeasure = 0;
  }
  x.windowStart = start;
  return x;
}

// The first tempo change or stop the clock has not acted on yet.
int64_t NextClockEvent(PlayState &play, const Chart &chart) {
  EventIndex &x = IndexOf(play, chart);
  const size_t start = play.eventWindowStart;
  while (x.clockCursor < x.clockEvents.size() &&
         (x.clockEvents[x.clockCursor] < start || chart.events[x.clockEvents[x.clockCursor]].hidden)) {
    ++x.clockCursor;
  }
  if (x.clockCursor < x.clockEvents.size()) return chart.events[x.clockEvents[x.clockCursor]].position;
  return INT64_MAX / 2;  // none: no limit
}

void FireEvent(PlayState &play, ChartEvent &e, const Chart &chart) {
  PlayState &s = play;
  if (e.kind < 16) {
    if (!LaneAuto(e.kind) || e.mine) return;
    TriggerChartSound(chart, e.value, 1);
    e.hidden = 1;
    return;
  }
  e.hidden = 1;
  switch (e.kind) {
    case kKindBackgroundSound: TriggerChartSound(chart, e.value, 0); break;
    case kKindTempo: SetBpm(play, static_cast<float>(e.value), e.position); break;
    case kKindBgaBase: s.bgaBase = e.value; break;
    case kKindBgaLayer: s.bgaLayer = e.value; break;
    case kKindBgaPoor: s.bgaPoor = e.value; break;
    case kKindMidiStart: PlayMidi(); break;
    case kKindExtendedTempo:
      if (e.value >= 0 && e.value < kTempoIds) SetBpm(play, chart.bpmValue[e.value], e.position);
      break;
    case kKindStop:
      if (e.value >= 0 && e.value < kStopIds) {
        // The stop holds the clock at its own position from the moment the
        // clock reached it.
        const uint32_t reached = RebaseAt(play, timeGetTime(), e.position);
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
void EventsFullWalk(PlayState &play, int stage, Chart &chart) {
  PlayState &s = play;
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
      FireEvent(play, e, chart);
      // A tempo change re-based the clock at the moment it was reached; a
      // position that the old tempo ran past the next change is taken again
      // at the new tempo, so a run of extreme tempos plays through in one
      // frame without skipping what comes after them.
      const bool clock = e.kind == kKindTempo || e.kind == kKindExtendedTempo || e.kind == kKindStop;
      if (clock && !s.stopActive && static_cast<int64_t>(s.playPosition) > NextClockEvent(play, chart) + 2) {
        s.playPosition = ClampedClockPosition(play, chart, timeGetTime());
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
          TicksToMs(judged - e.position, s.bpm) > JudgementWindowMs(3)) {
        e.hidden = 1;
        e.judgement = kMiss;
        c.isLongNote = 0;
        s.poorShown = 1;
        ApplyJudgement(play, stage, SideOfLane(e.kind), e.kind, kMiss, playStats);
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
void FireOrMiss(PlayState &play, int stage, Chart &chart, ChartEvent &e, uint32_t pos, int64_t judged) {
  PlayState &s = play;
  if (static_cast<int64_t>(e.position) + 1 < pos) FireEvent(play, e, chart);
  if (e.kind >= 0 && e.kind < 16 && e.judgement == 0 && !e.hidden && e.position < judged && !LaneAuto(e.kind) &&
      TicksToMs(judged - e.position, s.bpm) > JudgementWindowMs(3)) {
    e.hidden = 1;
    e.judgement = kMiss;
    s.candidates[e.kind].isLongNote = 0;
    s.poorShown = 1;
    ApplyJudgement(play, stage, SideOfLane(e.kind), e.kind, kMiss, playStats);
  }
}

// The note of `lane` among events first..last-1 nearest to `pos` (the later
// one of equals), when no farther than the lane's candidate: what the full
// walk leaves in the candidate. Only the notes around the clock are looked
// at: a note's position is at most kJudgedNoteShift below its loaded one.
void NearestNote(PlayState &play, EventIndex &x, const Chart &chart, int lane, size_t first, size_t last, uint32_t pos) {
  Candidate &c = play.candidates[lane];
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

}  // namespace

void BuildEventIndex(PlayState &play, const Chart &chart) {
  EventIndex &x = play.eventIndex;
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
    if (MovesTheClock(e.kind)) x.clockEvents.push_back(static_cast<uint32_t>(i));
  }
  x.laneCursor.fill(0);
  x.clockCursor = x.live = x.windowEnd = x.windowStart = 0;
  x.windowMeasure = 0;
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
uint32_t ClampedClockPosition(PlayState &play, const Chart &chart, uint32_t now) {
  const PlayState &s = play;
  const uint32_t position = ClockPosition(s, now);
  const int64_t next = NextClockEvent(play, chart);
  if (static_cast<int64_t>(position) > next + 2) return static_cast<uint32_t>(next + 2);
  const float ticksPerMs = static_cast<float>(s.tempo) * s.bpm * 1024.0f / 2400000.0f;
  if (static_cast<int64_t>(position) >= next && ticksPerMs < 0.125f) return static_cast<uint32_t>(next + 2);
  return position;
}

// The frame's event walk: events of the window from its start up to and
// including the first past its 16th measure. Fires the passed ones, misses
// the notes let pass and finds each lane's nearest note, visiting only the
// events not yet fired that the clock has passed and the notes around it.
void WalkEvents(PlayState &play, int stage, Chart &chart) {
  PlayState &s = play;
  EventIndex &x = IndexOf(play, chart);
  const size_t size = chart.events.size();
  const size_t start = s.eventWindowStart;
  if (!x.ordered || fullEventWalk) {
    EventsFullWalk(play, stage, chart);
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
  const int64_t clock = NextClockEvent(play, chart);
  if (x.clockCursor < x.clockEvents.size() && x.clockEvents[x.clockCursor] < last && clock + 1 < pos) {
    EventsFullWalk(play, stage, chart);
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
    FireOrMiss(play, stage, chart, e, pos, judged);
  }
  const uint32_t nearTo = static_cast<uint32_t>(std::clamp<int64_t>(judged, 0, UINT32_MAX));
  for (int lane = 0; lane < 16; ++lane) NearestNote(play, x, chart, lane, start, last, nearTo);
  size_t next = start;
  while (next < size && chart.events[next].measure + 2 <= s.measureIndex && !StillToBeMissed(chart.events[next])) ++next;
  s.eventWindowStart = next;
}

void JudgePassingLongNotes(PlayState &play, int stage, Chart &chart) {
  PlayState &s = play;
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
        ApplyJudgement(play, stage, SideOfLane(ln.lane), ln.lane, kLnYell, playStats);
      } else if (ln.headState == 2) {
        ln.judgement = (ln.judgement & ~0xFF) | 2;
        playStats[kStatLaneFlash + ln.lane] = 2;
        ApplyJudgement(play, stage, SideOfLane(ln.lane), ln.lane, kLnYell2, playStats);
      } else {
        StopSound(KeySoundOf(chart, ln.value).slot);
      }
      c.isLongNote = 0;
      c.lock = 0;
    }
    if (ln.start < judged && !ln.done && !automatic && TicksToMs(judged - ln.start, s.bpm) > JudgementWindowMs(3)) {
      c.isLongNote = 0;
      ln.judgement = (ln.judgement & ~0xFF) | 6;
      ln.done = 1;
      ApplyJudgement(play, stage, SideOfLane(ln.lane), ln.lane, kLnMiss, playStats);
      s.poorShown = 1;
    }
  }
}

// A new measure clears the miss picture and arms the random speed
// changes.
void EnterMeasure(PlayState &play, const Chart &chart) {
  PlayState &s = play;
  if (s.measureIndex <= kMeasureLimit && static_cast<int64_t>(chart.measureStart[s.measureIndex]) < s.playPosition &&
      s.measureIndex < chart.header.measureCount + 1) {
    ++s.measureIndex;
    s.poorShown = 0;
    s.speedChangeArmed = true;
    s.speedChangeUp = GameRandomBelow(2) == 1;
  }
}

void SetFullEventWalk(bool on) { fullEventWalk = on; }
