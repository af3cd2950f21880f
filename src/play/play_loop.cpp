// The play loop: one tick per frame while a chart is played, in the game's
// order of steps, after the two set-up calls.
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "play/play.h"
#include "play/play_steps.h"
#include "play/screen_draw.h"
#include "settings/option_block.h"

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

// One tick of a running play. The order is the game's: input is read, then
// presses are fed, long notes and events judged and fired against the
// position the last tick left, controls read, live keys judged, and only then
// does the clock move on.
void TickRunningPlay(int stage, Chart &chart) {
  const int replayMode = playModifiers.bytes[kReplayModeByte];
  CountFrame();
  UpdateOffsets();
  // The panel's volume, tone and effect keys act on what the last poll read.
  NotePanelChart(chart);
  RunPanelKeys();
  PollInput();
  for (Candidate &c : playLoop.candidates) c.distance = kNoCandidate;
  FeedPresses(stage, chart, replayMode);
  JudgePassingLongNotes(stage, chart);
  EnterMeasure(chart);
  WalkEvents(stage, chart);
  SpKeyCombinations();
  TickPlayScreen(playStats);
  ClampGauges(playStats);
  RandomSpeedChanges();
  NoteSpeedKeys(stage);
  Survival(stage);
  if (InPlayState()) CancelKey(stage, chart);
  AutoplayKeys();
  TempoKeys(ComboTempoPress());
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
    LoadPlayChart(stage, *chart);
    s.phase = 1;
    return s.endRequest;
  }
  if (s.phase == 1) {
    BeginPlayAfterLoading(stage, *chart);
    s.phase = 2;
  }
  TickRunningPlay(stage, *chart);
  return s.endRequest;
}

PlayEndRequest PlayFrame(PlayKind kind, int stage, Chart *chart) {
  const PlayEndRequest request = PlayTick(kind, stage, chart);
  if (chart) PlayDraw(stage, *chart);
  return request;
}

void ClearPlayWorkingBlock() { playLoop = PlayLoopState{}; }

void ClearPlayPhaseFlag() { playLoop.phase = 0; }
