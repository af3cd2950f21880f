// The states of a single play, and boot, title, configuration, exit and the
// end of the hidden mini-game.
#include <cstdio>
#include <ctime>

#include "app/app.h"
#include "app/app_state.h"
#include "app/state_machine.h"
#include "audio/audio.h"
#include "config/config.h"
#include "gfx/gfx.h"
#include "gfx/video.h"
#include "input/input.h"
#include "library/library.h"
#include "library/song_select.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/text_codec.h"
#include "records/records.h"
#include "replay/replay.h"
#include "settings/settings.h"
#include "title/title.h"

namespace {
constexpr const char *kOldReplayMessage = "This replay file is not created with kvo1.63 or higher.";

// A chart named on the command line must open and parse; a player who typed
// the path on a terminal is told why it does not play.
bool ChartArgumentPlays(const std::string &path) {
  std::string why;
  std::FILE *f = OpenRegularFileStream(path, &why);
  if (!f) {
    std::fprintf(stderr, "kvo: cannot open the chart %s (%s); starting as usual\n", PrintableText(path).c_str(),
                 why.c_str());
    return false;
  }
  std::fclose(f);
  Chart *chart = LoadPlayChart(path);
  if (!chart) {
    std::fprintf(stderr, "kvo: cannot read the chart %s; starting as usual\n", PrintableText(path).c_str());
    return false;
  }
  FreeChart(chart);
  return true;
}

std::string StageImagePath(const SongHeader &header) {
  if (header.stageFile[0] == '\0') return "";
  return std::string(header.folder.data()) + header.stageFile.data();
}

// Ends a replay play-back that could not start: back to song select.
void DropReplayPlay() {
  // The replay's settings (applied by its header pass) never outlive it;
  // the version mark stays for the old-version message that may follow.
  const int8_t versionMark = options.replayVersionMark;
  options = savedOptions;
  playModifiers = savedModifiers;
  options.replayVersionMark = versionMark;
  MoveToState(kStateSongSelect);
  savedStats.fill(0);
  chartPath.clear();
  FreeCurrentChart();
  EndPlaySounds();
}

void ShowOldReplayMessage() {
  DrawText(5, 5, kOldReplayMessage, 7);
  WaitAnyKey(ShowPressAnyKey);
}
}  // namespace

void BootAction() {
  chartPath.clear();
  SeedGameRandom(static_cast<uint32_t>(std::time(nullptr)));
  currentChart = nullptr;
  if (!programArguments.empty() && ChartArgumentPlays(programArguments[0])) {
    chartPath = programArguments[0];
    directPlay = true;
    MoveToState(kStateSongSelect);
  } else {
    // The hidden mini-game is not part of this build: the draw that would
    // pick it is kept (so the generator's sequence is the same) but never
    // marks it.
    if (programArguments.empty() && hwEffects) (void)GameRandom();
    if (!ScanLibrary()) {
      FatalMessage(0, "BMS/BME not found.");
      return;
    }
    // The title shows no earlier than one second after the process started.
    for (uint32_t waited; (waited = timeGetTime() - startTime) <= 1000;) SleepMs(1001 - waited);
    EnterState(kStateTitle);
  }
  options.keyStyle = options.gameStyle;
}

void TitleAction() {
  backgroundId = 1;
  const TitleResult result = TitleTick();
  TitleDraw();
  switch (result) {
    case TitleResult::kChoosing:
      return;
    case TitleResult::kRestartMusic:
      EnterState(kStateTitle);
      return;
    case TitleResult::kSongSelect:
      EnterState(kStateSongSelect);
      break;
    case TitleResult::kCourseSelect:
      EnterState(kStateCourseSelect);
      break;
    case TitleResult::kConfig:
      EnterState(kStateConfig);
      break;
    case TitleResult::kExit:
      EnterState(kStateExit);
      break;
  }
  running = true;
}

void SongSelectAction() {
  backgroundId = 2;
  // A chart already chosen (direct play, or handed in) is loaded at once.
  if (!directPlay && chartPath.empty()) {
    const SongSelectResult result = SongSelectTick("", chartPath);
    if (running) SongSelectDraw("");
    if (result == SongSelectResult::kBack) {
      EnterState(kStateTitle);
      return;
    }
  }
  if (chartPath.empty()) return;

  savedOptions = options;
  savedModifiers = playModifiers;
  StopSound(SELECT_BGM);
  SongHeader header{};
  ScanHeader(chartPath, header, nullptr);
  if (options.keyStyle == 2) options.keyStyle = static_cast<int8_t>(header.sevenKey);
  if (options.playMode == 0) options.playMode = header.player;
  {
    ChartFileScope confined(header.folder.data(), materialsFolder);  // the chart's own files only
    ShowStageImage(StageImagePath(header), 0);
  }
  ClearPlayWorkingBlock(runningPlay);
  currentChart = LoadPlayChart(chartPath);
  if (!currentChart) {
    chartPath.clear();
    return;
  }
  int mode = ReplayMode();
  if (mode == 2 && !OpenChartReplay(chartPath, replaySlot)) {
    chartPath.clear();
    FreeCurrentChart();
    return;
  }
  MoveToState(kStatePlay);
  ClearPlayPhaseFlag(runningPlay);
  if (mode != 2) {
    SetupSinglePlay(currentChart);
    RunPlayFrame(0, currentChart);
    return;
  }
  // Play-back: the replay's options apply, so the chart is read again.
  if (currentChart->header.playLevel == 0) currentChart->header.playLevel = 5;
  bool headerRead = ReadSingleReplayHeader(replaySlot, currentChart, options, playModifiers);
  FreeCurrentChart();
  currentChart = LoadPlayChart(chartPath);
  bool eventsRead = false;
  if (currentChart) {
    SetupSinglePlay(currentChart);
    RunPlayFrame(0, currentChart);
    playStats[kStatSaveAllowed] = 0;
    ++unrankedCounter;
    if (headerRead) eventsRead = ReadSingleReplay(replaySlot, currentChart);
  }
  if (!headerRead || !eventsRead) DropReplayPlay();
  if (headerRead && options.replayVersionMark == 0) ShowOldReplayMessage();
}

void PlayAction() { RunPlayFrame(0, currentChart); }

void PlayEndAction() {
  CloseVideo();
  switch (ReplayMode()) {
    case 1:
      WriteSingleReplay(replaySlot, currentChart, playStats, runningPlay.judgeOffsetMs);
      break;
    case 2:
      options = savedOptions;
      playModifiers = savedModifiers;
      DestroyReplay();
      break;
    case 3:
      DestroyReplay();
      break;
    default:
      break;
  }
  FreeRecordedInput();
  backgroundId = ResultBackground(4, 5);
  ResultsStart(playStats);
  if (currentChart) {
    RecountSingleStats(*currentChart, options.playMode);
  } else {
    savedStats = playStats;
  }
  EnterState(kStateResult);
}

void ResultAction() {
  const ResultsResult result = ResultsTick(playStats);
  ResultsDraw(playStats);
  if (result != ResultsResult::kLeave) return;
  savedStats[kStatSaveAllowed] = playStats[kStatSaveAllowed];
  RestoreWindowTitle();
  SaveChartRecord(savedStats, currentChart);
  EnterState(directPlay ? kStateExit : kStateSongSelect);
  savedStats.fill(0);
  chartPath.clear();
  FreeCurrentChart();
  EndPlaySounds();
}

void ConfigAction() {
  backgroundId = 3;
  const ConfigResult result = ConfigTick();
  ConfigDraw();
  switch (result) {
    case ConfigResult::Leave:
      EnterState(kStateTitle);  // the title's music starts again
      break;
    case ConfigResult::CalibrateJudge:
    case ConfigResult::CalibrateDisplay:
      OpenCalibration(result == ConfigResult::CalibrateJudge ? CalibrationMode::Judge : CalibrationMode::Display);
      EnterState(kStateCalibration);
      break;
    case ConfigResult::Running:
      break;
  }
}

// The configuration screen kept its page and cursor; it carries on from them.
void CalibrationAction() {
  backgroundId = 3;
  const CalibrationResult result = CalibrationTick();
  CalibrationDraw();
  if (result == CalibrationResult::Leave) EnterState(kStateConfig);
}

void ExitAction() {
  WriteSettings();
  PostWindowMessage({WindowMessageKind::Destroy, 0});
}

void MiniGameEndAction() {
  CloseVideo();
  options.playMode = 0;
  FreeCurrentChart();
  savedStats.fill(0);
  RestoreWindowTitle();
  EnterState(kStateSongSelect);
  chartPath.clear();
  EndPlaySounds();
}
