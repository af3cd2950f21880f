// The sound preview of the chart under the select screen's cursor: its own
// tick clock from shortly before the first sound, the chart's sounds at their
// times, tempo changes, the note totals counting down and the beat phase.
// Samples are decoded on a worker thread a few at a time; a step never waits.
#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "chart/chart.h"
#include "library/preview_loader.h"
#include "library/song_select.h"
#include "platform/clock.h"
#include "play/play.h"

PreviewState preview;

namespace {

constexpr int32_t kLeadIn = 1280;     // ticks before the first sound
constexpr size_t kLookAhead = 31;     // events looked at when the preview starts
constexpr size_t kScanWindow = 20;    // events looked at beyond the last one that sounded

bool IsSoundKind(int32_t kind) { return kind == kKindBackgroundSound || (kind >= 0 && kind < 16); }

int32_t LastMeasureStart(const Chart &chart) {
  const int32_t count = std::clamp<int32_t>(chart.header.measureCount, 1, kMeasureLimit);
  return chart.measureStart[count - 1];
}

// Asks for slot `value`'s sample when it is empty or kept from an earlier
// chart. Returns true when a decode was asked for (the scan then ends); a
// slot the chart names no file for becomes failed.
bool Want(const Chart &chart, int32_t value) {
  value = KeySoundOf(chart, value).slot;
  if (value < 0 || value >= kKeySoundSlots) return false;
  SoundSlot &slot = soundSlots[value];
  if (slot.status != kSlotEmpty && slot.status != kSlotKept) return false;
  if (chart.wavFile[value].empty()) {
    slot.status = kSlotFailed;
    return false;
  }
  return RequestPreviewSound(value, std::string(chart.header.folder.data()) + chart.wavFile[value]);
}

// The note totals drop by one for a note that sounds.
void CountDown(Chart &chart, int32_t lane) {
  if (lane < 8) {
    if (chart.notes1P > 0) --chart.notes1P;
  } else if (lane < 16) {
    if (chart.notes2P > 0) --chart.notes2P;
    else if (chart.notes1P > 0) --chart.notes1P;
  }
}

void Trigger(const Chart &chart, int32_t value) {
  const KeySoundStart k = KeySoundOf(chart, value);
  if (k.slot >= 0 && k.slot < kKeySoundSlots) TriggerSoundFrom(k.slot, k.offsetMs, 0);
}

// Position and song time at `now` with the tempo in effect.
void Advance(uint32_t now) {
  const float bpm = preview.bpm > 0.0f ? preview.bpm : 1.0f;
  const float dt = static_cast<float>(now - preview.refTime);
  preview.position = preview.refTick + static_cast<int32_t>(dt * bpm * 1024.0f / 240000.0f);
  preview.songTime =
      preview.songTimeBase + static_cast<int32_t>(static_cast<float>(preview.position - preview.refTick) *
                                                  240000.0f / (bpm * 1024.0f));
  preview.stepTime = now;
}

// A tempo change counts from the previous step on.
void Rebase(float bpm) {
  preview.refTick = preview.position;
  preview.songTimeBase = preview.songTime;
  preview.refTime = preview.stepTime;
  preview.bpm = bpm;
}

}  // namespace

int PreviewStart(Chart &chart) {
  const uint32_t now = timeGetTime();
  PreviewStop();
  for (int s = TITLE_BGM; s < kSoundSlots; ++s) StopSound(s);
  PauseMidi();
  preview = PreviewState{};
  int32_t t = LastMeasureStart(chart);
  for (const LongNote &ln : chart.longNotes) t = std::min(t, ln.start);
  for (const ChartEvent &e : chart.events) {
    if (e.position <= t && (e.kind == kKindTempo || e.kind == kKindExtendedTempo || IsSoundKind(e.kind))) {
      t = e.position;
      break;
    }
  }
  preview.refTick = t > kLeadIn ? t - kLeadIn : 0;
  preview.startTick = preview.refTick;
  for (size_t i = 0; i < chart.events.size() && i < kLookAhead; ++i) {
    const ChartEvent &e = chart.events[i];
    if (IsSoundKind(e.kind) && !e.mine && Want(chart, e.value)) break;
  }
  preview.refTime = preview.stepTime = now;
  preview.bpm = preview.initialBpm = chart.header.bpm;
  return 0;
}

int PreviewStep(Chart &chart) {
  const uint32_t now = timeGetTime();
  CollectPreviewSounds();
  if (preview.ended) return 0;
  bool asked = false;
  for (LongNote &ln : chart.longNotes) {
    if (!asked) asked = Want(chart, ln.value);
    if (ln.done || !(ln.start - 1 < preview.position)) continue;
    ln.done = 1;
    CountDown(chart, ln.lane);
    Trigger(chart, ln.value);
  }
  const size_t count = chart.events.size();
  for (size_t i = preview.eventIndex; i < count; ++i) {
    ChartEvent &e = chart.events[i];
    if (!e.hidden && e.position + 1 < preview.position) {
      if (e.kind == kKindTempo) {
        Rebase(static_cast<float>(e.value));
      } else if (e.kind == kKindExtendedTempo) {
        if (e.value >= 0 && e.value < kTempoIds) Rebase(chart.bpmValue[e.value]);
      } else if (IsSoundKind(e.kind) && !e.mine) {  // a mine's value is its damage
        if (e.kind < 16) CountDown(chart, e.kind);
        Trigger(chart, e.value);
      }
      e.hidden = 1;
      preview.eventIndex = i;
    }
    if (IsSoundKind(e.kind) && !e.mine && Want(chart, e.value)) break;
    if (i >= preview.eventIndex + kScanWindow) break;
  }
  Advance(now);
  if (preview.position > LastMeasureStart(chart) + 1024) {
    preview.position = 0;
    preview.bpm = preview.initialBpm;
    preview.ended = true;
  }
  return (preview.position % 256) * 5 / 256;
}
