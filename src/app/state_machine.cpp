// RunFrame: the entry music and wipe of a state just entered, the state's
// action, and presentation.
#include "app/state_machine.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/frame_stats.h"
#include "app/shell.h"
#include "app/state_probe.h"
#include "audio/audio.h"
#include "config/config.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "title/title.h"

std::string chartPath;
bool directPlay = false;
OptionBlock savedOptions{};
PlayModifiers savedModifiers{};
PlayStats savedStats{};
int8_t courseStage = 0;
int endlessCount = 0;

PlayKind CurrentPlayKind() {
  switch (appState) {
    case kStatePlay: return PlayKind::kSingle;
    case kStateCoursePlay: return PlayKind::kCourse;
    case kStateEndlessPlay: return PlayKind::kEndless;
    default: return PlayKind::kNone;
  }
}

bool OnSongSelect() { return appState == kStateSongSelect; }

int ReplayMode() { return playModifiers.bytes[kReplayModeByte]; }

void PlayEntryMusic(int8_t state) {
  switch (state) {
    case kStateTitle:
      PlaySystemSound(TITLE_BGM, 1);
      break;
    case kStateSongSelect:
      // Previews off: the select music plays instead.
      if (options.preview == 1) PlaySystemSound(SELECT_BGM, 1);
      break;
    case kStateResult:
      PlaySystemSound(backgroundId == 4 ? RESULT_CLEAR_BGM : RESULT_FAIL_BGM, 0);
      break;
    case kStateEndlessResult:
      PlaySystemSound(RESULT_CLEAR_BGM, 0);
      break;
    case kStateCourseSelect:
      PlaySystemSound(SELECT_BGM, 1);
      break;
    case kStateCourseResult:
      PlaySystemSound(backgroundId == 6 ? RESULT_CLEAR_BGM : RESULT_FAIL_BGM, 0);
      break;
    default:
      break;
  }
}

void EnterState(int8_t state) {
  appState = state;
  stateEntered = true;
}

void MoveToState(int8_t state) { appState = state; }

namespace {
// The set-up a screen does when its state is entered (the results set
// themselves up in the state before theirs, from the play's figures).
void StartScreen(int8_t state) {
  if (state == kStateTitle) TitleStart();
}
}  // namespace

void RunStateAction(int8_t state) {
  switch (state) {
    case kStateBoot:
      BootAction();
      break;
    case kStateTitle:
      TitleAction();
      break;
    case kStateSongSelect:
      SongSelectAction();
      break;
    case kStatePlay:
      PlayAction();
      break;
    case kStatePlayEnd:
      PlayEndAction();
      break;
    case kStateResult:
      ResultAction();
      break;
    case kStateEndlessNext:
      EndlessNextAction();
      break;
    case kStateEndlessPlay:
      EndlessPlayAction();
      break;
    case kStateEndlessResult:
      EndlessResultAction();
      break;
    case kStateEndlessEnd:
      EndlessEndAction();
      break;
    case kStateCourseSelect:
      CourseSelectAction();
      break;
    case kStateCourseStart:
      CourseStartAction();
      break;
    case kStateCoursePlay:
      CoursePlayAction();
      break;
    case kStateCourseNext:
      CourseNextAction();
      break;
    case kStateCourseEnd:
    case kStateCourseFail:
      CourseEndAction();
      break;
    case kStateCourseResult:
      CourseResultAction();
      break;
    case kStateConfig:
      ConfigAction();
      break;
    case kStateCalibration:
      CalibrationAction();
      break;
    case kStateExit:
      ExitAction();
      break;
    case kStateMiniGameEnd:
      MiniGameEndAction();
      break;
    default:
      break;  // 3, 17, 18 and anything else: no action
  }
}

void RunFrame() {
  FrameStatsTick(appState);
  ++frameCount;
  bool scene = hwEffects && appActive;
  if (scene) BeginScene();
  if (stateEntered) {
    StopMusicSounds();
    PlayEntryMusic(appState);
    ScreenTransition();
    StartScreen(appState);
    stateEntered = false;
  }
  int8_t state = appState;
  SetWaveOnlyLoading(state == kStateSongSelect);  // song select plays WAVE files only
  RunStateAction(state);
  ProbeState(state);
  // A key pressed on a screen that never took it is not the next screen's.
  if (appState != state) DropUnseenPresses();
  // Leaving ends the frame at once; so does a fatal message.
  if (state == kStateExit || !running) return;
  DrawWriteNotice();
  if (scene) EndScene();
  if (!fullScreen || appActive) Present();
}

Chart *LoadPlayChart(std::string_view path) {
  Chart *chart = LoadChart(path, true, ChartOptionsOf(options, playModifiers, scoreFolder), GameChartRandom());
  if (chart) options.playMode = chart->playMode;
  return chart;
}

void FreeCurrentChart() {
  if (!currentChart) return;
  FreeChart(currentChart);
  currentChart = nullptr;
}

void FreeCourseCharts() {
  for (Chart *&chart : courseCharts) {
    if (chart) FreeChart(chart);
    chart = nullptr;
  }
}

void RestoreWindowTitle() { SetMainWindowTitle(kWindowTitle); }

int ResultBackground(int clearId, int failId) {
  int32_t threshold = playStats[kStatClearThreshold];
  if (options.playMode % 2 == 1) return threshold >= playStats[kStatGauge] ? failId : clearId;
  bool cleared = playStats[kStatGauge] > threshold || playStats[kStatGauge + 1] > threshold;
  return cleared ? clearId : failId;
}

void ResetApplication() {
  Shutdown();
  CloseEndlessLog();
  FreeCourseCharts();
  ResetConfigScreen();
  ClearWindowMessages();
  chartPath.clear();
  directPlay = false;
  savedStats.fill(0);
  courseStage = 0;
  endlessCount = 0;
  appState = 0;
  stateEntered = false;
  SetWaveOnlyLoading(false);
  running = false;
  fullScreen = hwEffects = appActive = mixerOpened = false;
  unrankedCounter = 0;
  frameCount = 0;
  silentSoundOutput = false;
  settingsRead = false;
  programArguments.clear();
}
