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
void TickRunningPlay(PlayState &play, int stage, Chart &chart) {
  const int replayMode = playModifiers.bytes[kReplayModeByte];
  CountFrame(play);
  UpdateOffsets(play);
  // The panel's volume, tone and effect keys act on what the last poll read.
  NotePanelChart(chart);
  RunPanelKeys();
  PollInput();
  for (Candidate &c : play.candidates) c.distance = kNoCandidate;
  FeedPresses(play, stage, chart, replayMode);
  JudgePassingLongNotes(play, stage, chart);
  EnterMeasure(play, chart);
  WalkEvents(play, stage, chart);
  SpKeyCombinations();
  TickPlayScreen(playStats);
  ClampGauges(playStats);
  RandomSpeedChanges(play);
  NoteSpeedKeys(play, stage);
  Survival(play, stage);
  if (InPlayState(play)) CancelKey(play, stage, chart);
  AutoplayKeys(play);
  TempoKeys(play, ComboTempoPress(play));
  if (replayMode < 2) LiveKeys(play, stage, chart);
  else if (playbackLaneFeeder) playbackLaneFeeder(play, stage, chart);
  MinesPassed(play, stage, chart, JudgedPosition(play));
  const uint32_t now = timeGetTime();
  EaseScroll(play, now);
  EndChecks(play, chart);
  if ((replayMode == 0 || replayMode == 3) && ActionDown(Pause, false)) TogglePause(play);
  AdvanceClock(play, chart, now);
  TickEndlessList(play);
  RecordHeldPresses(play);
  NoteComboChanges(playStats, now);
}

}  // namespace

PlayEndRequest PlayTick(PlayState &play, PlayKind kind, int stage, Chart *chart) {
  PlayState &s = play;
  s.kind = kind;
  s.endRequest = PlayEndRequest{};
  if (!chart) {
    // Nothing to play: the message, then the play ends.
    ShowMessageBox("DEBUG", "RIReri Start ERROR");
    RaisePlayEnd(play, PlayEndReason::kLoadFailed);
    return s.endRequest;
  }
  if (s.phase == 0) {
    LoadPlayChart(play, stage, *chart);
    s.phase = 1;
    return s.endRequest;
  }
  if (s.phase == 1) {
    BeginPlayAfterLoading(play, stage, *chart);
    s.phase = 2;
  }
  TickRunningPlay(play, stage, *chart);
  return s.endRequest;
}

PlayEndRequest PlayFrame(PlayState &play, PlayKind kind, int stage, Chart *chart) {
  const PlayEndRequest request = PlayTick(play, kind, stage, chart);
  if (chart) PlayDraw(play, stage, *chart);
  return request;
}

void ClearPlayWorkingBlock(PlayState &play) { play = PlayState{}; }

void ClearPlayPhaseFlag(PlayState &play) { play.phase = 0; }
