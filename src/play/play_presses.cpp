// A lane's presses and releases, from the live keys or a play-back: matched
// to the lane's candidate note, recorded for a replay, and set against the
// lane's mines.
#include <cstdint>
#include <cstdlib>

#include "chart/chart.h"
#include "play/play.h"
#include "play/play_steps.h"
#include "settings/option_block.h"

void RecordInput(int code, uint32_t start, uint32_t end) {
  if (playModifiers.bytes[kReplayModeByte] != 1 || !inputRecorder) return;
  inputRecorder(code, start, end);
}

void PressLane(PlayState &play, int stage, Chart &chart, int lane, uint32_t position) {
  PlayState &s = play;
  if (s.pressStart[lane] != 0) {
    RecordInput(lane, s.pressStart[lane], position - 1);
    MinesReleased(play, stage, chart, lane, s.pressStart[lane], position - 1);
  }
  s.pressStart[lane] = position;
  MinesPressed(play, stage, chart, lane, position);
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
        JudgeNote(play, stage, s.candidates, note, dt);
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
      JudgeLongHead(play, stage, s.candidates, ln, dt);
      const int graded = ln.headState == 1 || ln.headState == 2 ? ln.headState : (ln.judgement & 0xFF) == 4 ? kFail : 0;
      if (graded)
        RecordPressError(SideOfLane(lane), graded, static_cast<int64_t>(position) < ln.start ? -dt : dt, graded == kFail);
    }
  }
  TriggerChartSound(chart, c.sound, 1);
}

void ReleaseLane(PlayState &play, int stage, Chart &chart, int lane, uint32_t position) {
  PlayState &s = play;
  if (s.pressStart[lane] != 0) {
    RecordInput(lane, s.pressStart[lane], position);
    MinesReleased(play, stage, chart, lane, s.pressStart[lane], position);
    s.pressStart[lane] = 0;
  }
  Candidate &c = s.candidates[lane];
  if (c.isLongNote && c.longNoteIndex >= 0 && c.longNoteIndex < static_cast<int32_t>(chart.longNotes.size())) {
    LongNote &ln = chart.longNotes[c.longNoteIndex];
    if (ln.headState != 0 && (ln.judgement & 0xFF) == 0) {
      JudgeLongRelease(play, stage, s.candidates, ln, TicksToMs(std::llabs(static_cast<int64_t>(position) - ln.end), s.bpm));
      c.lock = 0;
    }
  }
}

// A play that has just ended records the presses still held.
void RecordHeldPresses(PlayState &play) {
  PlayState &s = play;
  if (InPlayState(play)) return;
  for (int l = 0; l < 16; ++l) {
    if (s.pressStart[l] != 0) {
      RecordInput(l, s.pressStart[l], s.playPosition);
      s.pressStart[l] = 0;
    }
  }
}
