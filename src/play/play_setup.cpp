// The two set-up calls of a play before its clock runs: the first loads the
// chart's files and resets the running state, the second waits out the
// loading screen and sets lanes, gauge, layout, offsets and the clock.
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "audio/audio.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/window.h"
#include "play/play.h"
#include "play/play_course.h"
#include "play/play_steps.h"
#include "play/screen_draw.h"
#include "play/scroll_time.h"
#include "settings/option_block.h"
#include "settings/settings.h"

namespace {

constexpr uint32_t kLoadWaitMs = 750;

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

int CourseStageCount() {
  int n = 0;
  while (n < kCourseChartSlots && courseCharts[n]) ++n;
  return n;
}

}  // namespace

void LoadPlayChart(PlayState &play, int stage, Chart &chart) {
  PlayState &s = play;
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
  s.comboTempoThreshold = 30;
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

void BeginPlayAfterLoading(PlayState &play, int stage, Chart &chart) {
  PlayState &s = play;
  if (playModifiers.bytes[kReplayModeByte] == 3) {
    playStats[kStatSaveAllowed] = 0;
    BuildDemoList(play, chart);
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
    s.scrollTarget[side] = ScrollTargetOf(play, side);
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
    case 1: s.layout.half = s.keyCount == 5; break;
    case 2: s.layout.half = s.keyCount == 7; break;
    case 3: s.layout.half = true; break;
    default: s.layout.half = false; break;
  }
  ComputeLayout(s.layout, s.keyCount, 0);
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
  s.laneSlideShown = 0;
  s.frameTime = s.refTime = timeGetTime();
  s.frameCountTime = s.frameTime;
  s.frameCount = 0;
  s.eventWindowStart = 0;
  BuildEventIndex(play, chart);
  ResetMines(play, chart);
  s.checkTickStart = s.frameTime;
  s.checkWallStart = WallMs(GetLocalTime());
  s.endlessPromptTime = s.frameTime;
  s.endlessPrompt = 0;
}
